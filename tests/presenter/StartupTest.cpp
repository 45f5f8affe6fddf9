// The main window's show handler, its failure rows, the resize handler and the welcome screen.

#include "PresenterFixture.h"

#include "platform/app/WindowSystem.h"
#include "platform/text/SysUtils.h"
#include "presenter/Unit1.h"
#include "presenter/Unit2.h"
#include "presenter/Unit3.h"
#include "presenter/Unit5.h"
#include "questiondb/QuestionDb.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The title Label2 carries by design. A start that stops before the title step leaves it showing.
const QString kDesignTitle =
    QStringLiteral("答题活动标题 设置时将文字全部删除就不显示了 你也可以改背景图");

// Each test writes the files it needs into the fixture's folder, then creates or starts the
// program.
class StartupTest : public PresenterFixture {};

// What a start that stopped before step 4 leaves: every component as designed.
void ExpectDesignedLabels() {
    // Every value here is the design's. The show handler changes each of them once it gets far
    // enough, so a mismatch points to a step that ran.
    EXPECT_EQ(Form1->Label2->Caption(), kDesignTitle);
    EXPECT_EQ(Form1->Label2->Left(), 48);
    EXPECT_EQ(Form1->Label2->Top(), 72);
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("准备计时"));
    EXPECT_EQ(Form1->Label1->Left(), 792);
    EXPECT_EQ(Form1->Label1->Top(), 112);
    EXPECT_EQ(Form1->RzLabel1->Caption(), QStringLiteral("问"));
    EXPECT_EQ(Form1->RzLabel1->Left(), 256);
    EXPECT_EQ(Form1->RzLabel1->Top(), 216);
    EXPECT_EQ(Form1->RzLabel2->Left(), 264);
    EXPECT_EQ(Form1->RzLabel2->Top(), 280);
    EXPECT_EQ(Form1->Label2->Font()->Size(), 25);
    EXPECT_TRUE(Form1->Label2->Font()->Bold());
    EXPECT_EQ(Form1->Label1->Font()->Size(), 40);
    EXPECT_EQ(Form1->Label1->Font()->Color(), clYellow);
    EXPECT_EQ(Form1->RzLabel1->Font()->Size(), 14);
}

// The dialog as designed. A filled dialog has the stored title and 10 in RzSpinner2 instead.
void ExpectDialogDesignValues() {
    EXPECT_EQ(Form3->Edit1->Text(), QString());
    EXPECT_EQ(Form3->RzColorEdit1->SelectedColor(), 0);
    EXPECT_EQ(Form3->RzColorEdit2->SelectedColor(), 536870911);
    EXPECT_EQ(Form3->RzSpinner1->Value(), 4);
    EXPECT_EQ(Form3->RzSpinner2->Value(), 0);
    EXPECT_FALSE(Form3->CheckBox3->Checked());
}

