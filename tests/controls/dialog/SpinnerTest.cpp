/*
 * Checks TRzSpinner's value rules and input. SetValue and changes of Min and Max keep the value
 * within [Min, Max], down to the int32 extremes. Arrow keys, StepUp and StepDown move by Increment
 * and stop at the bounds without overflowing. The minus and plus buttons step once per click and
 * repeat while held. The button tests turn TestTimerClock on in SetUp and off in TearDown, so
 * Advance moves the repeat timing by exact multiples of kRepeatDelay and kRepeatInterval.
 */
#include "TestApp.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/RzControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// A range Min..Max, a value set from inside or outside it, and the Value expected back.
struct ClampCase {
    const char* what;
    std::int32_t min, max, set, expected;
};

class SpinnerClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SpinnerClamp, ValueSetFromOutsideIsKeptInRange) {
    const ClampCase& c = GetParam();
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetMin(c.min);
    spinner->SetMax(c.max);
    spinner->SetValue(c.set);
    EXPECT_EQ(spinner->Value(), c.expected) << c.what;
}

// For example, "above max" sets 600 into 0..500 and reads 500; "negative range" sets 0 into
// -50..-10 and reads -10, the nearer bound.
INSTANTIATE_TEST_SUITE_P(
    Table, SpinnerClamp,
    ::testing::Values(ClampCase{"inside", 0, 500, 123, 123}, ClampCase{"at min", 0, 500, 0, 0},
                      ClampCase{"at max", 0, 500, 500, 500},
                      ClampCase{"above max", 0, 500, 600, 500},
                      ClampCase{"below min", 0, 2000, -5, 0},
                      ClampCase{"smallest int32 into 0..500", 0, 500, kMin32, 0},
                      ClampCase{"largest int32 into 0..10000", 0, 10000, kMax32, 10000},
                      ClampCase{"smallest int32, full range", kMin32, kMax32, kMin32, kMin32},
                      ClampCase{"largest int32, full range", kMin32, kMax32, kMax32, kMax32},
                      ClampCase{"negative range", -50, -10, 0, -10}));

TEST(Spinner, NarrowingTheRangeClampsTheValue) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    // 1500 within 0..2000 falls to 500 when Max drops. Raising Min to 600 and Max to 1000 then
    // lifts it to 600.
    spinner->SetMax(2000);
    spinner->SetValue(1500);
    spinner->SetMax(500);
    EXPECT_EQ(spinner->Value(), 500);
    spinner->SetMin(600);
    spinner->SetMax(1000);
    EXPECT_EQ(spinner->Value(), 600);
}

TEST(Spinner, ArrowKeysStepByIncrementAndStopAtTheBounds) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetBounds(120, 58, 85, 21);
    spinner->SetMax(2000);
    spinner->SetIncrement(10);
    // From 1985 with step 10: up gives 1995, up again would pass 2000 and stops there, and down
    // gives 1990. From 5, down stops at 0.
    spinner->SetValue(1985);
    QWidget* w = spinner->Widget();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(spinner->Value(), 1995);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(spinner->Value(), 2000);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(spinner->Value(), 1990);
    spinner->SetValue(5);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(spinner->Value(), 0);
    // Auto-repeated key presses step too.
    QTest::keyEvent(QTest::Press, w, Qt::Key_Up, Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &repeat);
    EXPECT_EQ(spinner->Value(), 20);
}

TEST(Spinner, StepsNeverOverflowAtTheInt32Extremes) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetMin(kMin32);
    spinner->SetMax(kMax32);
    // With Increment kMax32, kMax32 - 1 plus a step overflows int32; the result clamps to kMax32,
    // and kMin32 + 1 stepped down clamps to kMin32.
    spinner->SetIncrement(kMax32);
    spinner->SetValue(kMax32 - 1);
    spinner->StepUp();
    EXPECT_EQ(spinner->Value(), kMax32);
    spinner->SetValue(kMin32 + 1);
    spinner->StepDown();
    EXPECT_EQ(spinner->Value(), kMin32);
    spinner->SetIncrement(kMin32); // a negative step turns the directions round
    spinner->SetValue(0);
    // StepDown from 0 with step kMin32 moves up by 2147483648, past kMax32, so it clamps there.
    // StepUp then adds kMin32 to kMax32, which fits: -1.
    spinner->StepDown();
    EXPECT_EQ(spinner->Value(), kMax32);
    spinner->StepUp();
    EXPECT_EQ(spinner->Value(), -1);
}

class SpinnerButtons : public ::testing::Test {
protected:
    void SetUp() override { TestTimerClock::Enable(); }
    void TearDown() override { TestTimerClock::Disable(); }
};

