// TJPEGImage and TPNGObject: good pictures of every common kind, and every way a file can be
// bad: missing, a folder in its place, empty, foreign, cut short, lying about its size.

#include "platform/base/Exceptions.h"
#include "platform/media/Graphics.h"
#include "tests/media/Fixtures.h"

#include <QColor>
#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace fixtures;
using ::testing::HasSubstr;

namespace {

// Left half one colour, right half another: shows both the channel order and the orientation.
Pattern Halves(Rgba left, Rgba right, int width) {
    // The split lies at width / 2, so with width 33, x from 0 to 15 is left and 16 to 32 is right.
    return [=](int x, int) { return x < width / 2 ? left : right; };
}

constexpr Rgba kRed{230, 20, 30, 255};
constexpr Rgba kBlue{20, 40, 220, 255};
constexpr Rgba kDarkGrey{50, 50, 50, 255};
constexpr Rgba kLightGrey{200, 200, 200, 255};

// Each colour channel may differ by the tolerance; alpha must match exactly when the tolerance is
// 0 and within 2 otherwise.
void ExpectColor(const QImage& image, int x, int y, Rgba want, int tolerance) {
    const QColor got = image.pixelColor(x, y);
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    EXPECT_NEAR(got.red(), want.r, tolerance);
    EXPECT_NEAR(got.green(), want.g, tolerance);
    EXPECT_NEAR(got.blue(), want.b, tolerance);
    EXPECT_NEAR(got.alpha(), want.a, tolerance == 0 ? 0 : 2);
}

class PictureFiles : public ::testing::Test {
protected:
    // Every file a test writes lives in this temporary directory and is removed along with it.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Returns the full path so that the test can pass it straight to a load.
    QString Write(const QString& name, const Bytes& bytes) const {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
    QTemporaryDir dir_;
};

// ---- good pictures ------------------------------------------------------------------------

struct JpegCase {
    const char* name;
    JpegKind kind;
    int width, height;
    Rgba left, right;
};

// Gives gtest the case's name to print instead of a dump of its bytes.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.name;
}

class GoodJpeg : public PictureFiles, public ::testing::WithParamInterface<JpegCase> {};

// Writes the picture to a file, loads it and checks its size, that it has no alpha, and that each
// half keeps its colour.
TEST_P(GoodJpeg, DecodesToRgbWithItsColoursInPlace) {
    const JpegCase& c = GetParam();
    const QString file =
        Write("p.jpg", MakeJpeg(c.width, c.height, c.kind, Halves(c.left, c.right, c.width)));
    TJPEGImage jpeg;
    ASSERT_NO_THROW(jpeg.LoadFromFile(file));
    EXPECT_FALSE(jpeg.Empty());
    EXPECT_EQ(jpeg.Width(), c.width);
    EXPECT_EQ(jpeg.Height(), c.height);
    // Grayscale, CMYK and YCCK sources must all come out as a picture without an alpha channel.
    EXPECT_FALSE(jpeg.Image().hasAlphaChannel());
    // Samples one eighth of the width in from each edge on the middle row, away from the boundary
    // where JPEG's blocks blur the halves together; with width 33 that is x 4 and x 28, with a
    // tolerance of 12 for the lossy coding.
    ExpectColor(jpeg.Image(), c.width / 8, c.height / 2, c.left, 12);
    ExpectColor(jpeg.Image(), c.width - 1 - c.width / 8, c.height / 2, c.right, 12);
}

// The name generator uses each case's name, so a failure is reported as, for example,
// Kinds/GoodJpeg....../CmykAdobe.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GoodJpeg,
    ::testing::Values(JpegCase{"Rgb", JpegKind::Rgb, 64, 48, kRed, kBlue},
                      JpegCase{"OddSize", JpegKind::Rgb, 33, 17, kBlue, kRed},
                      JpegCase{"Progressive", JpegKind::RgbProgressive, 80, 40, kRed, kBlue},
                      JpegCase{"Grayscale", JpegKind::Gray, 64, 32, kDarkGrey, kLightGrey},
                      JpegCase{"CmykAdobe", JpegKind::CmykAdobe, 64, 32, kRed, kBlue},
                      JpegCase{"Ycck", JpegKind::Ycck, 64, 32, kBlue, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

struct PngCase {
    const char* name;
    PngKind kind;
    Rgba left, right;
};

void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

class GoodPng : public PictureFiles, public ::testing::WithParamInterface<PngCase> {};

TEST_P(GoodPng, DecodesWithItsTransparency) {
    const PngCase& c = GetParam();
    // With w 40 the checks below sample x 3 and x 36, well inside each half.
    const int w = 40, h = 24;
    const QString file = Write("p.png", MakePng(w, h, c.kind, Halves(c.left, c.right, w)));
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromFile(file));
    EXPECT_EQ(png.Width(), w);
    EXPECT_EQ(png.Height(), h);
    EXPECT_TRUE(png.Image().hasAlphaChannel());
    // Fully transparent pixels have no colour to compare.
    const auto check = [&](int x, Rgba want) {
        // Opaque pixels must match exactly; partly transparent ones get 3 per channel, and alpha
        // within 2 through ExpectColor.
        if (want.a == 0)
            EXPECT_EQ(png.Image().pixelColor(x, h / 2).alpha(), 0) << "x " << x;
        else
            ExpectColor(png.Image(), x, h / 2, want, want.a == 255 ? 0 : 3);
    };
    check(3, c.left);
    check(w - 4, c.right);
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kHalfGreen{20, 200, 60, 128};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Kinds, GoodPng,
    ::testing::Values(PngCase{"Rgba", PngKind::Rgba8, kRed, kClear},
                      PngCase{"RgbaHalfAlpha", PngKind::Rgba8, kHalfGreen, kBlue},
                      PngCase{"Rgb", PngKind::Rgb8, kRed, kBlue},
                      PngCase{"PaletteWithTransparency", PngKind::Palette, kClear, kBlue},
                      PngCase{"PaletteHalfAlpha", PngKind::Palette, kRed, kHalfGreen},
                      PngCase{"Gray", PngKind::Gray8, kDarkGrey, kLightGrey},
                      PngCase{"GrayAlpha", PngKind::GrayAlpha8, kLightGrey, kClear},
                      PngCase{"Rgba16Interlaced", PngKind::Rgba16Interlaced, kHalfGreen, kRed},
                      PngCase{"OneBitGray", PngKind::Gray1, kBlack, kWhite}),
    [](const auto& info) { return std::string(info.param.name); });

// Both classes also decode from a memory buffer, with no file involved.
TEST_F(PictureFiles, LoadsFromMemoryToo) {
    const Bytes jpeg = MakeJpeg(16, 8, JpegKind::Rgb, Halves(kRed, kBlue, 16));
    TJPEGImage j;
    j.LoadFromMemory(jpeg.data(), jpeg.size());
    EXPECT_EQ(j.Width(), 16);
    const Bytes png = MakePng(16, 8, PngKind::Rgba8, Halves(kRed, kClear, 16));
    TPNGObject p;
    p.LoadFromMemory(png.data(), png.size());
    EXPECT_EQ(p.Height(), 8);
}

// ---- files that cannot be read ------------------------------------------------------------

QString OpenMessage(const QString& absolutePath, int err) {
    // The expected text is: Cannot open file "<absolute path>". followed by strerror's text, for
    // example "No such file or directory" for ENOENT.
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(absolutePath, QString(std::strerror(err)));
}

// Only EFOpenError is caught, so any other exception escapes and fails the test; after the failure
// the picture must still be empty.
template <class Picture> void ExpectOpenError(const QString& file, const QString& message) {
    Picture picture;
    try {
        picture.LoadFromFile(file);
        ADD_FAILURE() << "no exception for " << file.toStdString();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), message);
    }
    EXPECT_TRUE(picture.Empty());
}

