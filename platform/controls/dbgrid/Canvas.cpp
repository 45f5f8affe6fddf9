/*
 * Draws through the painter of the paint in progress. FillRect fills with the brush colour.
 * DrawTextA turns the window library's DT_ flags into Qt flags with DrawTextQtFlags and then draws
 * in the canvas font. Both return without drawing while the canvas has no painter.
 */
#include "platform/controls/dbgrid/Canvas.h"

#include "platform/controls/LongText.h"

#include <QPainter>

void TCanvas::FillRect(const TRect& rect) {
    // Empty or inverted rectangles draw nothing. Right and Bottom are exclusive: {0, 0, 10, 5}
    // fills 10 by 5 pixels.
    if (!painter_ || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                       ColorToQColor(brush_.Color()));
}

int DrawTextQtFlags(unsigned format) {
    int flags = 0;
    // DT_RIGHT wins when DT_CENTER is also set.
    if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else
            flags |= Qt::AlignTop;
    } else {
        // Text of several lines always starts at the top; DT_VCENTER and DT_BOTTOM are ignored for
        // it.
        flags |= Qt::AlignTop;
    }
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

int DrawTextA(HDC dc, const QString& text, int count, TRect* rect, unsigned format) {
    if (!dc || !rect || !dc->painter_) return 0;
    // A count past the end leaves the whole text, as QString::left does.
    const QString shown = count < 0 ? text : text.left(count);
    const int flags = DrawTextQtFlags(format);
    const QRect r(rect->Left, rect->Top, rect->Width(), rect->Height());
    QPainter& p = *dc->painter_;
    // The painter's state is saved and restored so the font, pen and clip set here do not reach
    // the caller's later drawing.
    p.save();
    p.setFont(dc->font_.ToQFont());
    p.setPen(dc->font_.ToQColor());
    // IntersectClip keeps any clip the painter already has and narrows it to rect.
    if (!(format & DT_NOCLIP)) p.setClipRect(r, Qt::IntersectClip);
    QRect drawn;
    // A long text draws only what can show of it.
    p.drawText(r, flags,
               longtext::OneLine(shown, p.font(), flags, r.width(), p.layoutDirection()), &drawn);
    p.restore();
    // The hook gets the text before shortening, and the rectangle as given.
    if (dc->OnTextDrawn)
        dc->OnTextDrawn(TDrawnText{shown, *rect, format, flags, dc->font_.ToQColor()});
    // The height of the bounding rectangle Qt reports for what it drew.
    return drawn.height();
}
