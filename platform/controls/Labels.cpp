/*
 * Sizes and draws a text label, with word wrap chosen at construction. AdjustSize re-measures
 * whenever the text, font, width, autosize, wrap or accelerator setting changes. Long wrapped
 * texts go through longtext, whose layout is cached in wrapped_ and may stop at ShownLimit, the
 * space from the label's top down to the parent's client bottom or the screen's bottom.
 * NeedsDeeperLayout redoes that layout when a move or parent realign reveals more. Paint reuses
 * the cached layout only when width, flags, font, depth and text all match.
 */
#include "platform/controls/Labels.h"

#include "platform/controls/LongText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <limits>

TCustomLabel::TCustomLabel(TWinControl* parent, bool wordWrap)
    : TGraphicControl(parent), wordWrap_(wordWrap) {
    // The 65x17 start only holds until AdjustSize replaces it under autosize.
    TControl::SetBounds(0, 0, 65, 17);
    AdjustSize();
}

TCustomLabel::~TCustomLabel() = default;

TLabel::TLabel(TWinControl* parent) : TCustomLabel(parent, false) {}

TRzLabel::TRzLabel(TWinControl* parent) : TCustomLabel(parent, true) {}

int TCustomLabel::TextFlags() const {
    int flags = Qt::AlignTop;
    switch (alignment_) {
    case taRightJustify:
        flags |= Qt::AlignRight;
        break;
    case taCenter:
        flags |= Qt::AlignHCenter;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    if (wordWrap_) flags |= Qt::TextWordWrap;
    if (showAccelChar_) flags |= Qt::TextShowMnemonic;
    return flags;
}

void TCustomLabel::AdjustSize() {
    // adjusting_ keeps a nested call made while the bounds are being set from measuring again.
    if (!autoSize_ || adjusting_) return;
    adjusting_ = true;
    const QFontMetrics metrics(Font()->ToQFont());
    QString text = Text();
    // An empty text (or a lone access-key marker) measures as a blank: one line's height.
    if (text.isEmpty() || (showAccelChar_ && text == QStringLiteral("&"))) text += QLatin1Char(' ');
    std::int32_t width = Width();
    std::int32_t height;
    if (wordWrap_) {
        // A wrapping label keeps its width (at least 1) and only its height follows the text.
        const int wrapAt = static_cast<int>(std::clamp<std::int64_t>(Width(), 1, QWIDGETSIZE_MAX));
        auto wrapped =
            longtext::Wrap(text, Font()->ToQFont(), TextFlags(), wrapAt, ShownLimit());
        // longtext::Wrap returns nothing for short or unsupported texts; wrapped_ is then cleared
        // so a stale layout is not reused, and boundingRect with a tall rectangle measures
        // instead.
        wrapped_ = wrapped ? std::make_unique<longtext::Wrapped>(std::move(*wrapped)) : nullptr;
        height = wrapped_ ? wrapped_->height
                          : metrics
                                .boundingRect(QRect(0, 0, wrapAt,
                                                    std::numeric_limits<int>::max() / 4),
                                              TextFlags(), text)
                                .height();
    } else {
        // QFontMetrics::size takes text flags only, so the alignment bits are masked off; both
        // width and height follow the text.
        const QSize s = metrics.size(
            TextFlags() & ~int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask), text);
        width = s.width();
        height = s.height();
    }
    TControl::SetBounds(Left(), Top(), width, height);
    adjusting_ = false;
}

void TCustomLabel::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height) {
    // Compared before the base call changes them. A new width changes the wrap, and a new top can
    // reveal lines that an incomplete layout left out.
    const bool widthChanged = width != Width();
    const bool topChanged = top != Top();
    TControl::SetBounds(left, top, width, height);
    if (widthChanged || (topChanged && NeedsDeeperLayout())) AdjustSize();
}

int TCustomLabel::ShownLimit() const {
    std::int64_t bottom = 0;
    if (Parent())
        bottom = Parent()->ClientHeight();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        bottom = screen->virtualGeometry().bottom() + 1;
    // With parent client height 400 and a label top of 150 the limit is 250; a label below the
    // parent's bottom gets 0.
    return static_cast<int>(std::clamp<std::int64_t>(bottom - Top(), 0, QWIDGETSIZE_MAX));
}

bool TCustomLabel::NeedsDeeperLayout() const {
    // Only an incomplete layout laid out to a smaller depth than what now shows needs redoing.
    return wrapped_ && !wrapped_->complete && ShownLimit() > wrapped_->limit;
}

void TCustomLabel::ParentRealigned() {
    if (NeedsDeeperLayout()) AdjustSize();
}

const longtext::Wrapped* TCustomLabel::ShownWrapped(const QRect& area) {
    if (!wordWrap_) return nullptr;
    const QString text = Text();
    const QFont font = Font()->ToQFont();
    const int flags = TextFlags();
    // Lays out no deeper than both the paint area and the visible space.
    const int shows = std::min(area.height(), ShownLimit());
    const auto same = [&](const longtext::Wrapped& w) {
        return w.width == area.width() && w.flags == flags && w.font == font &&
               (w.complete || w.limit >= shows) &&
               ((w.source.constData() == text.constData() && w.source.size() == text.size()) ||
                w.source == text);
    };
    if (wrapped_ && same(*wrapped_)) return wrapped_.get();
    // Not laid out for this area (no autosize): lay out what the area shows.
    auto wrapped = longtext::Wrap(text, font, flags, area.width(), shows);
    wrapped_ = wrapped ? std::make_unique<longtext::Wrapped>(std::move(*wrapped)) : nullptr;
    return wrapped_.get();
}

void TCustomLabel::TextChanged() {
    AdjustSize();
    Invalidate();
}

void TCustomLabel::FontChanged() {
    TControl::FontChanged();
    AdjustSize();
}

void TCustomLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    AdjustSize();
}

void TCustomLabel::SetTransparent(bool on) {
    transparent_ = on;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool on) {
    wordWrap_ = on;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool on) {
    showAccelChar_ = on;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TCustomLabel::Paint(QPainter& painter) {
    const QRect area(0, 0, Widget()->width(), Widget()->height());
    if (!transparent_) painter.fillRect(area, ColorToQColor(Color()));
    painter.setFont(Font()->ToQFont());
    // A disabled label draws in clGrayText instead of the font colour.
    painter.setPen(Enabled() ? Font()->ToQColor() : ColorToQColor(clGrayText));
    const longtext::Wrapped* wrapped =
        longtext::LeftToRight(Text(), painter.layoutDirection()) ? ShownWrapped(area) : nullptr;
    if (wrapped)
        longtext::Draw(painter, *wrapped, area);
    else
        painter.drawText(area, TextFlags(), Text());
}
