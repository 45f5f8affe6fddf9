// The presentation cycle: presses of the next control, the draw, the countdown.

#include "PresenterFixture.h"

#include "platform/text/SysUtils.h"
#include "presenter/Unit1.h"
#include "presenter/Unit2.h"
#include "questiondb/QuestionDb.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <set>
#include <string>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The message box text a draw shows when the pool of undrawn questions is empty. Tests compare it
// both through BoxTexts() and through the recorded box itself.
const QString kNoQuestion = QStringLiteral("对不起，题库中是否没有题目了？");

// Presenter tests of the press cycle. Most of them drive the form through Press() and then read
// its labels, timer and memo directly.
class CycleTest : public PresenterFixture {
public:
    // A press as the event loop delivers it: an exception goes to the default error handler.
    void Press() {
        // Because of this dispatch, UnguardedSettingFailures can see a failed setting conversion
        // in BoxTexts() as a message, instead of having the exception leave the test.
        Dispatch([] { Form1->Image3Click(Form1->Image3); });
    }
    // Label3's caption counts the presses. The tables below use it to tell which step ran, for
    // example "1" after a draw, "2" after the countdown and "3" after the reveal.
    QString Counter() const { return Form1->Label3->Caption(); }
    // The answer label is parked at this height plus 200, below the visible screen, while it must
    // not show. Several checks compare its top against that value.
    int ScreenHeight() const { return QGuiApplication::primaryScreen()->geometry().height(); }
    // The question label at wenti_left/top, the answer 30 below its lower edge at daan_left.
    void ExpectPlaced() {
        // 120, 200 and 130 are wenti_left, wenti_top and daan_left from DefaultIni. daan_top (260)
        // is not used: the answer's top follows the question's actual height, so a question of
        // height h puts it at 230 + h.
        EXPECT_EQ(Form1->RzLabel1->Left(), 120);
        EXPECT_EQ(Form1->RzLabel1->Top(), 200);
        EXPECT_EQ(Form1->RzLabel2->Left(), 130);
        EXPECT_EQ(Form1->RzLabel2->Top(), 200 + Form1->RzLabel1->Height() + 30);
    }
};

// Each question takes three presses (draw, countdown, reveal), and the fourth press draws again.
// The table holds the expected state after each of the four presses.
TEST_F(CycleTest, ThreeStepsPerQuestion) {
    WriteAll();
    Start();
    struct After {
        const char* counter;
        bool answerShown, countdownShown, timer;
        const char* countdown;
    };
    // The countdown caption stays "10" (the shijian default) after the reveal, because no test
    // time passes and the reveal leaves the last caption in place.
    const After steps[] = {
        {"1", false, true, false, ""},    // draw (the countdown label empty since start)
        {"2", false, true, true, "10"},   // countdown
        {"3", true, false, false, "10"},  // reveal
        {"4", false, false, false, "10"}, // the next draw
    };
    QString firstQuestion;
    for (const After& s : steps) {
        SCOPED_TRACE(s.counter);
        Press();
        EXPECT_THAT(BoxTexts(), IsEmpty());
        EXPECT_EQ(Counter(), QString::fromLatin1(s.counter));
        EXPECT_EQ(Form1->RzLabel2->Visible(), s.answerShown);
        EXPECT_EQ(Form1->Label1->Visible(), s.countdownShown);
        EXPECT_EQ(Form1->Timer1->Enabled(), s.timer);
        EXPECT_EQ(Form1->Label1->Caption(), QString::fromLatin1(s.countdown));
        EXPECT_EQ(Form1->RzLabel1->Width(), 500);
        EXPECT_EQ(Form1->RzLabel2->Width(), 400);
        ExpectPlaced();
        // This is only set by the first press. Every draw gives a non-empty caption, so later
        // steps cannot overwrite it.
        if (firstQuestion.isEmpty()) firstQuestion = Form1->RzLabel1->Caption();
    }
    // The question and its own answer; the next draw is another question.
    EXPECT_NE(Form1->RzLabel1->Caption(), firstQuestion);
    // Fixture question N and answer N differ only in their prefix, so swapping the prefix yields
    // the answer that belongs to the question on screen.
    const QString q = Form1->RzLabel1->Caption();
    EXPECT_EQ(Form1->RzLabel2->Caption(),
              QString(q).replace(QStringLiteral("问题"), QStringLiteral("答案")));
    // Memo1 holds the pool of record numbers not yet drawn. Each of the two draws removed one
    // entry.
    EXPECT_EQ(Form1->Memo1->Lines()->Count(), 3);
}

