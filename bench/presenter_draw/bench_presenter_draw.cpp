// A press of step 0 of the presentation cycle, in-process, with a 100,000-question pool: the
// draw, the query for the drawn number, both texts and the layout of both labels, against the
// bare prepared point lookup of the same numbers on the same file (both texts read). Then the
// press with a pool of 1,000 against the press with 100,000: beyond the lookups' own difference
// it may not grow by more than a bare removal from a list of 100,000 (a linear move of the
// entries after it), timed between the presses.
//   bench_presenter_draw <folder of the delivered pictures>
// Prints the figures; exits 1 when a bound is broken.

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
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kQuestions = 100000;
constexpr int kPresses = 2000;
constexpr int kSmallPool = 1000;
constexpr double kRatioBound = 5.0;
const QString kPassword = QStringLiteral("bench-password");

double NowUs() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    const QByteArray key = kPassword.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    const TCipherSettings cipher = questiondb::CipherSettings();
    sqlite3_exec(db, ("PRAGMA cipher_page_size = " + std::to_string(cipher.PageSize)).c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("PRAGMA kdf_iter = " + std::to_string(cipher.KdfIter)).c_str(), nullptr,
                 nullptr, nullptr);
    return db;
}

// Presses of step 0; the drawn numbers are appended to drawn. The time of each press. With a
// shadow list, each press is followed by a bare removal of a random entry from it, timed into
// moves, in the same state of the caches as the press (the entry is put back untimed).
std::vector<double> Presses(int count, std::vector<qint64>& drawn, QStringList* shadow = nullptr,
                            std::vector<double>* moves = nullptr) {
    std::vector<double> times;
    times.reserve(size_t(count));
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i) {
        Form1->Label3->SetCaption(QStringLiteral("0"));
        const double t0 = NowUs();
        Form1->Image3Click(Form1->Image3);
        times.push_back(NowUs() - t0);
        // "第<number>题…"
        const QString q = Form1->RzLabel1->Caption();
        drawn.push_back(q.mid(1, q.indexOf(QStringLiteral("题")) - 1).toLongLong());
        if (shadow) {
            const int index = int(rng() % unsigned(shadow->size()));
            const QString entry = shadow->at(index);
            const double m0 = NowUs();
            shadow->removeAt(index);
            moves->push_back(NowUs() - m0);
            shadow->insert(index, entry);
        }
    }
    return times;
}

std::vector<double> BareLookups(sqlite3* db, const std::vector<qint64>& numbers, size_t& sink) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = (QStringLiteral("SELECT * from 题 where 编号=?")).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    std::vector<double> times;
    times.reserve(numbers.size());
    for (qint64 n : numbers) {
        const double t0 = NowUs();
        sqlite3_bind_int64(st, 1, n);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string q(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                          size_t(sqlite3_column_bytes(st, 1)));
            std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                          size_t(sqlite3_column_bytes(st, 2)));
            sink += q.size() + a.size();
        }
        sqlite3_reset(st);
        times.push_back(NowUs() - t0);
    }
    sqlite3_finalize(st);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of the delivered pictures>\n", argv[0]);
        return 2;
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication qapp(argc, argv);
    TApplication application;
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
        CreatePresenter();
        Application->MainForm()->Show();
        QCoreApplication::processEvents();
        if (boxes != 0 || Form1->Memo1->Lines()->Count() != kQuestions) {
            std::fprintf(stderr, "the start did not fill the pool\n");
            return 2;
        }
        sqlite3* bare = OpenBare(dir + questiondb::kDatabaseFile);

        // Interleaved rounds; the best median of each side.
        double ours = 1e18, floor = 1e18;
        for (int round = 0; round < 3; ++round) {
            std::vector<qint64> drawn;
            ours = std::min(ours, Median(Presses(kPresses / 4, drawn)));
            floor = std::min(floor, Median(BareLookups(bare, drawn, sink)));
        }
        const int big = Form1->Memo1->Lines()->Count();

        // The same press from a small pool of numbers spread over the whole table, so that the
        // lookups touch as many pages as before.
        TStrings* pool = Form1->Memo1->Lines();
        pool->Clear();
        for (int i = 0; i < kSmallPool; ++i) pool->Add(IntToStr(1 + i * (kQuestions / kSmallPool)));
        // A bare list as long as the big pool, for the linear move it costs.
        QStringList shadow;
        for (int i = 0; i < big; ++i) shadow.append(IntToStr(i + 1));
        double small = 1e18, floorSmall = 1e18, move = 1e18;
        for (int round = 0; round < 2; ++round) {
            std::vector<qint64> drawn;
            std::vector<double> moves;
            small = std::min(small, Median(Presses(kSmallPool / 4, drawn, &shadow, &moves)));
            move = std::min(move, Median(moves));
            floorSmall = std::min(floorSmall, Median(BareLookups(bare, drawn, sink)));
        }
        sqlite3_close(bare);

        const double ratio = ours / floor;
        std::printf("step 0 press, pool %d: %.1f us; bare point lookup: %.1f us; ratio %.2f "
                    "(bound %.1f)\n",
                    big, ours, floor, ratio, kRatioBound);
        const double growth = (ours - small) - (floor - floorSmall);
        std::printf("step 0 press, pool %d: %.1f us (bare lookup %.1f us); growth to pool %d "
                    "beyond the lookups: %.1f us; bare removal of one entry of %d: %.1f us\n",
                    kSmallPool, small, floorSmall, big, growth, big, move);
        std::printf("(checksum %zu)\n", sink);
        if (ratio > kRatioBound) {
            std::printf("FAIL: ratio above %.1f\n", kRatioBound);
            result = 1;
        }
        // Growth beyond one and a half bare moves, with 3 us for the noise of the medians.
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
    Application->DestroyForms();
    DestroyPresenter();
    SetMessageBoxResponder(nullptr);
    return result;
}
