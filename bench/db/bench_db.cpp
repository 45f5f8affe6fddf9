// Question database benchmarks, each against a bare SQLCipher floor on the same file with the
// same key and cipher settings:
//   bench_db open   opening the question table query on 100,000 records vs a bare step loop
//   bench_db fetch  the fetch by number (close, set the text, open, read both texts) vs a bare
//                   prepared point lookup
// Prints both figures and their ratio; exits 1 when the ratio is above its bound.

#include "questiondb/QuestionDb.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int kRecords = 100000;
const QString kPassword = QStringLiteral("bench-password");

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

sqlite3* OpenBare(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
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
    sqlite3_busy_timeout(db, 5000);
    return db;
}

sqlite3_stmt* Prepare(sqlite3* db, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(db, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    return st;
}

std::vector<questiondb::QuestionText> Records() {
    std::vector<questiondb::QuestionText> r;
    r.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        r.emplace_back(
            QStringLiteral("第%1题：下面哪一项是中国古代的四大发明之一？\r\n请回答。").arg(i),
            QStringLiteral("答案%1：造纸术").arg(i));
    return r;
}

int Report(const char* what, const char* unit, double ours, double bare, double bound) {
    const double ratio = ours / bare;
    std::printf("%-34s ours %10.3f %s   bare %10.3f %s   ratio %.2f (bound %.1f)\n", what, ours,
                unit, bare, unit, ratio, bound);
    if (ratio > bound) {
        std::printf("FAIL: ratio above %.1f\n", bound);
        return 1;
    }
    return 0;
}

int BenchOpen(const QString& path) {
    TADOConnection c;
    TADOQuery q;
    questiondb::SetupConnection(c, kPassword);
    c.ConnectionString.replace(QStringLiteral("Data Source=db.DLL"),
                               QStringLiteral("Data Source=\"") + path + QLatin1Char('"'));
    questiondb::SetupQuestionQuery(q, c);
    c.Open();
    sqlite3* bare = OpenBare(path);
    sqlite3_stmt* st = Prepare(bare, questiondb::SelectAllStatement());

    double bestOurs = 1e9, bestBare = 1e9;
    size_t sink = 0;
    for (int round = 0; round < 7; ++round) {
        double t0 = Now();
        q.Open();
        double t1 = Now();
        if (q.RecordCount() != kRecords) return 2;
        q.Close();
        bestOurs = std::min(bestOurs, t1 - t0);

        t0 = Now();
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sink += size_t(sqlite3_column_int64(st, 0));
            sink += size_t(sqlite3_column_bytes(st, 1)) + size_t(*sqlite3_column_text(st, 1));
            sink += size_t(sqlite3_column_bytes(st, 2)) + size_t(*sqlite3_column_text(st, 2));
            ++rows;
        }
        sqlite3_reset(st);
        t1 = Now();
        if (rows != kRecords) return 2;
        bestBare = std::min(bestBare, t1 - t0);
    }
    sqlite3_finalize(st);
    sqlite3_close(bare);
    std::printf("(checksum %zu)\n", sink);
    return Report("open query, 100,000 records", "ms", bestOurs * 1e3, bestBare * 1e3, 1.3);
}

int BenchFetch(const QString& path) {
    TADOConnection c;
    TADOQuery q;
    questiondb::SetupConnection(c, kPassword);
    c.ConnectionString.replace(QStringLiteral("Data Source=db.DLL"),
                               QStringLiteral("Data Source=\"") + path + QLatin1Char('"'));
    questiondb::SetupQuestionQuery(q, c);
    questiondb::OpenAtCreation(c, q);
    sqlite3* bare = OpenBare(path);
    sqlite3_stmt* st = Prepare(bare, questiondb::FetchByNumberStatement(QStringLiteral("?")));

    std::mt19937 rng(12345);
    std::vector<int> numbers(20000);
    for (int& n : numbers) n = int(rng() % kRecords) + 1;

    const QString question = QStringLiteral("题目"), answer = QStringLiteral("答案");
    double bestOurs = 1e9, bestBare = 1e9;
    size_t sink = 0;
    for (int round = 0; round < 5; ++round) {
        double t0 = Now();
        for (int n : numbers) {
            q.Close();
            q.SQL().Clear();
            q.SQL().Add(questiondb::FetchByNumberStatement(QString::number(n)));
            q.Open();
            sink += size_t(q.FieldByName(question)->AsString().size());
            sink += size_t(q.FieldByName(answer)->AsString().size());
        }
        double t1 = Now();
        bestOurs = std::min(bestOurs, t1 - t0);

        t0 = Now();
        for (int n : numbers) {
            sqlite3_bind_int64(st, 1, n);
            if (sqlite3_step(st) == SQLITE_ROW) {
                std::string a(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                              size_t(sqlite3_column_bytes(st, 1)));
                std::string b(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                              size_t(sqlite3_column_bytes(st, 2)));
                sink += a.size() + b.size();
            }
            sqlite3_reset(st);
        }
        t1 = Now();
        bestBare = std::min(bestBare, t1 - t0);
    }
    sqlite3_finalize(st);
    sqlite3_close(bare);
    std::printf("(checksum %zu)\n", sink);
    const double per = 1e6 / double(numbers.size());
    return Report("fetch by number, per fetch", "us", bestOurs * per, bestBare * per, 3.0);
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
