// sndPlaySoundA through SDL's disk audio driver, which writes what the device plays to a file:
// 16-bit signed stereo at 44100 Hz, the format the device is opened in.

#include "platform/media/MMSystem.h"
#include "platform/media/SoundQueue.h"
#include "tests/media/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace fixtures;

namespace {

constexpr int kDeviceRate = 44100;
constexpr std::uint32_t kBytesPerSecond = kDeviceRate * 4;

// Polls until the condition holds; false when it still does not after half a minute.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

struct Frame {
    int left, right;
};

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        output_ = dir_.filePath("played.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", QFile::encodeName(output_).constData(), 1);
    }
    void TearDown() override {
        ShutdownSound();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    QByteArray Wav(const char* name, const Bytes& bytes) const {
        WriteBytes(dir_.filePath(name), bytes);
        return QFile::encodeName(dir_.filePath(name));
    }

    // Waits until the device has taken everything queued, closes it and reads what it played.
    std::vector<Frame> Played() {
        EXPECT_TRUE(WaitFor([] { return QueuedSoundBytes() == 0; })) << QueuedSoundBytes();
        ShutdownSound();
        QFile f(output_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray raw = f.readAll();
        std::vector<Frame> frames;
        for (qsizetype i = 0; i + 3 < raw.size(); i += 4) {
            const auto sample = [&](qsizetype at) {
                return int(std::int16_t(std::uint16_t(std::uint8_t(raw[at])) |
                                        std::uint16_t(std::uint8_t(raw[at + 1])) << 8));
            };
            frames.push_back({sample(i), sample(i + 2)});
        }
        return frames;
    }

    // Lets the device take the start of the sound queued, which is `total` bytes long, then
    // holds it: returns how much of the sound it has taken.
    static std::uint32_t TakeSomeThenHold(std::uint32_t total) {
        EXPECT_TRUE(WaitFor([=] { return QueuedSoundBytes() < total; }))
            << "the device took nothing of the sound";
        HoldSound(true);
        const std::uint32_t taken = total - QueuedSoundBytes();
        EXPECT_LT(taken, total) << "the sound was over before the device was held";
        return taken;
    }

    QTemporaryDir dir_;
    QString output_;
};

bool Near(int a, int b) {
    return std::abs(a - b) <= 300;
}

std::size_t CountFrames(const std::vector<Frame>& frames, Frame value) {
    std::size_t n = 0;
    for (const Frame& f : frames) n += Near(f.left, value.left) && Near(f.right, value.right);
    return n;
}

std::size_t CountSound(const std::vector<Frame>& frames) {
    std::size_t n = 0;
    for (const Frame& f : frames) n += std::abs(f.left) > 100 || std::abs(f.right) > 100;
    return n;
}

TEST_F(Sound, PlaysTheFileAndReturnsBeforeItHasPlayed) {
    const QByteArray wav = Wav("a.wav", MakeWav(44100, 1, 16, 0.5, {8000}));
    // Asynchronous: with the device held, the call is back and the whole sound still waits.
    // Opened on this thread: SDL keeps data for the thread that opens the device.
    HoldSound(true);
    InitSound();
    auto call = std::async(std::launch::async, [&] {
        return sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT);
    });
    const bool back = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(back) << "the call waits for the sound to play";
    EXPECT_EQ(QueuedSoundBytes(), kBytesPerSecond / 2);
    HoldSound(false);
    ASSERT_TRUE(call.get());
    const std::vector<Frame> frames = Played();
    EXPECT_NEAR(double(CountFrames(frames, {8000, 8000})), kDeviceRate * 0.5, kDeviceRate * 0.02);
}

