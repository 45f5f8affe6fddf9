// A press of step 0 of the presentation cycle, in-process, with a 100,000-question pool: the
// draw, the query for the drawn number, both texts, the layout of both labels and the five
// settings it reads from opt.ini afresh, against its floor: the bare prepared point lookup of a
// number of the same pool on the same file (both texts read) and five bare reads of the same
// opt.ini (free of the project's code: open, read, the key's number), in alternating pairs.
// Then the same with a pool of 1,000. Each pool is measured on its own, in a fresh presenter;
// rounds of both sizes, their order alternating, give the growth from one to the other: beyond
// the floors' own difference the press may not grow with the pool by more than a bare removal
// from a list of 100,000 (a linear move of the entries after it), timed on its own.
//   bench_presenter_draw <folder of the delivered pictures>
// Prints the figures; exits 1 when a bound is broken.

#include "bench/common/BareDb.h"
#include "bench/common/Bench.h"
#include "platform/app/Application.h"
#include "platform/text/SysUtils.h"
#include "presenter/Presenter.h"
#include "presenter/Unit1.h"
#include "questiondb/QuestionDb.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kQuestions = 100000;
constexpr int kSmallPool = 1000;
constexpr int kRounds = 7;
constexpr int kPairs = 21;   // per round and pool
constexpr int kPerPair = 24; // presses, and their floors
constexpr double kRatioBound = 3.5;
const QString kPassword = QStringLiteral("bench-password");

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

void MakeFolder(const QString& dir, const QString& media) {
    for (const char* name : {"bg.jpg", "next.png"})
        if (!QFile::copy(QDir(media).filePath(QString::fromLatin1(name)),
                         dir + QString::fromLatin1(name))) {
            std::fprintf(stderr, "cannot copy %s\n", name);
            std::exit(2);
        }
    WriteFile(dir + QStringLiteral("opt.ini"),
              "[canshu]\r\nbiaoti=Quiz\r\nbiaoti_color=16777215\r\nbiaoti_fontsize=48\r\n"
              "biaoti_left=120\r\nbiaoti_top=80\r\nshijian=30\r\nshijian_color=65535\r\n"
              "shijian_fontsize=72\r\nshijian_left=1620\r\nshijian_top=70\r\n"
              "shijian_sound=0\r\nwenti_color=16777215\r\nwenti_fontsize=32\r\n"
              "wenti_width=1500\r\nwenti_left=210\r\nwenti_top=300\r\ndaan_color=8454016\r\n"
              "daan_fontsize=32\r\ndaan_width=1500\r\ndaan_left=210\r\ndaan_top=330\r\n"
              "huanying=0\r\nweizhishezhi=0\r\n");
    WriteFile(dir + questiondb::kPasswordFile, kPassword.toUtf8() + "\n");
    std::vector<questiondb::QuestionText> records;
    records.reserve(kQuestions);
    for (int i = 0; i < kQuestions; ++i)
        records.emplace_back(
            QStringLiteral("第%1题：下面哪一项是中国古代的四大发明之一？\r\n请回答。").arg(i + 1),
            QStringLiteral("答案%1：造纸术").arg(i + 1));
    questiondb::CreateQuestionDatabase(dir + questiondb::kDatabaseFile, kPassword, records);
}

// Presses of step 0, each timed; the median. After each press the pool gets a number of the
// table drawn afresh (untimed), so that it keeps its size and its numbers spread over the table:
// a small pool's lookups then touch as many pages as a big one's.
double Presses(int count, std::mt19937& rng) {
    TStrings* pool = Form1->Memo1->Lines();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        Form1->Label3->SetCaption(QStringLiteral("0"));
        const double t0 = bench::NowUs();
        Form1->Image3Click(Form1->Image3);
        times.push_back(bench::NowUs() - t0);
        pool->Add(IntToStr(int(rng() % unsigned(kQuestions)) + 1));
    }
    return bench::Median(times);
}

// The settings a press of step 0 reads, each from the file afresh, in its order.
const char* const kPressKeys[] = {"wenti_width", "daan_width", "wenti_left", "wenti_top",
                                  "daan_left"};

// The least a profile reader does for one number: open, size, read and close the file, then
// find the key's line in [canshu] (names without regard to case) and read its number. -1 when
// there is none.
long BareReadNumber(const char* path, const char* key) {
    char text[4096];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && st.st_size < off_t(sizeof text))
        n = read(fd, text, size_t(st.st_size));
    close(fd);
    if (n < 0) return -1;
    text[n] = 0;
    const size_t keySize = std::strlen(key);
    bool section = false;
    for (const char* line = text; *line;) {
        const char* end = line + std::strcspn(line, "\r\n");
        if (*line == '[')
            section = strncasecmp(line, "[canshu]", 8) == 0;
        else if (section && strncasecmp(line, key, keySize) == 0 && line[keySize] == '=')
            return std::strtol(line + keySize + 1, nullptr, 10);
        line = end + std::strspn(end, "\r\n");
    }
    return -1;
}

