// The main window's label dragging, its context menu and its close handler.

#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"
#include "presenter/Settings.h"
#include "presenter/Unit1.h"
#include "presenter/Unit3.h"

// A press with any button starts a drag; a release with any button on a movable label ends it.
void TForm1::Label1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // Every movable label starts a drag the same way, keeping the press point in the label's own
    // coordinates.
    DragStart(X, Y);
}
void TForm1::Label2MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    DragStart(X, Y);
}
void TForm1::RzLabel1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    DragStart(X, Y);
}
void TForm1::RzLabel2MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    DragStart(X, Y);
}

void TForm1::Label1MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // Releasing only clears the flag; the last move has already stored the label's place.
    dragging_ = false;
}
void TForm1::Label2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    dragging_ = false;
}
void TForm1::RzLabel1MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    dragging_ = false;
}
void TForm1::RzLabel2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    dragging_ = false;
}

void TForm1::DragStart(int X, int Y) {
    // One flag and one press point serve all four labels. The press point stays fixed during a
    // drag.
    dragging_ = true;
    dragStartX_ = X;
    dragStartY_ = Y;
}

void TForm1::DragMove(TControl* label, int X, int Y) {
    if (dragging_) {
        // The label shifts by the pointer's distance from the press point. Press at (10, 5) and
        // move to (14, 5): the label moves 4 to the right, which brings the pointer back to (10,
        // 5) in the label's coordinates.
        label->SetLeft(WrapAdd(label->Left(), WrapSub(X, dragStartX_)));
        label->SetTop(WrapAdd(label->Top(), WrapSub(Y, dragStartY_)));
    }
}

// Every move over a movable label stores its place at once, drag or not.
void TForm1::Label1MouseMove(TObject*, TShiftState, int X, int Y) {
    DragMove(Label1, X, Y);
    TIniFile ini(SettingsPath());
    ini.WriteString(kSettingsSection, QStringLiteral("shijian_left"), IntToStr(Label1->Left()));
    ini.WriteString(kSettingsSection, QStringLiteral("shijian_top"), IntToStr(Label1->Top()));
}

void TForm1::Label2MouseMove(TObject*, TShiftState, int X, int Y) {
    DragMove(Label2, X, Y);
    TIniFile ini(SettingsPath());
    ini.WriteString(kSettingsSection, QStringLiteral("biaoti_left"), IntToStr(Label2->Left()));
    ini.WriteString(kSettingsSection, QStringLiteral("biaoti_top"), IntToStr(Label2->Top()));
}

void TForm1::RzLabel1MouseMove(TObject*, TShiftState, int X, int Y) {
    DragMove(RzLabel1, X, Y);
    TIniFile ini(SettingsPath());
    ini.WriteString(kSettingsSection, QStringLiteral("wenti_left"), IntToStr(RzLabel1->Left()));
    ini.WriteString(kSettingsSection, QStringLiteral("wenti_top"), IntToStr(RzLabel1->Top()));
    // The answer's left edge is stored as the question's left edge whenever the question is moved
    // over.
    ini.WriteString(kSettingsSection, QStringLiteral("daan_left"), IntToStr(RzLabel1->Left()));
    // The answer follows the question: 30 below its top edge.
    ini.WriteString(kSettingsSection, QStringLiteral("daan_top"),
                    IntToStr(WrapAdd(RzLabel1->Top(), 30)));
}

void TForm1::RzLabel2MouseMove(TObject*, TShiftState, int X, int Y) {
    DragMove(RzLabel2, X, Y);
    TIniFile ini(SettingsPath());
    // Only the answer's left edge is stored; its top follows from the question's place.
    ini.WriteString(kSettingsSection, QStringLiteral("daan_left"), IntToStr(RzLabel2->Left()));
}

void TForm1::N7Click(TObject*) {
    // The settings dialog runs modally, and its save ends the application.
    Form3->ShowModal();
}

void TForm1::N2Click(TObject*) {
    Application->Minimize();
}

void TForm1::N1Click(TObject*) {
    // Close goes through FormClose, so the exit item also asks for confirmation.
    Close();
}

void TForm1::FormClose(TObject*, TCloseAction& Action) {
    const int answer =
        MessageBox(QStringLiteral("程序即将关闭退出！点\"是\"退出程序，点\"否\"返回程序！"),
                   QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION, Widget());
    // Yes ends the application; No sets caNone, which keeps the window open.
    if (answer == IDYES)
        Application->Terminate();
    else
        Action = caNone;
}