// Image4Click is called before each of six presses, so it meets each of the three states twice. It
// must hide only the answer and leave the counter, countdown, timer and question as they were.
TEST_F(CycleTest, HideAnswerInEachState) {
    WriteAll();
    Start();
    for (int press = 0; press < 6; ++press) {
        SCOPED_TRACE(press);
        const QString counter = Counter();
        const bool countdown = Form1->Label1->Visible();
        const bool timer = Form1->Timer1->Enabled();
        const QString question = Form1->RzLabel1->Caption();
        // This is called directly, not through Dispatch, so an exception here would fail the test
        // rather than show a box.
        Form1->Image4Click(Form1->Image4);
        EXPECT_FALSE(Form1->RzLabel2->Visible());
        EXPECT_EQ(Counter(), counter);
        EXPECT_EQ(Form1->Label1->Visible(), countdown);
        EXPECT_EQ(Form1->Timer1->Enabled(), timer);
        EXPECT_EQ(Form1->RzLabel1->Caption(), question);
        Press();
    }
    // Hidden after a reveal, it shows again only at the next reveal.
    Press(); // draw
    Press(); // countdown
    EXPECT_FALSE(Form1->RzLabel2->Visible());
    Press(); // reveal
    EXPECT_TRUE(Form1->RzLabel2->Visible());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// n draws must give n different, non-empty questions and empty the pool. Each later draw press
// then shows the message and keeps the last question and answer.
TEST_F(CycleTest, EveryQuestionOnceThenTheMessage) {
    const int n = 6;
    WriteAll({}, n);
    Start();
    std::set<QString> seen;
    for (int draw = 0; draw < n; ++draw) {
        Press();
        seen.insert(Form1->RzLabel1->Caption());
        Press();
        Press();
    }
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(seen.size(), static_cast<size_t>(n));
    EXPECT_EQ(seen.count(QString()), 0u);
    EXPECT_EQ(Form1->Memo1->Lines()->Count(), 0);

    const QString question = Form1->RzLabel1->Caption();
    const QString answer = Form1->RzLabel2->Caption();
    for (int again = 0; again < 2; ++again) {
        int answerTopWhileBoxShows = 0;
        // The responder runs while the box is open. It records the answer's top at that moment,
        // which shows that the label is parked off screen during the message and restored
        // afterwards.
        answer_ = [&](const MessageBoxRequest&) {
            answerTopWhileBoxShows = Form1->RzLabel2->Top();
            return IDOK;
        };
        // Cleared so that index 0 is this press's box.
        boxes_.clear();
        Press();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, kNoQuestion);
        EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾晚会出题系统"));
        EXPECT_EQ(boxes_[0].icon, TMsgIcon::None);
        EXPECT_EQ(boxes_[0].buttons, MB_OK);
        // Below the screen while the box is open, back under the question afterwards.
        EXPECT_EQ(answerTopWhileBoxShows, ScreenHeight() + 200);
        EXPECT_EQ(Form1->RzLabel1->Caption(), question);
        EXPECT_EQ(Form1->RzLabel2->Caption(), answer);
        EXPECT_TRUE(Form1->RzLabel2->Visible()); // it was showing
        ExpectPlaced();
        // The message press still advances the counter. With n = 6 it shows 19 on the first pass,
        // and 22 after the two presses of the first pass and the next draw press.
        EXPECT_EQ(Counter(), IntToStr(3 * n + 1 + 3 * again));
        Press(); // steps 1 and 2 still run on the question that stays
        Press();
    }
}