TEST_F(PictureFiles, MissingFileNamesItsFullPathAndTheReason) {
    ExpectOpenError<TJPEGImage>(Path("bg.jpg"), OpenMessage(Path("bg.jpg"), ENOENT));
    ExpectOpenError<TPNGObject>(Path("next.png"), OpenMessage(Path("next.png"), ENOENT));
}

TEST_F(PictureFiles, BareNameIsResolvedAgainstTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is restored at the end for the
    // tests that follow.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const QString full = QDir(dir_.path()).absoluteFilePath("next.png");
    // Given only a bare name, the message must still carry the absolute path resolved against the
    // current directory.
    ExpectOpenError<TPNGObject>("next.png", OpenMessage(full, ENOENT));
    WriteBytes(full, MakePng(4, 4, PngKind::Rgba8, Halves(kRed, kClear, 4)));
    TPNGObject png;
    // The same bare name loads once the file exists in the working directory.
    EXPECT_NO_THROW(png.LoadFromFile("next.png"));
    QDir::setCurrent(previous);
}

TEST_F(PictureFiles, FolderInPlaceOfTheFileCannotBeOpened) {
    // Directories bearing the pictures' names make the open fail with EISDIR rather than ENOENT.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("bg.jpg"));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("next.png"));
    ExpectOpenError<TJPEGImage>(Path("bg.jpg"), OpenMessage(Path("bg.jpg"), EISDIR));
    ExpectOpenError<TPNGObject>(Path("next.png"), OpenMessage(Path("next.png"), EISDIR));
}

