/*
 * Maps a Delphi-style control layer onto Qt widgets: colour and MulDiv arithmetic, TFont with
 * change notification, TComponent ownership, and TControl/TGraphicControl/TWinControl parenting,
 * geometry, alignment and tab order. Every TControl sits in a live set and tags its widget with a
 * raw pointer property, so widget callbacks reach a control only through IsAlive or FromWidget. A
 * parent is attached only in the derived constructor, because InsertControl asks IsWindowed.
 * TWinControl keeps children in z order in controls_ and windowed ones in a separate tab list;
 * Realign sets children's bounds, which can cascade into their own Realign.
 */
#include "platform/controls/Controls.h"

#include "platform/controls/Forms.h"
#include "platform/controls/PointerRouter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

constexpr int kMaxCoordinate = 1 << 24; // Qt geometry beyond this misbehaves
constexpr const char* kControlProperty = "quizControl";

// Limits a coordinate to plus or minus 2^24 before it reaches Qt; for example 20000000 becomes
// 16777216.
int ClampCoordinate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
}
// Negative widths or heights become 0, and QWIDGETSIZE_MAX caps the top.
int ClampSize(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, QWIDGETSIZE_MAX));
}
// Saturates instead of wrapping, so a 64-bit result such as a negated INT32_MIN still fits.
std::int32_t ClampInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A function-local static, so the set exists before the first control is built; it holds each
// TControl from its constructor to its destructor.
std::unordered_set<const TControl*>& LiveControls() {
    static std::unordered_set<const TControl*> live;
    return live;
}

} // namespace

// ---- colours and numbers -------------------------------------------------------------------

QColor ColorToQColor(TColor color) {
    // A TColor whose top byte is 0x80 names a system colour by its low byte. Any other value is
    // read as 0x00BBGGRR, with red in the low byte, and its top byte is ignored.
    const auto u = static_cast<std::uint32_t>(color);
    if ((u & 0xFF000000u) == 0x80000000u) {
        // The system's colours, as a default Windows desktop has them.
        switch (u & 0xFFu) {
        case 0x00:
            return QColor(0xC8, 0xC8, 0xC8); // scroll bar
        case 0x05:
            return QColor(0xFF, 0xFF, 0xFF); // window
        case 0x08:
            return QColor(0x00, 0x00, 0x00); // window text
        case 0x0D:
            return QColor(0x00, 0x78, 0xD7); // highlight
        case 0x0E:
            return QColor(0xFF, 0xFF, 0xFF); // highlight text
        case 0x0F:
            return QColor(0xF0, 0xF0, 0xF0); // button face
        case 0x10:
            return QColor(0xA0, 0xA0, 0xA0); // button shadow
        case 0x11:
            return QColor(0x6D, 0x6D, 0x6D); // grey text
        case 0x12:
            return QColor(0x00, 0x00, 0x00); // button text
        case 0x14:
            return QColor(0xFF, 0xFF, 0xFF); // button highlight
        case 0x18:
            return QColor(0xFF, 0xFF, 0xE1); // tooltip background
        // Unlisted system colour indexes fall back to the button face grey.
        default:
            return QColor(0xF0, 0xF0, 0xF0);
        }
    }
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                  static_cast<int>((u >> 16) & 0xFF));
}

// The inverse of the plain case above: alpha is dropped, and the top byte is always 0, so the
// result is never a system colour.
TColor QColorToColor(const QColor& color) {
    return static_cast<TColor>((color.blue() << 16) | (color.green() << 8) | color.red());
}

