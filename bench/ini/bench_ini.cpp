// TIniFile on a settings file like the delivered one: microseconds per ReadString and
// WriteString, and WriteString against a bare write-temp-and-rename of the same bytes in the same
// folder, in alternating pairs. Exits non-zero when the median pair ratio exceeds 1.5.

#include "bench/common/Bench.h"
#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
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
    // very bytes that call leaves in the file. Each pair is a stretch of calls on both sides.
    const int writes = 2000, perPair = 20, pairs = 101;
    std::vector<QString> values;
    std::vector<QByteArray> contents;
    for (int i = 0; i < writes; ++i) {
        values.push_back(IntToStr(100 + i % 500));
        contents.push_back(FileWith(QByteArray::number(100 + i % 500)));
    }
    std::vector<double> ours, bare;
    unsigned counter = 0;
    const bool written = bench::Alternate(
        pairs,
        [&](int pair) {
            const auto t0 = Clock::now();
            for (int k = 0; k < perPair; ++k) {
                TIniFile ini(path);
                ini.WriteString("canshu", "wenti_left", values[(pair * perPair + k) % writes]);
            }
            ours.push_back(Micros(t0, Clock::now(), perPair));
            return true;
        },
        [&](int pair) {
            const auto t0 = Clock::now();
            for (int k = 0; k < perPair; ++k)
                if (!bench::BareWrite(dirBytes, pathBytes, contents[(pair * perPair + k) % writes],
                                      counter))
                    return false;
            bare.push_back(Micros(t0, Clock::now(), perPair));
            return true;
        });
    if (!written) {
        std::fprintf(stderr, "bare write failed\n");
        return 2;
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

    const double read = bench::Median(readRounds);
    const bench::Ratio ratio = bench::PairRatio(ours, bare);
    const double bound = 1.5;
    std::printf("TIniFile on a 23-key opt.ini (%lld bytes)\n",
                static_cast<long long>(contents[0].size()));
    std::printf("  ReadString          %8.2f us/call, median of %zu rounds\n", read,
                readRounds.size());
    std::printf("  WriteString         %8.2f us/call, median of %d stretches of %d\n",
                bench::Median(ours), pairs, perPair);
    std::printf("  bare temp + rename  %8.2f us/call, median of %d stretches of %d\n",
                bench::Median(bare), pairs, perPair);
    std::printf("  ratio WriteString / bare = %s (bound %.1f) %s\n", ratio.Text().c_str(), bound,
                ratio.median <= bound ? "ok" : "EXCEEDED");
    (void)sink;
    const bool ok = bench::NoteBound(
        "WriteString, one key", bench::Format("WriteString %.2f us", bench::Median(ours)),
        bench::Format("bare temp + rename %.2f us", bench::Median(bare)), ratio, bound);
    return ok ? 0 : 1;
}