TEST_F(StartupTest, NormalStart) {
    WriteAll();
    // A 300 x 150 picture tells a loaded bg.jpg apart from the 1024 x 768 default picture.
    WriteBackground(300, 150);
    Start();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    ASSERT_TRUE(Form1->Visible());
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->Caption(), QStringLiteral("verederi"));
    EXPECT_EQ(Application->Title(), QStringLiteral("蓝湾晚会出题系统"));
    // No title bar shows the caption: the window system knows the window by the title.
    EXPECT_EQ(Form1->Widget()->windowTitle(), QStringLiteral("蓝湾晚会出题系统"));
    EXPECT_EQ(WindowIconName(Form1->Widget()), QStringLiteral("蓝湾晚会出题系统"));
    EXPECT_EQ(Form5->Widget()->windowTitle(), QStringLiteral("欢迎 可设置不显示或提前显示"));
    // Only the main window carries the title as its icon name; the welcome window's icon name
    // stays empty.
    EXPECT_EQ(WindowIconName(Form5->Widget()), QString());
    // The background from bg.jpg, stretched over the window that covers the screen.
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 300);
    EXPECT_EQ(Form1->Width(), 1024);
    EXPECT_EQ(Form1->Height(), 768);
    EXPECT_EQ(Form1->Image1->Width(), 1024);
    EXPECT_EQ(Form1->Image1->Height(), 768);
    // The title in its stored place, font and colour.
    EXPECT_EQ(Form1->Label2->Caption(), QStringLiteral("测试标题"));
    EXPECT_EQ(Form1->Label2->Left(), 100);
    EXPECT_EQ(Form1->Label2->Top(), 50);
    EXPECT_EQ(Form1->Label2->Font()->Size(), 20);
    EXPECT_EQ(Form1->Label2->Font()->Color(), 255);
    EXPECT_EQ(Form1->Label1->Left(), 700);
    EXPECT_EQ(Form1->Label1->Top(), 60);
    EXPECT_EQ(Form1->RzLabel1->Left(), 120);
    EXPECT_EQ(Form1->RzLabel1->Top(), 200);
    EXPECT_EQ(Form1->RzLabel1->Width(), 500);
    EXPECT_EQ(Form1->RzLabel2->Left(), 130);
    EXPECT_EQ(Form1->RzLabel2->Top(), 260);
    EXPECT_EQ(Form1->RzLabel2->Width(), 400);
    EXPECT_EQ(Form1->RzLabel2->Font()->Color(), 65280);
    EXPECT_EQ(Form1->RzLabel2->Font()->Size(), 18);
    // Nothing else shows.
    EXPECT_EQ(Form1->Label1->Caption(), QString());
    EXPECT_EQ(Form1->RzLabel1->Caption(), QString());
    EXPECT_FALSE(Form1->RzLabel2->Visible());
    EXPECT_FALSE(Form5->Visible());
    EXPECT_FALSE(Form1->Label3->Visible());
    EXPECT_FALSE(Form1->Memo1->Visible());
    // The next control with its picture in the lower right corner.
    EXPECT_FALSE(Form1->Image3->Picture()->Empty());
    // The corner offsets are 79 and 109: 1024 - 79 = 945 and 768 - 109 = 659, the values the
    // resize test checks.
    EXPECT_EQ(Form1->Image3->Left(), 1024 - 79);
    EXPECT_EQ(Form1->Image3->Top(), 768 - 109);
    EXPECT_EQ(Form1->Image3->Hint(), QStringLiteral("下一步"));
    EXPECT_EQ(Form1->Image3->Cursor(), crHandPoint);
    // Button1 and Memo1 are moved to top -300, out of the window. Button1 still stays visible and
    // is the active control.
    EXPECT_EQ(Form1->Button1->Top(), -300);
    EXPECT_TRUE(Form1->Button1->Visible());
    EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);
    EXPECT_EQ(Form1->Memo1->Top(), -300);
    // The pool: every number once, in the table's order.
    ASSERT_EQ(Form1->Memo1->Lines()->Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Form1->Memo1->Lines()->Strings(i), IntToStr(i + 1));
    // The dialog filled.
    EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("测试标题"));
    EXPECT_EQ(Form3->RzSpinner2->Value(), 10);
    EXPECT_EQ(Form3->RzColorEdit1->SelectedColor(), 255);
    EXPECT_EQ(Form3->RzColorEdit2->SelectedColor(), 65535);
    EXPECT_EQ(Form3->RzColorEdit3->SelectedColor(), 16777215);
    EXPECT_EQ(Form3->RzColorEdit4->SelectedColor(), 65280);
    EXPECT_EQ(Form3->RzSpinner1->Value(), 20);
    EXPECT_EQ(Form3->RzSpinner3->Value(), 30);
    EXPECT_EQ(Form3->RzSpinner4->Value(), 16);
    EXPECT_EQ(Form3->RzSpinner5->Value(), 18);
    EXPECT_EQ(Form3->RzSpinner6->Value(), 500);
    EXPECT_EQ(Form3->RzSpinner7->Value(), 400);
    EXPECT_FALSE(Form3->CheckBox3->Checked());
    EXPECT_FALSE(Form3->CheckBox1->Checked());
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(Ini(QStringLiteral("weizhishezhi")), QStringLiteral("0"));
}

TEST_F(StartupTest, ComponentsInControlOrder) {
    WriteAll();
    // Create only, so the controls are still in their design state.
    Create();
    std::vector<QString> names;
    for (TControl* c : Form1->Controls()) names.push_back(c->Name());
    EXPECT_THAT(names, ElementsAre("Image1", "Label2", "Label1", "Image3", "Label3", "Image4",
                                   "RzLabel1", "RzLabel2", "Button1", "Memo1"));
    // The design size is not the screen's; Start later makes the window cover the screen.
    EXPECT_EQ(Form1->ClientWidth(), 1122);
    EXPECT_EQ(Form1->ClientHeight(), 715);
    EXPECT_EQ(Form1->BorderStyle(), bsNone);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 1024);
    EXPECT_EQ(Form1->Image1->Picture()->Height(), 768);
    EXPECT_EQ(Form1->Image3->Width(), 49);
    EXPECT_EQ(Form1->Image4->Left(), 984);
    EXPECT_EQ(Form1->Image4->Top(), 496);
    EXPECT_TRUE(Form1->Image4->Picture()->Empty());
    EXPECT_EQ(Form1->Button1->Caption(), QStringLiteral("Button1"));
    EXPECT_EQ(Form1->Button1->Left(), 824);
    EXPECT_EQ(Form1->Button1->Top(), 632);
    EXPECT_EQ(Form1->Label3->Caption(), QStringLiteral("0"));
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 1000u);
    std::vector<QString> items;
    // "-" is the separator between the settings entry and the last two entries.
    for (TMenuItem* item : Form1->PopupMenu1->Items()->Items()) items.push_back(item->Caption());
    EXPECT_THAT(items, ElementsAre("系统设置", "-", "最小化", "退出系统"));
    // The pictures and labels share PopupMenu1; Button1 and Label3 have no popup menu.
    for (TControl* c :
         {static_cast<TControl*>(Form1->Image1), static_cast<TControl*>(Form1->Label2),
          static_cast<TControl*>(Form1->Label1), static_cast<TControl*>(Form1->Image3),
          static_cast<TControl*>(Form1->Image4), static_cast<TControl*>(Form1->RzLabel1),
          static_cast<TControl*>(Form1->RzLabel2)})
        EXPECT_EQ(c->PopupMenu(), Form1->PopupMenu1) << c->Name().toStdString();
    EXPECT_EQ(Form1->Button1->PopupMenu(), nullptr);
    EXPECT_EQ(Form1->Label3->PopupMenu(), nullptr);
}

