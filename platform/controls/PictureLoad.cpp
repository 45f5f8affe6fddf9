// Loading by file name is kept apart: only programs that load pictures need the decoders.
#include "platform/controls/ExtCtrls.h"

#include <QFileInfo>
#include <memory>

void TPicture::LoadFromFile(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    std::unique_ptr<TGraphic> graphic;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        graphic = std::make_unique<TJPEGImage>();
    else if (ext == QLatin1String("png"))
        graphic = std::make_unique<TPNGObject>();
    else
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    graphic->LoadFromFile(fileName);
    Assign(graphic.get());
}
