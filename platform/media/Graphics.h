#pragma once
// Pictures loaded from files. Each class decodes with its own library and keeps the result as a
// QImage that the picture control draws.

#include <QImage>
#include <QString>
#include <cstddef>

class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Raises EFOpenError "Cannot open file "%s". %s" when the file cannot be read, or the
    // decoder's own exception (EJPEG, EPNGError) when its content is damaged.
    virtual void LoadFromFile(const QString& fileName) = 0;
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

protected:
    QImage image_;
};

class TJPEGImage : public TGraphic {
public:
    void LoadFromFile(const QString& fileName) override;
    void LoadFromMemory(const void* data, std::size_t size);
};

class TPNGObject : public TGraphic {
public:
    void LoadFromFile(const QString& fileName) override;
    void LoadFromMemory(const void* data, std::size_t size);
};
