/*
 * Gives the database tests a temporary folder with one database path, helpers that create and open
 * question databases the way the programs do, and a second route into the same files through the
 * SQLCipher C API. DbFixture::SetUp only picks path_ and creates nothing; MakeDb writes the file,
 * and Setup then binds a connection and the whole-table query to it. RawDb opens the file on its
 * own connection, so a test can check what actually reached the file, or change it behind an open
 * dataset. FileHash and WriteBytes let tests build broken files and prove that a file was left
 * exactly as it was.
 */
#pragma once
// A temporary folder holding question databases, and direct access to them past the dataset.

#include "platform/db/ADODB.h"
#include "questiondb/QuestionDb.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The password holds characters that a connection string has to quote, so any slip in quoting
// breaks every opening in these tests.
inline const QString kTestPassword = QStringLiteral("test;pw\"1");

inline QByteArray FileHash(const QString& path) {
    QFile f(path);
    // A missing or unreadable file hashes to an empty array, so two checks on an absent file
    // compare equal.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate makes writing an empty array leave a zero-length file; a failed ASSERT here returns
    // only from this function.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The engine opened directly, with the pinned cipher settings.
class RawDb {
public:
    RawDb(const QString& path, const QString& password) {
        // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing file fails the
        // expectation instead of being created.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        if (!password.isEmpty()) {
            const QByteArray k = password.toUtf8();
            sqlite3_key(db_, k.constData(), int(k.size()));
            Exec("PRAGMA cipher_page_size = 4096");
        }
        // Waits up to 5000 ms for a lock held by another connection, such as a dataset under test,
        // instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    // The first column of the first row as text ("<null>" for no value, "<none>" for no row).
    std::string Scalar(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out = "<none>";
        if (st && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        sqlite3_finalize(st);
        return out;
    }
    // Every row of a statement as the engine gives it, each value as text ("<null>" for none).
    std::vector<QStringList> Rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        std::vector<QStringList> rows;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL:
                    row << QStringLiteral("<null>");
                    break;
                case SQLITE_INTEGER:
                    row << QString::number(sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    // Fifteen significant digits, so a stored 1.5 reads "1.5".
                    row << QString::number(sqlite3_column_double(st, i), 'g', 15);
                    break;
                default: {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    // The length comes from sqlite3_column_bytes, read after sqlite3_column_text,
                    // so an embedded zero byte does not cut the text short; blobs also arrive here
                    // and are decoded as UTF-8.
                    row << QString::fromUtf8(t, sqlite3_column_bytes(st, i));
                }
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        return rows;
    }
    // Public, so a test can pass the handle straight to the C API.
    sqlite3* db_ = nullptr;
};

// Every record of an open query from the first, each field as text ("<null>" for no value).
inline std::vector<QStringList> Rows(TADOQuery& q) {
    std::vector<QStringList> rows;
    // Starts at First and leaves the query at Eof, so the caller must reposition it afterwards.
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << (q.Fields(i)->IsNull() ? QStringLiteral("<null>") : q.Fields(i)->AsString());
        rows.push_back(row);
    }
    return rows;
}

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Only the name is chosen here; the file exists once MakeDb or a test creates it.
        path_ = dir_.filePath(QStringLiteral("db.DLL"));
    }

    QString ConnectionString(const QString& path, const QString& password = kTestPassword) const {
        QString cs = questiondb::BuildConnectionString(password);
        QString quoted = path;
        // Double quotes are doubled inside the quoted value: a path a"b becomes Data
        // Source="a""b". If the built string lacks the exact text Data Source=db.DLL, replace
        // changes nothing and the default source stays.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return cs.replace(QStringLiteral("Data Source=db.DLL"),
                          QStringLiteral("Data Source=\"") + quoted + QLatin1Char('"'));
    }

    void MakeDb(const std::vector<questiondb::QuestionText>& records = {}) {
        // With no records given, the database gets an empty table.
        questiondb::CreateQuestionDatabase(path_, kTestPassword, records);
    }

    // Sets up a connection and the whole-table query on path_, the way the programs do.
    void Setup(TADOConnection& c, TADOQuery& q, const QString& password = kTestPassword) {
        // The connection string is assigned after SetupConnection and before SetupQuestionQuery,
        // so the temporary path is the last value written before the query is bound.
        questiondb::SetupConnection(c, password);
        c.ConnectionString = ConnectionString(path_, password);
        questiondb::SetupQuestionQuery(q, c);
    }

    QTemporaryDir dir_;
    QString path_;
};