// Computes a*b/c rounded to nearest, with halves away from zero, using the 64-bit product so
// nothing overflows in between. A zero divisor gives -1, and a quotient outside int32 saturates.
// For example, MulDiv(-11, 72, 96) has product -792, magnitude (792+48)/96 = 8, and result -8.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Takes the magnitude as -(product+1)+1 so the negation itself cannot overflow int64.
    const std::uint64_t p = product < 0 ? static_cast<std::uint64_t>(-(product + 1)) + 1
                                        : static_cast<std::uint64_t>(product);
    const std::uint64_t d = c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c))
                                  : static_cast<std::uint64_t>(c);
    // Adding half the divisor rounds the magnitude; the sign is applied afterwards, so 5/2 gives 3
    // and -5/2 gives -3.
    const std::uint64_t q = (p + d / 2) / d;
    const std::int64_t r = negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
    return ClampInt32(r);
}

// ---- fonts ---------------------------------------------------------------------------------

TFont::TFont() : name_(QStringLiteral("MS Sans Serif")), height_(-11), color_(clWindowText) {}

// Copies the font's values but not OnChange, so a copy is never wired to the source's owner.
TFont::TFont(const TFont& other)
    : name_(other.name_), height_(other.height_), color_(other.color_), style_(other.style_) {}

// Keeps this font's own OnChange and fires it once, even when every value already matched.
TFont& TFont::operator=(const TFont& other) {
    if (this != &other) {
        name_ = other.name_;
        height_ = other.height_;
        color_ = other.color_;
        style_ = other.style_;
        Changed();
    }
    return *this;
}

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::SetName(const QString& name) {
    if (name_ != name) {
        name_ = name;
        Changed();
    }
}

// Height is in pixels at 96 per inch, negative for a character height, and Size flips the sign
// into points: the default -11 gives -MulDiv(-11,72,96) = 8.
std::int32_t TFont::Size() const {
    return ClampInt32(-static_cast<std::int64_t>(MulDiv(height_, 72, 96)));
}

// SetSize(8) stores -MulDiv(8,96,72) = -(804/72) = -11, a negative character height.
void TFont::SetSize(std::int32_t points) {
    SetHeight(ClampInt32(-static_cast<std::int64_t>(MulDiv(points, 96, 72))));
}

void TFont::SetHeight(std::int32_t height) {
    if (height_ != height) {
        height_ = height;
        Changed();
    }
}

void TFont::SetColor(TColor color) {
    if (color_ != color) {
        color_ = color;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style) {
    if (style_ != style) {
        style_ = style;
        Changed();
    }
}

void TFont::SetBold(bool bold) {
    SetStyle(bold ? (style_ | fsBold) : (style_ & ~fsBold));
}

// Qt's pixel size ignores the sign, so -11 and 11 both give 11; a height of 0 gives 13, and the
// result is clamped to 1..kMaxFontPixels.
int TFont::PixelSize() const {
    std::int64_t h = height_;
    if (h < 0) h = -h;
    if (h == 0) h = 13; // the system's default height
    return static_cast<int>(std::clamp<std::int64_t>(h, 1, kMaxFontPixels));
}

// Only the name, the pixel size and the four style bits reach QFont; TControl::FontChanged applies
// the colour through the palette.
QFont TFont::ToQFont() const {
    QFont font(name_);
    font.setPixelSize(PixelSize());
    font.setBold((style_ & fsBold) != 0);
    font.setItalic((style_ & fsItalic) != 0);
    font.setUnderline((style_ & fsUnderline) != 0);
    font.setStrikeOut((style_ & fsStrikeOut) != 0);
    return font;
}

// ---- components ----------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    // The owner deletes every registered component in DestroyComponents.
    if (owner_) owner_->components_.push_back(this);
}

// Children are deleted first; the component then removes itself from its owner's list, so the
// owner cannot delete it a second time.
TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Deletes owned components newest first. Each is popped and its owner_ cleared before delete, so
// its destructor skips erasing itself from this list. Components added during the loop are taken
// as well.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
}

// ---- controls ------------------------------------------------------------------------------