// Every entry of the pool equally likely: chi-square over many first draws, from seeds the test
// gives, so that a failure can be run again.
TEST_F(CycleTest, DrawIsUniform) {
    // A fixed seed makes the 1200 draws repeat exactly. TearDown resets the seed to nullopt.
    constexpr std::uint32_t kSeed = 0x5EED2024;
    SetDrawSeedForTesting(kSeed);
    SCOPED_TRACE("draws seeded from " + std::to_string(kSeed) + " on");
    WriteAll({}, 4);
    Start();
    std::map<QString, int> counts;
    const int draws = 1200;
    for (int i = 0; i < draws; ++i) {
        // The pool is refilled with four entries and the counter reset to "0" before every press,
        // so each press is again a first draw from the full pool.
        Form1->Memo1->Lines()->Clear();
        for (int k = 1; k <= 4; ++k) Form1->Memo1->Lines()->Add(IntToStr(k));
        Form1->Label3->SetCaption(QStringLiteral("0"));
        Press();
        ++counts[Form1->RzLabel1->Caption()];
        ASSERT_EQ(Form1->Memo1->Lines()->Count(), 3);
    }
    ASSERT_EQ(counts.size(), 4u);
    // Pearson's statistic with 300 expected per entry. For example, counts of 320, 290, 300 and
    // 290 give (400 + 100 + 0 + 100) / 300 = 2.0.
    double chi2 = 0;
    for (const auto& [text, count] : counts) {
        const double expected = draws / 4.0;
        chi2 += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chi2, 21.1); // 3 degrees of freedom, p = 0.0001

    // The index itself, over many pool sizes' worth of draws.
    for (int count : {1, 3, 7}) {
        std::vector<int> hits(static_cast<size_t>(count));
        const int n = 7000 * count;
        for (int i = 0; i < n; ++i) {
            const int index = RandomPoolIndex(count);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, count);
            ++hits[static_cast<size_t>(index)];
        }
        double x2 = 0;
        for (int h : hits) x2 += (h - 7000.0) * (h - 7000.0) / 7000.0;
        EXPECT_LT(x2, 30.0) << count; // at most 6 degrees of freedom
    }
    // An empty pool gives index 0 rather than a failure.
    EXPECT_EQ(RandomPoolIndex(0), 0);
}

TEST_F(CycleTest, DeletedRecordGivesEmptyTextsWithoutMessage) {
    WriteAll({}, 3);
    Start();
    {
        // A second connection deletes record 2 behind the presenter's back. The pool is then
        // forced to that single number, so the draw must look up the missing row.
        TADOConnection other;
        questiondb::SetupConnection(other, QStringLiteral("fixture-pw"));
        other.Open();
        other.Execute(QStringLiteral("DELETE FROM 题 WHERE 编号=2"));
    }
    Form1->Memo1->Lines()->Clear();
    Form1->Memo1->Lines()->Add(QStringLiteral("2"));
    // Shown first, so the later check proves that this draw hid it.
    Form1->RzLabel2->Show();
    Press();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(Form1->RzLabel1->Caption(), QString());
    EXPECT_EQ(Form1->RzLabel2->Caption(), QString());
    EXPECT_FALSE(Form1->RzLabel2->Visible());
    EXPECT_EQ(Counter(), QStringLiteral("1"));
}

