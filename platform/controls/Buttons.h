#pragma once
// TButton: a push button. A mouse click, Space (on its release) and Return/Enter without Shift,
// Ctrl or Alt (at every key-down, auto-repeat included, inside or outside a dialog) press it.
// A press sets the form's ModalResult to the button's, then runs OnClick.

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"

class TButton : public TWinControl {
public:
    explicit TButton(TWinControl* parent);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    void Click() override;
    bool CanFocus() const override;

protected:
    void TextChanged() override;

private:
    TModalResult modalResult_ = mrNone;
};