TEST_F(StartupTest, PlaceholdersShowOnceAndTheSwitchIsWrittenBack) {
    // A 1 for the switch makes the show handler show the placeholders "10", "问" and "答", and then
    // write the switch back as 0.
    WriteAll({{"weizhishezhi", "1"}});
    Start();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("10"));
    EXPECT_TRUE(Form1->Label1->Visible());
    EXPECT_EQ(Form1->RzLabel1->Caption(), QStringLiteral("问"));
    EXPECT_EQ(Form1->RzLabel2->Caption(), QStringLiteral("答"));
    EXPECT_TRUE(Form1->RzLabel2->Visible());
    EXPECT_EQ(Form1->RzLabel2->Left(), 130);
    EXPECT_EQ(Form1->RzLabel2->Top(), 260);
    // Size 30 comes from the fixture's shijian_fontsize; the design size is 40.
    EXPECT_EQ(Form1->Label1->Font()->Size(), 30);
    EXPECT_EQ(Ini(QStringLiteral("weizhishezhi")), QStringLiteral("0"));

    // A new run reads the rewritten file, so the placeholders do not show a second time.
    Stop();
    Start();
    EXPECT_EQ(Form1->Label1->Caption(), QString());
    EXPECT_EQ(Form1->RzLabel1->Caption(), QString());
    EXPECT_FALSE(Form1->RzLabel2->Visible());
}

// The switches: exactly "1" ticks, exactly "0" clears, anything else leaves the design state.
TEST_F(StartupTest, Switches) {
    // One row per case: the two stored switch values, whether the welcome window shows, and the
    // expected states of CheckBox3 and CheckBox1.
    struct Case {
        const char* huanying;
        const char* sound;
        bool welcome, box3, box1;
    };
    // "yes", "true", "01" and " 1x" are neither exactly "1" nor "0", so they leave the unticked
    // design state and no welcome window.
    for (const Case& c :
         {Case{"1", "1", true, true, true}, Case{"0", "0", false, false, false},
          Case{"yes", "true", false, false, false}, Case{"01", " 1x", false, false, false}}) {
        SCOPED_TRACE(c.huanying);
        WriteAll({{"huanying", c.huanying}, {"shijian_sound", c.sound}});
        Start();
        EXPECT_THAT(BoxTexts(), IsEmpty());
        EXPECT_EQ(Form5->Visible(), c.welcome);
        EXPECT_EQ(Form3->CheckBox3->Checked(), c.box3);
        EXPECT_EQ(Form3->CheckBox1->Checked(), c.box1);
        EXPECT_EQ(Form1->Memo1->Lines()->Count(), 5);
        // Each round needs its own run; the next WriteAll rewrites the files in the same folder.
        Stop();
    }
}

// One row per failure of the show handler: the message and what remains.
struct FailureRow {
    const char* name;
    std::function<void(PresenterFixture&)> arrange;     // after a full, good fixture
    std::function<QString(const QString& dir)> message; // empty: no box
    std::function<void(PresenterFixture&)> check;
};

// gtest prints the parameter with this function, so failures name the row instead of dumping its
// bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class StartupFailureTest : public PresenterFixture,
                           public ::testing::WithParamInterface<FailureRow> {};

