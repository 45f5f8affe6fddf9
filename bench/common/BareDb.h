#pragma once
// The floors' bare handle on a bank: SQLCipher's own calls, with the key and cipher settings the
// programs' connection gives it (through ApplyKey, as the connection does).

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// Opens path read-write, as the connection does, with the password and the banks' cipher
// settings and a busy timeout. Exits 2 when the file cannot be opened.
sqlite3* OpenBare(const QString& path, const QString& password);

// A prepared statement on db; exits 2 when it does not prepare.
sqlite3_stmt* Prepare(sqlite3* db, const QString& sql);

} // namespace bench
