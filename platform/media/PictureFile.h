#pragma once
// Reading a picture file whole, with the file error the picture classes raise.

#include <QString>
#include <vector>

namespace media_detail {

// Raises EFOpenError "Cannot open file "<full path>". <system reason>" when the file cannot be
// opened or read (a folder in its place included).
std::vector<unsigned char> ReadPictureFile(const QString& fileName);

// Pictures above this many pixels are refused before anything is allocated for them.
constexpr unsigned long long kMaxPicturePixels = 100'000'000ULL;

} // namespace media_detail