// The floor of count presses: each a bare lookup of an entry of the pool, drawn as a press
// draws, with the five bare reads of opt.ini around it as the press makes them. The medians of
// the whole and of its parts.
struct Floor {
    double whole = 0, lookup = 0, reads = 0; // us
};
Floor BareFloor(sqlite3_stmt* st, const QByteArray& optIni, int count, std::mt19937& rng,
                size_t& sink) {
    const TStrings* pool = Form1->Memo1->Lines();
    std::vector<double> whole, lookups, reads;
    for (int i = 0; i < count; ++i) {
        const qint64 n = pool->Strings(int(rng() % unsigned(pool->Count()))).toLongLong();
        const double t0 = bench::NowUs();
        for (int k = 0; k < 2; ++k)
            sink += size_t(BareReadNumber(optIni.constData(), kPressKeys[k]));
        const double t1 = bench::NowUs();
        sqlite3_bind_int64(st, 1, n);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string q(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                          size_t(sqlite3_column_bytes(st, 1)));
            std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                          size_t(sqlite3_column_bytes(st, 2)));
            sink += q.size() + a.size();
        }
        sqlite3_reset(st);
        const double t2 = bench::NowUs();
        for (int k = 2; k < 5; ++k)
            sink += size_t(BareReadNumber(optIni.constData(), kPressKeys[k]));
        const double t3 = bench::NowUs();
        whole.push_back(t3 - t0);
        lookups.push_back(t2 - t1);
        reads.push_back((t1 - t0) + (t3 - t2));
    }
    return {bench::Median(whole), bench::Median(lookups), bench::Median(reads)};
}

struct Pool {
    int size = 0;
    std::vector<double> press, floor, lookup, reads; // each pair's medians, us
    std::vector<double> roundPress, roundFloor;      // each round's medians, us
};

// One round of a pool: a fresh presenter whose pool holds size numbers (all of the table, or
// spread over it), its presses paired with their floor. False when the start went wrong.
bool MeasurePool(int size, int round, sqlite3_stmt* st, const QByteArray& optIni, size_t& sink,
                 Pool& pool) {
    TApplication application;
    CreatePresenter();
    Application->MainForm()->Show();
    QCoreApplication::processEvents();
    TStrings* lines = Form1->Memo1->Lines();
    const bool started = lines->Count() == kQuestions;
    if (started && size < kQuestions) {
        lines->Clear();
        for (int i = 0; i < size; ++i) lines->Add(IntToStr(1 + i * (kQuestions / size)));
    }
    if (started) {
        pool.size = lines->Count();
        std::mt19937 rng(11 + unsigned(round));
        // One stretch of each untimed, for the caches.
        Presses(kPerPair, rng);
        BareFloor(st, optIni, kPerPair, rng, sink);
        std::vector<double> press, floor;
        bench::Alternate(
            kPairs,
            [&](int) {
                press.push_back(Presses(kPerPair, rng));
                return true;
            },
            [&](int) {
                const Floor f = BareFloor(st, optIni, kPerPair, rng, sink);
                floor.push_back(f.whole);
                pool.lookup.push_back(f.lookup);
                pool.reads.push_back(f.reads);
                return true;
            });
        pool.press.insert(pool.press.end(), press.begin(), press.end());
        pool.floor.insert(pool.floor.end(), floor.begin(), floor.end());
        pool.roundPress.push_back(bench::Median(press));
        pool.roundFloor.push_back(bench::Median(floor));
    }
    Application->DestroyForms();
    DestroyPresenter();
    return started;
}

// A bare removal of a random entry from a list of size (each put back untimed): the median.
double BareMove(int size) {
    QStringList list;
    for (int i = 0; i < size; ++i) list.append(IntToStr(i + 1));
    std::mt19937 rng(12);
    std::vector<double> times;
    for (int i = 0; i < kRounds * kPairs * kPerPair; ++i) {
        const int index = int(rng() % unsigned(list.size()));
        const QString entry = list.at(index);
        const double t0 = bench::NowUs();
        list.removeAt(index);
        times.push_back(bench::NowUs() - t0);
        list.insert(index, entry);
    }
    return bench::Median(times);
}

