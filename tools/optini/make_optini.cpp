// Writes the delivered opt.ini: section canshu with all 23 keys, GBK text, CR LF line ends.
// The layout suits a 1920 x 1080 screen; the welcome screen is on.

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The keys are written in the order of this vector, one line each, under the single section
// header.
const std::vector<std::pair<const char*, const char*>> kKeys = {
    {"biaoti", "蓝湾晚会知识竞赛"},
    {"biaoti_color", "16777215"}, // white
    {"biaoti_fontsize", "48"},
    {"biaoti_left", "120"},
    {"biaoti_top", "80"},
    {"shijian", "30"},
    {"shijian_color", "65535"}, // yellow
    {"shijian_fontsize", "72"},
    {"shijian_left", "1620"},
    {"shijian_top", "70"},
    {"shijian_sound", "1"},
    {"wenti_color", "16777215"}, // white
    {"wenti_fontsize", "32"},
    {"wenti_width", "1500"},
    {"wenti_left", "210"},
    {"wenti_top", "300"},
    {"daan_color", "8454016"}, // light green
    {"daan_fontsize", "32"},
    {"daan_width", "1500"},
    {"daan_left", "210"},
    {"daan_top", "330"},
    {"huanying", "1"},
    {"weizhishezhi", "0"},
};

// Converts the whole text in one iconv call, so any character GBK cannot encode makes the function
// return false and nothing is written.
bool ToGbk(const std::string& utf8, std::string& out) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // GBK needs no more bytes than UTF-8 for the same text, so twice the input size is more than
    // enough room.
    std::vector<char> buf(utf8.size() * 2 + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = buf.data();
    size_t outLeft = buf.size();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return false;
    // The output ends where iconv left the write pointer, not at the end of the buffer.
    out.assign(buf.data(), o);
    return true;
}

} // namespace

// Exit code 2 means bad usage, 1 means conversion or file failure, and 0 means success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output opt.ini>\n", argv[0]);
        return 2;
    }
    std::string text = "[canshu]\r\n";
    // For example, the pair {"shijian", "30"} becomes "shijian=30\r\n".
    for (const auto& [key, value] : kKeys) text += std::string(key) + "=" + value + "\r\n";
    std::string gbk;
    if (!ToGbk(text, gbk)) {
        std::fprintf(stderr, "cannot convert opt.ini to GBK\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The write result is saved first so that fclose still runs, and a buffered write error that
    // only appears at fclose is also reported.
    const bool ok = std::fwrite(gbk.data(), 1, gbk.size(), f) == gbk.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