TControl::TControl(TComponent* owner, TWinControl* parent, QWidget* widget)
    : TComponent(owner), widget_(widget) {
    // Registered at once and removed in the destructor, so IsAlive is true for exactly the
    // object's lifetime.
    LiveControls().insert(this);
    // FromWidget checks this raw back-pointer against the live set before it returns it.
    if (widget_)
        widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    // A child copies its parent's font values. The copy leaves OnChange empty, so it is pointed
    // next at this control's FontChanged.
    if (parent) font_ = parent->font_;
    font_.OnChange = [this] { FontChanged(); };
    // Applies the font and colour to the widget at once; the qualified call fixes the version that
    // runs from inside the constructor.
    TControl::FontChanged();
    // Parenting waits for TGraphicControl / TWinControl: the parent asks what kind it is.
    pendingParent_ = parent;
}

// Owned components go first. The control then leaves its parent, which releases pointer capture
// there, and leaves the live set. The widget's back-pointer is cleared before the widget is
// deleted, so events during deletion map to no control.
TControl::~TControl() {
    DestroyComponents();
    if (parent_) parent_->RemoveControl(this);
    LiveControls().erase(this);
    if (widget_) {
        widget_->setProperty(kControlProperty, QVariant());
        delete widget_.data();
    }
}

bool TControl::IsAlive(const TControl* control) {
    return LiveControls().count(control) != 0;
}

// Null for an untagged widget or one whose control is already destroyed.
TControl* TControl::FromWidget(const QObject* widget) {
    if (!widget) return nullptr;
    const QVariant v = widget->property(kControlProperty);
    if (!v.isValid()) return nullptr;
    auto* control = static_cast<TControl*>(v.value<void*>());
    return IsAlive(control) ? control : nullptr;
}

// Detaches and clears parent_ before InsertControl, which sets it again; passing null only
// detaches.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    parent_ = nullptr;
    if (parent) parent->InsertControl(this);
}

// Equal bounds do nothing. Otherwise the clamped geometry goes to the widget, BoundsChanged runs,
// an aligned control makes its parent realign, and a resized windowed control realigns its own
// children.
void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
    BoundsChanged();
    if (align_ != alNone) RequestRealignOfParent();
    if (resized)
        if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
}

// For geometry the widget already has: stores it and notifies, without writing back to the widget
// or realigning anything.
void TControl::SetBoundsFromWidget(std::int32_t left, std::int32_t top, std::int32_t width,
                                   std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
}

void TControl::ApplyGeometry() {
    if (!widget_) return;
    widget_->setGeometry(ClampCoordinate(left_), ClampCoordinate(top_), ClampSize(width_),
                         ClampSize(height_));
}

// An unparented control only records the flag. Hiding a control that holds pointer capture in its
// parent's router releases that capture.
void TControl::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (widget_ && parent_) widget_->setVisible(visible);
    if (!visible && parent_ && parent_->Router() && parent_->Router()->Captured() == this)
        parent_->Router()->ReleaseCapture();
    VisibleChanged();
    if (align_ != alNone) RequestRealignOfParent();
}

// True only if this control and every ancestor is Visible; at the top, the widget's own visibility
// decides.
bool TControl::Showing() const {
    if (!visible_) return false;
    if (parent_) return parent_->Showing();
    return widget_ && widget_->isVisible();
}

void TControl::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    TextChanged();
}

// The font colour goes into all three text roles of the palette, so window text, editable text and
// button text all use it.
void TControl::FontChanged() {
    if (!widget_) return;
    widget_->setFont(font_.ToQFont());
    QPalette palette = widget_->palette();
    const QColor c = font_.ToQColor();
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    widget_->setPalette(palette);
    widget_->update();
}

void TControl::SetColor(TColor color) {
    if (color_ == color) return;
    color_ = color;
    ColorChanged();
}

// Only windowed controls put the hint on their widget as a tooltip; an empty tooltip is set while
// ShowHint is off.
void TControl::SetHint(const QString& hint) {
    hint_ = hint;
    if (widget_ && IsWindowed()) widget_->setToolTip(showHint_ ? hint_ : QString());
}

