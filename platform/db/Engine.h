#pragma once
// What the connection and the dataset share of the engine, inside this library only: its error
// message, the prepared statements the connection keeps for the queries, and their reset.

#include "platform/db/ADODB.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace adodb_detail {

QString EngineMessage(sqlite3* db);
[[noreturn]] void EngineFail(sqlite3* db);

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
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool described = false;
    QStringList names;
    std::vector<TFieldType> types;
    QString table;
    QStringList origins;
    int keyField = -1;
};

} // namespace adodb_detail

struct TADOConnection::Impl {
    std::vector<std::unique_ptr<adodb_detail::Statement>> cache; // most recently used last

    // The statement of this text, prepared once and kept while it is among the most recent.
    adodb_detail::Statement& Prepare(sqlite3* db, const std::string& sql);
    void Clear();
};
