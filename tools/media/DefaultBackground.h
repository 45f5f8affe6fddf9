#pragma once
// The main window's built-in background picture: a baseline JFIF JPEG of 1024 x 768, made at
// build time.

#include <cstddef>

const unsigned char* DefaultBackgroundJpeg();
std::size_t DefaultBackgroundJpegSize();
