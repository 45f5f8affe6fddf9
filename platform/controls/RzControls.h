#pragma once
// The component pack's number spinner (TRzSpinner) and colour edit (TRzColorEdit).

#include "platform/controls/Controls.h"

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QToolButton;
class TTimer;

// System colours the colour edit uses beyond those of Controls.h.
constexpr TColor clActiveCaption = static_cast<TColor>(0x80000002u);
constexpr TColor clInfoText = static_cast<TColor>(0x80000017u);
constexpr TColor clMenuHighlight = static_cast<TColor>(0x8000001Du);

// A colour as drawn: 0x00BBGGRR as it is, a system colour from the desktop's palette.
QColor DesktopColor(TColor color);

// A whole number between a minus button (left) and a plus button (right). The buttons, held
// down, repeat; Up and Down change the value by Increment. Every value, set from outside or
// stepped, is kept between Min and Max (Max wins when Min > Max).
class TRzSpinner : public TWinControl {
public:
    // Held buttons: the first repeat after kRepeatDelay ms, then every kRepeatInterval ms.
    static constexpr std::uint32_t kRepeatDelay = 400;
    static constexpr std::uint32_t kRepeatInterval = 100;

    explicit TRzSpinner(TWinControl* parent);
    ~TRzSpinner() override;

    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value);
    std::int32_t Min() const { return min_; }
    void SetMin(std::int32_t min);
    std::int32_t Max() const { return max_; }
    void SetMax(std::int32_t max);
    std::int32_t Increment() const { return increment_; }
    void SetIncrement(std::int32_t increment) { increment_ = increment; }

    // One step up (plus) or down (minus), as a button press or an arrow key makes it.
    void StepUp();
    void StepDown();

    bool CanFocus() const override;
    void Paint(QPainter& painter) override;

    QToolButton* MinusButtonForTesting() const { return minus_; }
    QToolButton* PlusButtonForTesting() const { return plus_; }

protected:
    void FontChanged() override;

private:
    friend class SpinnerWidget;
    void Step(std::int64_t delta);
    void ButtonPressed(QToolButton* button);
    void ButtonReleased();
    void RepeatTick();
    void LayoutButtons();

    std::int32_t value_ = 0;
    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    std::int32_t increment_ = 1;
    QToolButton* minus_ = nullptr;
    QToolButton* plus_ = nullptr;
    QToolButton* held_ = nullptr;
    TTimer* repeat_ = nullptr;
};

struct TNamedColor {
    TColor color;
    const char* name;
};

// Shows its selected colour (a swatch and its name) and drops down a palette of named standard
// colours; picking one selects it. A value set from outside is kept exactly as it is, whatever
// its form: one not in the palette shows as a swatch with its value, or as a text alone when it
// names no colour (no colour, the default colour, a value of no known form).
class TRzColorEdit : public TWinControl {
public:
    explicit TRzColorEdit(TWinControl* parent, TColor selected = clNone);
    ~TRzColorEdit() override;

    TColor SelectedColor() const { return selected_; }
    void SetSelectedColor(TColor color);
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor color);
    // The face colour while the control has the focus.
    TColor FocusColor() const { return focusColor_; }
    void SetFocusColor(TColor color);

    static const std::vector<TNamedColor>& Palette();
    // What the control shows for a value: the palette name, a system colour's name, "None",
    // "Default", or "$" and eight hexadecimal digits.
    static QString ColorText(TColor color);
    // True when the value has a colour to draw as a swatch.
    static bool HasSwatch(TColor color);

    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    // Selects the palette entry at index, as a click on it in the drop-down does.
    void PickPaletteEntry(int index);

    bool CanFocus() const override;
    void Paint(QPainter& painter) override;

    QToolButton* DropButtonForTesting() const { return button_; }
    QListWidget* PaletteListForTesting() const { return list_; }

protected:
    void FontChanged() override;

private:
    friend class ColorEditWidget;
    void BuildPopup();
    void LayoutButton();

    TColor selected_;
    TColor frameColor_ = clGray;
    TColor focusColor_ = clWindow;
    QToolButton* button_ = nullptr;
    QPointer<QFrame> popup_;
    QPointer<QListWidget> list_;
};
