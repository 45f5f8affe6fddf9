/*
 * Runs each TTimer either on a Qt timer or, while the test clock is enabled, on a virtual clock
 * that tests move by hand. Every timer adds itself to a shared list when built and removes itself
 * when destroyed, and the test clock walks that list. Update is the one place that stops the Qt
 * timer and then restarts it or sets the virtual due time, so a change of enabled state, interval
 * or clock mode all go through it. Advance fires due timers one by one in due order; Stall fires
 * each overdue timer once.
 */
#include "platform/controls/ExtCtrls.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Virtual time in milliseconds; Enable resets it to 0.
bool g_testClock = false;
std::int64_t g_now = 0;

std::vector<TTimer*>& Timers() {
    static std::vector<TTimer*> timers;
    return timers;
}

bool Registered(TTimer* t) {
    const auto& all = Timers();
    return std::find(all.begin(), all.end(), t) != all.end();
}

} // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    Timers().push_back(this);
    qtimer_ = new QTimer;
    qtimer_->setTimerType(Qt::PreciseTimer);
    // The QTimer is the connection's context, so the connection ends with the QTimer.
    QObject::connect(qtimer_, &QTimer::timeout, qtimer_, [this] { Tick(); });
    // The new timer starts or stays idle according to its initial enabled state and interval.
    Update();
}

TTimer::~TTimer() {
    auto& all = Timers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // The timer may be freed by its own tick: let Qt delete its QTimer once the tick is over.
    qtimer_->stop();
    QObject::disconnect(qtimer_, nullptr, nullptr, nullptr);
    qtimer_->deleteLater();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(std::uint32_t ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    Update();
}

void TTimer::Update() {
    qtimer_->stop();
    // A due time of -1 means the virtual clock never fires this timer.
    due_ = -1;
    // An interval of 0 disables the timer as surely as Enabled false.
    if (!enabled_ || interval_ == 0) return;
    // QTimer takes an int, so the interval is capped: 3,000,000,000 ms runs as 2,147,483,647 ms.
    if (g_testClock)
        due_ = g_now + interval_;
    else
        qtimer_->start(
            static_cast<int>(std::min<std::uint32_t>(interval_, std::numeric_limits<int>::max())));
}

void TTimer::Tick() {
    // The handler is copied first, so the call still has it if the handler changes OnTimer.
    if (TNotifyEvent handler = OnTimer) Dispatch([&] { handler(this); });
}

void TestTimerClock::Enable() {
    g_testClock = true;
    g_now = 0;
    for (TTimer* t : Timers()) t->Update();
}

void TestTimerClock::Disable() {
    g_testClock = false;
    for (TTimer* t : Timers()) t->Update();
}

bool TestTimerClock::Enabled() {
    return g_testClock;
}

std::int64_t TestTimerClock::Now() {
    return g_now;
}

void TestTimerClock::Advance(std::int64_t ms) {
    // A negative step counts as 0.
    const std::int64_t target = g_now + std::max<std::int64_t>(0, ms);
    // The list is scanned again after every tick, because a handler may create, free or reschedule
    // timers.
    for (;;) {
        TTimer* next = nullptr;
        // On equal due times the strict "<" keeps the timer registered first.
        for (TTimer* t : Timers())
            if (t->due_ >= 0 && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
        if (!next) break;
        g_now = next->due_;
        // A 100 ms timer due at 100, advanced 350 from 0, fires at 100, 200 and 300, and ends due
        // at 400 with the clock at 350.
        next->due_ = g_now + next->interval_; // a handler that restarts the timer overrides this
        next->Tick();
    }
    g_now = target;
}

void TestTimerClock::Stall(std::int64_t ms) {
    g_now += std::max<std::int64_t>(0, ms);
    std::vector<TTimer*> due;
    for (TTimer* t : Timers())
        if (t->due_ >= 0 && t->due_ <= g_now) due.push_back(t);
    std::stable_sort(due.begin(), due.end(),
                     [](TTimer* a, TTimer* b) { return a->due_ < b->due_; });
    for (TTimer* t : due) {
        // An earlier tick may have freed this timer or moved its due time, so it is checked again
        // before it is touched. A 100 ms timer due at 100, stalled 350 from 0, ticks once at 350
        // and is next due at 450.
        if (!Registered(t) || t->due_ < 0 || t->due_ > g_now) continue;
        t->due_ = g_now + t->interval_; // one tick for the whole stall, none caught up
        t->Tick();
    }
}