TEST_F(SpinnerButtons, MinusOnTheLeftPlusOnTheRight) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetBounds(120, 52, 85, 21);
    QToolButton* minus = spinner->MinusButtonForTesting();
    QToolButton* plus = spinner->PlusButtonForTesting();
    // Minus starts one pixel in from the left, plus ends two pixels in from the right of the
    // 85-wide spinner (at 83), and minus takes no focus.
    EXPECT_EQ(minus->geometry().left(), 1);
    EXPECT_EQ(plus->geometry().right(), 85 - 2);
    EXPECT_LT(minus->geometry().right(), plus->geometry().left());
    EXPECT_EQ(minus->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(minus->isVisible());
    EXPECT_TRUE(plus->isVisible());
}

TEST_F(SpinnerButtons, ClickStepsOnceAndFocusesTheSpinner) {
    auto host = MakeShownHost();
    auto* other = new TEdit(host.get());
    other->SetBounds(0, 0, 100, 21);
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetBounds(120, 52, 85, 21);
    spinner->SetMax(500);
    spinner->SetValue(4);
    other->Widget()->setFocus();
    // Clicking plus while the other edit has focus steps 4 to 5 and moves focus to the spinner.
    // Two minus clicks give 3, and advancing well past the delay afterwards adds no repeat.
    QTest::mouseClick(spinner->PlusButtonForTesting(), Qt::LeftButton);
    EXPECT_EQ(spinner->Value(), 5);
    EXPECT_TRUE(spinner->Widget()->hasFocus());
    QTest::mouseClick(spinner->MinusButtonForTesting(), Qt::LeftButton);
    QTest::mouseClick(spinner->MinusButtonForTesting(), Qt::LeftButton);
    EXPECT_EQ(spinner->Value(), 3);
    TestTimerClock::Advance(10 * TRzSpinner::kRepeatDelay);
    EXPECT_EQ(spinner->Value(), 3);
}

TEST_F(SpinnerButtons, HeldButtonRepeatsUntilReleased) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetBounds(120, 52, 85, 21);
    spinner->SetMax(10000);
    QToolButton* plus = spinner->PlusButtonForTesting();
    // The press steps at once to 1. The next step comes only when kRepeatDelay has fully passed,
    // then one per kRepeatInterval: five intervals take 2 to 7.
    QTest::mousePress(plus, Qt::LeftButton);
    EXPECT_EQ(spinner->Value(), 1);
    TestTimerClock::Advance(TRzSpinner::kRepeatDelay - 1);
    EXPECT_EQ(spinner->Value(), 1);
    TestTimerClock::Advance(1);
    EXPECT_EQ(spinner->Value(), 2);
    TestTimerClock::Advance(5 * TRzSpinner::kRepeatInterval);
    EXPECT_EQ(spinner->Value(), 7);
    QTest::mouseRelease(plus, Qt::LeftButton);
    TestTimerClock::Advance(10 * TRzSpinner::kRepeatDelay);
    EXPECT_EQ(spinner->Value(), 7);

    // The minus button repeats down to the minimum and no further.
    QToolButton* minus = spinner->MinusButtonForTesting();
    QTest::mousePress(minus, Qt::LeftButton);
    // From 7, the delay plus 20 intervals would step 21 times down, but the value stops at the
    // minimum 0.
    TestTimerClock::Advance(TRzSpinner::kRepeatDelay + 20 * TRzSpinner::kRepeatInterval);
    EXPECT_EQ(spinner->Value(), 0);
    QTest::mouseRelease(minus, Qt::LeftButton);
    // A second hold starts again with the delay.
    QTest::mousePress(plus, Qt::LeftButton);
    // The press steps 0 to 1, and one interval later no second step has come, as the repeat waits
    // for the delay again.
    TestTimerClock::Advance(TRzSpinner::kRepeatInterval);
    EXPECT_EQ(spinner->Value(), 1);
    QTest::mouseRelease(plus, Qt::LeftButton);
}

TEST_F(SpinnerButtons, DestroyedWhileHeldStopsTicking) {
    auto host = MakeShownHost();
    auto* spinner = new TRzSpinner(host.get());
    spinner->SetBounds(120, 52, 85, 21);
    QTest::mousePress(spinner->PlusButtonForTesting(), Qt::LeftButton);
    // Deletes the spinner with its button still pressed; the timer advance after it must reach
    // nothing of the spinner.
    delete spinner;
    TestTimerClock::Advance(10 * TRzSpinner::kRepeatDelay); // must not touch the freed spinner
}

} // namespace
