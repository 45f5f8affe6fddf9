/*
 * Wraps a parentless QWidget (FormWidget) as the form's window and sends its close, resize, move,
 * state and activation events back to the TForm, but only while TControl::IsAlive says the form
 * still exists. The form keeps its outer bounds, frame included. ApplyGeometry subtracts
 * FrameWidth and FrameHeight to size the widget, and WindowResized adds them back. SetVisible runs
 * OnShow once, then DisplayWindow applies the flags, the first-time centring, the opacity and the
 * stored window state. ShowModal runs a nested QEventLoop, which SetModalResult, the destructor or
 * application termination ends, and OnClose may veto.
 */
#include "platform/controls/Forms.h"

#include "platform/app/WindowSystem.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {

// Holds a raw pointer to its form, so every handler checks TControl::IsAlive before calling into
// it.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form) : QWidget(nullptr, Qt::Window), form_(form) {}

protected:
    void showEvent(QShowEvent* e) override {
        // Before the window is mapped. The program's one taskbar button is its main form's, as
        // the window library gives the application one button for all its forms.
        if (!e->spontaneous() && TControl::IsAlive(form_) &&
            !(Application && Application->MainForm() == form_))
            SkipTaskbar(this);
        QWidget::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // The window system's close command: the form decides (OnClose), Qt never closes it.
        e->ignore();
        if (TControl::IsAlive(form_)) form_->WindowCloseRequested();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (TControl::IsAlive(form_)) form_->WindowResized(e->size().width(), e->size().height());
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (TControl::IsAlive(form_)) form_->WindowMoved(x(), y());
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (!TControl::IsAlive(form_)) return;
        // The old state is passed on so that WindowStateChanged can compare it with the current
        // one; activation passes isActiveWindow as it is after the change.
        if (e->type() == QEvent::WindowStateChange)
            form_->WindowStateChanged(static_cast<QWindowStateChangeEvent*>(e)->oldState());
        else if (e->type() == QEvent::ActivationChange)
            form_->WindowActivationChanged(isActiveWindow());
    }

private:
    TForm* form_;
};

} // namespace

// The widget's constructor only stores `this`; its event handlers reach the form after checking
// IsAlive.
TForm::TForm(TComponent* owner) : TWinControl(owner, nullptr, new FormWidget(this)) {
    SetVisibleState(false);
    widget_->setProperty("quizForm", true);
    // Qt must not delete the widget on close; closeEvent already ignores the close, and OnClose
    // decides what happens.
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    widget_->setAutoFillBackground(true);
    ColorChanged();
    ApplyWindowFlags();
    EnsureRouter();
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
    // A form destroyed while ShowModal waits quits that nested loop, so exec returns.
    if (modalLoop_) modalLoop_->quit();
}

void TForm::SetText(const QString& text) {
    TControl::SetText(text);
    if (widget_) widget_->setWindowTitle(WindowName());
}

QString TForm::WindowName() const {
    if (borderStyle_ == bsNone && Application && Application->MainForm() == this)
        return Application->Title();
    return Text();
}

void TForm::ApplicationTitleChanged() {
    if (!widget_) return;
    widget_->setWindowTitle(WindowName());
    // Only the main form carries the application title as its icon name.
    if (Application && Application->MainForm() == this)
        SetWindowIconName(widget_, Application->Title());
}

int TForm::FrameWidth() const {
    if (borderStyle_ == bsNone) return 0;
    // Once shown, the frame is measured as frameGeometry minus the client width, e.g. 816 - 800 =
    // 16; before that, or when the window system reports no frame, 8 is assumed.
    if (widget_ && widget_->isVisible()) {
        const int d = widget_->frameGeometry().width() - widget_->width();
        if (d > 0) return d;
    }
    return 8;
}

int TForm::FrameHeight() const {
    if (borderStyle_ == bsNone) return 0;
    if (widget_ && widget_->isVisible()) {
        const int d = widget_->frameGeometry().height() - widget_->height();
        if (d > 0) return d;
    }
    // Fallback for title bar plus borders: 21 for the two tool-window styles, 27 for the rest.
    return borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin ? 21 : 27;
}

