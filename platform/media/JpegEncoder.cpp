/*
 * Encodes rows pulled one at a time from a callback into an in-memory JPEG with libjpeg, then
 * copies libjpeg's output buffer into the returned vector. Settings are applied in a set order:
 * defaults, quality, stored colour space, sampling, progression and coding. Any libjpeg error goes
 * to EncoderErrorExit, which ends the process.
 */
#include "platform/media/JpegEncoder.h"

#include <cstdlib>

namespace {

// libjpeg expects error_exit never to return, so this prints the formatted message and aborts
// instead.
[[noreturn]] void EncoderErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    std::fprintf(stderr, "libjpeg: %s\n", message);
    std::abort();
}

} // namespace

std::vector<std::uint8_t> CompressJpeg(int width, int height, const JpegSettings& settings,
                                       const std::function<const JSAMPLE*(int y)>& row) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jerr.error_exit = EncoderErrorExit;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = settings.components;
    cinfo.in_color_space = settings.given;
    // jpeg_set_defaults reads in_color_space and input_components, so both must already be set
    // here.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    // The colour space first: it resets the components' sampling and the scans follow it.
    if (settings.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, settings.stored);
    if (settings.fullChroma) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (settings.progressive) jpeg_simple_progression(&cinfo);
    if (settings.optimizeCoding) cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // One row per call, and row(y) is called again only after libjpeg has taken the previous
        // one, so the callback may reuse one buffer for every row.
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row(int(cinfo.next_scanline)))};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer jpeg_mem_dest filled is copied out and then released with free, after compression
    // has finished.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}
