#pragma once
// Writing the generated pictures and sounds.

#include <cstdint>
#include <string>
#include <vector>

// 8-bit RGB rows, top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3
};

// 8-bit RGBA rows, not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4
};

// Baseline JFIF, no chroma subsampling. Throws std::runtime_error on failure.
std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, int quality);
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
// 16-bit mono PCM.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples, int frequency);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
