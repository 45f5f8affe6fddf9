// Question database benchmarks, each against a bare SQLCipher floor on the same file with the
// same key and cipher settings:
//   bench_db open   opening the question table query on 100,000 records vs a bare step loop
//   bench_db fetch  the fetch by number (close, set the text, open, read both texts) vs a bare
//                   prepared point lookup
// The two sides run in alternating pairs. Prints both figures and the median of the pair ratios
// with their spread; exits 1 when that median is above its bound.

#include "bench/common/BareDb.h"
#include "bench/common/Bench.h"
#include "questiondb/QuestionDb.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
// The bound, and the median a sound read reaches when the machine is quiet: the bound leaves
// room for a loaded one.
constexpr double kOpenBound = 1.3;
constexpr double kOpenAim = 1.15;
const QString kPassword = QStringLiteral("bench-password");

std::vector<questiondb::QuestionText> Records() {
    std::vector<questiondb::QuestionText> r;
    r.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        r.emplace_back(
            QStringLiteral("第%1题：下面哪一项是中国古代的四大发明之一？\r\n请回答。").arg(i),
            QStringLiteral("答案%1：造纸术").arg(i));
    return r;
}

// Prints both sides and their ratio and notes the bound; 1 when the median is above it.
int Report(const char* what, const char* unit, const std::vector<double>& ours,
           const std::vector<double>& bare, double bound, const char* bareName) {
    const bench::Ratio ratio = bench::PairRatio(ours, bare);
    std::printf("%s, medians: ours %.3f %s, bare %.3f %s\n", what, bench::Median(ours), unit,
                bench::Median(bare), unit);
    std::printf("  ratio ours / bare = %s (bound %.2f)\n", ratio.Text().c_str(), bound);
    const bool ok = bench::NoteBound(what, bench::Format("ours %.3f %s", bench::Median(ours), unit),
                                     bench::Format("%s %.3f %s", bareName, bench::Median(bare), unit),
                                     ratio, bound);
    if (!ok) std::printf("FAIL: ratio above %.2f\n", bound);
    return ok ? 0 : 1;
}

int BenchOpen(const QString& path) {
    TADOConnection c;
    TADOQuery q;
    questiondb::SetupConnection(c, kPassword);
    c.ConnectionString.replace(QStringLiteral("Data Source=db.DLL"),
                               QStringLiteral("Data Source=\"") + path + QLatin1Char('"'));
    questiondb::SetupQuestionQuery(q, c);
    c.Open();
    sqlite3* bare = bench::OpenBare(path, kPassword);
    sqlite3_stmt* st = bench::Prepare(bare, questiondb::SelectAllStatement());

    std::vector<double> ours, floor;
    size_t sink = 0;
    const bool ok = bench::Alternate(
        9,
        [&](int) {
            const double t0 = bench::NowUs();
            q.Open();
            ours.push_back((bench::NowUs() - t0) / 1e3);
            const bool all = q.RecordCount() == kRecords;
            q.Close();
            return all;
        },
        [&](int) {
            const double t0 = bench::NowUs();
            int rows = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                sink += size_t(sqlite3_column_int64(st, 0));
                sink += size_t(sqlite3_column_bytes(st, 1)) + size_t(*sqlite3_column_text(st, 1));
                sink += size_t(sqlite3_column_bytes(st, 2)) + size_t(*sqlite3_column_text(st, 2));
                ++rows;
            }
            sqlite3_reset(st);
            floor.push_back((bench::NowUs() - t0) / 1e3);
            return rows == kRecords;
        });
    sqlite3_finalize(st);
    sqlite3_close(bare);
    if (!ok) return 2;
    std::printf("(checksum %zu)\n", sink);
    std::printf("  (the median aimed at on a quiet machine: at most %.2f)\n", kOpenAim);
    return Report("open query, 100,000 records", "ms", ours, floor, kOpenBound, "bare step loop");
}

int BenchFetch(const QString& path) {
    TADOConnection c;
    TADOQuery q;
    questiondb::SetupConnection(c, kPassword);
    c.ConnectionString.replace(QStringLiteral("Data Source=db.DLL"),
                               QStringLiteral("Data Source=\"") + path + QLatin1Char('"'));
    questiondb::SetupQuestionQuery(q, c);
    questiondb::OpenAtCreation(c, q);
    sqlite3* bare = bench::OpenBare(path, kPassword);
    sqlite3_stmt* st = bench::Prepare(bare, questiondb::FetchByNumberStatement(QStringLiteral("?")));

    std::mt19937 rng(12345);
    std::vector<int> numbers(20000);
    for (int& n : numbers) n = int(rng() % kRecords) + 1;

    // Each pair fetches the same stretch of numbers on both sides.
    const int perPair = 1000, pairs = int(numbers.size()) / perPair;
    const QString question = QStringLiteral("题目"), answer = QStringLiteral("答案");
    std::vector<double> ours, floor;
    size_t sink = 0;
    bench::Alternate(
        pairs,
        [&](int pair) {
            const double t0 = bench::NowUs();
            for (int i = pair * perPair; i < (pair + 1) * perPair; ++i) {
                q.Close();
                q.SQL().Clear();
                q.SQL().Add(questiondb::FetchByNumberStatement(QString::number(numbers[i])));
                q.Open();
                sink += size_t(q.FieldByName(question)->AsString().size());
                sink += size_t(q.FieldByName(answer)->AsString().size());
            }
            ours.push_back((bench::NowUs() - t0) / perPair);
            return true;
        },
        [&](int pair) {
            const double t0 = bench::NowUs();
            for (int i = pair * perPair; i < (pair + 1) * perPair; ++i) {
                sqlite3_bind_int64(st, 1, numbers[i]);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  size_t(sqlite3_column_bytes(st, 1)));
                    std::string b(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                  size_t(sqlite3_column_bytes(st, 2)));
                    sink += a.size() + b.size();
                }
                sqlite3_reset(st);
            }
            floor.push_back((bench::NowUs() - t0) / perPair);
            return true;
        });
    sqlite3_finalize(st);
    sqlite3_close(bare);
    std::printf("(checksum %zu)\n", sink);
    return Report("fetch by number, per fetch", "us", ours, floor, 3.0, "bare point lookup");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "fetch") != 0)) {
        std::fprintf(stderr, "usage: %s open|fetch\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.DLL"));
    questiondb::CreateQuestionDatabase(path, kPassword, Records());
    try {
        return std::strcmp(argv[1], "open") == 0 ? BenchOpen(path) : BenchFetch(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
