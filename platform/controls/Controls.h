#pragma once
// The control base of the window layer: TObject, TComponent (ownership), TControl (a place,
// a size, a text, a font, events), TGraphicControl (drawn by its parent, no window of its own:
// labels, pictures) and TWinControl (a control with its own Qt widget that can hold others).
//
// Geometry is kept as the programs' 32-bit values and given to Qt clamped. Pointer events of
// graphic controls are routed by their windowed parent (PointerRouter.h): the topmost visible
// control in the control order gets the event; a left press captures the pointer.
// Every event handler runs through Dispatch (platform/app/Dispatch.h).

#include "platform/app/Application.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TPopupMenu;
class TWinControl;
class PointerRouter;

// ---- colours: 0x00BBGGRR; 0x80xxxxxx are the system's colours --------------------------------
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = static_cast<TColor>(0x80000000u);
constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0x8000000Eu);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010u);
constexpr TColor clGrayText = static_cast<TColor>(0x80000011u);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012u);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014u);
constexpr TColor clInfoBk = static_cast<TColor>(0x80000018u);

QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color); // 0x00BBGGRR

// a * b / c rounded half away from zero, in 64 bits, clamped to int32 (c == 0 gives -1).
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// ---- fonts ---------------------------------------------------------------------------------
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// Height follows the designer's convention: negative = character height in pixels, positive =
// cell height; Size is points at 96 dpi (Height = -MulDiv(Size, 96, 72)). Any value gives a
// usable font: Qt gets a pixel size between 1 and kMaxFontPixels.
class TFont {
public:
    static constexpr int kMaxFontPixels = 4000;
    TFont(); // "MS Sans Serif", 8 points (11 pixels), clWindowText, regular
    TFont(const TFont& other);
    TFont& operator=(const TFont& other); // values only; fires OnChange
    void Assign(const TFont& other) { *this = other; }

    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    std::int32_t Size() const; // -MulDiv(Height, 72, 96)
    void SetSize(std::int32_t points);
    std::int32_t Height() const { return height_; }
    void SetHeight(std::int32_t height);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    bool Bold() const { return (style_ & fsBold) != 0; }
    void SetBold(bool bold);

    int PixelSize() const; // what Qt draws with
    QFont ToQFont() const;
    QColor ToQColor() const { return ColorToQColor(color_); }

    std::function<void()> OnChange; // the owning control's hook

private:
    void Changed();
    QString name_;
    std::int32_t height_;
    TColor color_;
    TFontStyles style_ = 0;
};

// ---- input types ---------------------------------------------------------------------------
enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateItem : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};

class TShiftState {
public:
    constexpr TShiftState(unsigned bits = 0) : bits_(bits) {}
    constexpr bool Contains(TShiftStateItem item) const { return (bits_ & item) != 0; }
    constexpr unsigned Bits() const { return bits_; }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    unsigned bits_;
};

enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crHourGlass = -11,
    crNo = -18,
    crHandPoint = -21,
    crSizeAll = -22
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// ---- objects and events --------------------------------------------------------------------
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// An owner destroys the components it owns when it is destroyed, the last created first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    const std::vector<TComponent*>& Components() const { return components_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }

protected:
    void DestroyComponents();

private:
    TComponent* owner_;
    QString name_;
    std::vector<TComponent*> components_;
};

// ---- controls ------------------------------------------------------------------------------
class TControl : public TComponent {
public:
    ~TControl() override;