void TControl::SetShowHint(bool show) {
    showHint_ = show;
    SetHint(hint_);
}

// Every unlisted cursor, crDefault included, maps to the arrow.
QCursor TControl::QtCursor() const {
    switch (cursor_) {
    case crNone:
        return QCursor(Qt::BlankCursor);
    case crCross:
        return QCursor(Qt::CrossCursor);
    case crIBeam:
        return QCursor(Qt::IBeamCursor);
    case crSizeNESW:
        return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS:
        return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE:
        return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE:
        return QCursor(Qt::SizeHorCursor);
    case crHourGlass:
        return QCursor(Qt::WaitCursor);
    case crNo:
        return QCursor(Qt::ForbiddenCursor);
    case crHandPoint:
        return QCursor(Qt::PointingHandCursor);
    case crSizeAll:
        return QCursor(Qt::SizeAllCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

// crDefault unsets the widget cursor, so the widget inherits its parent's; graphic controls only
// store the value.
void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (widget_ && IsWindowed()) {
        if (cursor_ == crDefault)
            widget_->unsetCursor();
        else
            widget_->setCursor(QtCursor());
    }
}

void TControl::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
    Invalidate();
}

void TControl::SetAlign(TAlign align) {
    if (align_ == align) return;
    align_ = align;
    RequestRealignOfParent();
}

void TControl::RequestRealignOfParent() {
    if (parent_) parent_->Realign();
}

void TControl::Invalidate() {
    if (widget_) widget_->update();
}

void TControl::Repaint() {
    if (widget_) widget_->repaint();
}

// The handler is copied out of OnClick before the call, so it stays intact if it replaces OnClick
// while running; the mouse events below do the same.
void TControl::Click() {
    if (TNotifyEvent handler = OnClick) Dispatch([&] { handler(this); });
}

void TControl::DblClick() {
    if (TNotifyEvent handler = OnDblClick) Dispatch([&] { handler(this); });
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (TMouseEvent handler = OnMouseDown) Dispatch([&] { handler(this, button, shift, x, y); });
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (TMouseMoveEvent handler = OnMouseMove) Dispatch([&] { handler(this, shift, x, y); });
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (TMouseEvent handler = OnMouseUp) Dispatch([&] { handler(this, button, shift, x, y); });
}

void TControl::Paint(QPainter&) {}

// ---- graphic controls ----------------------------------------------------------------------

TControlWidget::TControlWidget(TControl* control, QWidget* parent)
    : QWidget(parent), control_(control) {}

// A paint after the control is destroyed draws nothing; Paint runs inside DispatchNoBox.
void TControlWidget::paintEvent(QPaintEvent*) {
    if (!TControl::IsAlive(control_)) return;
    QPainter painter(this);
    DispatchNoBox([&] { control_->Paint(painter); });
}

namespace {
// Graphic widgets never take focus and let mouse events pass through to the parent widget.
QWidget* MakeGraphicWidget(TControl* control) {
    auto* w = new TControlWidget(control);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}
} // namespace

TGraphicControl::TGraphicControl(TWinControl* parent) : TGraphicControl(parent, parent) {}

// Attaches the parent only now, once the object is a TGraphicControl, then clears pendingParent_
// so it is never attached twice.
TGraphicControl::TGraphicControl(TComponent* owner, TWinControl* parent)
    : TControl(owner, parent, MakeGraphicWidget(this)) {
    if (pendingParent_) SetParent(pendingParent_);
    pendingParent_ = nullptr;
}

// ---- windowed controls ---------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner, TWinControl* parent, QWidget* widget)
    : TControl(owner, parent, widget) {
    // The same deferred parenting as TGraphicControl, here for windowed controls.
    if (pendingParent_) SetParent(pendingParent_);
    pendingParent_ = nullptr;
}

TWinControl::~TWinControl() {
    DestroyComponents();
    // Children owned elsewhere lose their parent; Qt deletes their widgets with ours.
    std::vector<TControl*> rest;
    rest.swap(controls_);
    for (TControl* c : rest) c->parent_ = nullptr;
    tabList_.clear();
    router_.reset();
}

// Appends the control at the top of the z order; a windowed one also goes to the end of the tab
// list, with tabOrder_ set to its index. The child widget is reparented, placed and shown
// according to its Visible flag. A graphic child under a pointer-routing parent creates the
// router, and Restack then sorts the widgets.
void TWinControl::InsertControl(TControl* control) {
    control->parent_ = this;
    controls_.push_back(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(win);
        win->tabOrder_ = static_cast<int>(tabList_.size()) - 1;
    }
    if (control->widget_ && widget_) {
        control->widget_->setParent(widget_);
        control->ApplyGeometry();
        control->widget_->setVisible(control->visible_);
    }
    if (!control->IsWindowed() && RoutesPointer()) EnsureRouter();
    Restack();
    if (control->align_ != alNone) Realign();
}

// Releases capture first and renumbers the remaining tab list from 0. The widget is hidden and
// unparented only if it is still ours, and it is not deleted.
void TWinControl::RemoveControl(TControl* control) {
    if (router_ && router_->Captured() == control) router_->ReleaseCapture();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), win), tabList_.end());
        for (std::size_t i = 0; i < tabList_.size(); ++i)
            tabList_[i]->tabOrder_ = static_cast<int>(i);
    }
    control->parent_ = nullptr;
    if (control->widget_ && widget_ && control->widget_->parentWidget() == widget_) {
        control->widget_->hide();
        control->widget_->setParent(nullptr);
    }
}