TEST_F(CycleTest, EmptyTableAtStart) {
    // Zero questions with weizhishezhi set. The first press meets an empty pool, shows only the
    // message, and still advances the counter.
    WriteAll({{"weizhishezhi", "1"}}, 0);
    Start();
    Press();
    EXPECT_THAT(BoxTexts(), ElementsAre(kNoQuestion));
    EXPECT_EQ(Form1->RzLabel1->Caption(), QStringLiteral("问")); // what start-up left
    EXPECT_EQ(Counter(), QStringLiteral("1"));
}

// A setting that fails to convert stops the press where it is read.
TEST_F(CycleTest, UnguardedSettingFailures) {
    // key is the setting that is removed, and counterAfter is Label3 after the failing press.
    // check tells which of the press's reads had already taken effect.
    struct Case {
        const char* key;
        int pressesBefore; // good presses first
        const char* counterAfter;
        std::function<void(CycleTest&)> check;
    };
    // daan_width fails after the question's width of 345 was applied. shijian fails on the
    // countdown step, after the countdown label was shown. Each position key fails after the
    // answer was parked below the screen.
    const Case cases[] = {
        {"wenti_width", 0, "0",
         [](CycleTest&) { EXPECT_EQ(Form1->RzLabel1->Caption(), QString()); }},
        {"daan_width", 0, "0",
         [](CycleTest&) {
             EXPECT_EQ(Form1->RzLabel1->Width(), 345); // the question's width was taken
             EXPECT_EQ(Form1->RzLabel2->Width(), 400);
         }},
        {"shijian", 1, "1",
         [](CycleTest&) {
             // The label was never given a caption since start-up, so it shows empty and the timer
             // is not started.
             EXPECT_TRUE(Form1->Label1->Visible()); // shown with its previous text
             EXPECT_EQ(Form1->Label1->Caption(), QString());
             EXPECT_FALSE(Form1->Timer1->Enabled());
         }},
        {"wenti_left", 0, "1",
         [](CycleTest& t) {
             EXPECT_EQ(Form1->RzLabel2->Top(), t.ScreenHeight() + 200);
             EXPECT_FALSE(Form1->RzLabel1->Caption().isEmpty());
         }},
        {"wenti_top", 0, "1",
         [](CycleTest& t) {
             // The rewritten wenti_left of 77 was applied before the missing wenti_top failed.
             // Likewise, in the next case wenti_top's 88 was applied before daan_left failed.
             EXPECT_EQ(Form1->RzLabel1->Left(), 77);
             EXPECT_EQ(Form1->RzLabel2->Top(), t.ScreenHeight() + 200);
         }},
        {"daan_left", 0, "1",
         [](CycleTest& t) {
             EXPECT_EQ(Form1->RzLabel1->Top(), 88);
             EXPECT_EQ(Form1->RzLabel2->Left(), 130);
             EXPECT_EQ(Form1->RzLabel2->Top(), t.ScreenHeight() + 200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        WriteAll();
        Start();
        for (int i = 0; i < c.pressesBefore; ++i) Press();
        // The case's key is left out (a nullopt entry drops it from the file). Question width,
        // left and top are rewritten to 345, 77 and 88, so that a check can tell values this press
        // applied from earlier ones. The ternaries keep the failing key itself absent.
        WriteIni(
            {{c.key, std::nullopt},
             {"wenti_width",
              c.key == std::string("wenti_width") ? std::nullopt : std::optional<QString>("345")},
             {"wenti_left",
              c.key == std::string("wenti_left") ? std::nullopt : std::optional<QString>("77")},
             {"wenti_top",
              c.key == std::string("wenti_top") ? std::nullopt : std::optional<QString>("88")}});
        boxes_.clear();
        Press();
        EXPECT_THAT(BoxTexts(),
                    ElementsAre(QStringLiteral("'%1' is not a valid integer value.").arg(c.key)));
        EXPECT_EQ(Counter(), QString::fromLatin1(c.counterAfter));
        c.check(*this);
        // Stopped so that the next case's Start builds a fresh presenter.
        Stop();
    }
}

// With opt.ini gone, every press fails at the same first read, wenti_width, and the counter never
// moves.
TEST_F(CycleTest, NoIniFailsEveryPressAtTheFirstRead) {
    WriteAll();
    Start();
    QFile::remove(Path("opt.ini"));
    Press();
    Press();
    EXPECT_THAT(BoxTexts(),
                ElementsAre(QStringLiteral("'wenti_width' is not a valid integer value."),
                            QStringLiteral("'wenti_width' is not a valid integer value.")));
    EXPECT_EQ(Counter(), QStringLiteral("0"));
}

// "030" converts to 30 and shows without the leading zero. The ini rewritten between presses shows
// that the countdown press also reads and applies the question and answer geometry, negative
// values included.
TEST_F(CycleTest, SettingsReadAtEveryPress) {
    WriteAll({{"shijian", "030"}});
    Start();
    Press();
    WriteIni({{"shijian", "030"},
              {"wenti_left", "-40"},
              {"wenti_top", "10"},
              {"daan_left", "5"},
              {"wenti_width", "200"}});
    Press();
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("30"));
    EXPECT_EQ(Form1->RzLabel1->Left(), -40);
    EXPECT_EQ(Form1->RzLabel1->Top(), 10);
    EXPECT_EQ(Form1->RzLabel1->Width(), 200);
    EXPECT_EQ(Form1->RzLabel2->Left(), 5);
    EXPECT_EQ(Form1->RzLabel2->Top(), 10 + Form1->RzLabel1->Height() + 30);
}

// A narrow width of 120 and a single long question force the question label to wrap. The answer
// must still sit 30 below the label's grown lower edge.
TEST_F(CycleTest, LongQuestionPushesTheAnswerDown) {
    WriteAll({{"wenti_width", "120"}});
    {
        QFile::remove(Path("db.DLL"));
        questiondb::CreateQuestionDatabase(
            Path("db.DLL"), QStringLiteral("fixture-pw"),
            {{QStringLiteral("这是一个很长很长的问题，它在窄的标签里会折成好几行文字才能放下"),
              QStringLiteral("答")}});
    }
    Start();
    // Taken before the first draw, while the label still holds its one-line start-up caption.
    const int oneLine = Form1->RzLabel1->Height();
    Press();
    EXPECT_GT(Form1->RzLabel1->Height(), 2 * oneLine);
    ExpectPlaced();
}

// Keys reach the press through the off-screen button; the mouse through the next control.
TEST_F(CycleTest, KeyboardAndMouse) {
    WriteAll();
    Start();
    QWidget* button = Form1->Button1->Widget();
    // Space steps on release only: the press leaves the counter at "0".
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(Counter(), QStringLiteral("0"));
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(Counter(), QStringLiteral("1"));

    // Return steps on the key press. Each auto-repeated press (the last argument is true) steps
    // again, taking the counter from 2 to 5, and the release adds nothing.
    QTest::keyPress(button, Qt::Key_Return);
    EXPECT_EQ(Counter(), QStringLiteral("2"));
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(button, &event);
    }
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_EQ(Counter(), QStringLiteral("5"));
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Counter(), QStringLiteral("6"));

    // Other keys and Shift+Return do not step, so the counter stays at 6.
    for (Qt::Key key :
         {Qt::Key_Left, Qt::Key_Down, Qt::Key_Tab, Qt::Key_PageDown, Qt::Key_Escape, Qt::Key_A})
        QTest::keyClick(button, key);
    QTest::keyClick(button, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Counter(), QStringLiteral("6"));

    QWidget* form = Form1->Widget();
    // A point 20 pixels inside the next control, in form coordinates.
    const QPoint next(Form1->Image3->Left() + 20, Form1->Image3->Top() + 20);
    QTest::mouseClick(form, Qt::LeftButton, {}, next);
    EXPECT_EQ(Counter(), QStringLiteral("7"));
    // A double click is one step.
    QTest::mousePress(form, Qt::LeftButton, {}, next);
    QTest::mouseRelease(form, Qt::LeftButton, {}, next);
    QTest::mouseDClick(form, Qt::LeftButton, {}, next);
    EXPECT_EQ(Counter(), QStringLiteral("8"));
    // Pressed on it, released away from it: no step.
    QTest::mousePress(form, Qt::LeftButton, {}, next, 500);
    QTest::mouseMove(form, QPoint(300, 300));
    QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(Counter(), QStringLiteral("8"));
    EXPECT_THAT(BoxTexts(), IsEmpty());
    // Focus stays on the off-screen button after all of the clicks.
    EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);
}

