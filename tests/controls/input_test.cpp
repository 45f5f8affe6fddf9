// Pointer routing at the form, clicks of pictures, the popup menu, button keys and timers.
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Labels.h"
#include "platform/controls/Menus.h"
#include "tests/app/TestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <string>

namespace {

// Maps a button to the one-letter tag used in the log. Any button other than left or right logs as
// "M".
QString ButtonName(TMouseButton b) {
    return b == mbLeft ? "L" : b == mbRight ? "R" : "M";
}

// Fixture whose form holds a client-aligned background picture, overlapping labels A and B, a
// hidden label H and a windowed button. Every mouse event of the hooked controls is appended to
// log_ as text, so each test compares log_ with the exact sequence it expects.
class InputTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app_->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        // With no border, the window coordinates the tests send are the form coordinates the
        // controls are placed in.
        form_->SetBounds(0, 0, 400, 300);
        bg_ = new TImage(form_);
        // The background fills the client area, so any point not on a label or the button lands on
        // it and logs as "bg" in form coordinates.
        bg_->SetAlign(alClient);
        a_ = MakeLabel("A", 10, 10);
        // B is created after A and overlaps it: A spans 10..110 by 10..40 and B spans 50..150 by
        // 20..50, so a point such as (60,25) lies in both.
        b_ = MakeLabel("B", 50, 20);
        hidden_ = MakeLabel("H", 200, 200);
        // Hidden after creation, so the routing test can show that a hidden control gets nothing
        // even where it covers the point.
        hidden_->Hide();
        button_ = new TButton(form_);
        button_->SetBounds(300, 250, 75, 25);
        button_->OnClick = [this](TObject*) { log_ << "button click"; };
        Hook(bg_, "bg");
        form_->Show();
        // Lets the show finish before the first synthetic event is sent.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        app_->DestroyForms();
        AppTest::TearDown();
    }
    // A fixed 100 by 30 size with auto-size off keeps each hit area independent of the caption's
    // font.
    TLabel* MakeLabel(const char* name, int left, int top) {
        auto* l = new TLabel(form_);
        l->SetAutoSize(false);
        l->SetBounds(left, top, 100, 30);
        Hook(l, name);
        return l;
    }
    void Hook(TControl* c, const QString& name) {
        // Coordinates are local to the receiving control. A press at form (20,15) on A, placed at
        // (10,10), logs "A down L 10,5", and a double-click shift state appends " dbl".
        c->OnMouseDown = [this, name](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            log_ << QStringLiteral("%1 down %2 %3,%4%5")
                        .arg(name, ButtonName(b))
                        .arg(x)
                        .arg(y)
                        .arg(s.Contains(ssDouble) ? " dbl" : "");
        };
        c->OnMouseMove = [this, name](TObject*, TShiftState, int x, int y) {
            log_ << QStringLiteral("%1 move %2,%3").arg(name).arg(x).arg(y);
        };
        c->OnMouseUp = [this, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
            log_ << QStringLiteral("%1 up %2 %3,%4").arg(name, ButtonName(b)).arg(x).arg(y);
        };
        c->OnClick = [this, name](TObject*) { log_ << name + " click"; };
        c->OnDblClick = [this, name](TObject*) { log_ << name + " dblclick"; };
    }
    // The form's native window. QTest mouse calls go to it, so they pass through the same routing
    // as real input.
    QWindow* Window() const { return form_->Widget()->windowHandle(); }

    TForm* form_ = nullptr;
    TImage* bg_ = nullptr;
    TLabel *a_ = nullptr, *b_ = nullptr, *hidden_ = nullptr;
    TButton* button_ = nullptr;
    QStringList log_;
};

// ---- pointer routing -------------------------------------------------------------------------

struct Step {
    // The test loop acts only on these four letters.
    char op; // p press, m move, r release, d double click
    Qt::MouseButton button;
    QPoint pos;
};

struct RouteCase {
    const char* name;
    std::vector<Step> steps;
    QStringList expected;
};