struct FormatCase {
    const char* name;
    int rate, channels, bits;
    std::vector<int> stored; // per channel, as the file stores it
    Frame played;            // what the 16-bit stereo device gets
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class WavFormat : public Sound, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WavFormat, IsConvertedToTheDevicesFormat) {
    const FormatCase& c = GetParam();
    const double seconds = 0.25;
    const QByteArray wav = Wav("f.wav", MakeWav(c.rate, c.channels, c.bits, seconds, c.stored));
    ASSERT_TRUE(sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT));
    const std::vector<Frame> frames = Played();
    // Resampling smears the edges of the constant a little; the length is kept.
    EXPECT_NEAR(double(CountFrames(frames, c.played)), kDeviceRate * seconds,
                kDeviceRate * seconds * 0.06);
    EXPECT_NEAR(double(CountSound(frames)), kDeviceRate * seconds, kDeviceRate * seconds * 0.06);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WavFormat,
    ::testing::Values(
        FormatCase{"Mono8Bit22050", 22050, 1, 8, {200}, {18432, 18432}},
        FormatCase{"Stereo16Bit44100", 44100, 2, 16, {5000, 0x10000 - 7000}, {5000, -7000}},
        FormatCase{"Mono16Bit22050", 22050, 1, 16, {0x10000 - 12000}, {-12000, -12000}},
        FormatCase{"Stereo16Bit48000", 48000, 2, 16, {3000, 9000}, {3000, 9000}},
        FormatCase{"Stereo8Bit11025", 11025, 2, 8, {64, 192}, {-16384, 16384}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first sound is long, so that it is still playing however slowly the test runs.
constexpr double kLongSeconds = 20.0;

TEST_F(Sound, SecondSoundReplacesTheFirst) {
    const QByteArray first = Wav("first.wav", MakeWav(44100, 1, 16, kLongSeconds, {10000}));
    const QByteArray second = Wav("second.wav", MakeWav(44100, 1, 16, 0.2, {0x10000 - 6000}));
    ASSERT_TRUE(sndPlaySoundA(first.constData(), SND_ASYNC | SND_NODEFAULT));
    const std::uint32_t taken = TakeSomeThenHold(std::uint32_t(kBytesPerSecond * kLongSeconds));
    ASSERT_TRUE(sndPlaySoundA(second.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_EQ(QueuedSoundBytes(), std::uint32_t(kBytesPerSecond * 0.2)); // nothing of the first
    HoldSound(false);
    const std::vector<Frame> frames = Played();
    EXPECT_NEAR(double(CountFrames(frames, {-6000, -6000})), kDeviceRate * 0.2, kDeviceRate * 0.01);
    // Of the first sound, the device played what it had taken and no more.
    EXPECT_GT(CountFrames(frames, {10000, 10000}), 0u);
    EXPECT_LE(CountFrames(frames, {10000, 10000}), taken / 4);
    std::size_t lastFirst = 0, firstSecond = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (Near(frames[i].left, 10000)) lastFirst = i;
        if (Near(frames[i].left, -6000) && firstSecond == frames.size()) firstSecond = i;
    }
    EXPECT_LT(lastFirst, firstSecond);
}

TEST_F(Sound, NullNameStopsTheSoundPlaying) {
    const QByteArray wav = Wav("long.wav", MakeWav(44100, 1, 16, kLongSeconds, {10000}));
    ASSERT_TRUE(sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT));
    const std::uint32_t taken = TakeSomeThenHold(std::uint32_t(kBytesPerSecond * kLongSeconds));
    EXPECT_TRUE(sndPlaySoundA(nullptr, SND_ASYNC | SND_NODEFAULT));
    EXPECT_EQ(QueuedSoundBytes(), 0u);
    HoldSound(false);
    EXPECT_LE(CountFrames(Played(), {10000, 10000}), taken / 4);
}

TEST_F(Sound, MissingOrUnplayableFilePlaysNothing) {
    const QByteArray missing = QFile::encodeName(dir_.filePath("di.wav"));
    const QByteArray garbage = Wav("0.wav", Bytes(400, 0x5A));
    const QByteArray folder = QFile::encodeName(dir_.filePath("folder.wav"));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.wav"));
    EXPECT_FALSE(sndPlaySoundA(missing.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_FALSE(sndPlaySoundA(garbage.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_FALSE(sndPlaySoundA(folder.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_EQ(CountSound(Played()), 0u);
}

TEST_F(Sound, NoDeviceReturnsQuietly) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const QByteArray wav = Wav("a.wav", MakeWav(44100, 1, 16, 0.1, {8000}));
    InitSound();
    EXPECT_FALSE(sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_FALSE(sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_EQ(QueuedSoundBytes(), 0u);
}

TEST_F(Sound, LeavesTheProgramsSignalHandlingAlone) {
    struct sigaction previous[2]{};
    const int kSignals[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(kSignals[i], &dfl, &previous[i]);
    }
    InitSound();
    for (int i = 0; i < 2; ++i) {
        struct sigaction now {};
        sigaction(kSignals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << kSignals[i];
        sigaction(kSignals[i], &previous[i], nullptr);
    }
}

TEST_F(Sound, OpensTheDeviceOnFirstPlayWithoutInit) {
    const QByteArray wav = Wav("a.wav", MakeWav(44100, 1, 16, 0.1, {8000}));
    ASSERT_TRUE(sndPlaySoundA(wav.constData(), SND_ASYNC | SND_NODEFAULT));
    EXPECT_GT(CountFrames(Played(), {8000, 8000}), 0u);
}

} // namespace
