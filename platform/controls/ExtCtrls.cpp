/*
 * Converts pictures once to a fast drawing format and draws them in TImage. Any change to a
 * picture calls its OnChange, which TImage hooks to drop its scaled pixmap and repaint; the
 * stretch, proportional and center setters take the same path. Paint gets its target from DestRect
 * and rescales only when the cache was dropped or that size changed.
 */
#include "platform/controls/ExtCtrls.h"

#include <QPainter>
#include <algorithm>

// ---- picture -------------------------------------------------------------------------------

void TPicture::SetImage(const QImage& image) {
    // Converted once here to the format that draws fastest, alpha kept.
    if (image.isNull())
        image_ = QImage();
    else
        image_ = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    if (OnChange) OnChange();
}

void TPicture::Assign(const TGraphic* graphic) {
    SetImage(graphic ? graphic->Image() : QImage());
}

void TPicture::Assign(const TPicture* picture) {
    SetImage(picture ? picture->Image() : QImage());
}

// ---- image ---------------------------------------------------------------------------------

TImage::TImage(TWinControl* parent) : TGraphicControl(parent) {
    picture_.OnChange = [this] { PictureChanged(); };
    SetBounds(Left(), Top(), 105, 105);
}

void TImage::PictureChanged() {
    cacheValid_ = false;
    cache_ = QPixmap();
    Invalidate();
}

void TImage::SetStretch(bool on) {
    stretch_ = on;
    PictureChanged();
}

void TImage::SetProportional(bool on) {
    proportional_ = on;
    PictureChanged();
}

void TImage::SetCenter(bool on) {
    center_ = on;
    PictureChanged();
}

void TImage::BoundsChanged() {
    Invalidate();
}

QRect TImage::DestRect() const {
    // An empty rectangle here makes Paint draw nothing.
    if (picture_.Empty() || !Widget()) return QRect();
    const std::int64_t boxW = Widget()->width();
    const std::int64_t boxH = Widget()->height();
    const std::int64_t picW = picture_.Width();
    const std::int64_t picH = picture_.Height();
    std::int64_t w = picW, h = picH;
    // A picture that fits the box keeps its own size unless Stretch is on.
    const bool fit = proportional_ && (stretch_ || picW > boxW || picH > boxH);
    if (fit) {
        // Compares the aspect ratios by cross-multiplying, in 64 bits so the products cannot
        // overflow. Example: 200x100 in a 100x100 box gives 20000 > 10000, so w = 100 and h =
        // 100*100/200 = 50.
        if (picW * boxH > picH * boxW) {
            w = boxW;
            h = picH * boxW / picW;
        } else {
            h = boxH;
            w = picW * boxH / picH;
        }
    } else if (stretch_) {
        w = boxW;
        h = boxH;
    }
    std::int64_t x = 0, y = 0;
    if (center_) {
        // A picture larger than the box without fitting gets a negative offset, cropping both
        // sides: 200 wide in 100 gives x = -50.
        x = (boxW - w) / 2;
        y = (boxH - h) / 2;
    }
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                 static_cast<int>(h));
}

void TImage::Paint(QPainter& painter) {
    const QRect dest = DestRect();
    if (dest.isEmpty()) return;
    if (!cacheValid_ || cacheSize_ != dest.size()) {
        const QImage& image = picture_.Image();
        cache_ = QPixmap::fromImage(
            dest.size() == image.size()
                ? image
                : image.scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        cacheSize_ = dest.size();
        cacheValid_ = true;
        ++scaleCount_;
    }
    painter.drawPixmap(dest.topLeft(), cache_);
}