void TForm::ApplyGeometry() {
    if (!widget_) return;
    // Positions are kept within ±16777216 and sizes within 0..QWIDGETSIZE_MAX; the 64-bit
    // arithmetic keeps Width minus frame from overflowing.
    auto clampPos = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 24), 1 << 24));
    };
    auto clampSize = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, QWIDGETSIZE_MAX));
    };
    widget_->move(clampPos(Left()), clampPos(Top()));
    // The widget gets the client size: Width 320, Height 240 with the fallback frame of 8 and 27
    // gives 312x213, and a Width below the frame clamps to 0.
    widget_->resize(clampSize(static_cast<std::int64_t>(Width()) - FrameWidth()),
                    clampSize(static_cast<std::int64_t>(Height()) - FrameHeight()));
}

void TForm::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                      std::int32_t height) {
    TWinControl::SetBounds(left, top, width, height);
}

std::int32_t TForm::ClientWidth() const {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(Width()) - FrameWidth()));
}

std::int32_t TForm::ClientHeight() const {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(Height()) - FrameHeight()));
}

void TForm::SetClientWidth(std::int32_t v) {
    // The frame is added back so that Width stays the outer size: client 400 before display gives
    // Width 408, with the 64-bit sum clamped into int32.
    SetWidth(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(v) + FrameWidth(), INT32_MIN, INT32_MAX)));
}

void TForm::SetClientHeight(std::int32_t v) {
    SetHeight(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(v) + FrameHeight(), INT32_MIN, INT32_MAX)));
}

void TForm::ApplyWindowFlags() {
    if (!widget_) return;
    // Flags are rebuilt from scratch. bsNone is frameless. bsDialog and bsToolWindow get a title,
    // a system menu and a close button, and bsSingle gets min/max buttons as well. bsSizeable and
    // bsSizeToolWin fall to the default with every button.
    Qt::WindowFlags flags = Qt::Window;
    switch (borderStyle_) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
    case bsSingle:
    case bsToolWindow:
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderStyle_ == bsSingle) flags |= Qt::WindowMinMaxButtonsHint;
        break;
    default:
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint;
        break;
    }
    if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    // DisplayWindow calls this on every display, so unchanged flags return before setWindowFlags
    // can hide the window.
    if (widget_->windowFlags() == flags) return;
    // Visibility and state are captured first so a shown window comes back as it was after the
    // flags change.
    const bool shown = widget_->isVisible();
    const Qt::WindowStates state = widget_->windowState();
    widget_->setWindowFlags(flags); // hides a shown window
    if (shown) {
        widget_->setWindowState(state);
        widget_->show();
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    // Flags first, then the title (WindowName depends on bsNone), then geometry, because the frame
    // sizes depend on the style.
    ApplyWindowFlags();
    if (widget_) widget_->setWindowTitle(WindowName());
    ApplyGeometry();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    ApplyWindowFlags();
}

TWindowState TForm::WindowState() const {
    // While shown, the widget's real state wins, since the user may have minimised or restored it;
    // full screen reads as wsMaximized, matching DisplayWindow's borderless maximise.
    if (widget_ && widget_->isVisible()) {
        const Qt::WindowStates s = widget_->windowState();
        if (s & Qt::WindowMinimized) return wsMinimized;
        if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return wsMaximized;
        return wsNormal;
    }
    return windowState_;
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    // Hidden forms only store the state; the next DisplayWindow applies it.
    if (widget_ && widget_->isVisible()) DisplayWindow();
}

void TForm::SetAlphaBlend(bool on) {
    alphaBlend_ = on;
    if (!widget_) return;
    // The byte maps to 0..1 opacity: 128 gives about 0.502, 255 gives fully opaque.
    widget_->setWindowOpacity(on ? alphaBlendValue_ / 255.0 : 1.0);
    FlushWindowSystem(); // a fade's step shows at its tick, not with the next input
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
    alphaBlendValue_ = value;
    if (!alphaBlend_ || !widget_) return;
    widget_->setWindowOpacity(value / 255.0);
    FlushWindowSystem();
}

