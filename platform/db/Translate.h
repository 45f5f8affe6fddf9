#pragma once
// The statement texts of the programs as SQLite takes them. Inside this library only.

#include <QString>

#include <cstdint>
#include <string>

namespace adodb_detail {

// What a statement text becomes for the engine.
// What a statement text becomes for the engine.
struct Command {
    std::string sql;
    bool bindNumber = false;
    int64_t number = 0;
};

// A whole number in decimal digits, with an optional minus sign and nothing else.
bool ParseWholeNumber(const QString& text, int64_t& out);

// A table or column name as a quoted SQL identifier.
QString QuoteIdentifier(const QString& name);

// Two statement forms are handled here: the fetch of one record by a whole number, whose number
// is bound rather than spliced into the text (a malformed one fails like a syntax error), and
// "Delete * from <table>", which SQLite does not accept as written. Everything else goes to the
// engine as it stands.
Command Translate(const QString& text);

} // namespace adodb_detail
