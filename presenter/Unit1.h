#pragma once
// The presenter's main window: background, title, countdown, question and answer, the next
// control and the hidden state of the presentation cycle.

#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Labels.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"

#include <cstdint>
#include <optional>

class TForm1 : public TForm {
public:
    TForm1();

    // In control order.
    TImage* Image1;     // background picture
    TLabel* Label2;     // title
    TLabel* Label1;     // countdown
    TImage* Image3;     // next control
    TLabel* Label3;     // step counter, hidden
    TImage* Image4;     // hide-answer area
    TRzLabel* RzLabel1; // question
    TRzLabel* RzLabel2; // answer
    TButton* Button1;   // off-screen button that holds the focus
    TMemo* Memo1;       // question pool, hidden
    TTimer* Timer1;     // countdown timer
    TPopupMenu* PopupMenu1;
    TMenuItem* N7; // "系统设置"
    TMenuItem* N3; // separator
    TMenuItem* N2; // "最小化"
    TMenuItem* N1; // "退出系统"

    void FormShow(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    void Image3Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Image4Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);

    void Label1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Label1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Label1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Label2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Label2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Label2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RzLabel1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RzLabel1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void RzLabel1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RzLabel2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RzLabel2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void RzLabel2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void N7Click(TObject* Sender);
    void N2Click(TObject* Sender);
    void N1Click(TObject* Sender);

private:
    // Label dragging: one flag and one start point for the four movable labels.
    bool dragging_ = false;
    std::int32_t dragStartX_ = 0;
    std::int32_t dragStartY_ = 0;
    void DragStart(int X, int Y);
    void DragMove(TControl* label, int X, int Y);
};

extern TForm1* Form1;

// 32-bit sums that wrap as the original's integers do.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// A uniformly random index from 0 to count - 1 (0 when count is 0), from a generator seeded
// afresh from the monotonic clock.
std::int32_t RandomPoolIndex(std::int32_t count);
// Tests give the seeds instead of the clock: seed, seed + 1, ... for the draws that follow;
// std::nullopt gives the clock back.
void SetDrawSeedForTesting(std::optional<std::uint32_t> seed);
