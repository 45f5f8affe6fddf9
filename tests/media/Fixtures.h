/*
 * Builds small JPEG, PNG and WAV files in memory for tests, plus helpers that patch the size
 * fields of an already encoded PNG or JPEG and one that saves bytes to disk. Each picture comes
 * from a Pattern, called once per pixel, row by row from the top. JPEGs go through CompressJpeg,
 * which pulls one row at a time from a callback. PNGs are built fully in memory, then written by
 * libpng into a byte vector. WAVs are assembled byte by byte.
 */
#pragma once
// Writers of small picture and sound fixtures, on the libraries themselves, so that the tests
// can make formats Qt cannot (CMYK JPEGs, every PNG colour type, 8-bit WAVs).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/media/JpegEncoder.h"

#include <png.h>
#include <zlib.h>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// Four 8-bit channels with no padding, which lets the palette search compare two pixels with
// memcmp over sizeof Rgba.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// The picture every fixture shows: a function of the pixel position.
using Pattern = std::function<Rgba(int x, int y)>;

// Truncates any existing file and throws if it cannot be opened.
inline void WriteBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture");
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// CmykAdobe and Ycck both feed CMYK samples and differ only in the colour space stored in the
// file.
enum class JpegKind { Rgb, RgbProgressive, Gray, CmykAdobe, Ycck };

// Encodes the pattern. CMYK kinds store the Adobe (inverted) inks of the pattern's colour.
inline Bytes MakeJpeg(int width, int height, JpegKind kind, const Pattern& pattern) {
    const bool cmyk = kind == JpegKind::CmykAdobe || kind == JpegKind::Ycck;
    JpegSettings settings;
    // Gray takes one sample per pixel, the CMYK kinds four and the RGB kinds three; the row buffer
    // below is sized from this.
    settings.components = kind == JpegKind::Gray ? 1 : cmyk ? 4 : 3;
    settings.given = kind == JpegKind::Gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    if (kind == JpegKind::CmykAdobe) settings.stored = JCS_CMYK;
    if (kind == JpegKind::Ycck) settings.stored = JCS_YCCK;
    settings.progressive = kind == JpegKind::RgbProgressive;
    const int components = settings.components;
    // One buffer is refilled for each y and returned, so a row's data holds only until the
    // callback runs again.
    std::vector<JSAMPLE> row(std::size_t(width) * components);
    return CompressJpeg(width, height, settings, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = pattern(x, y);
            JSAMPLE* s = &row[std::size_t(x) * components];
            if (kind == JpegKind::Gray) {
                s[0] = p.r;
            } else if (cmyk) {
                // Inks with full black generation, stored inverted as Adobe writes them.
                const int k = 255 - std::max({p.r, p.g, p.b});
                const auto ink = [k](int v) {
                    return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k);
                };
                s[0] = JSAMPLE(255 - ink(p.r));
                s[1] = JSAMPLE(255 - ink(p.g));
                s[2] = JSAMPLE(255 - ink(p.b));
                s[3] = JSAMPLE(255 - k);
            } else {
                s[0] = p.r;
                s[1] = p.g;
                s[2] = p.b;
            }
        }
        return row.data();
    });
}

// Rgba16Interlaced is the only kind written at 16 bits and with Adam7 interlacing.
enum class PngKind { Rgba8, Rgb8, Palette, Gray8, GrayAlpha8, Rgba16Interlaced, Gray1 };

// libpng's error callback must not return, so it aborts the test process instead of using setjmp
// recovery.
inline void FixturePngError(png_structp, png_const_charp msg) {
    std::fprintf(stderr, "fixture libpng: %s\n", msg);
    std::abort();
}

// Appends each chunk of output to the Bytes registered as the io pointer in MakePng.
inline void FixturePngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FixturePngFlush(png_structp) {}

