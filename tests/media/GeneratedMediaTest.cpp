// The pictures and sounds made at build time: the built-in default background's exact format,
// and the delivered files loading with the programs' own classes.

#include "platform/media/Graphics.h"
#include "generated/DefaultBackground.h"

#include <QFile>
#include <QString>
#include <SDL.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

#include <jpeglib.h>

namespace {

// Builds the path of a delivered file inside the media directory that the build fixes through the
// QUIZ_MEDIA_DIR macro, so the name "bg.jpg" becomes that directory followed by "/bg.jpg".
QString Delivered(const char* name) {
    return QStringLiteral(QUIZ_MEDIA_DIR "/") + name;
}

// The markers before the first scan, in file order.
std::vector<unsigned> MarkersBeforeScan(const unsigned char* data, std::size_t size) {
    // Walks the segment headers after SOI and records each marker's code byte; it stops at the
    // first byte that is not 0xFF, or when fewer than four bytes remain, and returns what it has
    // gathered so far.
    std::vector<unsigned> markers;
    std::size_t i = 2; // after SOI
    while (i + 3 < size && data[i] == 0xFF) {
        const unsigned marker = data[i + 1];
        markers.push_back(marker);
        // SOS is followed by entropy-coded data rather than another segment header, so the walk
        // must end there.
        if (marker == 0xDA) break;
        // The big-endian length counts its own two bytes but not the two marker bytes, hence the
        // extra 2; an APP0 at offset 2 with length 16 moves i to 20.
        i += 2 + (std::size_t(data[i + 2]) << 8 | data[i + 3]);
    }
    return markers;
}

// Replaces libjpeg's default exit; libjpeg requires error_exit not to return, so this prints the
// library's own message and aborts the run.
[[noreturn]] void HeaderError(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, msg);
    std::fprintf(stderr, "libjpeg: %s\n", msg);
    std::abort();
}

TEST(DefaultBackground, IsABaselineJfifOf1024x768WithoutSubsampling) {
    const unsigned char* data = DefaultBackgroundJpeg();
    const std::size_t size = DefaultBackgroundJpegSize();
    // The size check also makes reading the first two bytes below valid.
    ASSERT_GT(size, 1000u);
    ASSERT_EQ(data[0], 0xFF);
    ASSERT_EQ(data[1], 0xD8);

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_decompress, which already uses it.
    cinfo.err = jpeg_std_error(&jerr);
    jerr.error_exit = HeaderError;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Only the header is read; no pixel is decoded.
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(cinfo.image_width, 1024u);
    EXPECT_EQ(cinfo.image_height, 768u);
    EXPECT_EQ(cinfo.num_components, 3);
    EXPECT_EQ(cinfo.data_precision, 8);
    EXPECT_EQ(cinfo.jpeg_color_space, JCS_YCbCr);
    EXPECT_TRUE(cinfo.saw_JFIF_marker);
    EXPECT_FALSE(cinfo.progressive_mode);
    EXPECT_FALSE(cinfo.arith_code);
    // A factor of 1 on every component means no chroma subsampling.
    for (int c = 0; c < cinfo.num_components; ++c) {
        EXPECT_EQ(cinfo.comp_info[c].h_samp_factor, 1) << "component " << c;
        EXPECT_EQ(cinfo.comp_info[c].v_samp_factor, 1) << "component " << c;
    }
    jpeg_destroy_decompress(&cinfo);

    // Baseline: the frame header is SOF0, and it is the only frame header.
    const std::vector<unsigned> markers = MarkersBeforeScan(data, size);
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers.front(), 0xE0u) << "JFIF APP0 first";
    EXPECT_EQ(markers.back(), 0xDAu);
    int frames = 0;
    for (unsigned m : markers)
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            ++frames;
            EXPECT_EQ(m, 0xC0u);
        }
    EXPECT_EQ(frames, 1);
}

TEST(DefaultBackground, DecodesWithTheProgramsJpegClass) {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
    EXPECT_EQ(jpeg.Width(), 1024);
    EXPECT_EQ(jpeg.Height(), 768);
}

// A picture of one flat colour would also decode: make sure something is drawn.
bool HasContent(const QImage& image) {
    // Samples every 41st column of every 37th row; a 1920 x 1080 picture gives 47 x 30 = 1410
    // samples, and more than 100 of them must differ from the top-left pixel.
    const QRgb first = image.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 37)
        for (int x = 0; x < image.width(); x += 41) differing += image.pixel(x, y) != first;
    return differing > 100;
}

TEST(DeliveredPictures, BackgroundAndWelcomeAre1920x1080Jpegs) {
    for (const char* name : {"bg.jpg", "welcome.jpg"}) {
        SCOPED_TRACE(name);
        TJPEGImage jpeg;
        ASSERT_NO_THROW(jpeg.LoadFromFile(Delivered(name)));
        EXPECT_EQ(jpeg.Width(), 1920);
        EXPECT_EQ(jpeg.Height(), 1080);
        EXPECT_TRUE(HasContent(jpeg.Image()));
    }
}

TEST(DeliveredPictures, NextArrowFitsItsBoxOnATransparentGround) {
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromFile(Delivered("next.png")));
    const QImage& img = png.Image();
    EXPECT_EQ(img.width(), 49);
    EXPECT_EQ(img.height(), 49);
    for (QPoint corner : {QPoint(0, 0), QPoint(48, 0), QPoint(0, 48), QPoint(48, 48)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(img.pixel(24, 24)), 255);
    // Pointing right: the leftmost opaque column is the flat end of the shaft, the rightmost
    // the narrow tip.
    std::vector<int> heights;
    int partial = 0;
    for (int x = 0; x < img.width(); ++x) {
        int height = 0;
        for (int y = 0; y < img.height(); ++y) {
            const int a = qAlpha(img.pixel(x, y));
            // Alpha above 128 counts a pixel as part of the arrow's column height, while partial
            // counts semi-transparent pixels across the whole picture.
            height += a > 128;
            partial += a > 0 && a < 255;
        }
        if (height > 0) heights.push_back(height);
    }
    ASSERT_GT(heights.size(), 30u);
    EXPECT_GE(heights.front(), 12);
    EXPECT_LE(heights.back(), 6);
    EXPECT_GT(partial, 20) << "edges are smoothed";
}

double WavSeconds(const char* name, int* peak) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    const QByteArray path = QFile::encodeName(Delivered(name));
    // On failure the result is -1, which fails the caller's EXPECT_NEAR, and *peak is left
    // unchanged.
    if (!SDL_LoadWAV(path.constData(), &spec, &buffer, &length)) return -1;
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    *peak = 0;
    // Reads every 16-bit little-endian sample of all channels, matching the format checked above.
    for (Uint32 i = 0; i + 1 < length; i += 2)
        *peak = std::max(*peak, std::abs(int(std::int16_t(buffer[i] | buffer[i + 1] << 8))));
    // Duration is bytes divided by rate x channels x 2 bytes; 8820 bytes of 44100 Hz mono gives
    // 0.1 s.
    const double seconds = double(length) / (spec.freq * spec.channels * 2);
    SDL_FreeWAV(buffer);
    return seconds;
}

TEST(DeliveredSounds, TickIsShortAndEndSignalAboutASecond) {
    int peak = 0;
    EXPECT_NEAR(WavSeconds("di.wav", &peak), 0.1, 0.03);
    // A peak above 10000, out of a maximum of 32767, rules out a silent or near-silent file.
    EXPECT_GT(peak, 10000);
    EXPECT_NEAR(WavSeconds("0.wav", &peak), 1.0, 0.2);
    EXPECT_GT(peak, 10000);
}

} // namespace
