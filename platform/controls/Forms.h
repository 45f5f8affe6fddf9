#pragma once
// TForm: a top-level window. Its show processing runs OnShow before the window is displayed, at
// its first showing only (a restore after minimising runs nothing), reports an exception of
// OnShow through the default error handler and displays the window all the same.
// A close request (Close(), or the window system's close command) runs OnClose with an action;
// for the main form any action but caNone ends the application.

#include "platform/controls/Controls.h"

#include <cstdint>

class QEventLoop;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter
};

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    // Visible = true runs the show processing, then displays the window in its state.
    void SetVisible(bool visible) override;
    void Show();
    void Hide() { SetVisible(false); }
    void SetText(const QString& text) override; // the caption
    // The name the window system knows the window by: the caption; for the main form without a
    // title bar, the application title, as the taskbar shows no other name for the program.
    QString WindowName() const;
    // Called by the application when this form became its main form or the title changed: the
    // window name again, and the application title as the main form's icon name.
    void ApplicationTitleChanged();
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                   std::int32_t height) override;
    std::int32_t ClientWidth() const override;
    std::int32_t ClientHeight() const override;
    void SetClientWidth(std::int32_t v) override;
    void SetClientHeight(std::int32_t v) override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    // Window opacity as one byte; kept even where the window system shows none.
    bool AlphaBlend() const { return alphaBlend_; }
    void SetAlphaBlend(bool on);
    std::uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(std::uint8_t value);

    // A close request, as the window system's close command makes it.
    void Close();

    // Shows the form modally: the other windows take no input until it ends, by ModalResult,
    // by a close request, or by the end of the application (mrCancel then).
    TModalResult ShowModal();
    bool Modal() const { return modalLoop_ != nullptr; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);

    bool Active() const;
    // The windowed control that gets the focus when the form shows or is activated.
    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* control);
    // Qt's tab chain from the TabOrder of every windowed control on the form.
    void UpdateTabOrder();

    bool RoutesPointer() const override { return true; }
    bool CanFocus() const override { return false; }

    // Raises the form above the others and gives it the input focus.
    void BringToFront();

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnResize;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;

    // Called by the form's widget.
    void WindowCloseRequested();
    void WindowResized(int width, int height);
    void WindowMoved(int left, int top);
    void WindowStateChanged(Qt::WindowStates oldState);
    void WindowActivationChanged(bool active);

protected:
    void ColorChanged() override;
    void ApplyGeometry() override;

private:
    void ApplyWindowFlags();
    void DisplayWindow();
    int FrameWidth() const;
    int FrameHeight() const;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool alphaBlend_ = false;
    std::uint8_t alphaBlendValue_ = 255;
    bool showProcessed_ = false;
    bool positioned_ = false;
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    QPointer<QWidget> activeControlWidget_;
};