// ---- damaged pictures ---------------------------------------------------------------------

Bytes GoodJpegBytes() {
    // A width of 120 lets DamagedPicture show that the earlier good picture survives a failed
    // load.
    return MakeJpeg(120, 90, JpegKind::Rgb, Halves(kRed, kBlue, 120));
}
Bytes GoodPngBytes() {
    return MakePng(120, 90, PngKind::Rgba8, Halves(kRed, kClear, 120));
}

Bytes SmallJpeg(JpegKind kind) {
    return MakeJpeg(64, 64, kind, Halves(kRed, kBlue, 64));
}

Bytes Cut(Bytes b, std::size_t size) {
    // Taking the minimum leaves a buffer shorter than size as it is.
    b.resize(std::min(size, b.size()));
    return b;
}

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// Everything after the header replaced by noise that holds no marker.
Bytes NoiseAfter(Bytes b, std::size_t keep) {
    // A fixed seed and a linear congruential step give the same noise on every run.
    std::uint32_t s = 12345;
    for (std::size_t i = keep; i < b.size(); ++i) {
        s = s * 1103515245u + 12345u;
        // Modulo 0xFF yields 0 to 254, never 0xFF, so the noise can hold no marker.
        b[i] = std::uint8_t((s >> 16) % 0xFF);
    }
    return b;
}

std::size_t JpegHeaderEnd(const Bytes& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    // Without SOS the whole size is returned, so NoiseAfter then changes nothing.
    return jpeg.size();
}

Bytes FlipPngDataByte(Bytes png) {
    // The first IDAT's data starts after signature (8), IHDR (25) and the IDAT head (8).
    png[8 + 25 + 8 + 4] ^= 0x5A;
    return png;
}

