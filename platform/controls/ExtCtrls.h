#pragma once
// TImage (a picture control), its TPicture, and TTimer.

#include "platform/controls/Controls.h"
#include "platform/media/Graphics.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>

// A picture: decoded once when loaded or assigned; a failed load leaves it unchanged.
class TPicture {
public:
    // By the file's extension: ".jpg"/".jpeg" through TJPEGImage, ".png" through TPNGObject;
    // any other raises EInvalidGraphic. The decoders' errors propagate.
    void LoadFromFile(const QString& fileName);
    void Assign(const TGraphic* graphic); // a copy; null empties the picture
    void Assign(const TPicture* picture);
    void SetImage(const QImage& image);
    void Clear() { SetImage(QImage()); }
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    std::function<void()> OnChange;

private:
    QImage image_;
};

// Stretch: the picture fills the control. Stretch with Proportional: scaled to fit with its
// aspect ratio kept, at the top-left (Center puts it in the middle). Transparency of the
// picture is drawn. Scaled once per size, never per paint. A click is a left press and release
// over the control; the second press of a double click makes no click.
class TImage : public TGraphicControl {
public:
    explicit TImage(TWinControl* parent);
    TPicture* Picture() { return &picture_; }
    const TPicture* Picture() const { return &picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool on);
    bool Center() const { return center_; }
    void SetCenter(bool on);

    void Paint(QPainter& painter) override;
    // How often the picture was scaled for drawing (each new size or picture once).
    std::uint64_t ScaleCount() const { return scaleCount_; }
    QRect DestRect() const;

protected:
    void BoundsChanged() override;

private:
    void PictureChanged();
    TPicture picture_;
    bool stretch_ = false;
    bool proportional_ = false;
    bool center_ = false;
    QPixmap cache_;
    QSize cacheSize_;
    bool cacheValid_ = false;
    std::uint64_t scaleCount_ = 0;
};

class QTimer;

// A timer of the event loop: Interval in milliseconds (default 1000), Enabled (default true),
// OnTimer. Enabling, or changing the interval, starts a fresh period; missed ticks are never
// caught up; ticks go on under modal loops and menus. Interval 0 or no OnTimer: no ticks.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    TNotifyEvent OnTimer;

    // One tick, as the clock delivers it (through the dispatch helper).
    void Tick();
    std::int64_t NextDueForTesting() const { return due_; }

private:
    friend class TestTimerClock;
    void Update();
    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    QTimer* qtimer_ = nullptr;
    std::int64_t due_ = -1; // on the test clock; -1 = not running
};

// Test hook: while enabled, TTimers take their ticks from this clock instead of Qt's timers.
// Advance(ms) lets time pass as an idle loop sees it: every due tick fires in time order.
// Stall(ms) lets time pass with the loop blocked: each running timer ticks at most once.
class TestTimerClock {
public:
    static void Enable();  // switch every timer to the test clock, time 0
    static void Disable(); // back to Qt's timers
    static bool Enabled();
    static std::int64_t Now();
    static void Advance(std::int64_t ms);
    static void Stall(std::int64_t ms);
};
