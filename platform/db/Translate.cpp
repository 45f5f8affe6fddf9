/*
 * Turns a statement text into the Command the engine runs: Translate tries the one-record fetch
 * form first, then "delete * from", and otherwise passes the text through unchanged; the other two
 * functions serve the fetch rewrite.
 */
#include "platform/db/Translate.h"

#include "platform/base/Exceptions.h"

#include <QRegularExpression>

namespace adodb_detail {

bool ParseWholeNumber(const QString& text, int64_t& out) {
    // "\z" anchors at the very end, so "42\n" fails; toLongLong still refuses values beyond int64,
    // such as "9223372036854775808".
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+\\z"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    out = text.toLongLong(&ok, 10);
    return ok;
}

QString QuoteIdentifier(const QString& name) {
    QString q = name;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

Command Translate(const QString& text) {
    // For "select * from T where id=42", capture 1 is "select * from T where ", 2 is "id" and 3 is
    // "42".
    static const QRegularExpression fetch(
        QStringLiteral("^(\\s*select\\s+\\*\\s+from\\s+\\S+\\s+where\\s+)([^\\s=]+)=(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression deleteAll(QStringLiteral("^\\s*delete\\s+\\*\\s+from\\s+"),
                                              QRegularExpression::CaseInsensitiveOption);
    Command c;
    if (auto m = fetch.match(text); m.hasMatch()) {
        const QString number = m.captured(3);
        if (!ParseWholeNumber(number, c.number))
            throw EOleException(QStringLiteral("Syntax error in query expression '%1=%2'.")
                                    .arg(m.captured(2), number));
        c.sql =
            (m.captured(1) + QuoteIdentifier(m.captured(2)) + QStringLiteral("=?")).toStdString();
        c.bindNumber = true;
        return c;
    }
    if (auto m = deleteAll.match(text); m.hasMatch()) {
        // Only the "delete * from " prefix is replaced; the table name and anything after it are
        // kept.
        c.sql = (QStringLiteral("DELETE FROM ") + text.mid(m.capturedEnd())).toStdString();
        return c;
    }
    c.sql = text.toStdString();
    return c;
}

} // namespace adodb_detail