void PrintPool(const Pool& pool, const bench::Ratio& ratio) {
    std::printf("step 0 press, pool %d: %.1f us; floor %.1f us (bare point lookup %.1f us, five "
                "bare reads of opt.ini %.1f us); press / floor %s\n",
                pool.size, bench::Median(pool.press), bench::Median(pool.floor),
                bench::Median(pool.lookup), bench::Median(pool.reads), ratio.Text().c_str());
    std::printf("  press / bare point lookup alone %.2f (medians)\n",
                bench::Median(pool.press) / bench::Median(pool.lookup));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of the delivered pictures>\n", argv[0]);
        return 2;
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication qapp(argc, argv);
    int boxes = 0;
    SetMessageBoxResponder([&boxes](const MessageBoxRequest& box) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return IDOK;
    });
    QTemporaryDir temp;
    const QString dir = temp.path() + QLatin1Char('/');
    size_t sink = 0;
    int result = 0;
    try {
        MakeFolder(dir, QFile::decodeName(argv[1]));
        SetExecutableFolderForTesting(dir);
        QDir::setCurrent(dir);
        sqlite3* bare = bench::OpenBare(dir + questiondb::kDatabaseFile, kPassword);
        sqlite3_stmt* st =
            bench::Prepare(bare, questiondb::FetchByNumberStatement(QStringLiteral("?")));
        const QByteArray optIni = QFile::encodeName(dir + QStringLiteral("opt.ini"));
        if (BareReadNumber(optIni.constData(), "wenti_left") != 210) {
            std::fprintf(stderr, "the bare read does not find wenti_left in %s\n",
                         optIni.constData());
            return 2;
        }
        Pool big, small;
        bool started = true;
        for (int round = 0; round < kRounds && started; ++round) {
            // The order of the sizes alternates from round to round.
            const bool bigFirst = round % 2 == 0;
            started = MeasurePool(bigFirst ? kQuestions : kSmallPool, round, st, optIni, sink,
                                  bigFirst ? big : small) &&
                      MeasurePool(bigFirst ? kSmallPool : kQuestions, round, st, optIni, sink,
                                  bigFirst ? small : big) &&
                      boxes == 0;
        }
        sqlite3_finalize(st);
        sqlite3_close(bare);
        if (!started) {
            std::fprintf(stderr, "the start did not fill the pool\n");
            SetMessageBoxResponder(nullptr);
            return 2;
        }
        const double move = BareMove(big.size);

        const bench::Ratio ratio = bench::PairRatio(big.press, big.floor);
        PrintPool(big, ratio);
        std::printf("  bound on press / floor at pool %d: %.1f\n", big.size, kRatioBound);
        PrintPool(small, bench::PairRatio(small.press, small.floor));
        // Each round's growth beyond the floors' own difference.
        std::vector<double> growths;
        for (int r = 0; r < kRounds; ++r)
            growths.push_back((big.roundPress[size_t(r)] - small.roundPress[size_t(r)]) -
                              (big.roundFloor[size_t(r)] - small.roundFloor[size_t(r)]));
        const bench::Ratio growth = bench::Spread(growths);
        const double growthBound = 1.5 * move + 3.0;
        const double entries = double(big.size - small.size);
        std::printf("growth of the press from pool %d to %d beyond the floors: %.1f us (%d "
                    "rounds: min %.1f, max %.1f), %.3f ns per entry\n",
                    small.size, big.size, growth.median, kRounds, growth.min, growth.max,
                    growth.median * 1e3 / entries);
        std::printf("bare removal of one entry of %d: %.1f us, %.3f ns per entry of the list\n",
                    big.size, move, move * 1e3 / double(big.size));
        std::printf("  bound on the growth: %.1f us (one and a half bare removals, 3 us for the "
                    "noise of the medians)\n",
                    growthBound);
        std::printf("(checksum %zu)\n", sink);
        if (!bench::NoteBound("step 0 press, pool of 100,000",
                              bench::Format("press %.1f us", bench::Median(big.press)),
                              bench::Format("lookup + five reads %.1f us", bench::Median(big.floor)),
                              ratio, kRatioBound)) {
            std::printf("FAIL: press / floor above %.1f\n", kRatioBound);
            result = 1;
        }
        if (!bench::NoteBound("press growth, pool 1,000 to 100,000",
                              bench::Format("growth %.1f us", growth.median),
                              bench::Format("1.5 bare removals + 3 us = %.1f us", growthBound),
                              growth, growthBound, "us")) {
            std::printf("FAIL: the press grows with the pool beyond a linear move\n");
            result = 1;
        }
        if (!bench::NoteBound("message boxes during the presses",
                              bench::Format("%d boxes", boxes), "none",
                              bench::Spread({double(boxes)}), 0, "boxes")) {
            std::printf("FAIL: %d boxes shown\n", boxes);
            result = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 2;
    }
    SetMessageBoxResponder(nullptr);
    return result;
}