// Raising graphic widgets first and windowed ones second leaves every windowed child above every
// graphic one, each group kept in controls_ order.
void TWinControl::Restack() {
    for (TControl* c : controls_)
        if (!c->IsWindowed() && c->widget_) c->widget_->raise();
    for (TControl* c : controls_)
        if (c->IsWindowed() && c->widget_) c->widget_->raise();
}

void TWinControl::EnsureRouter() {
    if (router_ || !widget_) return;
    router_ = std::make_unique<PointerRouter>(this);
}

// Hit test in parent coordinates, newest first: a visible windowed child beats any graphic one,
// and a graphic child must also be enabled. The sums are 64-bit, and the right and bottom edges
// are outside, so a 75-wide control at 0 covers x from 0 to 74.
TControl* TWinControl::ControlAtPos(int x, int y) const {
    auto contains = [x, y](const TControl* c) {
        return x >= static_cast<std::int64_t>(c->left_) &&
               x < static_cast<std::int64_t>(c->left_) + c->width_ &&
               y >= static_cast<std::int64_t>(c->top_) &&
               y < static_cast<std::int64_t>(c->top_) + c->height_;
    };
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->IsWindowed() && (*it)->visible_ && contains(*it)) return *it;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (!(*it)->IsWindowed() && (*it)->visible_ && (*it)->enabled_ && contains(*it)) return *it;
    return nullptr;
}

// With no parent only the number is stored. Otherwise the control moves to the position in the
// parent's tab list clamped to 0..size, so -1 puts it first and 99 last. All entries are
// renumbered and the top form is told.
void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent) {
        tabOrder_ = order;
        return;
    }
    auto& list = parent->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const int at = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + at, this);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->tabOrder_ = static_cast<int>(i);
    TWinControl* top = parent;
    while (top->Parent()) top = top->Parent();
    if (auto* form = dynamic_cast<TForm*>(top)) form->UpdateTabOrder();
}

// A NoFocus widget stays unfocusable. Otherwise a tab stop gets StrongFocus, and a non-stop gets
// ClickFocus, so the mouse can still focus it.
void TWinControl::SetTabStop(bool stop) {
    tabStop_ = stop;
    if (!widget_) return;
    Qt::FocusPolicy policy = widget_->focusPolicy();
    if (policy == Qt::NoFocus) return;
    widget_->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// Checks Visible and Enabled on this control and each ancestor, stopping before the first form.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c && !dynamic_cast<const TForm*>(c); c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return widget_ && widget_->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus() {
    if (!CanFocus())
        throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
    widget_->setFocus(Qt::OtherFocusReason);
}

