#pragma once
// Writing JPEGs in memory, for the build's generated pictures and the tests' fixtures; the
// programs only read them.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

struct JpegSettings {
    int components = 3;            // samples per pixel in the rows given
    J_COLOR_SPACE given = JCS_RGB; // what those samples are
    // What the file stores; JCS_UNKNOWN keeps libjpeg's choice for the given space.
    J_COLOR_SPACE stored = JCS_UNKNOWN;
    int quality = 95;
    bool fullChroma = false; // no chroma subsampling
    bool progressive = false;
    bool optimizeCoding = false;
};

// Encodes height rows of width pixels; row(y) gives the samples of row y, valid until the next
// call. A libjpeg error ends the process with its message: a generator or a fixture that cannot
// write its picture has nothing sound to go on with.
std::vector<std::uint8_t> CompressJpeg(int width, int height, const JpegSettings& settings,
                                       const std::function<const JSAMPLE*(int y)>& row);