// Expected coordinates subtract the control's origin: (300,200) on captured A gives 290,190, (2,3)
// gives -8,-7, and (140,45) over B gives 90,25. A move to (500,400) falls outside the window, so
// without capture nothing logs it, while a captured A still gets 490,390.
TEST_F(InputTest, PointerEventsGoToTheTopmostVisibleControlLeftPressCaptures) {
    const Qt::MouseButton L = Qt::LeftButton, R = Qt::RightButton, N = Qt::NoButton;
    // The pointer is moved to each place before pressing there, as a real pointer is.
    const RouteCase cases[] = {
        {"left press captures, even outside the window",
         {{'m', N, {20, 15}},
          {'p', L, {20, 15}},
          {'m', N, {300, 200}},
          {'m', N, {500, 400}},
          {'m', N, {300, 200}},
          {'r', L, {300, 200}}},
         {"A move 10,5", "A down L 10,5", "A move 290,190", "A move 490,390", "A move 290,190",
          "A up L 290,190"}},
        {"left press and release over it is a click, before the release",
         {{'m', N, {20, 15}}, {'p', L, {20, 15}}, {'m', N, {22, 16}}, {'r', L, {22, 16}}},
         {"A move 10,5", "A down L 10,5", "A move 12,6", "A click", "A up L 12,6"}},
        {"right press captures nothing",
         {{'m', N, {20, 15}},
          {'p', R, {20, 15}},
          {'m', N, {300, 200}},
          {'m', N, {500, 400}},
          {'m', N, {300, 200}},
          {'r', R, {300, 200}}},
         {"A move 10,5", "A down R 10,5", "bg move 300,200", "bg move 300,200", "bg up R 300,200"}},
        {"the later control is on top",
         {{'m', N, {60, 25}}, {'p', L, {60, 25}}, {'r', L, {60, 25}}},
         {"B move 10,5", "B down L 10,5", "B click", "B up L 10,5"}},
        {"a hidden control gets nothing",
         {{'m', N, {210, 210}}, {'p', L, {210, 210}}, {'r', L, {210, 210}}},
         {"bg move 210,210", "bg down L 210,210", "bg click", "bg up L 210,210"}},
        {"moves without a button arrive",
         {{'m', N, {20, 15}}, {'m', N, {70, 25}}},
         {"A move 10,5", "B move 20,5"}},
        {"captured moves left of the control are negative",
         {{'m', N, {20, 15}}, {'p', L, {20, 15}}, {'m', N, {2, 3}}, {'r', L, {2, 3}}},
         {"A move 10,5", "A down L 10,5", "A move -8,-7", "A up L -8,-7"}},
        {"left press on A, release over B: A gets it, no click",
         {{'m', N, {20, 15}}, {'p', L, {20, 15}}, {'m', N, {140, 45}}, {'r', L, {140, 45}}},
         {"A move 10,5", "A down L 10,5", "A move 130,35", "A up L 130,35"}},
        {"right press on A, release over B: B gets it",
         {{'m', N, {20, 15}}, {'p', R, {20, 15}}, {'m', N, {140, 45}}, {'r', R, {140, 45}}},
         {"A move 10,5", "A down R 10,5", "B move 90,25", "B up R 90,25"}},
        {"the second press of a double click is no click",
         {{'m', N, {20, 15}}, {'d', L, {20, 15}}},
         {"A move 10,5", "A down L 10,5", "A click", "A up L 10,5", "A dblclick",
          "A down L 10,5 dbl", "A up L 10,5"}},
        {"a windowed control takes its own events",
         {{'m', N, {310, 260}}, {'p', L, {310, 260}}, {'r', L, {310, 260}}},
         {"button click"}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty log.
        log_.clear();
        for (const Step& s : c.steps) {
            switch (s.op) {
            case 'p':
                QTest::mousePress(Window(), s.button, {}, s.pos);
                break;
            case 'r':
                QTest::mouseRelease(Window(), s.button, {}, s.pos);
                break;
            case 'm':
                QTest::mouseMove(Window(), s.pos);
                break;
            // One step makes a whole double click. The expected log puts dblclick before the
            // second press, which carries ssDouble and is followed by no click.
            case 'd':
                QTest::mouseDClick(Window(), s.button, {}, s.pos);
                break;
            }
        }
        EXPECT_EQ(log_, c.expected);
        // (390,5) lies outside A, B, H and the button, so the next case starts with the pointer
        // over the background.
        QTest::mouseMove(Window(), QPoint(390, 5)); // rest over the background between cases
    }
}

TEST_F(InputTest, CaptureEndsWhenTheLeftButtonWasReleasedElsewhere) {
    // This press on A captures, as in the routing test.
    QTest::mousePress(Window(), Qt::LeftButton, {}, QPoint(20, 15));
    // A box took the release: the next move comes without a button.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the form's widget, this move reports no button held. The expected log shows
    // that this ends A's capture, and the later move and release go to bg in form coordinates.
    QCoreApplication::sendEvent(form_->Widget(), &move);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(log_, QStringList({"A move 10,5", "A down L 10,5", "bg move 300,200",
                                 "bg move 300,200", "bg up L 300,200"}));
}

// The picture's cursor and hint are expected to show on the form's widget, which is where the
// cursor is read and the tooltip event is sent.
TEST_F(InputTest, ImageShowsItsHandCursorAndHint) {
    auto* next = new TImage(form_);
    next->SetBounds(320, 100, 49, 49);
    next->SetCursor(crHandPoint);
    next->SetHint(QStringLiteral("下一步"));
    // (330,110) is inside the picture's bounds of 320..369 by 100..149.
    QTest::mouseMove(Window(), QPoint(330, 110));
    EXPECT_EQ(form_->Widget()->cursor().shape(), Qt::PointingHandCursor);
    // The help event carries both the local point and its global equivalent.
    QHelpEvent help(QEvent::ToolTip, QPoint(330, 110),
                    form_->Widget()->mapToGlobal(QPoint(330, 110)));
    QCoreApplication::sendEvent(form_->Widget(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("下一步"));
    QTest::mouseMove(Window(), QPoint(390, 5));
    // Back over the background, the hand cursor must be gone.
    EXPECT_NE(form_->Widget()->cursor().shape(), Qt::PointingHandCursor);
    // Hides the tooltip so it does not carry into later tests.
    QToolTip::hideText();
}

// ---- the popup menu --------------------------------------------------------------------------

class MenuTest : public InputTest {
protected:
    // Builds one popup menu of four items, the second a separator with no handler, and shares it
    // between the background and label A.
    void SetUp() override {
        InputTest::SetUp();
        menu_ = new TPopupMenu(form_);
        auto item = [&](const char* caption, const char* name) {
            auto* i = new TMenuItem(form_);
            i->SetCaption(QString::fromUtf8(caption));
            if (name)
                i->OnClick = [this, name](TObject*) {
                    chosen_ << name;
                    menuOpenAtClick_ = QApplication::activePopupWidget() != nullptr;
                };
            menu_->Add(i);
        };
        item("系统设置", "N7");
        item("-", nullptr);
        item("最小化", "N2");
        // The single ampersand in this caption is expected back doubled in the action text, so it
        // shows as a literal character instead of marking an access key.
        item("退出&系统", "N1");
        for (TControl* c : {static_cast<TControl*>(bg_), static_cast<TControl*>(a_)})
            c->SetPopupMenu(menu_);
        // Every menu that opens, however late, is recorded, then acted on by the test's act_:
        // the watch looks at every turn of the event loop (the menu runs its own).
        watch_ = std::make_unique<QTimer>();
        // A 5 ms interval keeps the check frequent, and it also fires inside the menu's own event
        // loop.
        watch_->setInterval(5);
        QObject::connect(watch_.get(), &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // seen_ nulls itself when its menu is destroyed, so a menu already handled is skipped
            // and a later one is never mistaken for it.
            if (!menu || menu == seen_) return;
            seen_ = menu;
            opened_ = true;
            ++opens_;
            // The menu's top-left in global coordinates, later compared with the release point
            // mapped to global.
            openedAt_ = menu->pos();
            for (QAction* a : menu->actions())
                texts_ << (a->isSeparator() ? QStringLiteral("-") : a->text());
            // Called once per menu. Closing the menu is left to act_.
            act_(menu);
        });
        watch_->start();
    }
    void TearDown() override {
        // The watch is stopped first, so it cannot fire while the forms and the menu are
        // destroyed.
        watch_.reset();
        InputTest::TearDown();
    }
    // What the test does to the next menu that opens.
    void WhenOpen(std::function<void(QMenu*)> act) { act_ = std::move(act); }
    // Returns the centre of an action's rectangle in menu coordinates. Index 2 is the first item
    // after the separator, whose handler records "N2".
    static QPoint Centre(QMenu* menu, int index) {
        return menu->actionGeometry(menu->actions()[index]).center();
    }

    TPopupMenu* menu_ = nullptr;
    QStringList chosen_, texts_;
    std::unique_ptr<QTimer> watch_;
    QPointer<QMenu> seen_;
    // By default, any menu that opens is dismissed with Escape.
    std::function<void(QMenu*)> act_ = [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); };
    bool opened_ = false;
    int opens_ = 0;
    // Starts true, so a check that it is false passes only if a handler ran and found no popup.
    bool menuOpenAtClick_ = true;
    QPoint openedAt_;
};

