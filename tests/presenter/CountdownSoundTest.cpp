// The countdown's sounds, as SDL's disk audio driver records what the device played.

#include "PresenterFixture.h"

#include "platform/media/MMSystem.h"
#include "platform/media/SoundQueue.h"
#include "presenter/Unit1.h"

#include <QFile>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Constant-valued sounds in the device's own format (16-bit stereo, 44100 Hz): their samples
// reach the recording unchanged, so each run of one value is one sound. Their lengths are no
// whole number of device buffers (2205 is odd), so the buffer that takes a sound's end is
// filled up with silence: a sound the device has taken whole is apart from the next one.
constexpr std::int16_t kTickValue = 3000;
constexpr std::int16_t kEndValue = -5000;
constexpr int kTickFrames = 4410; // 0.1 s
constexpr int kEndFrames = 8820;  // 0.2 s

QByteArray Wav(std::int16_t value, int frames) {
    QByteArray data;
    for (int i = 0; i < frames * 2; ++i) data.append(reinterpret_cast<const char*>(&value), 2);
    QByteArray wav;
    const auto u32 = [&wav](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + static_cast<std::uint32_t>(data.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    wav.append("data");
    u32(static_cast<std::uint32_t>(data.size()));
    return wav + data;
}

struct PlayedRun {
    std::int16_t value;
    int frames;
};

class CountdownSoundTest : public PresenterFixture {
public:
    void SetUp() override {
        PresenterFixture::SetUp();
        recording_ = Path("played.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", QFile::encodeName(recording_).constData(), 1);
        ShutdownSound();
        InitSound();
    }
    void TearDown() override {
        ShutdownSound();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        PresenterFixture::TearDown();
    }
    void WriteSounds(bool tick = true, bool end = true) {
        if (tick) WriteFile("di.wav", Wav(kTickValue, kTickFrames));
        if (end) WriteFile("0.wav", Wav(kEndValue, kEndFrames));
    }
    void Press() {
        Dispatch([] { Form1->Image3Click(Form1->Image3); });
    }
    // Waits until the device has taken the whole sound it was given.
    static void Drain() {
        for (int i = 0; i < 6000 && QueuedSoundBytes() > 0; ++i) QThread::msleep(5);
        EXPECT_EQ(QueuedSoundBytes(), 0u) << "the device took no sound for half a minute";
    }
    // One second of the countdown; the sound it started is played out before the next one.
    void Second() {
        TestTimerClock::Advance(1000);
        Drain();
    }
    // The last second: the tick and the end sound that replaces it, started while the device
    // takes nothing, so that no part of the tick can have been played before the end's start.
    void LastSecond() {
        HoldSound(true);
        TestTimerClock::Advance(1000);
        HoldSound(false);
    }
    // The runs of equal, non-silent samples the device played.
    std::vector<PlayedRun> Played() {
        Drain();
        ShutdownSound(); // closes the recording
        QFile file(recording_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<PlayedRun> runs;
        const int frames = static_cast<int>(bytes.size() / 4);
        for (int i = 0; i < frames; ++i) {
            std::int16_t left = 0;
            std::memcpy(&left, bytes.constData() + 4 * i, 2);
            if (left == 0) {
                if (!runs.empty() && runs.back().value != 0) runs.push_back({0, 0});
                continue;
            }
            if (runs.empty() || runs.back().value != left) runs.push_back({left, 0});
            ++runs.back().frames;
        }
        std::erase_if(runs, [](const PlayedRun& r) { return r.value == 0; });
        return runs;
    }

private:
    QString recording_;
};

int Count(const std::vector<PlayedRun>& runs, std::int16_t value, int frames) {
    int n = 0;
    for (const PlayedRun& r : runs) n += r.value == value && r.frames == frames;
    return n;
}

TEST_F(CountdownSoundTest, TenSecondsWithSounds) {
    WriteAll({{"shijian", "10"}, {"shijian_sound", "1"}});
    WriteSounds();
    Start();
    Press();
    Press();
    for (int second = 1; second <= 9; ++second) Second();
    LastSecond(); // reaches "0": the tick sound, replaced at once by the end
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("0"));
    EXPECT_FALSE(Form1->Timer1->Enabled());
    const std::vector<PlayedRun> runs = Played();
    ASSERT_EQ(runs.size(), 10u);
    EXPECT_EQ(Count(runs, kTickValue, kTickFrames), 9);
    EXPECT_EQ(runs.back().value, kEndValue);
    EXPECT_EQ(runs.back().frames, kEndFrames);
}

TEST_F(CountdownSoundTest, OneSecondEndsWithTheEndSound) {
    WriteAll({{"shijian", "1"}, {"shijian_sound", "1"}});
    WriteSounds();
    Start();
    Press();
    Press();
    LastSecond();
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("0"));
    const std::vector<PlayedRun> runs = Played();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(Count(runs, kTickValue, kTickFrames), 0);
    EXPECT_EQ(runs.back().value, kEndValue);
    EXPECT_EQ(runs.back().frames, kEndFrames);
}

TEST_F(CountdownSoundTest, OnlyTheExactSwitchSounds) {
    for (const std::optional<QString>& value :
         {std::optional<QString>("0"), std::optional<QString>("true"), std::optional<QString>("01"),
          std::optional<QString>()}) {
        SCOPED_TRACE(value.value_or("<missing>").toStdString());
        WriteAll({{"shijian", "2"}, {"shijian_sound", value}});
        WriteSounds();
        Start();
        Press();
        Press();
        Second();
        Second();
        EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("0"));
        EXPECT_FALSE(Form1->Timer1->Enabled());
        EXPECT_TRUE(Played().empty());
        InitSound();
        Stop();
    }
}

TEST_F(CountdownSoundTest, SwitchReadAgainAtEveryTick) {
    WriteAll({{"shijian", "5"}, {"shijian_sound", "1"}});
    WriteSounds();
    Start();
    Press();
    Press();
    Second();
    WriteIni({{"shijian", "5"}, {"shijian_sound", "0"}});
    Second();
    Second();
    const std::vector<PlayedRun> runs = Played();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].value, kTickValue);
}

TEST_F(CountdownSoundTest, RevealStopsWithoutTheEndSound) {
    WriteAll({{"shijian", "6"}, {"shijian_sound", "1"}});
    WriteSounds();
    Start();
    Press();
    Press();
    Second();
    Second();
    Press(); // reveal at 4
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("4"));
    TestTimerClock::Advance(5000);
    const std::vector<PlayedRun> runs = Played();
    EXPECT_EQ(Count(runs, kTickValue, kTickFrames), 2);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(CountdownSoundTest, MissingTickSoundStillEnds) {
    WriteAll({{"shijian", "2"}, {"shijian_sound", "1"}});
    WriteSounds(false, true);
    Start();
    Press();
    Press();
    Second();
    TestTimerClock::Advance(1000);
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("0"));
    const std::vector<PlayedRun> runs = Played();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].value, kEndValue);
}

} // namespace
