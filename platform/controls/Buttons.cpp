/*
 * Backs TButton with a QPushButton subclass. Mouse clicks and Return/Enter presses with no Shift,
 * Ctrl or Alt call TButton::Click, and only while TControl::IsAlive(button) holds. Click hands the
 * button's modal result to the outermost form before it runs the base click.
 */
#include "platform/controls/Buttons.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(TButton* button) : button_(button) {
        // With neither auto-default nor default set, Qt never sends a dialog's Enter to this
        // button; only the focused button answers Enter, in keyPressEvent.
        setAutoDefault(false);
        setDefault(false);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QPushButton::clicked, this, [this] {
            if (TControl::IsAlive(button_)) button_->Click();
        });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Enter presses the focused button at every key-down, auto-repeat included, in a
        // dialog or not; with Shift, Ctrl or Alt it does nothing.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            const Qt::KeyboardModifiers mods =
                e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            // Accepted even with a modifier held, so Shift+Enter stops here and does not reach the
            // parent.
            e->accept();
            if (mods == Qt::NoModifier && TControl::IsAlive(button_)) button_->Click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }

private:
    TButton* button_;
};

// Walks Parent() to the root control; null when the root is not a form, and then the button sets
// no modal result.
TForm* ParentFormOf(TControl* control) {
    TControl* top = control;
    while (top->Parent()) top = top->Parent();
    return dynamic_cast<TForm*>(top);
}

} // namespace

TButton::TButton(TWinControl* parent) : TWinControl(parent, parent, new ButtonWidget(this)) {
    SetBounds(Left(), Top(), 75, 25);
}

void TButton::TextChanged() {
    if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setText(Text());
}

bool TButton::CanFocus() const {
    return TWinControl::CanFocus();
}

void TButton::Click() {
    if (modalResult_ != mrNone)
        if (TForm* form = ParentFormOf(this)) form->SetModalResult(modalResult_);
    TControl::Click();
}