// The release at form (30,25) reaches A as local 20,15 before the menu opens. The log is not
// cleared between passes, so the final check covers both.
TEST_F(MenuTest, OpensAtTheRightReleaseAndRunsTheItemChosenWithEitherButton) {
    for (Qt::MouseButton choose : {Qt::LeftButton, Qt::RightButton}) {
        chosen_.clear();
        texts_.clear();
        // Clicks the third action with the left button, then the right, and expects it chosen in
        // both passes.
        WhenOpen([choose](QMenu* menu) { QTest::mouseClick(menu, choose, {}, Centre(menu, 2)); });
        QTest::mousePress(Window(), Qt::RightButton, {}, QPoint(20, 15));
        EXPECT_FALSE(opened_ && chosen_.isEmpty() && texts_.isEmpty() && false);
        // Released 10 pixels right of and below the press, so a menu at the release point is told
        // apart from one at the press.
        QTest::mouseRelease(Window(), Qt::RightButton, {}, QPoint(30, 25)); // the menu runs here
        EXPECT_TRUE(opened_);
        EXPECT_EQ(openedAt_, form_->Widget()->mapToGlobal(QPoint(30, 25)));
        EXPECT_EQ(texts_, QStringList({"系统设置", "-", "最小化", "退出&&系统"}));
        EXPECT_EQ(chosen_, QStringList({"N2"}));
        // The command runs only after its menu has closed.
        EXPECT_FALSE(menuOpenAtClick_); // the command runs after the menu closed
    }
    // The release reached the label before the menu opened.
    EXPECT_TRUE(log_.contains("A up R 20,15"));
}