    QWidget* Widget() const { return widget_; }
    static TControl* FromWidget(const QObject* widget);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    // In the parent's client area (a form: on the screen).
    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    void SetLeft(std::int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(std::int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(std::int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(std::int32_t v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height);
    virtual std::int32_t ClientWidth() const { return width_; }
    virtual std::int32_t ClientHeight() const { return height_; }
    virtual void SetClientWidth(std::int32_t v) { SetWidth(v); }
    virtual void SetClientHeight(std::int32_t v) { SetHeight(v); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Showing() const; // visible, and every parent too

    // Caption and Text are one value, as in the window library.
    virtual QString Text() const { return text_; }
    virtual void SetText(const QString& text);
    QString Caption() const { return Text(); }
    void SetCaption(const QString& text) { SetText(text); }

    TFont* Font() { return &font_; }
    const TFont* Font() const { return &font_; }
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    virtual bool IsWindowed() const { return false; }
    virtual bool CanFocus() const { return false; }
    virtual void SetFocus() {}
    virtual bool Focused() const { return false; }

    void Invalidate();
    void Repaint();

    // Runs OnClick through the dispatch helper.
    virtual void Click();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // Pointer events in this control's coordinates, as the router delivers them; each runs its
    // handler through the dispatch helper.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick();

    // Drawing of a control without a window of its own; errors inside are queued, never boxed.
    virtual void Paint(QPainter& painter);

    // False once the control has been destroyed (for code that ran a handler that may free it).
    static bool IsAlive(const TControl* control);

protected:
    // `widget` becomes this control's; it is parented to parent->Widget() when parent is set.
    TControl(TComponent* owner, TWinControl* parent, QWidget* widget);

    virtual void TextChanged() { Invalidate(); }
    virtual void FontChanged();
    virtual void ColorChanged() { Invalidate(); }
    virtual void BoundsChanged() {}
    // After the parent laid out its children, as it does whenever its size changes.
    virtual void ParentRealigned() {}
    virtual void VisibleChanged() {}
    // Puts the kept geometry on the widget, clamped to what Qt takes.
    virtual void ApplyGeometry();
    // Record a geometry that the window system gave (forms).
    void SetBoundsFromWidget(std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height);
    void RequestRealignOfParent();
    void SetVisibleState(bool visible) { visible_ = visible; }

public:
    QCursor QtCursor() const;

protected:
    QPointer<QWidget> widget_;
    TWinControl* pendingParent_ = nullptr;

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = true;
    QString text_;
    TFont font_;
    TColor color_ = clBtnFace;
    QString hint_;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TAlign align_ = alNone;
};

// A control drawn by its parent: no input of its own reaches it from Qt (the parent's router
// delivers pointer events), it lies below every windowed sibling.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TWinControl* parent);
    TGraphicControl(TComponent* owner, TWinControl* parent);
};

class TWinControl : public TControl {
public:
    bool IsWindowed() const override { return true; }

    // Children in control order (the order they were put on this control).
    const std::vector<TControl*>& Controls() const { return controls_; }
    int ControlCount() const { return static_cast<int>(controls_.size()); }

    // The topmost visible control at a point of this control's client area: a windowed child
    // above every graphic one, later ones above earlier ones; null when none is there.
    TControl* ControlAtPos(int x, int y) const;

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool stop);

    bool CanFocus() const override;
    void SetFocus() override;
    bool Focused() const override;

    // Lays out the aligned children (alTop, alBottom, alLeft, alRight, alClient) inside the
    // client rectangle, which AdjustClientRect may narrow (a group box's frame and caption).
    void Realign();
    virtual void AdjustClientRect(int& left, int& top, int& right, int& bottom) const {
        (void)left, (void)top, (void)right, (void)bottom;
    }

    // True for containers whose graphic children take pointer events through them (forms,
    // panels, group boxes). The router then owns this widget's mouse events.
    virtual bool RoutesPointer() const { return false; }
    PointerRouter* Router() const { return router_.get(); }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;

protected:
    TWinControl(TComponent* owner, TWinControl* parent, QWidget* widget);
    ~TWinControl() override;
    void SetEnabled(bool enabled) override;
    // Qt stacking after the children changed: graphic ones in order, windowed ones above.
    void Restack();
    void EnsureRouter();

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_; // windowed children in tab order
    std::unique_ptr<PointerRouter> router_;
    int tabOrder_ = -1;
    bool tabStop_ = true;
    bool realigning_ = false;
};

// The QWidget of a graphic control (and of windowed controls that paint themselves): paints
// through the control, inside a NoBoxScope.
class TControlWidget : public QWidget {
public:
    TControlWidget(TControl* control, QWidget* parent = nullptr);
    TControl* Control() const { return control_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TControl* control_;
};

// Qt's modifier and button state as a shift state.
TShiftState ShiftStateFrom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons,
                           bool doubleClick = false);