// Also true when focus is on this widget's focus proxy, or when this widget is the focused
// widget's proxy.
bool TWinControl::Focused() const {
    if (!widget_) return false;
    QWidget* focus = widget_->window()->focusWidget();
    return focus &&
           (focus == widget_ || focus->focusProxy() == widget_ || widget_->focusProxy() == focus);
}

void TWinControl::SetEnabled(bool enabled) {
    TControl::SetEnabled(enabled);
}

// Lays out visible aligned children in passes, each sorted stably by current position. alTop and
// alBottom take the full width, alLeft and alRight the height left between them, and alClient the
// rest, never negative. Example: a 200x100 client area with a 20-high top and a 50-wide left gives
// top (0,0,200,20), left (0,20,50,80) and client (50,20,150,80).
void TWinControl::Realign() {
    // Children's SetBounds can call back into this Realign; the flag stops that re-entry.
    if (realigning_) return;
    realigning_ = true;
    int l = 0, t = 0, r = ClientWidth(), b = ClientHeight();
    AdjustClientRect(l, t, r, b);
    auto aligned = [this](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == a && c->visible_) list.push_back(c);
        return list;
    };
    auto tops = aligned(alTop);
    std::stable_sort(tops.begin(), tops.end(),
                     [](TControl* x, TControl* y) { return x->top_ < y->top_; });
    for (TControl* c : tops) {
        c->SetBounds(l, t, r - l, c->height_);
        t += c->height_;
    }
    auto bottoms = aligned(alBottom);
    std::stable_sort(bottoms.begin(), bottoms.end(), [](TControl* x, TControl* y) {
        return static_cast<std::int64_t>(x->top_) + x->height_ >
               static_cast<std::int64_t>(y->top_) + y->height_;
    });
    for (TControl* c : bottoms) {
        b -= c->height_;
        c->SetBounds(l, b, r - l, c->height_);
    }
    auto lefts = aligned(alLeft);
    std::stable_sort(lefts.begin(), lefts.end(),
                     [](TControl* x, TControl* y) { return x->left_ < y->left_; });
    for (TControl* c : lefts) {
        c->SetBounds(l, t, c->width_, b - t);
        l += c->width_;
    }
    auto rights = aligned(alRight);
    std::stable_sort(rights.begin(), rights.end(), [](TControl* x, TControl* y) {
        return static_cast<std::int64_t>(x->left_) + x->width_ >
               static_cast<std::int64_t>(y->left_) + y->width_;
    });
    for (TControl* c : rights) {
        r -= c->width_;
        c->SetBounds(r, t, c->width_, b - t);
    }
    for (TControl* c : aligned(alClient))
        c->SetBounds(l, t, std::max(0, r - l), std::max(0, b - t));
    realigning_ = false;
    // Iterates over a copy, since ParentRealigned may change controls_; IsAlive skips any child
    // destroyed meanwhile.
    const std::vector<TControl*> children = controls_;
    for (TControl* c : children)
        if (IsAlive(c)) c->ParentRealigned();
}

// Maps Qt modifiers and held buttons to TShiftState bits, and adds ssDouble for a double click.
TShiftState ShiftStateFrom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons,
                           bool doubleClick) {
    unsigned bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= ssShift;
    if (modifiers & Qt::AltModifier) bits |= ssAlt;
    if (modifiers & Qt::ControlModifier) bits |= ssCtrl;
    if (buttons & Qt::LeftButton) bits |= ssLeft;
    if (buttons & Qt::RightButton) bits |= ssRight;
    if (buttons & Qt::MiddleButton) bits |= ssMiddle;
    if (doubleClick) bits |= ssDouble;
    return TShiftState(bits);
}