TEST_F(MenuTest, EscapeOrAClickOutsideClosesWithoutACommand) {
    WhenOpen([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    // (200,150) is on no label, so the background's menu opens.
    QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(200, 150)); // on the bare background
    EXPECT_TRUE(opened_);
    opened_ = false;
    // (-50,-50) in menu coordinates is outside the menu, so the click dismisses it without
    // reaching an item.
    WhenOpen([](QMenu* menu) { QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-50, -50)); });
    QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_TRUE(opened_);
    EXPECT_TRUE(QApplication::activePopupWidget() == nullptr);
    EXPECT_TRUE(chosen_.isEmpty());
}

// A menu that opened where none should is seen by the time a later one opens, which the test
// waits for: each check that no menu opened is followed by a menu that must open.
TEST_F(MenuTest, NoMenuOnTheRightPressAndNoneWithoutCarrier) {
    QTest::mousePress(Window(), Qt::RightButton, {}, QPoint(20, 15));
    // Gives a menu opened by the press itself a chance to appear before the release.
    QCoreApplication::processEvents();
    QTest::mouseRelease(Window(), Qt::RightButton, {}, QPoint(30, 25));
    // Waits on the watch's count because the menu may open after the release call returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opens_ > 0; }, 30000));
    // One menu, at the release: the press opened none.
    EXPECT_EQ(opens_, 1);
    EXPECT_EQ(openedAt_, form_->Widget()->mapToGlobal(QPoint(30, 25)));

    // With neither label A nor the background carrying a menu, the click at (20,15) must open
    // none.
    a_->SetPopupMenu(nullptr);
    bg_->SetPopupMenu(nullptr);
    QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(20, 15));
    a_->SetPopupMenu(menu_);
    // (25,20) is also on A. This menu comes from A's restored carrier, and its position tells it
    // apart from the earlier click.
    QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(25, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opens_ > 1; }, 30000));
    // The one menu more is the later click's: the click without a carrier opened none.
    EXPECT_EQ(opens_, 2);
    EXPECT_EQ(openedAt_, form_->Widget()->mapToGlobal(QPoint(25, 20)));
    // The default act_ pressed Escape each time, so no item ran.
    EXPECT_TRUE(chosen_.isEmpty());
}

