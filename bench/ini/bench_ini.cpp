// TIniFile on a settings file like the delivered one: microseconds per ReadString and
// WriteString, and WriteString against a bare write-temp-and-rename of the same bytes in the same
// folder. Exits non-zero when that ratio exceeds 1.5.

#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kKeys[] = {
    "biaoti",        "biaoti_color",  "biaoti_fontsize",  "biaoti_left",  "biaoti_top",
    "shijian",       "shijian_color", "shijian_fontsize", "shijian_left", "shijian_top",
    "shijian_sound", "wenti_color",   "wenti_fontsize",   "wenti_width",  "wenti_left",
    "wenti_top",     "daan_color",    "daan_fontsize",    "daan_width",   "daan_left",
    "daan_top",      "huanying",      "weizhishezhi"};
const char* const kValues[] = {"",         "255", "48",   "100", "40",  "30",   "0",   "72",
                               "900",      "300", "1",    "0",   "36",  "1200", "200", "420",
                               "16711680", "32",  "1200", "200", "560", "1",    "0"};

QByteArray FileWith(const QByteArray& wentiLeft) {
    QByteArray text = "[canshu]\r\n";
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        QByteArray value = kValues[i];
        if (i == 0) value = UnicodeToGbk(QString::fromUtf8("第三届蓝湾晚会知识竞赛"));
        if (i == 14) value = wentiLeft;
        text += QByteArray(kKeys[i]) + '=' + value + "\r\n";
    }
    return text;
}

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point a, Clock::time_point b, int n) {
    return std::chrono::duration<double, std::micro>(b - a).count() / n;
}

bool BareWrite(const QByteArray& dir, const QByteArray& target, const QByteArray& bytes,
               unsigned& counter) {
    const QByteArray temp = dir + "/.opt.ini.bare." + QByteArray::number(counter++) + ".tmp";
    const int fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.constData(), bytes.size()) == bytes.size();
    ok = close(fd) == 0 && ok;
    return ok && rename(temp.constData(), target.constData()) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    // Beside the build, on the disk a delivery folder would be on, not in a RAM-backed /tmp.
    QTemporaryDir dir(QDir::currentPath() + "/bench_ini-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder\n");
        return 2;
    }
    const QString path = dir.filePath("opt.ini");
    const QByteArray dirBytes = QFile::encodeName(dir.path());
    const QByteArray pathBytes = QFile::encodeName(path);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(FileWith("200")) < 0) return 2;
    }

    // Reads: each key in turn, as the start-up does.
    const int reads = 20000;
    std::vector<QString> keys;
    for (const char* k : kKeys) keys.push_back(QString::fromLatin1(k));
    std::vector<double> readRounds;
    size_t sink = 0;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < reads; ++i) {
            TIniFile ini(path);
            const QString& k = keys[i % keys.size()];
            sink += ini.ReadString("canshu", k, k).size();
        }
        readRounds.push_back(Micros(t0, Clock::now(), reads));
    }

    // Writes: a position key changing at every call, as a drag does; the bare floor writes the
    // very bytes that call leaves in the file.
    const int writes = 2000;
    std::vector<QString> values;
    std::vector<QByteArray> contents;
    for (int i = 0; i < writes; ++i) {
        values.push_back(IntToStr(100 + i % 500));
        contents.push_back(FileWith(QByteArray::number(100 + i % 500)));
    }
    std::vector<double> ours, bare;
    unsigned counter = 0;
    for (int round = 0; round < 7; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < writes; ++i) {
            TIniFile ini(path);
            ini.WriteString("canshu", "wenti_left", values[i]);
        }
        ours.push_back(Micros(t0, Clock::now(), writes));

        t0 = Clock::now();
        for (int i = 0; i < writes; ++i) {
            if (!BareWrite(dirBytes, pathBytes, contents[i], counter)) {
                std::fprintf(stderr, "bare write failed\n");
                return 2;
            }
        }
        bare.push_back(Micros(t0, Clock::now(), writes));
    }

    // Both ways must leave the same file.
    TIniFile(path).WriteString("canshu", "wenti_left", values[writes - 1]);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != contents[writes - 1]) {
        std::fprintf(stderr, "WriteString left other bytes than the floor writes\n");
        return 2;
    }
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() !=
        1) {
        std::fprintf(stderr, "temporary files left behind\n");
        return 2;
    }

    const double read = Median(readRounds), write = Median(ours), floor = Median(bare);
    const double ratio = write / floor;
    const double bound = 1.5;
    std::printf("TIniFile on a 23-key opt.ini (%lld bytes), median of rounds\n",
                static_cast<long long>(contents[0].size()));
    std::printf("  ReadString          %8.2f us/call\n", read);
    std::printf("  WriteString         %8.2f us/call\n", write);
    std::printf("  bare temp + rename  %8.2f us/call\n", floor);
    std::printf("  ratio WriteString / bare = %.2f (bound %.1f) %s\n", ratio, bound,
                ratio <= bound ? "ok" : "EXCEEDED");
    (void)sink;
    return ratio <= bound ? 0 : 1;
}