TEST_P(StartupFailureTest, MessageAndWhatRemains) {
    const FailureRow& row = GetParam();
    // With the switch at 1, the switch read back tells apart a start that reached the write-back
    // (0) from one that stopped earlier (1).
    WriteAll({{"weizhishezhi", "1"}});
    row.arrange(*this);
    Start();
    // A null message stands for the decoder's text, which varies. An empty message means no box.
    // Any other message must match exactly and come with the Stop icon.
    const QString expected = row.message ? row.message(Dir()) : QString();
    if (!row.message) { // the decoder's own words
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_FALSE(boxes_[0].text.isEmpty());
    } else if (expected.isEmpty()) {
        EXPECT_THAT(BoxTexts(), IsEmpty());
    } else {
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, expected);
        EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾晚会出题系统"));
        EXPECT_EQ(boxes_[0].icon, TMsgIcon::Stop);
        EXPECT_EQ(boxes_[0].buttons, MB_OK);
    }
    EXPECT_TRUE(Form1->Visible()); // displayed all the same
    row.check(*this);
}

// As the rows show, reading a missing key yields the key's own name, so its message quotes that
// name: NotInteger("shijian_left").
QString NotInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value.").arg(text);
}

// A start stopped by a number: nothing from step 13 on, weizhishezhi kept.
void ExpectStoppedBeforeTitle(PresenterFixture& f) {
    // Nothing from the title step on took effect: no title in the dialog, an empty pool, no next
    // picture, no welcome window, no placeholders, and the switch still 1.
    EXPECT_EQ(Form3->Edit1->Text(), QString());
    EXPECT_EQ(Form1->Memo1->Lines()->Count(), 0);
    EXPECT_TRUE(Form1->Image3->Picture()->Empty());
    EXPECT_FALSE(Form5->Visible());
    EXPECT_NE(Form1->Label1->Caption(), QStringLiteral("10"));
    EXPECT_EQ(f.Ini(QStringLiteral("weizhishezhi")), QStringLiteral("1"));
}

// WriteIni starts again from the defaults, so the switch must be given once more or the row would
// lose the 1 set by WriteAll.
std::function<void(PresenterFixture&)> SetKey(const char* key, std::optional<QString> value) {
    return [key, value](PresenterFixture& f) { f.WriteIni({{key, value}, {"weizhishezhi", "1"}}); };
}

// A fixed text, for messages that do not contain the folder.
std::function<QString(const QString&)> Message(QString text) {
    return [text](const QString&) { return text; };
}

// A number failing at step 9 or later: the earlier steps took effect.
void ExpectThroughStep8(PresenterFixture& f) {
    // The question width, the answer width, the hidden answer label, the emptied countdown,
    // Button1 moved off the window and the corner placement of Image3 have all taken effect.
    EXPECT_FALSE(Form1->RzLabel2->Visible());
    EXPECT_EQ(Form1->RzLabel1->Width(), 500);
    EXPECT_EQ(Form1->RzLabel2->Width(), 400);
    EXPECT_EQ(Form1->Label1->Caption(), QString());
    EXPECT_EQ(Form1->Button1->Top(), -300);
    EXPECT_EQ(Form1->Image3->Left(), 1024 - 79);
    ExpectStoppedBeforeTitle(f);
}