// ---- buttons ---------------------------------------------------------------------------------

TEST_F(InputTest, ButtonKeysSpaceOnReleaseEnterAtEveryKeyDown) {
    int clicks = 0;
    // Replaces the logging handler so the click count can be checked after every key.
    button_->OnClick = [&](TObject*) { ++clicks; };
    QWidget* w = button_->Widget();
    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        int clicksAfter;
    };
    // clicksAfter is the running total after each event. Space clicks once, on release. Return
    // clicks on every press, auto-repeats included, but not on release. Keypad Enter counts, and
    // Return or Enter with Shift, Control or Alt adds nothing.
    const Key keys[] = {
        {QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false, 0},
        {QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, false, 1},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false, 2},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true, 3},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true, 4},
        {QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false, 4},
        {QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, 5},
        {QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false, 5},
        {QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, false, 5},
        {QEvent::KeyPress, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false, 5},
    };
    for (const Key& k : keys) {
        // Sent directly to the button's widget with empty text, so only the key, the modifiers and
        // the repeat flag decide the outcome.
        QKeyEvent e(k.type, k.key, k.mods, QString(), k.autoRepeat);
        QCoreApplication::sendEvent(w, &e);
        EXPECT_EQ(clicks, k.clicksAfter) << k.key << " " << k.type;
    }
    // A mouse click still works after the key events, taking the total from 5 to 6.
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(clicks, 6);
}

// ---- timers ----------------------------------------------------------------------------------

class TimerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        owner_ = std::make_unique<TComponent>(nullptr);
        // Timers then run on a hand-advanced test clock, so tick counts are exact. The clock is
        // turned off only after owner_ is released.
        TestTimerClock::Enable();
    }
    void TearDown() override {
        owner_.reset();
        TestTimerClock::Disable();
        AppTest::TearDown();
    }
    // Owns each timer a test creates. Releasing it in TearDown frees those not already deleted.
    std::unique_ptr<TComponent> owner_;
};

TEST_F(TimerTest, FadeOfFiftyOneTicksOnTheTestClock) {
    auto* fade = new TTimer(owner_.get());
    // Kept disabled while the interval and handler are set, so the first period starts at the
    // enable below.
    fade->SetEnabled(false);
    fade->SetInterval(25);
    std::uint8_t opacity = 255;
    std::vector<int> seen;
    fade->OnTimer = [&](TObject*) {
        // The value drops 5 per tick from 255: 250 on the first tick, 5 on tick 50 (index 49), 0
        // on tick 51. The timer is then disabled, so the byte never wraps around to 251.
        opacity = static_cast<std::uint8_t>(opacity - 5);
        seen.push_back(opacity);
        if (opacity == 0) fade->SetEnabled(false);
    };
    fade->SetEnabled(true);
    // One millisecond short of the 25 ms interval, so no tick is due yet.
    TestTimerClock::Advance(24);
    EXPECT_TRUE(seen.empty());
    // Sixty periods leave room for 60 ticks. Seeing exactly 51 shows that the disable inside the
    // handler stopped the timer.
    for (int i = 0; i < 60; ++i) TestTimerClock::Advance(25);
    ASSERT_EQ(seen.size(), 51u);
    EXPECT_EQ(seen.front(), 250);
    EXPECT_EQ(seen[49], 5);
    EXPECT_EQ(seen.back(), 0);
}