void TForm::ColorChanged() {
    if (!widget_) return;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ColorToQColor(Color()));
    widget_->setPalette(palette);
    widget_->update();
}

void TForm::DisplayWindow() {
    if (!widget_) return;
    ApplyWindowFlags();
    // Positioning runs at the first display only; all three centre modes centre on the primary
    // screen. A 320x240 form on a 1920x1080 screen at the origin goes to 800,420; a form larger
    // than the screen gets offset 0.
    if (!positioned_) {
        positioned_ = true;
        if (position_ == poScreenCenter || position_ == poDesktopCenter ||
            position_ == poMainFormCenter) {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->geometry();
                const std::int32_t left = std::max<std::int32_t>(0, (area.width() - Width()) / 2);
                const std::int32_t top = std::max<std::int32_t>(0, (area.height() - Height()) / 2);
                SetBounds(area.x() + left, area.y() + top, Width(), Height());
            }
        }
    }
    if (alphaBlend_) widget_->setWindowOpacity(alphaBlendValue_ / 255.0);
    switch (windowState_) {
    case wsMaximized:
        if (borderStyle_ == bsNone)
            widget_->showFullScreen(); // a borderless maximised window covers the whole screen
        else
            widget_->showMaximized();
        break;
    case wsMinimized:
        widget_->showMinimized();
        break;
    default:
        widget_->showNormal();
        break;
    }
    // Each display also raises and activates the window.
    widget_->raise();
    widget_->activateWindow();
}

void TForm::SetVisible(bool visible) {
    if (visible) {
        // Nothing to do only when both the stored state and the widget are visible; either one
        // alone goes on to display.
        if (Visible() && widget_ && widget_->isVisible()) return;
        // Visible is set before OnShow so the handler sees a visible form and may hide it, which
        // the check after it catches.
        SetVisibleState(true);
        if (!showProcessed_) {
            // Show processing: the handler before the window is displayed, at its first showing
            // only; what it raises is reported, and the window is displayed all the same.
            showProcessed_ = true;
            // The handler is copied first, so it may reassign OnShow while it runs.
            if (TNotifyEvent handler = OnShow) Dispatch([&] { handler(this); });
        }
        if (!Visible()) return; // the handler hid it
        DisplayWindow();
    } else {
        if (!Visible()) return;
        SetVisibleState(false);
        // The widget is hidden before OnHide runs.
        if (widget_) widget_->hide();
        if (TNotifyEvent handler = OnHide) Dispatch([&] { handler(this); });
    }
}

void TForm::Show() {
    SetVisible(true);
    BringToFront();
}

void TForm::BringToFront() {
    if (!widget_ || !widget_->isVisible()) return;
    widget_->raise();
    widget_->activateWindow();
}

void TForm::Close() {
    // A modal form only records mrCancel, unless a result is already set, which quits the loop;
    // ShowModal then runs OnClose itself.
    if (Modal()) {
        if (modalResult_ == mrNone) SetModalResult(mrCancel);
        return;
    }
    // OnClose starts from caHide; caNone cancels. For the main form any other action ends the
    // application. caFree hides the form like caHide.
    TCloseAction action = caHide;
    if (TCloseEvent handler = OnClose) handler(this, action);
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    default:
        Hide();
        break; // caHide; caFree: the owner frees the form
    }
}

void TForm::WindowCloseRequested() {
    // The window system's close command takes the same path as Close, run through Dispatch like
    // the other handlers.
    Dispatch([this] { Close(); });
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    // Setting mrNone leaves the loop running, so it can also clear a result.
    if (modalLoop_ && result != mrNone) modalLoop_->quit();
}