struct DamagedCase {
    const char* name;
    bool png;
    std::function<Bytes()> bytes;
    // An empty messagePart matches any message through HasSubstr, so such cases only demand a
    // non-empty message.
    const char* messagePart; // a piece of the decoder's message, or "" for any
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedPicture : public PictureFiles, public ::testing::WithParamInterface<DamagedCase> {};

// Loads a good 120-wide picture first, then the bad one, which must throw the format's own
// exception type and leave the earlier picture's width at 120.
TEST_P(DamagedPicture, RaisesTheDecodersErrorAndKeepsThePreviousPicture) {
    const DamagedCase& c = GetParam();
    const QString good =
        Write(c.png ? "good.png" : "good.jpg", c.png ? GoodPngBytes() : GoodJpegBytes());
    const QString bad = Write(c.png ? "bad.png" : "bad.jpg", c.bytes());
    if (c.png) {
        TPNGObject png;
        png.LoadFromFile(good);
        try {
            png.LoadFromFile(bad);
            ADD_FAILURE() << "no exception";
        } catch (const EPNGError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_THAT(e.Message().toStdString(), HasSubstr(c.messagePart));
        }
        EXPECT_EQ(png.Width(), 120);
    } else {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(good);
        try {
            jpeg.LoadFromFile(bad);
            ADD_FAILURE() << "no exception";
        } catch (const EJPEG& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_THAT(e.Message().toStdString(), HasSubstr(c.messagePart));
        }
        EXPECT_EQ(jpeg.Width(), 120);
    }
}

// JPEG cases expect EJPEG and PNG cases EPNGError, each built fresh by its lambda when the test
// runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPicture,
    ::testing::Values(
        DamagedCase{"JpegEmpty", false, [] { return Bytes{}; }, ""},
        DamagedCase{"JpegWrongMagic", false, [] { return Text("hello, not a picture"); },
                    "Not a JPEG file"},
        DamagedCase{"JpegGivenAPng", false, GoodPngBytes, "Not a JPEG file"},
        DamagedCase{"JpegCutInTheHeader", false, [] { return Cut(GoodJpegBytes(), 100); }, ""},
        DamagedCase{"JpegCutInTheData", false,
                    [] { return Cut(GoodJpegBytes(), GoodJpegBytes().size() / 2); },
                    "Premature end of JPEG file"},
        // The data of 64 x 64 under a header of 1000 x 1000: it stops at the end-of-image
        // marker long before the picture is complete, as a file cut short does.
        DamagedCase{"JpegEndsAtItsMarkerEarly", false,
                    [] { return WithJpegSize(SmallJpeg(JpegKind::Rgb), 1000, 1000); },
                    "Premature end of JPEG file"},
        DamagedCase{"JpegProgressiveEndsAtItsMarkerEarly", false,
                    [] { return WithJpegSize(SmallJpeg(JpegKind::RgbProgressive), 1000, 1000); },
                    "Premature end of JPEG file"},
        DamagedCase{"JpegNoiseAfterTheHeader", false,
                    [] { return NoiseAfter(GoodJpegBytes(), JpegHeaderEnd(GoodJpegBytes())); }, ""},
        DamagedCase{"JpegHugeDeclaredSize", false,
                    [] { return WithJpegSize(GoodJpegBytes(), 60000, 60000); }, "too large"},
        DamagedCase{"JpegZeroDeclaredSize", false,
                    [] { return WithJpegSize(GoodJpegBytes(), 0, 90); }, ""},
        DamagedCase{"PngEmpty", true, [] { return Bytes{}; }, ""},
        DamagedCase{"PngWrongMagic", true, [] { return Text("hello, not a picture"); },
                    "Not a PNG file"},
        DamagedCase{"PngGivenAJpeg", true, GoodJpegBytes, "Not a PNG file"},
        DamagedCase{"PngCutInTheSignature", true, [] { return Cut(GoodPngBytes(), 5); }, ""},
        DamagedCase{"PngCutInTheHeader", true, [] { return Cut(GoodPngBytes(), 20); }, ""},
        DamagedCase{"PngCutInTheData", true,
                    [] { return Cut(GoodPngBytes(), GoodPngBytes().size() / 2); }, ""},
        DamagedCase{"PngDataCorrupted", true, [] { return FlipPngDataByte(GoodPngBytes()); }, ""},
        DamagedCase{"PngHugeDeclaredSize", true,
                    [] { return WithPngSize(GoodPngBytes(), 200000, 200000); }, ""},
        DamagedCase{"PngOverTheCap", true, [] { return WithPngSize(GoodPngBytes(), 20000, 20000); },
                    "too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture whose data stops early says so in the words of a file cut short, whether it stops
// at the end of the file or at its end-of-image marker.
TEST_F(PictureFiles, DataEndingEarlyReadsLikeAFileCutShort) {
    // The text "<no error>" makes a load that succeeds fail the comparisons below rather than
    // pass.
    const auto message = [&](const char* name, const Bytes& bytes) -> std::string {
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromFile(Write(QString::fromLatin1(name), bytes));
        } catch (const EJPEG& e) {
            return e.Message().toStdString();
        }
        return "<no error>";
    };
    const Bytes small = SmallJpeg(JpegKind::Rgb);
    const std::string cut = message("cut.jpg", Cut(small, small.size() / 2));
    EXPECT_EQ(cut, "Premature end of JPEG file");
    // The exact text must match, not just contain, the message of a file cut short.
    EXPECT_EQ(message("early.jpg", WithJpegSize(small, 1000, 1000)), cut);
}

} // namespace
