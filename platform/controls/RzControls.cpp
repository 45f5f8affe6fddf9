/*
 * Implements two owner-painted windowed controls, a spinner and a colour picker, plus
 * DesktopColor, which resolves system colour values through the application palette. Both controls
 * sit on a PaintedWidget that forwards paint, resize and focus events to the control's Paint and
 * layout methods. Each control clears the widget's back pointer in its destructor, so events that
 * arrive later do nothing. Presses, key presses and list picks reach the controls through
 * Dispatch. The spinner clamps its value to its range and repeats steps on a TTimer while a button
 * stays down. The colour edit shows its selection as a swatch and a name, and opens a list of the
 * fixed palette that is built on first use.
 */
#include "platform/controls/RzControls.h"

#include "platform/controls/ExtCtrls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr TColor kBtnShadow = static_cast<TColor>(0x80000010u);

} // namespace

// Values whose bits outside the low byte equal 0x80000000 are looked up by that low byte in
// QApplication's palette at call time. Other values, and low bytes with no case such as 0x19 or
// anything above 0x1E, go through ColorToQColor.
QColor DesktopColor(TColor color) {
    const auto u = static_cast<std::uint32_t>(color);
    if ((u & 0xFFFFFF00u) != 0x80000000u) return ColorToQColor(color);
    const QPalette pal = QApplication::palette();
    switch (u & 0xFFu) {
    case 0x00:
        return pal.color(QPalette::Midlight); // scroll bar
    case 0x01:
        return pal.color(QPalette::Dark); // desktop
    case 0x02:
        return pal.color(QPalette::Highlight); // active caption
    case 0x03:
        return pal.color(QPalette::Mid); // inactive caption
    case 0x04:
        return pal.color(QPalette::Window); // menu
    case 0x05:
        return pal.color(QPalette::Base); // window
    case 0x06:
        return pal.color(QPalette::Shadow); // window frame
    case 0x07:
        return pal.color(QPalette::WindowText); // menu text
    case 0x08:
        return pal.color(QPalette::Text); // window text
    case 0x09:
        return pal.color(QPalette::HighlightedText);
    case 0x0A:
    case 0x0B:
        return pal.color(QPalette::Window); // borders
    case 0x0C:
        return pal.color(QPalette::Mid); // application work space
    case 0x0D:
        return pal.color(QPalette::Highlight);
    case 0x0E:
        return pal.color(QPalette::HighlightedText);
    case 0x0F:
        return pal.color(QPalette::Button);
    case 0x10:
        return pal.color(QPalette::Dark); // button shadow
    case 0x11:
    case 0x13:
        return pal.color(QPalette::Disabled, QPalette::Text); // grey texts
    case 0x12:
        return pal.color(QPalette::ButtonText);
    case 0x14:
        return pal.color(QPalette::Light); // button highlight
    case 0x15:
        return pal.color(QPalette::Shadow); // 3D dark shadow
    case 0x16:
        return pal.color(QPalette::Midlight); // 3D light
    case 0x17:
        return pal.color(QPalette::ToolTipText);
    case 0x18:
        return pal.color(QPalette::ToolTipBase);
    case 0x1A:
        return pal.color(QPalette::Link); // hot light
    case 0x1B:
        // No palette role matches this one, so a lighter highlight is derived; lighter(130) gives
        // 130% of the brightness.
        return pal.color(QPalette::Highlight).lighter(130);
    case 0x1C:
        return pal.color(QPalette::Midlight);
    case 0x1D:
        return pal.color(QPalette::Highlight); // menu highlight
    case 0x1E:
        return pal.color(QPalette::Window); // menu bar
    default:
        return ColorToQColor(color);
    }
}

