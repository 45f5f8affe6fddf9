// TPNGObject on libpng. libpng's errors longjmp back to the setjmp of a plain C-style decoding
// function; the buffers it allocates live in a struct the caller frees, and no object with a
// destructor exists inside that function.

#include "platform/base/Exceptions.h"
#include "platform/media/Graphics.h"
#include "platform/media/PictureFile.h"

#include <QSysInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace {

struct PngDecode {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    unsigned char* pixels = nullptr; // malloc'd, 4 bytes a pixel in QImage::Format_ARGB32 order
    png_bytep* rows = nullptr;       // malloc'd
    int width = 0;
    int height = 0;
    char message[256] = {};
};

void ErrorFn(png_structp png, png_const_charp text) {
    auto* st = static_cast<PngDecode*>(png_get_error_ptr(png));
    std::snprintf(st->message, sizeof st->message, "%s", text ? text : "PNG error");
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep out, png_size_t length) {
    auto* st = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (length > st->size - st->pos) png_error(png, "Unexpected end of PNG file");
    std::memcpy(out, st->data + st->pos, length);
    st->pos += length;
}

bool DecodePng(PngDecode* st) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, ErrorFn, WarningFn);
    if (!png) {
        std::snprintf(st->message, sizeof st->message, "Out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(st->message, sizeof st->message, "Out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, st, ReadFn);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (static_cast<unsigned long long>(width) * height > media_detail::kMaxPicturePixels)
        png_error(png, "PNG image is too large");

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png); // B, G, R, A in memory
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png); // A, R, G, B in memory
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = std::size_t(width) * 4;
    if (png_get_rowbytes(png, info) != stride) png_error(png, "Unsupported PNG format");

    st->pixels = static_cast<unsigned char*>(std::malloc(stride * height));
    st->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!st->pixels || !st->rows) png_error(png, "Out of memory");
    for (png_uint_32 y = 0; y < height; ++y) st->rows[y] = st->pixels + stride * y;
    png_read_image(png, st->rows);
    // The chunks after the image data are not needed; a file cut after it still shows.
    st->width = int(width);
    st->height = int(height);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void FreePixels(void* pixels) {
    std::free(pixels);
}

} // namespace

void TPNGObject::LoadFromMemory(const void* data, std::size_t size) {
    PngDecode st;
    st.data = static_cast<const unsigned char*>(data);
    st.size = size;
    const bool ok = DecodePng(&st);
    std::free(st.rows);
    if (!ok) {
        std::free(st.pixels);
        throw EPNGError(QString::fromLocal8Bit(st.message));
    }
    const QImage decoded(st.pixels, st.width, st.height, qsizetype(st.width) * 4,
                         QImage::Format_ARGB32, FreePixels, st.pixels);
    // Premultiplied once here, so that drawing does not convert at every paint.
    image_ = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPNGObject::LoadFromFile(const QString& fileName) {
    const std::vector<unsigned char> data = media_detail::ReadPictureFile(fileName);
    LoadFromMemory(data.data(), data.size());
}