const FailureRow kFailureRows[] = {
    {"NoBackground", [](PresenterFixture& f) { QFile::remove(f.Path("bg.jpg")); },
     [](const QString& dir) {
         // Dir() already ends in "/", so "%1bg.jpg" joins without a separator.
         return QStringLiteral("Cannot open file \"%1bg.jpg\". No such file or directory.")
             .arg(dir);
     },
     [](PresenterFixture& f) {
         EXPECT_EQ(Form1->Image1->Picture()->Width(), 1024); // the default background
         EXPECT_EQ(Form1->Image1->Picture()->Height(), 768);
         ExpectDesignedLabels();
         EXPECT_TRUE(Form1->RzLabel2->Visible());
         EXPECT_EQ(Form1->RzLabel2->Caption(), QStringLiteral("答"));
         // Button1 keeps its design place, because moving it off the window comes in a later step.
         EXPECT_EQ(Form1->Button1->Top(), 632);
         EXPECT_EQ(Form1->Button1->Left(), 824);
         EXPECT_TRUE(Form1->Button1->Visible());
         EXPECT_TRUE(Form1->Image3->Picture()->Empty());
         EXPECT_EQ(Form1->Image3->Left(), 1024 - 79); // the resize handler keeps it there
         ExpectDialogDesignValues();
         ExpectStoppedBeforeTitle(f);
     }},
    {"BackgroundNoJpeg",
     [](PresenterFixture& f) { f.WriteFile("bg.jpg", "this is no picture at all"); },
     nullptr, // the decoder's own words: checked below
     [](PresenterFixture& f) {
         // A picture that cannot be decoded stops the start at the same point as a missing file.
         EXPECT_EQ(Form1->Image1->Picture()->Width(), 1024);
         ExpectDesignedLabels();
         ExpectStoppedBeforeTitle(f);
     }},
    {"NoIniAtAll", [](PresenterFixture& f) { QFile::remove(f.Path("opt.ini")); },
     Message(NotInteger("wenti_width")),
     [](PresenterFixture& f) {
         EXPECT_EQ(Form1->Image1->Picture()->Width(), 320); // bg.jpg loaded
         EXPECT_FALSE(Form1->RzLabel2->Visible());
         ExpectDesignedLabels();
         ExpectDialogDesignValues();
         EXPECT_FALSE(QFile::exists(f.Path("opt.ini"))); // reading never creates it
     }},
    {"DaanWidthNoNumber", SetKey("daan_width", "4OO"), Message(NotInteger("4OO")),
     [](PresenterFixture& f) {
         // RzLabel1's width was set; daan_width, RzLabel2's width, is the first value that fails.
         EXPECT_EQ(Form1->RzLabel1->Width(), 500);
         EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("准备计时")); // step 6 not reached
         ExpectStoppedBeforeTitle(f);
     }},
    {"ShijianLeftMissing", SetKey("shijian_left", std::nullopt),
     Message(NotInteger("shijian_left")),
     [](PresenterFixture& f) {
         ExpectThroughStep8(f);
         // Label1 keeps its designed left position, 792.
         EXPECT_EQ(Form1->Label1->Left(), 792);
     }},
    {"DaanTopInnerBlank", SetKey("daan_top", " 1 2 "), Message(NotInteger("1 2")),
     [](PresenterFixture& f) {
         ExpectThroughStep8(f);
         // daan_left took effect. The message quotes the trimmed "1 2", and the failure leaves Top
         // at its design 280 and keeps the dialog's shijian spinner from being filled.
         EXPECT_EQ(Form1->RzLabel2->Left(), 130);
         EXPECT_EQ(Form1->RzLabel2->Top(), 280);
         EXPECT_EQ(Form3->RzSpinner2->Value(), 0);
     }},
    {"ShijianNoNumber", SetKey("shijian", "1.5"), Message(NotInteger("1.5")),
     [](PresenterFixture& f) {
         ExpectThroughStep8(f);
         // daan_top took effect before shijian failed, and no colour reached the dialog.
         EXPECT_EQ(Form1->RzLabel2->Top(), 260);
         EXPECT_EQ(Form3->RzColorEdit1->SelectedColor(), 0);
     }},
    {"DaanColorEmpty", SetKey("daan_color", ""), Message(NotInteger("")),
     [](PresenterFixture& f) {
         ExpectThroughStep8(f);
         // The steps before the answer colour ran: shijian filled the spinner, and the question
         // colour reached both the label and the dialog.
         EXPECT_EQ(Form3->RzSpinner2->Value(), 10);
         EXPECT_EQ(Form1->RzLabel1->Font()->Color(), 16777215);
         EXPECT_EQ(Form3->RzColorEdit3->SelectedColor(), 16777215);
         EXPECT_EQ(Form3->RzColorEdit4->SelectedColor(), 536870911);
         EXPECT_EQ(Form1->Label2->Font()->Size(), 25);
     }},
    {"BiaotiFontsizeTooBig", SetKey("biaoti_fontsize", "2147483648"),
     Message(NotInteger("2147483648")),
     [](PresenterFixture& f) {
         // 2147483648 is one past the largest int, so the conversion fails.
         ExpectThroughStep8(f);
         EXPECT_EQ(Form1->RzLabel2->Font()->Color(), 65280);
         EXPECT_EQ(Form3->RzSpinner1->Value(), 4);
     }},
    {"DaanFontsizeMissing", SetKey("daan_fontsize", std::nullopt),
     Message(NotInteger("daan_fontsize")),
     [](PresenterFixture& f) {
         ExpectThroughStep8(f);
         // The question font size reached the spinner and the label; the answer label keeps its
         // design 14, and the title its design text.
         EXPECT_EQ(Form3->RzSpinner4->Value(), 16);
         EXPECT_EQ(Form1->RzLabel1->Font()->Size(), 16);
         EXPECT_EQ(Form1->RzLabel2->Font()->Size(), 14);
         EXPECT_EQ(Form1->Label2->Caption(), kDesignTitle);
     }},
    {"BiaotiMissing", SetKey("biaoti", std::nullopt), Message(QString()),
     [](PresenterFixture& f) {
         // A missing text key yields the key's own name and no box, so the start runs to its end
         // and writes the switch back.
         EXPECT_EQ(Form1->Label2->Caption(), QStringLiteral("biaoti"));
         EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("biaoti"));
         EXPECT_EQ(Form1->Memo1->Lines()->Count(), 5);
         EXPECT_EQ(f.Ini(QStringLiteral("weizhishezhi")), QStringLiteral("0"));
     }},
    {"BiaotiEmpty", SetKey("biaoti", ""), Message(QString()),
     [](PresenterFixture&) {
         EXPECT_EQ(Form1->Label2->Caption(), QString());
         EXPECT_GT(Form1->Label2->Height(), 0); // an empty text keeps one line
     }},
    {"WeizhishezhiMissing",
     [](PresenterFixture& f) {
         // Removes the switch, leaving every other key at its default.
         f.WriteIni({{"weizhishezhi", std::nullopt}});
     },
     Message(QString()),
     [](PresenterFixture& f) {
         EXPECT_EQ(Form1->Label1->Caption(), QString());
         // A missing switch counts as not 1: no placeholders, and 0 is written.
         EXPECT_FALSE(Form1->RzLabel2->Visible());
         EXPECT_EQ(f.Ini(QStringLiteral("weizhishezhi")), QStringLiteral("0"));
         EXPECT_EQ(Form1->Memo1->Lines()->Count(), 5);
     }},
    {"IniReadOnly",
     [](PresenterFixture& f) {
         // With the file read-only, writing the switch back fails. By then the placeholders show,
         // but the pool is never filled.
         QFile::setPermissions(f.Path("opt.ini"), QFile::ReadOwner | QFile::ReadGroup);
     },
     [](const QString& dir) { return QStringLiteral("Unable to write to %1opt.ini.").arg(dir); },
     [](PresenterFixture& f) {
         // The placeholders of step 18 show; the pool stays empty.
         EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("10"));
         EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("测试标题"));
         EXPECT_EQ(Form1->Memo1->Lines()->Count(), 0);
         EXPECT_TRUE(Form1->Image3->Picture()->Empty());
         EXPECT_EQ(f.Ini(QStringLiteral("weizhishezhi")), QStringLiteral("1"));
     }},
    {"NoNextPicture", [](PresenterFixture& f) { QFile::remove(f.Path("next.png")); },
     [](const QString& dir) {
         return QStringLiteral("Cannot open file \"%1next.png\". No such file or directory.")
             .arg(dir);
     },
     [](PresenterFixture& f) {
         // The pool was filled before next.png failed to load.
         EXPECT_EQ(Form1->Memo1->Lines()->Count(), 5);
         EXPECT_TRUE(Form1->Image3->Picture()->Empty());
         EXPECT_EQ(Form1->Image3->Left(), 1024 - 79);
         EXPECT_EQ(f.Ini(QStringLiteral("weizhishezhi")), QStringLiteral("0"));
     }},
    {"NoWelcomePicture",
     [](PresenterFixture& f) {
         // Asks for the welcome window but removes its picture.
         QFile::remove(f.Path("welcome.jpg"));
         f.WriteIni({{"huanying", "1"}});
     },
     [](const QString& dir) {
         return QStringLiteral("Cannot open file \"%1welcome.jpg\". No such file or directory.")
             .arg(dir);
     },
     [](PresenterFixture&) {
         EXPECT_TRUE(Form5->Visible()); // a plain surface
         EXPECT_TRUE(Form5->Image1->Picture()->Empty());
         EXPECT_EQ(Form5->AlphaBlendValue(), 255);
         // The welcome picture's failure does not stop the main window's later steps.
         EXPECT_EQ(Form1->Memo1->Lines()->Count(), 5); // the main window's steps went on
         EXPECT_FALSE(Form1->Image3->Picture()->Empty());
     }},
};

// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, StartupFailureTest, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, DecoderErrorOfTheBackground) {
    WriteAll();
    WriteFile("bg.jpg", "this is no picture at all");
    Start();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0].text.isEmpty());
    // The decoder's message is not the missing-file text.
    EXPECT_THAT(boxes_[0].text.toStdString(), ::testing::Not(HasSubstr("Cannot open file")));
}

// The question table read ahead on another thread, as the program's start does: the pool is the
// table as it stands when the data module opens it, also when another program wrote it after the
// read ahead without changing the file's size or modification time.
TEST_F(StartupTest, PoolOfATableReadAheadIsTheTableAtStart) {
    // Two rounds: the table unchanged since the read ahead, and the table changed after it.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "written after the read ahead" : "unchanged");
        WriteAll();
        const QString password = QStringLiteral("fixture-pw");
        TADOConnection other; // opened before the work ahead, so not on its handle
        // The same password the fixture's db.key holds.
        questiondb::SetupConnection(other, password);
        other.Open();
        // Announces a read ahead, runs it on another thread with the program's connection string,
        // cipher settings and statement, and joins, so it has finished before any write.
        TADOOpenAhead::Expect();
        std::thread([cs = questiondb::BuildConnectionString(password)] {
            TADOOpenAhead::Run(cs, questiondb::CipherSettings(), questiondb::SelectAllStatement());
        }).join();
        if (written) {
            // Deletes numbers 2 and 4 through the other connection, then sets both file times back
            // to the old modification time.
            const QByteArray file = QFile::encodeName(Path(questiondb::kDatabaseFile));
            struct stat before {};
            ASSERT_EQ(stat(file.constData(), &before), 0);
            other.Execute(QStringLiteral("DELETE FROM 题 WHERE 编号 IN (2, 4)"));
            const timespec times[2] = {before.st_mtim, before.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        }
        Start();
        // Ends any read ahead that Start did not take.
        TADOOpenAhead::Cancel();
        EXPECT_THAT(BoxTexts(), IsEmpty());
        QStringList pool;
        for (int i = 0; i < Form1->Memo1->Lines()->Count(); ++i)
            pool << Form1->Memo1->Lines()->Strings(i);
        // Start's pool must show the deletion: 1, 3, 5.
        EXPECT_EQ(pool, written ? QStringList({"1", "3", "5"})
                                : QStringList({"1", "2", "3", "4", "5"}));
        Stop();
    }
}

