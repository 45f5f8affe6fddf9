/*
 * Gives the benchmarks a raw SQLCipher handle on a bank, keyed through ApplyKey with questiondb's
 * CipherSettings, and prepared statements on it; any failure prints SQLite's message and ends the
 * process with status 2.
 */
#include "bench/common/BareDb.h"

#include "platform/db/Cipher.h"
#include "questiondb/QuestionDb.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace bench {

sqlite3* OpenBare(const QString& path, const QString& password) {
    sqlite3* db = nullptr;
    // ApplyKey runs only after a successful open, because of the short-circuit.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        ApplyKey(db, password, questiondb::CipherSettings()) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path),
                     db ? sqlite3_errmsg(db) : "out of memory");
        std::exit(2);
    }
    // Waits up to 5000 ms on a lock held by another connection to the same file instead of failing
    // at once.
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

} // namespace bench