namespace {

// A windowed control that paints itself through its control, with no box opening inside. Its
// face shows the focus, so a focus change repaints it; a resize lays out its buttons again.
template <class Control> class PaintedWidget : public QWidget {
public:
    // Set by the control's constructor and cleared by its destructor; every handler checks it
    // before use.
    Control* control = nullptr;

protected:
    // Places the control's buttons for the widget's size.
    virtual void LayOut() = 0;

    void paintEvent(QPaintEvent*) override {
        if (!control) return;
        QPainter painter(this);
        DispatchNoBox([&] { control->Paint(painter); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // LayOut dereferences control, so it runs only once a control is attached.
        if (control) LayOut();
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
};

// The font only: the text colour is drawn by the control itself, and its buttons keep the
// desktop's colours.
void ApplyFontOnly(QWidget* widget, const TFont* font) {
    if (!widget) return;
    // Qt passes a widget's font on to children that set none, so the tool buttons take this font
    // as well.
    widget->setFont(font->ToQFont());
    QPalette pal = widget->palette();
    const QPalette desktop = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, desktop.color(role));
    widget->setPalette(pal);
    widget->update();
}

int ButtonWidth(int width, int height) {
    // Square-ish buttons, never more than a third of the control each.
    return std::clamp(height - 4, 1, std::max(1, width / 3));
}

} // namespace

// ---- TRzSpinner ------------------------------------------------------------------------------

class SpinnerWidget : public PaintedWidget<TRzSpinner> {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Up and Down step the value; every other key goes to QWidget's handling.
        if (control && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            const bool up = event->key() == Qt::Key_Up;
            Dispatch([&] { up ? control->StepUp() : control->StepDown(); });
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void LayOut() override { control->LayoutButtons(); }
};

TRzSpinner::TRzSpinner(TWinControl* parent) : TWinControl(parent, parent, new SpinnerWidget) {
    // The constructor hands the SpinnerWidget to TWinControl and then attaches itself as its
    // control.
    auto* w = static_cast<SpinnerWidget*>(widget_.data());
    w->control = this;
    w->setFocusPolicy(Qt::StrongFocus);
    minus_ = new QToolButton(w);
    plus_ = new QToolButton(w);
    minus_->setText(QStringLiteral("-"));
    plus_->setText(QStringLiteral("+"));
    for (QToolButton* b : {minus_, plus_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(false); // repeating is ours, on the control's timer
        b->show();               // the spinner may be showing already
        // Presses and releases go through Dispatch; which way to step is decided later from the
        // button pointer.
        QObject::connect(b, &QToolButton::pressed, w,
                         [this, b] { Dispatch([&] { ButtonPressed(b); }); });
        QObject::connect(b, &QToolButton::released, w,
                         [this] { Dispatch([&] { ButtonReleased(); }); });
    }
    // The repeat timer stays disabled except between a button press and its release.
    repeat_ = new TTimer(this);
    repeat_->SetEnabled(false);
    repeat_->OnTimer = [this](TObject*) { RepeatTick(); };
    SetColor(clWindow);
    FontChanged();
    // Places the buttons for the widget's current size without waiting for a resize event.
    LayoutButtons();
}

TRzSpinner::~TRzSpinner() {
    if (auto* w = static_cast<SpinnerWidget*>(widget_.data())) w->control = nullptr;
}

void TRzSpinner::SetValue(std::int32_t value) {
    // Clamps before the change test, so SetValue(15) with range 0..10 and value 10 returns early
    // and repaints nothing. If min_ exceeds max_, max_ wins because it is applied last.
    value = std::max(value, min_);
    value = std::min(value, max_);
    if (value == value_) return;
    value_ = value;
    Invalidate();
}

void TRzSpinner::SetMin(std::int32_t min) {
    // Re-applying the value pulls it into the new range; value 8 after SetMax(5) becomes 5.
    min_ = min;
    SetValue(value_);
}

void TRzSpinner::SetMax(std::int32_t max) {
    max_ = max;
    SetValue(value_);
}

void TRzSpinner::StepUp() {
    Step(increment_);
}
void TRzSpinner::StepDown() {
    // Widening first means the negation is done in 64 bits.
    Step(-static_cast<std::int64_t>(increment_));
}

void TRzSpinner::Step(std::int64_t delta) {
    // In 64 bits, then clamped: no step leaves the range or wraps.
    std::int64_t v = static_cast<std::int64_t>(value_) + delta;
    v = std::max<std::int64_t>(v, min_);
    v = std::min<std::int64_t>(v, max_);
    SetValue(static_cast<std::int32_t>(v));
}

void TRzSpinner::ButtonPressed(QToolButton* button) {
    // A click on the tool button, which never takes focus, gives the focus to the spinner itself
    // unless the spinner is set to take none.
    if (widget_ && widget_->focusPolicy() != Qt::NoFocus) widget_->setFocus(Qt::MouseFocusReason);
    held_ = button;
    // The first step happens on the press itself.
    button == plus_ ? StepUp() : StepDown();
    // Disabling before setting the interval restarts the timer from zero even if it was running,
    // so the first repeat waits kRepeatDelay.
    repeat_->SetEnabled(false);
    repeat_->SetInterval(kRepeatDelay);
    repeat_->SetEnabled(true);
}

void TRzSpinner::ButtonReleased() {
    held_ = nullptr;
    repeat_->SetEnabled(false);
}

void TRzSpinner::RepeatTick() {
    // Each tick checks that the held button is still down, so repeating stops even if no release
    // signal arrived.
    if (!held_ || !held_->isDown()) {
        ButtonReleased();
        return;
    }
    // The interval changes once, on the first tick; later ticks come every kRepeatInterval.
    if (repeat_->Interval() != kRepeatInterval) repeat_->SetInterval(kRepeatInterval);
    held_ == plus_ ? StepUp() : StepDown();
}

void TRzSpinner::LayoutButtons() {
    if (!widget_ || !minus_) return;
    const int w = widget_->width();
    const int h = widget_->height();
    // Both buttons are bw wide, inside the 1-pixel frame. For 90×21 this gives bw 17, minus at x 1
    // and plus at x 72, both 19 high.
    const int bw = ButtonWidth(w, h);
    minus_->setGeometry(1, 1, bw, std::max(1, h - 2));
    plus_->setGeometry(std::max(0, w - 1 - bw), 1, bw, std::max(1, h - 2));
}

void TRzSpinner::FontChanged() {
    ApplyFontOnly(widget_, Font());
}

bool TRzSpinner::CanFocus() const {
    return TWinControl::CanFocus();
}

void TRzSpinner::Paint(QPainter& painter) {
    if (!widget_) return;
    const QRect r = widget_->rect();
    painter.fillRect(r, DesktopColor(Color()));
    // The frame colour goes through DesktopColor, so it follows the desktop palette.
    painter.setPen(DesktopColor(kBtnShadow));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    const int bw = ButtonWidth(r.width(), r.height());
    // The value is centred between the buttons with a 2-pixel gap; in the 90×21 example it spans x
    // 19 to 70.
    const QRect text = r.adjusted(bw + 2, 1, -(bw + 2), -1);
    painter.setFont(Font()->ToQFont());
    painter.setPen(DesktopColor(Font()->Color()));
    painter.drawText(text, Qt::AlignCenter, QString::number(value_));
    if (widget_->hasFocus()) {
        // A dotted rectangle inside the text area marks the focus.
        painter.setPen(QPen(DesktopColor(Font()->Color()), 1, Qt::DotLine));
        painter.drawRect(text.adjusted(1, 1, -2, -2));
    }
}

// ---- TRzColorEdit ----------------------------------------------------------------------------

namespace {

const char* SystemColorName(unsigned index) {
    // Indexed by the low byte of a system colour. Index 25 is null and indices past the end give
    // null, so those values get no name, ColorText falls back to hex, and HasSwatch is false.
    static const char* const kNames[] = {"clScrollBar",
                                         "clBackground",
                                         "clActiveCaption",
                                         "clInactiveCaption",
                                         "clMenu",
                                         "clWindow",
                                         "clWindowFrame",
                                         "clMenuText",
                                         "clWindowText",
                                         "clCaptionText",
                                         "clActiveBorder",
                                         "clInactiveBorder",
                                         "clAppWorkSpace",
                                         "clHighlight",
                                         "clHighlightText",
                                         "clBtnFace",
                                         "clBtnShadow",
                                         "clGrayText",
                                         "clBtnText",
                                         "clInactiveCaptionText",
                                         "clBtnHighlight",
                                         "cl3DDkShadow",
                                         "cl3DLight",
                                         "clInfoText",
                                         "clInfoBk",
                                         nullptr,
                                         "clHotLight",
                                         "clGradientActiveCaption",
                                         "clGradientInactiveCaption",
                                         "clMenuHighlight",
                                         "clMenuBar"};
    return index < std::size(kNames) ? kNames[index] : nullptr;
}

const char* SystemColorNameOf(TColor color) {
    const auto u = static_cast<std::uint32_t>(color);
    if ((u & 0xFFFFFF00u) != 0x80000000u) return nullptr;
    return SystemColorName(u & 0xFFu);
}

QPixmap SwatchPixmap(TColor color, int size) {
    QPixmap pm(size, size);
    pm.fill(DesktopColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size - 1, size - 1);
    return pm;
}

} // namespace

const std::vector<TNamedColor>& TRzColorEdit::Palette() {
    // The order sets the popup's rows: row i is entry i, which PickPaletteEntry relies on.
    static const std::vector<TNamedColor> kPalette = {
        {clBlack, "Black"},  {clMaroon, "Maroon"},      {clGreen, "Green"},
        {clOlive, "Olive"},  {clNavy, "Navy"},          {clPurple, "Purple"},
        {clTeal, "Teal"},    {clGray, "Gray"},          {clSilver, "Silver"},
        {clRed, "Red"},      {clLime, "Lime"},          {clYellow, "Yellow"},
        {clBlue, "Blue"},    {clFuchsia, "Fuchsia"},    {clAqua, "Aqua"},
        {clWhite, "White"},  {0xC0DCC0, "Money Green"}, {0xF0CAA6, "Sky Blue"},
        {0xF0FBFF, "Cream"}, {0xA4A0A0, "Medium Gray"},
    };
    return kPalette;
}

QString TRzColorEdit::ColorText(TColor color) {
    // Tries the palette names first, then None and Default, then system names. A value none of
    // these match falls to an 8-digit uppercase hex form; say 0x00123456 gives "$00123456".
    for (const TNamedColor& c : Palette())
        if (c.color == color) return QString::fromLatin1(c.name);
    if (color == clNone) return QStringLiteral("None");
    if (color == clDefault) return QStringLiteral("Default");
    if (const char* name = SystemColorNameOf(color)) return QString::fromLatin1(name);
    return QStringLiteral("$%1")
        .arg(static_cast<std::uint32_t>(color), 8, 16, QLatin1Char('0'))
        .toUpper();
}

bool TRzColorEdit::HasSwatch(TColor color) {
    // A swatch is drawn for plain colours with a zero top byte and for named system colours; other
    // values show only text.
    return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0 ||
           SystemColorNameOf(color) != nullptr;
}

class ColorEditWidget : public PaintedWidget<TRzColorEdit> {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool alt = event->modifiers() & Qt::AltModifier;
        // F4, Alt+Down and Alt+Up open the list; other keys go to QWidget's handling.
        if (control && (event->key() == Qt::Key_F4 ||
                        (alt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)))) {
            Dispatch([&] { control->DropDown(); });
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A left press anywhere on the face, not only on the arrow, takes the focus and opens the
        // list.
        if (control && event->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            Dispatch([&] { control->DropDown(); });
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void LayOut() override { control->LayoutButton(); }
};

namespace {
// Closes the drop-down on Escape.
class PopupKeys : public QObject {
public:
    PopupKeys(QObject* parent, TRzColorEdit* edit) : QObject(parent), edit_(edit) {}
    // Installed on the list, so Escape inside the open list closes the popup and is consumed
    // there.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Dispatch([&] { edit_->CloseUp(); });
            return true;
        }
        return false;
    }

private:
    TRzColorEdit* edit_;
};
} // namespace

TRzColorEdit::TRzColorEdit(TWinControl* parent, TColor selected)
    : TWinControl(parent, parent, new ColorEditWidget), selected_(selected),
      frameColor_(kBtnShadow) {
    auto* w = static_cast<ColorEditWidget*>(widget_.data());
    w->control = this;
    w->setFocusPolicy(Qt::StrongFocus);
    button_ = new QToolButton(w);
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->show();
    // The arrow takes no focus, so its click moves the focus to the edit before the list opens.
    QObject::connect(button_, &QToolButton::clicked, w, [this] {
        Dispatch([&] {
            if (widget_) widget_->setFocus(Qt::MouseFocusReason);
            DropDown();
        });
    });
    SetColor(clWindow);
    FontChanged();
    LayoutButton();
}

TRzColorEdit::~TRzColorEdit() {
    if (auto* w = static_cast<ColorEditWidget*>(widget_.data())) w->control = nullptr;
    // No popup built means a null pointer, and the delete then does nothing.
    delete popup_.data();
}

void TRzColorEdit::SetSelectedColor(TColor color) {
    if (color == selected_) return;
    selected_ = color;
    Invalidate();
}

void TRzColorEdit::SetFrameColor(TColor color) {
    frameColor_ = color;
    Invalidate();
}

void TRzColorEdit::SetFocusColor(TColor color) {
    focusColor_ = color;
    Invalidate();
}

void TRzColorEdit::BuildPopup() {
    // Built once, on the first DropDown; later calls reuse it.
    if (popup_) return;
    // Qt::Popup makes the frame a top-level popup that closes itself on a click outside it.
    popup_ = new QFrame(widget_, Qt::Popup);
    popup_->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A click on the control that closes the palette must not open it again.
    popup_->setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(popup_);
    list_->setFrameStyle(QFrame::NoFrame);
    list_->setFont(Font()->ToQFont());
    // Swatches are two pixels shorter than the font's line height, and at least 8 pixels.
    const int swatch = std::max(8, QFontMetrics(list_->font()).height() - 2);
    list_->setIconSize(QSize(swatch, swatch));
    for (const TNamedColor& c : Palette()) {
        auto* item = new QListWidgetItem(QIcon(SwatchPixmap(c.color, swatch)),
                                         QString::fromLatin1(c.name), list_);
        item->setData(Qt::UserRole, c.color);
    }
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list_);
    // clicked covers mouse picks and activated covers keyboard activation; both close the popup
    // and pick by row.
    QObject::connect(list_, &QListWidget::clicked, popup_, [this](const QModelIndex& index) {
        Dispatch([&] { PickPaletteEntry(index.row()); });
    });
    QObject::connect(list_, &QListWidget::activated, popup_, [this](const QModelIndex& index) {
        Dispatch([&] { PickPaletteEntry(index.row()); });
    });
    list_->installEventFilter(new PopupKeys(popup_, this));
}

void TRzColorEdit::DropDown() {
    if (!widget_) return;
    BuildPopup();
    int current = -1;
    const auto& palette = Palette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (palette[i].color == selected_) current = static_cast<int>(i);
    const int rows = list_->count();
    // Row height is measured on row 0 (at least 1), and the list is made tall enough to show every
    // row.
    const int rowHeight = std::max(list_->sizeHintForRow(0), 1);
    const int width = std::max(widget_->width(), 140);
    const QMargins margins = popup_->layout()->contentsMargins();
    // With 20 rows of 16 pixels, list frame 0, popup frame 1 and margins 1 and 1, this is 320 + 0
    // + 2 + 2 = 324.
    const int height = rows * rowHeight + 2 * list_->frameWidth() + 2 * popup_->frameWidth() +
                       margins.top() + margins.bottom();
    QPoint at = widget_->mapToGlobal(QPoint(0, widget_->height()));
    if (QScreen* screen = widget_->screen()) {
        const QRect avail = screen->geometry();
        // A list that would pass the screen's bottom opens above the control instead. x is clamped
        // so the list starts on the screen and, where it fits, ends inside the right edge.
        if (at.y() + height > avail.bottom() + 1)
            at.setY(widget_->mapToGlobal(QPoint(0, 0)).y() - height);
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width)));
    }
    popup_->setGeometry(at.x(), at.y(), width, height);
    popup_->show();
    list_->setFocus(Qt::PopupFocusReason);
    // After the focus, which would make the first entry current: a value outside the palette
    // leaves none current, so Enter alone picks nothing.
    list_->setCurrentRow(current);
}