// Encodes the pattern; the palette kind makes a palette of the pattern's colours (at most 256)
// with their alphas as tRNS; grey kinds take the red channel.
inline Bytes MakePng(int width, int height, PngKind kind, const Pattern& pattern) {
    Bytes out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FixturePngError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, FixturePngWrite, FixturePngFlush);
    // Starts from 8-bit RGBA, so Rgba8 needs no change in the switch.
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8;
    switch (kind) {
    case PngKind::Rgba8:
        break;
    case PngKind::Rgb8:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case PngKind::Palette:
        colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case PngKind::Gray8:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case PngKind::GrayAlpha8:
        colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        break;
    case PngKind::Rgba16Interlaced:
        depth = 16;
        break;
    case PngKind::Gray1:
        colorType = PNG_COLOR_TYPE_GRAY;
        depth = 1;
        break;
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colorType,
                 kind == PngKind::Rgba16Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<Rgba> palette;
    // Every row is built before any writing, because png_write_png takes the whole image at once.
    std::vector<Bytes> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba p = pattern(x, y);
            Bytes& r = rows[std::size_t(y)];
            switch (kind) {
            case PngKind::Rgba8:
                r.insert(r.end(), {p.r, p.g, p.b, p.a});
                break;
            case PngKind::Rgb8:
                r.insert(r.end(), {p.r, p.g, p.b});
                break;
            case PngKind::Gray8:
                r.push_back(p.r);
                break;
            case PngKind::GrayAlpha8:
                r.insert(r.end(), {p.r, p.a});
                break;
            case PngKind::Rgba16Interlaced:
                // Repeating each byte widens it exactly: 0xAB becomes 0xABAB, which is v*257.
                for (std::uint8_t v : {p.r, p.g, p.b, p.a}) r.insert(r.end(), {v, v});
                break;
            case PngKind::Gray1:
                // Packs eight pixels per byte, first pixel in the high bit. For x=10 the byte
                // begun at x=8 gets bit 0x80>>2=0x20 when red is at least 128.
                if (x % 8 == 0) r.push_back(0);
                if (p.r >= 128) r.back() |= std::uint8_t(0x80 >> (x % 8));
                break;
            case PngKind::Palette: {
                std::size_t i = 0;
                while (i < palette.size() && std::memcmp(&palette[i], &p, sizeof p) != 0) ++i;
                if (i == palette.size()) palette.push_back(p);
                r.push_back(std::uint8_t(i));
                break;
            }
            }
        }
    if (kind == PngKind::Palette) {
        std::vector<png_color> colors;
        std::vector<png_byte> alphas;
        for (const Rgba& p : palette) {
            colors.push_back({p.r, p.g, p.b});
            alphas.push_back(p.a);
        }
        png_set_PLTE(png, info, colors.data(), int(colors.size()));
        // Gives every palette entry an alpha, in the same order as PLTE.
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    // The row pointers and the rows they point into must stay alive until png_write_png returns.
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Rewrites the width and height of a PNG's IHDR chunk, with a correct CRC.
inline Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // Offsets follow from the 8-byte signature plus the IHDR length and type: width sits at 16 and
    // height at 20, both big-endian.
    put(16, width);
    put(20, height);
    // The CRC covers the 4-byte type and 13 data bytes, 17 bytes from offset 12, and is stored at
    // 29, after the data.
    put(29, std::uint32_t(crc32(crc32(0, nullptr, 0), png.data() + 12, 17)));
    return png;
}

// Rewrites the height and width of a JPEG's frame header.
inline Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Starts after the two-byte SOI. The bound keeps the writes up to i+8 inside the buffer.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        // Stops at the first byte that does not begin a marker, for example entropy-coded data.
        if (jpeg[i] != 0xFF) break;
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // SOF0 to SOF2 cover baseline, extended and progressive frames. After the length comes one
        // precision byte, then height and width.
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
        // The segment length counts its own two bytes but not the marker.
        i += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

// A PCM WAV whose every frame holds the same sample value per channel.
inline Bytes MakeWav(int rate, int channels, int bits, double seconds,
                     const std::vector<int>& values) {
    // Truncated: 8000 Hz for 0.5 s gives 4000 frames. With 2 channels at 16 bits that is 4 bytes
    // per frame and 16000 data bytes.
    const std::uint32_t frames = std::uint32_t(rate * seconds);
    const std::uint32_t bytesPerFrame = std::uint32_t(channels * bits / 8);
    const std::uint32_t dataBytes = frames * bytesPerFrame;
    Bytes out;
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(t[i]));
    };
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    tag("RIFF");
    // The RIFF size excludes the first 8 bytes of the 44-byte header.
    le(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    // Format code 1 is uncompressed PCM.
    le(1, 2);
    le(std::uint32_t(channels), 2);
    le(std::uint32_t(rate), 4);
    le(std::uint32_t(rate) * bytesPerFrame, 4);
    le(bytesPerFrame, 2);
    le(std::uint32_t(bits), 2);
    tag("data");
    le(dataBytes, 4);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) le(std::uint32_t(values[std::size_t(c)]), bits / 8);
    return out;
}

} // namespace fixtures