// When the start stopped before moving it, the button shows at its design place and a mouse
// click on it is a press as well.
TEST_F(CycleTest, ButtonAtItsDesignPlaceAfterAnEarlyStop) {
    WriteAll();
    // Without bg.jpg the start stops early with one message box, before the button is moved.
    QFile::remove(Path("bg.jpg"));
    Start();
    ASSERT_EQ(boxes_.size(), 1u);
    // The button's top from the form's design.
    ASSERT_EQ(Form1->Button1->Top(), 632);
    ASSERT_TRUE(Form1->Button1->Visible());
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral("1"));
    // The pool stayed empty: the draw's message.
    EXPECT_EQ(boxes_.back().text, kNoQuestion);
}

// The countdown on the test clock: one lower per second, stop at "0".
TEST_F(CycleTest, Countdown) {
    // shown lists the caption after each further second. stops says whether the timer is disabled
    // at the end.
    struct Case {
        const char* shijian;
        std::vector<const char*> shown; // after each second
        bool stops;
    };
    const Case cases[] = {
        {"10", {"9", "8", "7", "6", "5", "4", "3", "2", "1", "0", "0", "0"}, true},
        {"1", {"0", "0"}, true},
        {"0", {"-1", "-2", "-3"}, false},
        {"-3", {"-4", "-5"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shijian);
        WriteAll({{"shijian", c.shijian}});
        Start();
        Press();
        Press();
        // StrToInt and then IntToStr normalise the setting the same way the countdown press does.
        EXPECT_EQ(Form1->Label1->Caption(), IntToStr(StrToInt(c.shijian)));
        // No change after 999 ms. The extra 1 ms makes the first tick happen at exactly one
        // second.
        TestTimerClock::Advance(999);
        EXPECT_EQ(Form1->Label1->Caption(), IntToStr(StrToInt(c.shijian)));
        TestTimerClock::Advance(1);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // The first caption is checked right after that one-second tick, and each later one a
            // second further on.
            if (i) TestTimerClock::Advance(1000);
            EXPECT_EQ(Form1->Label1->Caption(), QString::fromLatin1(c.shown[i])) << i;
        }
        // Only a count that reaches "0" from above stops the timer. "0" and "-3" go on below zero
        // with the timer still running.
        EXPECT_EQ(Form1->Timer1->Enabled(), !c.stops);
        EXPECT_TRUE(Form1->Label1->Visible());
        Stop();
    }
}

TEST_F(CycleTest, RevealStopsTheCountdown) {
    WriteAll();
    Start();
    Press();
    Press();
    // Six ticks from 10 give 4.
    TestTimerClock::Advance(6000);
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("4"));
    Press();
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->Label1->Visible());
    TestTimerClock::Advance(5000);
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("4"));
    // A fresh countdown from the setting at the next step 1.
    Press();
    Press();
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("10"));
}

TEST_F(CycleTest, CountdownWrapsAs32Bits) {
    WriteAll();
    Start();
    // The caption is set to INT_MIN and one tick is run directly. The decrement wraps to INT_MAX,
    // as 32-bit two's complement does.
    Form1->Label1->SetCaption(QStringLiteral("-2147483648"));
    Form1->Timer1->Tick();
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("2147483647"));
}

} // namespace
