// The settings dialog: its layout, filling, save, cancel and keys.

#include "PresenterFixture.h"

#include "platform/text/SysUtils.h"
#include "presenter/Unit1.h"
#include "presenter/Unit3.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

const QString kSaved = QStringLiteral("保存成功，程序关闭后请重新打开！");
const QString kSaveFailed = QStringLiteral("对不起，保存失败！");

class SettingsDialogTest : public PresenterFixture {
public:
    // Shows the dialog modally and runs `during` inside its loop; a guard ends a loop that the
    // test failed to end.
    TModalResult RunModal(const std::function<void()>& during) {
        QTimer guard; // gone with this call, so that it never fires into a later test
        guard.setSingleShot(true);
        // If the guard fires while the dialog is still modal, the test records a failure and sets
        // mrAbort, so ShowModal returns instead of blocking the test binary for good.
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (Form3->Modal()) {
                ADD_FAILURE() << "the dialog did not end";
                Form3->SetModalResult(mrAbort);
            }
        });
        // A zero-delay shot runs only once ShowModal has entered its loop, so `during` sees the
        // dialog modal. The guard's 30 s start after `during` returns. Parenting the shot on the
        // guard drops the shot if the guard is destroyed first.
        QTimer::singleShot(0, &guard, [during, &guard] {
            during();
            guard.start(30000);
        });
        // Blocks until a button, a close request or the guard sets a modal result, and returns
        // that result.
        return Form3->ShowModal();
    }
    // Reads the file undecoded so comparisons see its exact bytes, with line endings and GBK text
    // included; a failed open gives an empty array.
    QByteArray IniBytes() const {
        QFile file(Path(QStringLiteral("opt.ini")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // The keys of the file in their order.
    std::vector<std::string> IniLines() const {
        // Splitting on '\n' and trimming removes the "\r" of CRLF lines and drops blank ones:
        // "[canshu]\r\nbiaoti_left=1\r\n" gives "[canshu]" and "biaoti_left=1".
        std::vector<std::string> lines;
        for (const QByteArray& line : IniBytes().split('\n'))
            if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed().toStdString());
        return lines;
    }
};

TEST_F(SettingsDialogTest, Layout) {
    // Create without Start: what is checked here is the design state, before the show handler
    // fills anything.
    WriteAll();
    Create();
    EXPECT_EQ(Form3->Caption(), QStringLiteral("设置"));
    EXPECT_EQ(Form3->BorderStyle(), bsNone);
    EXPECT_EQ(Form3->Position(), poScreenCenter);
    EXPECT_EQ(Form3->ClientWidth(), 691);
    EXPECT_EQ(Form3->ClientHeight(), 531);
    EXPECT_FALSE(Form3->Visible());
    // One row per control: its expected parent and its bounds in the parent's client coordinates.
    struct Place {
        TControl* control;
        TWinControl* parent;
        int left, top, width, height, tab;
    };
    const Place places[] = {
        {Form3->GroupBox1, Form3, 0, 0, 691, 89, 0},
        {Form3->GroupBox2, Form3, 0, 89, 691, 89, 1},
        {Form3->GroupBox3, Form3, 0, 178, 691, 89, 2},
        {Form3->GroupBox4, Form3, 0, 267, 691, 89, 3},
        {Form3->GroupBox5, Form3, 0, 356, 691, 45, 5},
        {Form3->GroupBox6, Form3, 0, 401, 691, 80, 6},
        {Form3->Panel1, Form3, 0, 481, 691, 50, 4},
        {Form3->Label1, Form3->GroupBox1, 24, 32, 73, 13, -1},
        {Form3->Edit1, Form3->GroupBox1, 120, 24, 529, 21, 0},
        {Form3->RzSpinner1, Form3->GroupBox1, 120, 52, 85, 21, 2},
        {Form3->RzColorEdit1, Form3->GroupBox1, 360, 52, 289, 21, 1},
        {Form3->RzSpinner2, Form3->GroupBox2, 120, 28, 85, 21, 2},
        {Form3->CheckBox1, Form3->GroupBox2, 424, 30, 129, 17, 0},
        {Form3->RzSpinner3, Form3->GroupBox2, 120, 60, 85, 21, 3},
        {Form3->RzColorEdit2, Form3->GroupBox2, 360, 60, 289, 21, 4},
        {Form3->RzSpinner4, Form3->GroupBox3, 120, 25, 85, 21, 0},
        {Form3->RzColorEdit3, Form3->GroupBox3, 360, 25, 289, 21, 1},
        {Form3->Label12, Form3->GroupBox3, 24, 61, 73, 13, -1},
        {Form3->RzSpinner6, Form3->GroupBox3, 120, 58, 85, 21, 2},
        {Form3->RzSpinner5, Form3->GroupBox4, 120, 25, 85, 21, 0},
        {Form3->RzColorEdit4, Form3->GroupBox4, 360, 25, 289, 21, 1},
        {Form3->Label13, Form3->GroupBox4, 24, 62, 73, 13, -1},
        {Form3->RzSpinner7, Form3->GroupBox4, 120, 59, 85, 21, 2},
        {Form3->CheckBox3, Form3->GroupBox5, 23, 21, 57, 17, 0},
        {Form3->Label14, Form3->GroupBox5, 231, 21, 337, 13, -1},
        {Form3->CheckBox4, Form3->GroupBox6, 24, 31, 201, 17, 0},
        {Form3->RzLabel1, Form3->GroupBox6, 232, 24, 449, 44, -1},
        {Form3->Button1, Form3->Panel1, 224, 16, 75, 25, 0},
        {Form3->Button2, Form3->Panel1, 368, 16, 75, 25, 1},
    };
    for (const Place& p : places) {
        // The control's name goes into every failure message, so a failing row can be found.
        SCOPED_TRACE(p.control->Name().toStdString());
        EXPECT_EQ(p.control->Parent(), p.parent);
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_EQ(p.control->Width(), p.width);
        EXPECT_EQ(p.control->Height(), p.height);
    }
    // The tab order within each parent.
    const auto tabOrder = [](TWinControl* parent) {
        // Only windowed children have a tab order, so labels drop out. Sorting the (TabOrder,
        // name) pairs gives the names in tab order.
        std::vector<std::pair<int, QString>> order;
        for (TControl* c : parent->Controls())
            if (c->IsWindowed())
                order.emplace_back(static_cast<TWinControl*>(c)->TabOrder(), c->Name());
        std::sort(order.begin(), order.end());
        std::vector<QString> names;
        for (const auto& entry : order) names.push_back(entry.second);
        return names;
    };
    // Panel1 has tab order 4, so it comes before GroupBox5 and GroupBox6 even though it sits below
    // them.
    EXPECT_THAT(tabOrder(Form3), ElementsAre("GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4",
                                             "Panel1", "GroupBox5", "GroupBox6"));
    EXPECT_THAT(tabOrder(Form3->GroupBox1), ElementsAre("Edit1", "RzColorEdit1", "RzSpinner1"));
    EXPECT_THAT(tabOrder(Form3->GroupBox2),
                ElementsAre("CheckBox1", "RzSpinner2", "RzSpinner3", "RzColorEdit2"));
    EXPECT_THAT(tabOrder(Form3->GroupBox3),
                ElementsAre("RzSpinner4", "RzColorEdit3", "RzSpinner6"));
    EXPECT_THAT(tabOrder(Form3->GroupBox4),
                ElementsAre("RzSpinner5", "RzColorEdit4", "RzSpinner7"));
    EXPECT_THAT(tabOrder(Form3->Panel1), ElementsAre("Button1", "Button2"));
    struct Range {
        TRzSpinner* spinner;
        int max, step, value;
    };
    // Every spinner starts at 0. RzSpinner6 and RzSpinner7 step by 10 up to 2000, RzSpinner2 goes
    // up to 10000, the rest step by 1 up to 500. Only RzSpinner1 has a design value other than 0,
    // which is 4.
    for (const Range& r :
         {Range{Form3->RzSpinner1, 500, 1, 4}, Range{Form3->RzSpinner2, 10000, 1, 0},
          Range{Form3->RzSpinner3, 500, 1, 0}, Range{Form3->RzSpinner4, 500, 1, 0},
          Range{Form3->RzSpinner5, 500, 1, 0}, Range{Form3->RzSpinner6, 2000, 10, 0},
          Range{Form3->RzSpinner7, 2000, 10, 0}}) {
        SCOPED_TRACE(r.spinner->Name().toStdString());
        EXPECT_EQ(r.spinner->Min(), 0);
        EXPECT_EQ(r.spinner->Max(), r.max);
        EXPECT_EQ(r.spinner->Increment(), r.step);
        EXPECT_EQ(r.spinner->Value(), r.value);
    }
    EXPECT_EQ(Form3->RzColorEdit1->SelectedColor(), clBlack);
    // RzColorEdit4's design value is the same number the save writes for any colour edit that the
    // show handler never filled.
    EXPECT_EQ(Form3->RzColorEdit4->SelectedColor(), 536870911);
    EXPECT_EQ(Form3->Label14->Font()->Color(), clRed);
    EXPECT_EQ(Form3->Label1->Caption(), QStringLiteral("名         称："));
    EXPECT_EQ(Form3->Button1->Caption(), QStringLiteral("保存"));
    EXPECT_EQ(Form3->Button2->Caption(), QStringLiteral("取消"));
    // Neither button carries a modal result. Their click handlers end the dialog, or the program,
    // on their own.
    EXPECT_EQ(Form3->Button1->ModalResult(), mrNone);
    EXPECT_EQ(Form3->Button2->ModalResult(), mrNone);
}

// The save writes its fifteen keys in order: each new key goes after the last one written.
TEST_F(SettingsDialogTest, SaveWritesFifteenKeysInOrderAndEnds) {
    WriteAll();
    // Leaves only biaoti_left in the file, so every key the save writes is new, and IniLines shows
    // the order in which the keys are appended after it.
    WriteFile("opt.ini", "[canshu]\r\nbiaoti_left=1\r\n");
    Create();
    Form3->RzColorEdit1->SetSelectedColor(255);
    Form3->RzColorEdit2->SetSelectedColor(65535);
    Form3->RzColorEdit3->SetSelectedColor(-2147483633); // a system colour passes unchanged
    Form3->RzSpinner1->SetValue(30);
    Form3->RzSpinner3->SetValue(40);
    Form3->RzSpinner4->SetValue(600); // clamped to 500
    Form3->RzSpinner5->SetValue(15);
    Form3->RzSpinner2->SetValue(45);
    // The ampersand must be written as typed. The file holds the text in GBK, hence the
    // UnicodeToGbk in the expectation.
    Form3->Edit1->SetText(QStringLiteral("新标题 & 竞赛"));
    Form3->RzSpinner6->SetValue(-5); // clamped to 0
    Form3->RzSpinner7->SetValue(700);
    Form3->CheckBox3->SetChecked(true);
    Form3->CheckBox4->SetChecked(true);
    // Runs the save handler directly, outside any modal loop.
    Form3->Button1->Click();
    // The order is the save's own, not the controls'. daan_color keeps RzColorEdit4's design value
    // because it was never set, and CheckBox1 left unticked gives shijian_sound=0.
    EXPECT_THAT(IniLines(),
                ElementsAre("[canshu]", "biaoti_left=1", "biaoti_color=255", "shijian_color=65535",
                            "wenti_color=-2147483633", "daan_color=536870911", "biaoti_fontsize=30",
                            "shijian_fontsize=40", "wenti_fontsize=500", "daan_fontsize=15",
                            "shijian=45",
                            UnicodeToGbk(QStringLiteral("biaoti=新标题 & 竞赛")).toStdString(),
                            "wenti_width=0", "daan_width=700", "huanying=1", "shijian_sound=0",
                            "weizhishezhi=1"));
    // A good save shows exactly one plain box with only an OK button, captioned with the
    // application title, and then asks the application to end.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, kSaved);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾晚会出题系统"));
    EXPECT_EQ(boxes_[0].icon, TMsgIcon::None);
    EXPECT_EQ(boxes_[0].buttons, MB_OK);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(SettingsDialogTest, FillingClampsAndSaveWritesWhatTheDialogHolds) {
    // 600 and 20000 exceed their spinners' maxima and -30 is below 0; "ja" is neither "1" nor "0".
    WriteAll({{"wenti_fontsize", "600"},
              {"daan_width", "-30"},
              {"biaoti_color", "-2147483633"},
              {"shijian", "20000"},
              {"shijian_sound", "1"},
              {"huanying", "ja"}});
    Start();
    // The spinners clamp the values while they are filled, so a save writes the clamped value:
    // wenti_fontsize 600 becomes 500, and daan_width -30 becomes 0.
    EXPECT_EQ(Form3->RzSpinner4->Value(), 500);
    EXPECT_EQ(Form3->RzSpinner7->Value(), 0);
    EXPECT_EQ(Form3->RzSpinner2->Value(), 10000);
    EXPECT_EQ(Form3->RzColorEdit1->SelectedColor(), -2147483633);
    Form3->Button1->Click();
    EXPECT_EQ(Ini("wenti_fontsize"), "500");
    EXPECT_EQ(Ini("daan_width"), "0");
    EXPECT_EQ(Ini("shijian"), "10000");
    EXPECT_EQ(Ini("biaoti_color"), "-2147483633");
    EXPECT_EQ(Ini("shijian_sound"), "1");
    // Because "ja" leaves the check box unticked, one save turns a value that is no switch into
    // "0".
    EXPECT_EQ(Ini("huanying"), "0");
    EXPECT_EQ(Ini("biaoti"), "测试标题");
    EXPECT_EQ(Ini("biaoti_left"), "100"); // positions are not the dialog's
}

TEST_F(SettingsDialogTest, SaveAfterAnEarlyStopWritesTheDesignValues) {
    WriteAll();
    // Without bg.jpg the show handler stops at its first step, so the dialog keeps every design
    // value.
    QFile::remove(Path("bg.jpg"));
    Start();
    // Drops the box about the missing bg.jpg, so that only the save's box is left to check.
    boxes_.clear();
    Form3->Button1->Click();
    // Colour edits write 0 or 536870911 as designed, RzSpinner1 writes its design 4, the title is
    // empty, and all the rest write 0.
    const std::pair<const char*, const char*> expected[] = {
        {"biaoti_color", "0"},
        {"shijian_color", "536870911"},
        {"wenti_color", "536870911"},
        {"daan_color", "536870911"},
        {"biaoti_fontsize", "4"},
        {"shijian_fontsize", "0"},
        {"wenti_fontsize", "0"},
        {"daan_fontsize", "0"},
        {"shijian", "0"},
        {"biaoti", ""},
        {"wenti_width", "0"},
        {"daan_width", "0"},
        {"huanying", "0"},
        {"shijian_sound", "0"},
        {"weizhishezhi", "0"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Ini(key), value) << key;
    EXPECT_THAT(BoxTexts(), ElementsAre(kSaved));
}

TEST_F(SettingsDialogTest, ReadOnlyFileFailsAndTheDialogStays) {
    WriteAll();
    Start();
    // Removing write permission makes the save fail. The owner keeps read permission, so IniBytes
    // can still compare the file.
    QFile::setPermissions(Path("opt.ini"), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray before = IniBytes();
    bool stillOpen = false;
    // The first click must fail and leave the dialog open and modal. The second click starts the
    // save again from its first key and fails again. Button2 then ends the loop with mrCancel.
    const TModalResult result = RunModal([&] {
        Form3->Edit1->SetText(QStringLiteral("改"));
        Form3->Button1->Click();
        stillOpen = Form3->Modal() && Form3->Visible();
        Form3->Button1->Click(); // again, from the first key
        Form3->Button2->Click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, mrCancel);
    EXPECT_THAT(BoxTexts(), ElementsAre(kSaveFailed, kSaveFailed));
    // A failed save leaves the file byte for byte as before, and the typed text stays in the edit.
    EXPECT_EQ(IniBytes(), before);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("改"));
}

TEST_F(SettingsDialogTest, CancelAndCloseKeepTheEditedValues) {
    WriteAll();
    Start();
    const QByteArray before = IniBytes();
    // Cancel hides the dialog without writing. The controls keep their edits because nothing
    // refills them from opt.ini when the dialog reopens.
    EXPECT_EQ(RunModal([] {
                  Form3->Edit1->SetText(QStringLiteral("新的"));
                  Form3->RzSpinner2->SetValue(99);
                  Form3->Button2->Click();
              }),
              mrCancel);
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("新的"));
    // The window system's close command does what cancel does.
    EXPECT_EQ(RunModal([] {
                  EXPECT_EQ(Form3->RzSpinner2->Value(), 99);
                  Form3->WindowCloseRequested();
              }),
              mrCancel);
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(IniBytes(), before);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_THAT(BoxTexts(), IsEmpty());
    // A save then writes the values left in it.
    Form3->Button1->Click();
    EXPECT_EQ(Ini("biaoti"), "新的");
    EXPECT_EQ(Ini("shijian"), "99");
}

// Escape presses nothing; Enter presses a button only while it has the focus.
TEST_F(SettingsDialogTest, EnterAndEscape) {
    WriteAll();
    Start();
    const QByteArray before = IniBytes();
    bool open = false;
    const TModalResult result = RunModal([&] {
        // Escape on the edit and on the form, and Return on the edit and on the spinner, must all
        // leave the loop running. `open` is read before Button2 takes the focus.
        Form3->Edit1->SetFocus();
        QTest::keyClick(Form3->Edit1->Widget(), Qt::Key_Escape);
        QTest::keyClick(Form3->Edit1->Widget(), Qt::Key_Return);
        QTest::keyClick(Form3->Widget(), Qt::Key_Escape);
        QTest::keyClick(Form3->RzSpinner2->Widget(), Qt::Key_Return);
        open = Form3->Modal();
        Form3->Button2->SetFocus();
        // Return on the focused Button2 clicks it, which gives mrCancel.
        QTest::keyClick(Form3->Button2->Widget(), Qt::Key_Return);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(IniBytes(), before);
    EXPECT_THAT(BoxTexts(), IsEmpty());

    RunModal([] {
        Form3->Button1->SetFocus();
        // Keypad Enter on the focused Button1 saves. The success box follows, and the program is
        // asked to end.
        QTest::keyClick(Form3->Button1->Widget(), Qt::Key_Enter, Qt::KeypadModifier);
    });
    EXPECT_THAT(BoxTexts(), ElementsAre(kSaved));
    EXPECT_TRUE(Application->Terminated());
}

// The menu's first entry opens the dialog modally; the countdown goes on beneath it.
TEST_F(SettingsDialogTest, OpenedFromTheMenuWhileTheCountdownRuns) {
    WriteAll();
    Start();
    // Two clicks on the next control start the countdown at "10", as the assertion below requires.
    Dispatch([] { Form1->Image3Click(nullptr); });
    Dispatch([] { Form1->Image3Click(nullptr); });
    ASSERT_EQ(Form1->Label1->Caption(), QStringLiteral("10"));
    QString shown;
    // This shot is queued before the menu click, so it runs inside the dialog's modal loop. Three
    // seconds of test clock must move the countdown while the dialog is up; Button2 then ends the
    // loop.
    QTimer::singleShot(0, [&] {
        TestTimerClock::Advance(3000);
        shown = Form1->Label1->Caption();
        Form3->Button2->Click();
    });
    Form1->N7->Click();
    // Three seconds took the countdown from 10 to 7 beneath the modal dialog.
    EXPECT_EQ(shown, QStringLiteral("7"));
    EXPECT_FALSE(Form3->Visible());
}

} // namespace