// The question table's column 编号: missing, or a record whose number is no whole number.
TEST_F(StartupTest, NumberScanFailures) {
    struct Case {
        const char* name;
        const char* table;
        const char* rows;
        int poolAfter;
    };
    // One table has no 编号 column; the others have a NULL or a text value after a good record, 7.
    for (const Case& c :
         {Case{"no column", "CREATE TABLE 题 (题目 TEXT, 答案 TEXT)", "('q', 'a')", 0},
          Case{"no number", "CREATE TABLE 题 (编号 INTEGER, 题目 TEXT, 答案 TEXT)",
               "(7, 'q', 'a'), (NULL, 'q2', 'a2'), (9, 'q3', 'a3')", 1},
          Case{"text number", "CREATE TABLE 题 (编号 INTEGER, 题目 TEXT, 答案 TEXT)",
               "(7, 'q', 'a'), ('x8', 'q2', 'a2')", 1}}) {
        SCOPED_TRACE(c.name);
        WriteAll();
        {
            TADOConnection connection;
            questiondb::SetupConnection(connection, QStringLiteral("fixture-pw"));
            connection.Open();
            connection.Execute(QStringLiteral("DROP TABLE 题"));
            connection.Execute(QString::fromUtf8(c.table));
            connection.Execute(QStringLiteral("INSERT INTO 题 VALUES ") +
                               QString::fromUtf8(c.rows));
        }
        Start();
        ASSERT_EQ(boxes_.size(), 1u);
        // Only the missing column has a fixed message. In the other cases the pool keeps the 7
        // read before the bad record.
        if (c.poolAfter == 0) {
            EXPECT_EQ(boxes_[0].text, QStringLiteral("ADOQuery1: Field '编号' not found."));
        }
        ASSERT_EQ(Form1->Memo1->Lines()->Count(), c.poolAfter);
        if (c.poolAfter) {
            EXPECT_EQ(Form1->Memo1->Lines()->Strings(0), QStringLiteral("7"));
        }
        // Every case stops the show handler before the next picture loads.
        EXPECT_TRUE(Form1->Image3->Picture()->Empty());
        Stop();
        // Clears the boxes so the next case's count starts at zero.
        boxes_.clear();
    }
}

TEST_F(StartupTest, EmptyQuestionTable) {
    // With zero questions there is no box and an empty pool, and the handler goes on to load
    // next.png.
    WriteAll({}, 0);
    Start();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(Form1->Memo1->Lines()->Count(), 0);
    EXPECT_FALSE(Form1->Image3->Picture()->Empty());
}

TEST_F(StartupTest, TitleAmpersands) {
    WriteAll({{"biaoti", "A&&B&C"}});
    Start();
    // Doubled and single ampersands are kept exactly as stored, both in the caption and in the
    // edit.
    EXPECT_EQ(Form1->Label2->Caption(), QStringLiteral("A&&B&C"));
    EXPECT_EQ(Form3->Edit1->Text(), QStringLiteral("A&&B&C"));
    EXPECT_TRUE(Form1->Label2->ShowAccelChar());
}

TEST_F(StartupTest, FontSizeBeyondTheSpinner) {
    WriteAll({{"wenti_fontsize", "600"}, {"wenti_width", "-20"}});
    Start();
    // The label takes the stored 600 unchanged, while the spinner clamps it to 500 and clamps -20
    // to 0.
    EXPECT_EQ(Form1->RzLabel1->Font()->Size(), 600);
    EXPECT_EQ(Form3->RzSpinner4->Value(), 500);
    EXPECT_EQ(Form3->RzSpinner6->Value(), 0);
}

