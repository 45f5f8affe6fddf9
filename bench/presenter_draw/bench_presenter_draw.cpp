// A press of step 0 of the presentation cycle, in-process, with a 100,000-question pool: the
// draw, the query for the drawn number, both texts and the layout of both labels, against the
// bare prepared point lookup of as many numbers of the same pool on the same file (both texts
// read), in alternating pairs. Then the same with a pool of 1,000. Each pool is measured on its
// own, in a fresh presenter; rounds of both sizes, their order alternating, give the growth
// from one to the other: beyond the lookups' own difference the press may not grow with the
// pool by more than a bare removal from a list of 100,000 (a linear move of the entries after
// it), timed on its own.
//   bench_presenter_draw <folder of the delivered pictures>
// Prints the figures; exits 1 when a bound is broken.

#include "bench/common/Bench.h"
#include "platform/db/Cipher.h"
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

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kQuestions = 100000;
constexpr int kSmallPool = 1000;
constexpr int kRounds = 7;
constexpr int kPairs = 21;   // per round and pool
constexpr int kPerPair = 24; // presses, and lookups
constexpr double kRatioBound = 5.0;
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

sqlite3* OpenBare(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    ApplyKey(db, kPassword, questiondb::CipherSettings());
    return db;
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

// Bare lookups of count entries of the pool, drawn as a press draws: the median.
double BareLookups(sqlite3_stmt* st, int count, std::mt19937& rng, size_t& sink) {
    const TStrings* pool = Form1->Memo1->Lines();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const qint64 n = pool->Strings(int(rng() % unsigned(pool->Count()))).toLongLong();
        const double t0 = bench::NowUs();
        sqlite3_bind_int64(st, 1, n);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string q(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                          size_t(sqlite3_column_bytes(st, 1)));
            std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                          size_t(sqlite3_column_bytes(st, 2)));
            sink += q.size() + a.size();
        }
        sqlite3_reset(st);
        times.push_back(bench::NowUs() - t0);
    }
    return bench::Median(times);
}

struct Pool {
    int size = 0;
    std::vector<double> press, lookup;           // each pair's medians, us
    std::vector<double> roundPress, roundLookup; // each round's medians, us
};

// One round of a pool: a fresh presenter whose pool holds size numbers (all of the table, or
// spread over it), its presses paired with bare lookups. False when the start went wrong.
bool MeasurePool(int size, int round, sqlite3_stmt* st, size_t& sink, Pool& pool) {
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
        BareLookups(st, kPerPair, rng, sink);
        std::vector<double> press, lookup;
        bench::Alternate(
            kPairs,
            [&](int) {
                press.push_back(Presses(kPerPair, rng));
                return true;
            },
            [&](int) {
                lookup.push_back(BareLookups(st, kPerPair, rng, sink));
                return true;
            });
        pool.press.insert(pool.press.end(), press.begin(), press.end());
        pool.lookup.insert(pool.lookup.end(), lookup.begin(), lookup.end());
        pool.roundPress.push_back(bench::Median(press));
        pool.roundLookup.push_back(bench::Median(lookup));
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
    std::printf("step 0 press, pool %d: %.1f us; bare point lookup: %.1f us; ratio %s\n", pool.size,
                bench::Median(pool.press), bench::Median(pool.lookup), ratio.Text().c_str());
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
        sqlite3* bare = OpenBare(dir + questiondb::kDatabaseFile);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = questiondb::FetchByNumberStatement(QStringLiteral("?")).toUtf8();
        if (sqlite3_prepare_v2(bare, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(bare));
            return 2;
        }
        Pool big, small;
        bool started = true;
        for (int round = 0; round < kRounds && started; ++round) {
            // The order of the sizes alternates from round to round.
            const bool bigFirst = round % 2 == 0;
            started = MeasurePool(bigFirst ? kQuestions : kSmallPool, round, st, sink,
                                  bigFirst ? big : small) &&
                      MeasurePool(bigFirst ? kSmallPool : kQuestions, round, st, sink,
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

        const bench::Ratio ratio = bench::PairRatio(big.press, big.lookup);
        PrintPool(big, ratio);
        std::printf("  bound on the ratio at pool %d: %.1f\n", big.size, kRatioBound);
        PrintPool(small, bench::PairRatio(small.press, small.lookup));
        // Each round's growth beyond the lookups' own difference.
        std::vector<double> growths;
        for (int r = 0; r < kRounds; ++r)
            growths.push_back((big.roundPress[size_t(r)] - small.roundPress[size_t(r)]) -
                              (big.roundLookup[size_t(r)] - small.roundLookup[size_t(r)]));
        const double growth = bench::Median(growths);
        const double entries = double(big.size - small.size);
        std::printf("growth of the press from pool %d to %d beyond the lookups: %.1f us (%d "
                    "rounds: min %.1f, max %.1f), %.3f ns per entry\n",
                    small.size, big.size, growth, kRounds,
                    *std::min_element(growths.begin(), growths.end()),
                    *std::max_element(growths.begin(), growths.end()), growth * 1e3 / entries);
        std::printf("bare removal of one entry of %d: %.1f us, %.3f ns per entry of the list\n",
                    big.size, move, move * 1e3 / double(big.size));
        std::printf("  bound on the growth: %.1f us (one and a half bare removals, 3 us for the "
                    "noise of the medians)\n",
                    1.5 * move + 3.0);
        std::printf("(checksum %zu)\n", sink);
        if (ratio.median > kRatioBound) {
            std::printf("FAIL: ratio above %.1f\n", kRatioBound);
            result = 1;
        }
        if (growth > 1.5 * move + 3.0) {
            std::printf("FAIL: the press grows with the pool beyond a linear move\n");
            result = 1;
        }
        if (boxes != 0) {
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
