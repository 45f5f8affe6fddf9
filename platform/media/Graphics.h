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

    // Decoding ahead, on another thread. Expect*() before the thread starts: a load of the same
    // file name, or of the same bytes (which stay unchanged), waits for the result from there
    // on; Decode*Ahead() on the thread. A load takes the picture when the file is still the one
    // decoded (device, inode, size and modification time); otherwise, or when decoding failed,
    // it decodes as usual, so every error comes from the usual path.
    static void ExpectAhead(const QString& fileName);
    static void ExpectAhead(const void* data, std::size_t size);
    static void DecodeAhead(const QString& fileName);
    static void DecodeAhead(const void* data, std::size_t size);
    // Ends every wait and frees the pictures that no load took.
    static void CancelAhead();
};

class TPNGObject : public TGraphic {
public:
    void LoadFromFile(const QString& fileName) override;
    void LoadFromMemory(const void* data, std::size_t size);
};
