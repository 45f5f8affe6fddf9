// TJPEGImage on libjpeg. libjpeg reports fatal errors through error_exit, whose default ends the
// process, so the decoder runs in a plain C-style function that longjmps back to its own
// setjmp; every buffer it allocates lives in a struct the caller frees, and no object with a
// destructor exists inside that function.

#include "platform/base/Exceptions.h"
#include "platform/base/FileStamp.h"
#include "platform/media/Graphics.h"
#include "platform/media/PictureFile.h"

#include <QFile>
#include <QtEndian>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#include <sys/stat.h>

#include <jpeglib.h>

#include <jerror.h>

namespace {

// A progressive file may hold any number of scans; each costs a pass over the coefficients.
constexpr int kMaxScans = 1000;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailWith(j_common_ptr cinfo, const char* text) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", text);
    std::longjmp(err->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace messages
    // Running out of data would otherwise give a picture padded with grey; other corrupt-data
    // warnings are tolerated as viewers do. Data that stops at the end-of-image marker before
    // the picture is complete has run out just the same.
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI)
        cinfo->err->msg_code = JWRN_JPEG_EOF;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
    cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        FailWith(cinfo, "JPEG file has too many scans");
}

struct JpegDecode {
    unsigned char* pixels = nullptr; // malloc'd, 4 bytes a pixel in QImage::Format_RGB32 order
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

// Converts a row of CMYK samples, in place, to Format_RGB32 pixels. Adobe writes the inks
// inverted (0 = full ink), which is what nearly every CMYK JPEG carries.
void CmykRowToRgb32(unsigned char* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        unsigned char* p = row + std::size_t(x) * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const uint32_t rgb = 0xff000000u | ((c * k + 127) / 255) << 16 |
                             ((m * k + 127) / 255) << 8 | ((y * k + 127) / 255);
        qToUnaligned(rgb, p);
    }
}

bool DecodeJpeg(const unsigned char* data, std::size_t size, JpegDecode* out) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager jerr;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = ErrorExit;
    jerr.pub.emit_message = EmitMessage;
    jerr.pub.output_message = OutputMessage;
    jerr.message[0] = '\0';
    progress.progress_monitor = ProgressMonitor;

    if (setjmp(jerr.jump)) {
        std::memcpy(out->message, jerr.message, sizeof out->message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    if (static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height >
        media_detail::kMaxPicturePixels)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "JPEG image is too large");

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Unsupported JPEG colour format");

    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    out->pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
    if (!out->pixels) FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Out of memory");
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels + stride * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Premature end of JPEG file");
        if (cmyk) CmykRowToRgb32(row, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    // Whatever follows the last row (normally only the end marker) is not needed.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void FreePixels(void* pixels) {
    std::free(pixels);
}

} // namespace

namespace {

QImage DecodeToImage(const void* data, std::size_t size) {
    JpegDecode result;
    if (!DecodeJpeg(static_cast<const unsigned char*>(data), size, &result)) {
        std::free(result.pixels);
        throw EJPEG(QString::fromLocal8Bit(result.message));
    }
    return QImage(result.pixels, result.width, result.height, result.width * 4,
                  QImage::Format_RGB32, FreePixels, result.pixels);
}

// One picture decoded ahead: named by its file, or by its bytes.
struct Ahead {
    QString fileName;
    const void* data = nullptr;
    std::size_t size = 0;
    bool pending = true;
    QImage image; // null when decoding failed
    FileStamp stamp;
};

struct AheadList {
    std::mutex mutex;
    std::condition_variable done;
    std::list<Ahead> entries;
};

AheadList& Aheads() {
    static AheadList list;
    return list;
}

template <class Match> void Finish(Match match, QImage image, FileStamp stamp) {
    AheadList& list = Aheads();
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        for (Ahead& a : list.entries) {
            if (a.pending && match(a)) {
                a.pending = false;
                a.image = std::move(image);
                a.stamp = stamp;
                break;
            }
        }
    }
    list.done.notify_all();
}

// Waits for the matching entry and takes it out; false when there is none.
template <class Match> bool Take(Match match, Ahead& out) {
    AheadList& list = Aheads();
    std::unique_lock<std::mutex> lock(list.mutex);
    for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
        if (!match(*it)) continue;
        list.done.wait(lock, [&] { return !it->pending; });
        out = std::move(*it);
        list.entries.erase(it);
        return true;
    }
    return false;
}

} // namespace

void TJPEGImage::ExpectAhead(const QString& fileName) {
    AheadList& list = Aheads();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.entries.emplace_back().fileName = fileName;
}

void TJPEGImage::ExpectAhead(const void* data, std::size_t size) {
    AheadList& list = Aheads();
    std::lock_guard<std::mutex> lock(list.mutex);
    Ahead& a = list.entries.emplace_back();
    a.data = data;
    a.size = size;
}

void TJPEGImage::DecodeAhead(const QString& fileName) {
    QImage image;
    const FileStamp stamp = StampOf(fileName);
    if (stamp.ok) {
        try {
            const std::vector<unsigned char> data = media_detail::ReadPictureFile(fileName);
            image = DecodeToImage(data.data(), data.size());
        } catch (...) {
            image = QImage();
        }
        if (!(StampOf(fileName) == stamp)) image = QImage();
    }
    Finish([&](const Ahead& a) { return !a.data && a.fileName == fileName; }, std::move(image),
           stamp);
}

void TJPEGImage::DecodeAhead(const void* data, std::size_t size) {
    QImage image;
    try {
        image = DecodeToImage(data, size);
    } catch (...) {
        image = QImage();
    }
    Finish([&](const Ahead& a) { return a.data == data && a.size == size; }, std::move(image),
           FileStamp{});
}

void TJPEGImage::CancelAhead() {
    AheadList& list = Aheads();
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        // A load may be waiting on an entry: each is ended, not removed.
        for (Ahead& a : list.entries) {
            a.pending = false;
            a.image = QImage();
        }
    }
    list.done.notify_all();
}

void TJPEGImage::LoadFromMemory(const void* data, std::size_t size) {
    Ahead ahead;
    if (Take([&](const Ahead& a) { return a.data == data && a.size == size; }, ahead) &&
        !ahead.image.isNull()) {
        image_ = std::move(ahead.image);
        return;
    }
    image_ = DecodeToImage(data, size);
}

void TJPEGImage::LoadFromFile(const QString& fileName) {
    Ahead ahead;
    if (Take([&](const Ahead& a) { return !a.data && a.fileName == fileName; }, ahead) &&
        !ahead.image.isNull() && StampOf(fileName) == ahead.stamp) {
        image_ = std::move(ahead.image);
        return;
    }
    const std::vector<unsigned char> data = media_detail::ReadPictureFile(fileName);
    image_ = DecodeToImage(data.data(), data.size());
}
