#pragma once
// What the connection and the dataset share of the engine, inside this library only: its error
// message, the prepared statements the connection keeps for the queries, their reset, the
// reading of a whole result and the result read ahead.

#include "platform/db/ADODB.h"
#include "platform/db/Translate.h"

#include "platform/base/FileStamp.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace adodb_detail {

QString EngineMessage(sqlite3* db);
[[noreturn]] void EngineFail(sqlite3* db);

struct Statement;
// A new prepared statement of one SQL statement (nothing but blanks and ";" after it).
std::unique_ptr<Statement> PrepareStatement(sqlite3* db, const std::string& sql);

// Statements are kept prepared and reset after every use, so no read lock outlives a call.
struct ResetGuard {
    sqlite3_stmt* stmt;
    ~ResetGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// A prepared statement and, once a query has read it, the description of its result.
struct Statement {
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool described = false;
    QStringList names;
    std::vector<TFieldType> types;
    QString table;
    QStringList origins;
    int keyField = -1;
};

// A statement's whole result as a query holds it.
struct Snapshot {
    PodBuffer<Cell> cells; // row after row, one cell for each column
    PodBuffer<char> text;  // bytes of every text cell
    int rows = 0;
};

// Reads one value of the current row into c, its text into text.
void ReadCell(sqlite3_stmt* st, int column, Cell& c, PodBuffer<char>& text);

// Binds c's number, steps s to its end and reads every row into out, describing s when it has
// not been (and again when a schema changed by another program shows in the first step). False,
// with nothing read, when the statement returns no result set; EOleException when the engine
// fails. s is reset afterwards.
bool ReadResult(sqlite3* db, Statement& s, const Command& c, Snapshot& out);

// A statement's result read ahead on a connection's handle, and what it was read against.
struct ReadAhead {
    QString text; // the statement as the query holds it
    Snapshot snapshot;
    int64_t dataVersion = -1; // before the read
    int64_t ownChanges = 0;   // sqlite3_total_changes before the read
    QString source;
    FileStamp stamp; // of the file, before it was opened
};

} // namespace adodb_detail

struct TADOConnection::Impl {
    std::vector<std::unique_ptr<adodb_detail::Statement>> cache; // most recently used last
    // Read ahead on the handle this connection took; dropped at its first use.
    std::unique_ptr<adodb_detail::ReadAhead> readAhead;

    // The statement of this text, prepared once and kept while it is among the most recent.
    adodb_detail::Statement& Prepare(sqlite3* db, const std::string& sql);
    // Keeps a statement prepared elsewhere on this handle as Prepare would have.
    void Adopt(std::unique_ptr<adodb_detail::Statement> s);
    // The result read ahead for this statement text into out, when reading it now would give the
    // same; true when taken. What was read ahead is dropped either way.
    bool TakeReadAhead(sqlite3* db, const QString& text, adodb_detail::Snapshot& out);
    void Clear();
};