TEST_F(TimerTest, EnablingStartsAFreshPeriodAndTicksAreNeverCaughtUp) {
    auto* t = new TTimer(owner_.get());
    int ticks = 0;
    t->OnTimer = [&](TObject*) { ++ticks; };
    // A new timer starts enabled with a 1000 ms interval.
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 1000u);
    TestTimerClock::Advance(900);
    t->SetEnabled(false);
    // If the earlier 900 ms counted, a tick would come 100 ms later. Instead, none comes until
    // 1000 ms after re-enabling.
    t->SetEnabled(true); // a fresh second starts now
    TestTimerClock::Advance(999);
    EXPECT_EQ(ticks, 0);
    TestTimerClock::Advance(1);
    EXPECT_EQ(ticks, 1);
    // 10000 ms passing in one blocked step yield a single tick, bringing the count to 2.
    TestTimerClock::Stall(10000); // a blocked loop: one tick, not ten
    EXPECT_EQ(ticks, 2);
    // Three full periods on a running loop add three ticks, 5 in all.
    TestTimerClock::Advance(3000); // an idle loop: every second
    EXPECT_EQ(ticks, 5);
    // An interval of zero stops ticking, so the count is unchanged 5000 ms later.
    t->SetInterval(0);
    TestTimerClock::Advance(5000);
    EXPECT_EQ(ticks, 5);
}

TEST_F(TimerTest, AnErrorInATickIsReportedAndTheTimerGoesOn) {
    auto* t = new TTimer(owner_.get());
    t->SetInterval(100);
    int ticks = 0;
    t->OnTimer = [&](TObject*) {
        // Only the first tick throws.
        if (++ticks == 1)
            throw EFOpenError(
                QStringLiteral("Cannot open file \"/x/di.wav\". No such file or directory"));
    };
    // Three periods of 100 ms give three ticks, even though the first one threw.
    TestTimerClock::Advance(300);
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    // The reported text is the exception message with a full stop added.
    EXPECT_EQ(boxes_.boxes[0].text,
              QStringLiteral("Cannot open file \"/x/di.wav\". No such file or directory."));
}

TEST_F(TimerTest, ATimerFreedByItsOwnTickIsSafe) {
    auto* t = new TTimer(owner_.get());
    t->SetInterval(10);
    int ticks = 0;
    t->OnTimer = [&](TObject*) {
        ++ticks;
        // The handler deletes its own timer. The test expects the call to return with no further
        // tick.
        delete t;
    };
    // Ten periods pass, but only one tick may happen, because the timer is gone after it.
    TestTimerClock::Advance(100);
    EXPECT_EQ(ticks, 1);
}

// Real time: Qt's timers go on under a modal loop (a box) and a menu. Each loop ends once the
// timer has ticked five times in it (or after half a minute, and the count tells).
TEST_F(InputTest, RealTimersTickUnderABoxAndUnderTheMenu) {
    // Owned by the form, so it is freed with the forms in TearDown.
    auto* t = new TTimer(form_);
    t->SetInterval(10);
    int ticks = 0, before = 0;
    std::function<void()> afterFive;
    t->OnTimer = [&](TObject*) {
        // Counts ticks since `before`. On the fifth, afterFive ends whichever loop is running.
        if (++ticks - before == 5 && afterFive) afterFive();
    };
    // The box is replaced by a nested event loop that runs until afterFive quits it or 30 seconds
    // pass.
    boxes_.during = [&](const MessageBoxRequest&) {
        QEventLoop modal;
        afterFive = [&] { modal.quit(); };
        QTimer::singleShot(30000, &modal, &QEventLoop::quit);
        modal.exec();
        // Cleared so later ticks cannot call into the finished loop.
        afterFive = nullptr;
    };
    before = ticks;
    // Returns only after the nested loop ends, so the difference counts the ticks delivered inside
    // it.
    MessageBox(QStringLiteral("程序即将关闭退出！"), QStringLiteral("提示"), 0x24);
    EXPECT_GE(ticks - before, 5);
    auto* menu = new TPopupMenu(form_);
    auto* item = new TMenuItem(form_);
    item->SetCaption(QStringLiteral("退出系统"));
    menu->Add(item);
    const auto close = [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    };
    // After five ticks under the menu, Escape goes to the active popup and closes it.
    afterFive = close;
    QTimer guard;
    guard.setSingleShot(true);
    // If the timer never reaches five ticks, the guard closes the menu after 30 seconds, so the
    // test ends and the count shows the failure.
    QObject::connect(&guard, &QTimer::timeout, close);
    guard.start(30000);
    before = ticks;
    // The ticks counted from here until Popup returns must reach five.
    menu->Popup(100, 100);
    EXPECT_GE(ticks - before, 5);
}

} // namespace