void TRzColorEdit::CloseUp() {
    if (popup_) popup_->hide();
}

bool TRzColorEdit::DroppedDown() const {
    return popup_ && popup_->isVisible();
}

void TRzColorEdit::PickPaletteEntry(int index) {
    const auto& palette = Palette();
    // The popup closes even for an index outside the palette, which then leaves the selection as
    // it was.
    CloseUp();
    if (index < 0 || index >= static_cast<int>(palette.size())) return;
    SetSelectedColor(palette[index].color);
}

void TRzColorEdit::LayoutButton() {
    if (!widget_ || !button_) return;
    const int w = widget_->width();
    const int h = widget_->height();
    // Capped at w - 2 so the button stays inside the 1-pixel frame on a very narrow control.
    const int bw = std::min(ButtonWidth(w, h), std::max(1, w - 2));
    button_->setGeometry(std::max(0, w - 1 - bw), 1, bw, std::max(1, h - 2));
}

void TRzColorEdit::FontChanged() {
    ApplyFontOnly(widget_, Font());
    if (list_) list_->setFont(Font()->ToQFont());
}

bool TRzColorEdit::CanFocus() const {
    return TWinControl::CanFocus();
}

void TRzColorEdit::Paint(QPainter& painter) {
    if (!widget_) return;
    const QRect r = widget_->rect();
    const bool focused = widget_->hasFocus();
    // While focused, focusColor_ replaces the background colour.
    painter.fillRect(r, DesktopColor(focused ? focusColor_ : Color()));
    painter.setPen(DesktopColor(frameColor_));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    const int bw = ButtonWidth(r.width(), r.height());
    // Content is inset 3 pixels and stops 4 pixels short of the button's width.
    QRect content = r.adjusted(3, 3, -(bw + 4), -3);
    // On a control too small to leave any content, only the background and frame are drawn.
    if (content.width() <= 0 || content.height() <= 0) return;
    if (HasSwatch(selected_)) {
        // The swatch is 1.5 times as wide as it is high, limited to the content width. For content
        // 60×15 it is 22 wide, and the text starts 5 pixels past its last column.
        const int sw = std::min(content.width(), content.height() * 3 / 2);
        const QRect swatch(content.left(), content.top(), sw, content.height());
        painter.fillRect(swatch, DesktopColor(selected_));
        painter.setPen(Qt::black);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        content.setLeft(swatch.right() + 5);
    }
    painter.setFont(Font()->ToQFont());
    painter.setPen(DesktopColor(Font()->Color()));
    // The name is cut with an ellipsis to fit the width left after the swatch.
    const QString text = QFontMetrics(painter.font())
                             .elidedText(ColorText(selected_), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text);
}