TEST_F(StartupTest, ResizeKeepsTheNextControlInTheCorner) {
    WriteAll();
    Start();
    EXPECT_EQ(Form1->Image3->Left(), 945);
    EXPECT_EQ(Form1->Image3->Top(), 659);
    Form1->SetWindowState(wsNormal);
    Form1->SetBounds(0, 0, 800, 600);
    // Delivers the resize, so the handler places Image3 at 800 - 79 = 721 and 600 - 109 = 491.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->Image3->Left(), 800 - 79);
    EXPECT_EQ(Form1->Image3->Top(), 600 - 109);
    // The hide-answer area and the labels stay.
    EXPECT_EQ(Form1->Image4->Left(), 984);
    EXPECT_EQ(Form1->Image4->Top(), 496);
    EXPECT_EQ(Form1->Label2->Left(), 100);
    EXPECT_EQ(Form1->RzLabel1->Top(), 200);
}

// bg.jpg is decoded once, at start, and scaled once per window size: paints reuse the picture.
TEST_F(StartupTest, BackgroundDecodedOnceAndScaledOncePerWindowSize) {
    WriteAll();
    // A picture unlike the screen in size, so showing it always needs a scaling.
    WriteBackground(1920, 1080);
    Start();
    ASSERT_EQ(Form1->Image1->Picture()->Width(), 1920);
    QFile::remove(Path("bg.jpg")); // painting never goes back to the file
    const auto paint = [] {
        const QImage frame = Form1->Widget()->grab().toImage();
        // The scaled centre pixel must keep the fixture picture's blue value, 90.
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).blue(), 90);
    };
    paint();
    // The count after the first paint: the scalings done so far.
    const std::uint64_t first = Form1->Image1->ScaleCount();
    EXPECT_GE(first, 1u); // the screen's size, and perhaps the design size before it
    EXPECT_LE(first, 2u);
    for (int i = 0; i < 5; ++i) paint();
    EXPECT_EQ(Form1->Image1->ScaleCount(), first);

    Form1->SetWindowState(wsNormal);
    Form1->SetBounds(0, 0, 800, 600);
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) paint();
    // A new window size costs exactly one more scaling, however many paints follow.
    EXPECT_EQ(Form1->Image1->ScaleCount(), first + 1);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// The welcome screen: a click starts the fade, 51 ticks of 25 ms hide it.
TEST_F(StartupTest, WelcomeScreenFade) {
    WriteAll({{"huanying", "1"}});
    Start();
    ASSERT_TRUE(Form5->Visible());
    EXPECT_FALSE(Form5->Image1->Picture()->Empty());
    EXPECT_EQ(Form5->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(Form5->AlphaBlend());
    EXPECT_EQ(Form5->AlphaBlendValue(), 255);
    TestTimerClock::Advance(1000); // no fade before the click
    EXPECT_EQ(Form5->AlphaBlendValue(), 255);

    QTest::mouseClick(Form5->Widget(), Qt::LeftButton, {}, QPoint(300, 200));
    ASSERT_TRUE(Form5->Timer1->Enabled());
    // Each 25 ms tick lowers alpha by 5, so 255 / 5 = 51 ticks reach 0. The window stays visible
    // through tick 50 and hides at tick 51.
    for (int tick = 1; tick <= 51; ++tick) {
        if (tick == 20) // a second click changes nothing
            QTest::mouseClick(Form5->Widget(), Qt::LeftButton, {}, QPoint(10, 10));
        TestTimerClock::Advance(25);
        ASSERT_EQ(Form5->AlphaBlendValue(), 255 - 5 * tick) << "tick " << tick;
        ASSERT_EQ(Form5->Visible(), tick < 51) << "tick " << tick;
    }
    // At 0 the timer stops, and further time changes nothing.
    EXPECT_FALSE(Form5->Timer1->Enabled());
    TestTimerClock::Advance(1000);
    EXPECT_EQ(Form5->AlphaBlendValue(), 0);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(StartupTest, WelcomeScreenCloseRequestHidesAtOnce) {
    WriteAll({{"huanying", "1"}});
    Start();
    ASSERT_TRUE(Form5->Visible());
    // A close request hides the window at once, with no fade: alpha stays 255 and the program goes
    // on.
    Form5->WindowCloseRequested();
    EXPECT_FALSE(Form5->Visible());
    EXPECT_EQ(Form5->AlphaBlendValue(), 255);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(Form1->Visible());
}

} // namespace
