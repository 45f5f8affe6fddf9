#pragma once
// How a failing check prints Qt's values: a QString as its text in quotes (Chinese as it is), a
// QByteArray as its bytes with those outside printable ASCII escaped, sizes and rectangles as
// WxH and WxH+X+Y. Containers of them
// (QStringList, std::vector<QString>) print their elements through these. Every test target
// includes this header first (tests/CMakeLists.txt): a translation unit without it would
// instantiate Google Test's byte dump for these types, and the linker may keep either one.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdio>
#include <ostream>
#include <string>

namespace quiz_test_printers {

// Quotes, backslashes and control characters escaped, C style.
inline std::string Escaped(unsigned c) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", c);
    return code;
}

} // namespace quiz_test_printers

inline void PrintTo(const QString& s, std::ostream* os) {
    QString out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\' || u < 0x20 || u == 0x7F)
            out += QString::fromStdString(quiz_test_printers::Escaped(u));
        else
            out += c;
    }
    *os << '"' << out.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os) {
    std::string out = "\"";
    for (const char ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F)
            out += quiz_test_printers::Escaped(c);
        else
            out += ch;
    }
    *os << out << '"';
}

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << 'x' << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << (r.x() < 0 ? "" : "+") << r.x()
        << (r.y() < 0 ? "" : "+") << r.y();
}