TModalResult TForm::ShowModal() {
    // Showing modally requires a hidden form that is not already modal.
    if (Visible() || Modal())
        throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    // After Terminate, the form is not shown and the result is mrCancel.
    if (Application && Application->Terminated()) return mrCancel;
    QEventLoop loop;
    modalLoop_ = &loop;
    modalResult_ = mrNone;
    widget_->setWindowModality(Qt::ApplicationModal);
    // Its destructor runs on every exit, exceptions from Show or OnClose included. It clears the
    // loop pointer, so Modal() turns false, then hides the form (running OnHide) and drops the
    // modality.
    struct Cleanup {
        TForm* form;
        ~Cleanup() {
            form->modalLoop_ = nullptr;
            form->SetVisible(false);
            if (form->widget_) form->widget_->setWindowModality(Qt::NonModal);
        }
    } cleanup{this};
    Show();
    // Each pass waits until a result is set, then asks OnClose. With caNone the result is reset
    // and the dialog waits again. For example, an OK button sets mrOk, the loop quits, OnClose
    // answers caNone, and the result goes back to mrNone.
    for (;;) {
        if (modalResult_ == mrNone && !(Application && Application->Terminated()))
            loop.exec(QEventLoop::DialogExec);
        // Termination, or a loop quit with no result, ends with mrCancel; a result already set is
        // kept.
        if (modalResult_ == mrNone || (Application && Application->Terminated())) {
            // Ended by the end of the application.
            if (modalResult_ == mrNone) modalResult_ = mrCancel;
            break;
        }
        TCloseAction action = caHide;
        if (TCloseEvent handler = OnClose) handler(this, action);
        if (action != caNone) break;
        modalResult_ = mrNone;
    }
    return modalResult_;
}

bool TForm::Active() const {
    return widget_ && widget_->isActiveWindow();
}

TWinControl* TForm::ActiveControl() const {
    if (!widget_) return nullptr;
    // Walks from the focused widget up to the form and returns the first ancestor that maps to a
    // TWinControl, so focus inside a control's inner widget reports that control.
    for (QWidget* w = widget_->focusWidget(); w && w != widget_; w = w->parentWidget())
        if (auto* c = dynamic_cast<TWinControl*>(TControl::FromWidget(w))) return c;
    return nullptr;
}

void TForm::SetActiveControl(TWinControl* control) {
    if (control) control->SetFocus();
}

void TForm::UpdateTabOrder() {
    std::vector<QWidget*> chain;
    // Depth first: each parent's windowed children sorted by TabOrder, with the stable sort
    // keeping Controls() order on ties. A child comes before its own children, its focus proxy
    // stands in for it, and a NoFocus widget is skipped while its children are still collected.
    std::function<void(const TWinControl*)> collect = [&](const TWinControl* parent) {
        std::vector<TWinControl*> children;
        for (TControl* c : parent->Controls())
            if (auto* w = dynamic_cast<TWinControl*>(c)) children.push_back(w);
        std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
            return a->TabOrder() < b->TabOrder();
        });
        for (TWinControl* w : children) {
            if (w->Widget() && w->Widget()->focusPolicy() != Qt::NoFocus)
                chain.push_back(w->Widget()->focusProxy() ? w->Widget()->focusProxy()
                                                          : w->Widget());
            collect(w);
        }
    };
    collect(this);
    // Links consecutive pairs into one chain.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm::WindowResized(int width, int height) {
    // The widget reports its client size; the frame is added back to keep the outer bounds before
    // realigning and running OnResize.
    SetBoundsFromWidget(Left(), Top(), width + FrameWidth(), height + FrameHeight());
    Realign();
    if (TNotifyEvent handler = OnResize) Dispatch([&] { handler(this); });
}

void TForm::WindowMoved(int left, int top) {
    // Only a full-screen or maximised window has a place the program did not choose; elsewhere
    // Left and Top stay what the program set (Qt reports a frame offset before the window
    // manager has placed the window).
    if (widget_ && (widget_->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
        SetBoundsFromWidget(left, top, Width(), Height());
}

void TForm::WindowStateChanged(Qt::WindowStates oldState) {
    if (!widget_) return;
    const bool wasMinimized = oldState & Qt::WindowMinimized;
    const bool isMinimized = widget_->windowState() & Qt::WindowMinimized;
    // Only a restore of the main form from minimised notifies the application.
    if (wasMinimized && !isMinimized && Application && Application->MainForm() == this)
        Application->MainFormRestored();
}

void TForm::WindowActivationChanged(bool active) {
    if (TNotifyEvent handler = active ? OnActivate : OnDeactivate) Dispatch([&] { handler(this); });
}
