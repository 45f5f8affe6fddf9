// JPEG pictures decoded ahead on another thread: taken by a load of the same file while it is
// unchanged, or of the same bytes; in every other case the usual decoding with its usual errors.

#include "platform/base/Exceptions.h"
#include "platform/media/Graphics.h"
#include "tests/media/Fixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

using namespace fixtures;
using ::testing::HasSubstr;

namespace {

constexpr Rgba kRed{230, 20, 30, 255};
constexpr Rgba kBlue{20, 40, 220, 255};

Bytes Plain(int width, Rgba colour) {
    return MakeJpeg(width, 40, JpegKind::Rgb, [=](int, int) { return colour; });
}

// Padded after its end marker to a given size, which decoders ignore.
Bytes Padded(Bytes jpeg, std::size_t size) {
    jpeg.resize(std::max(size, jpeg.size()), 0);
    return jpeg;
}

int Red(const TJPEGImage& jpeg) {
    return jpeg.Image().pixelColor(jpeg.Width() / 2, 20).red();
}

class JpegAhead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("bg.jpg"));
        WriteBytes(path_, Plain(64, kRed));
    }
    void TearDown() override { TJPEGImage::CancelAhead(); }

    void DecodeAhead(const QString& path) {
        TJPEGImage::ExpectAhead(path);
        std::thread([=] { TJPEGImage::DecodeAhead(path); }).join();
    }
    timespec Modified() const {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path_).constData(), &st), 0);
        return st.st_mtim;
    }
    void SetModified(timespec when) const {
        const timespec times[2] = {when, when};
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path_).constData(), times, 0), 0);
    }

    QTemporaryDir dir_;
    QString path_;
};

// Rewritten in place with the same size and modification time, the file still counts as the
// one decoded: the picture decoded ahead is what the load gives.
TEST_F(JpegAhead, UnchangedFileTakesThePicture) {
    WriteBytes(path_, Padded(Plain(64, kRed), 4096));
    DecodeAhead(path_);
    const timespec modified = Modified();
    const Bytes blue = Padded(Plain(64, kBlue), 4096);
    ASSERT_EQ(QFileInfo(path_).size(), qint64(blue.size()));
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(reinterpret_cast<const char*>(blue.data()), qint64(blue.size()));
    }
    SetModified(modified);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path_);
    EXPECT_GT(Red(jpeg), 200);
    // Taken once: the next load decodes the file.
    jpeg.LoadFromFile(path_);
    EXPECT_LT(Red(jpeg), 50);
}

// A load that comes while the thread is still at work waits for it.
TEST_F(JpegAhead, LoadWaitsForTheThread) {
    TJPEGImage::ExpectAhead(path_);
    std::thread worker([p = path_] { TJPEGImage::DecodeAhead(p); });
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path_);
    worker.join();
    EXPECT_EQ(jpeg.Width(), 64);
    EXPECT_GT(Red(jpeg), 200);
}

TEST_F(JpegAhead, ChangedFileDecodesAsUsual) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> change; // after the decoding ahead
        int width;                                       // 0: the load fails
        const char* message;
    };
    const Case cases[] = {
        {"rewritten", [](const QString& p) { WriteBytes(p, Plain(80, kBlue)); }, 80, ""},
        {"replaced",
         [](const QString& p) {
             WriteBytes(p + QStringLiteral(".new"), Plain(72, kBlue));
             std::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(),
                         QFile::encodeName(p).constData());
         },
         72, ""},
        {"removed", [](const QString& p) { QFile::remove(p); }, 0, "Cannot open file \""},
        {"damaged", [](const QString& p) { WriteBytes(p, Bytes(500, 0x55)); }, 0, "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path_, Plain(64, kRed));
        const timespec before = Modified();
        DecodeAhead(path_);
        c.change(path_);
        if (QFileInfo::exists(path_)) // the file system's clock may not have moved on
            SetModified(timespec{before.tv_sec + 1, before.tv_nsec});
        TJPEGImage jpeg;
        if (c.width) {
            jpeg.LoadFromFile(path_);
            EXPECT_EQ(jpeg.Width(), c.width);
            EXPECT_LT(Red(jpeg), 50);
        } else {
            try {
                jpeg.LoadFromFile(path_);
                ADD_FAILURE() << "loaded";
            } catch (const Exception& e) {
                EXPECT_THAT(e.Message().toStdString(), HasSubstr(c.message));
            }
        }
    }
}

// What failed ahead fails the same way in the usual load; another name is not waited for.
TEST_F(JpegAhead, FailedOrOtherDecodesAsUsual) {
    WriteBytes(path_, Bytes(500, 0x55));
    DecodeAhead(path_);
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromFile(path_), EJPEG);

    const QString other = dir_.filePath(QStringLiteral("welcome.jpg"));
    WriteBytes(other, Plain(48, kBlue));
    TJPEGImage::ExpectAhead(path_); // never decoded
    jpeg.LoadFromFile(other);
    EXPECT_EQ(jpeg.Width(), 48);
    // Cancelling ends the wait: the load decodes itself.
    WriteBytes(path_, Plain(32, kRed));
    TJPEGImage::CancelAhead();
    jpeg.LoadFromFile(path_);
    EXPECT_EQ(jpeg.Width(), 32);
}

// Bytes decoded ahead: a load of the same bytes takes the picture, other bytes decode.
TEST_F(JpegAhead, SameBytesTakeThePicture) {
    Bytes bytes = Plain(64, kRed);
    TJPEGImage::ExpectAhead(bytes.data(), bytes.size());
    std::thread([&] { TJPEGImage::DecodeAhead(bytes.data(), bytes.size()); }).join();
    const Bytes copy = bytes;
    std::fill(bytes.begin(), bytes.end(), 0); // what the load would decode now is no JPEG
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_GT(Red(jpeg), 200);
    EXPECT_THROW(jpeg.LoadFromMemory(bytes.data(), bytes.size()), EJPEG);
    jpeg.LoadFromMemory(copy.data(), copy.size());
    EXPECT_EQ(jpeg.Width(), 64);
}

} // namespace
