/*
 * Turns the generator's images and samples into complete file bytes in memory: JPEG through the
 * platform encoder, PNG through libpng writing into a vector, and WAV built by hand. WriteFile
 * then stores them.
 */
#include "tools/media/Encoders.h"

#include "platform/media/JpegEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <png.h>

namespace {

// libpng requires an error handler not to return; this one ends the program.
void PngErrorFn(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng: %s\n", message);
    std::exit(1);
}

// The io pointer is the vector given to png_set_write_fn, so output is appended to it.
void PngWriteFn(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlushFn(png_structp) {}

// Lowest byte first: 44100 in 4 bytes gives 44 AC 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(tag[i]));
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
    JpegSettings settings; // YCbCr with a JFIF marker, sequential Huffman (baseline)
    settings.quality = quality;
    settings.fullChroma = true;
    settings.optimizeCoding = true;
    // Rows are width * 3 bytes; the callback gives the encoder row y.
    const std::size_t stride = std::size_t(image.width) * 3;
    return CompressJpeg(image.width, image.height, settings,
                        [&](int y) { return image.pixels.data() + stride * std::size_t(y); });
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng: out of memory");
    png_set_write_fn(png, &bytes, PngWriteFn, PngFlushFn);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + stride * std::size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int frequency) {
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size counts everything after this field, 36 header bytes plus data: 4410 samples
    // give 36 + 8820 = 8856.
    PutLe(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, std::uint32_t(frequency), 4);
    // Byte rate is two bytes per mono frame, 88200 at 44100 Hz; block align 2 and 16 bits per
    // sample follow.
    PutLe(out, std::uint32_t(frequency) * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    PutTag(out, "data");
    PutLe(out, dataBytes, 4);
    // The uint16 cast keeps the two's-complement bits of negative samples.
    for (std::int16_t s : samples) PutLe(out, std::uint16_t(s), 2);
    return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered data may fail to write only then.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}
