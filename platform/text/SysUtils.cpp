#include "platform/text/SysUtils.h"

#include "platform/base/Exceptions.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

[[noreturn]] void ConvertError(const QString& s) {
    throw EConvertError(QLatin1Char('\'') + s + QStringLiteral("' is not a valid integer value"));
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// One converter per direction and thread, opened at first use: opening costs far more than a
// conversion, and the settings file is read on every pointer move of a drag.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return cd_;
    }

private:
    iconv_t cd_;
};

Converter& ToGbk() {
    thread_local Converter c("CP936", "UTF-32LE");
    return c;
}

Converter& FromGbk() {
    thread_local Converter c("UTF-16LE", "CP936");
    return c;
}

bool IsGbkPair(char lead, char trail) {
    const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
    return l >= 0x81 && l <= 0xFE && t >= 0x40 && t <= 0xFE && t != 0x7F;
}

bool IsAscii(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

} // namespace

int32_t StrToInt(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* end = p + s.size();
    while (p != end && *p == u' ') ++p;
    bool negative = false;
    if (p != end && (*p == u'-' || *p == u'+')) {
        negative = *p == u'-';
        ++p;
    }
    bool hex = false;
    if (p != end && (*p == u'$' || *p == u'x' || *p == u'X')) {
        hex = true;
        ++p;
    } else if (end - p >= 2 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        hex = true;
        p += 2;
    }
    if (p == end) ConvertError(s);

    uint32_t value = 0;
    if (hex) {
        for (; p != end; ++p) {
            const int d = HexDigit(*p);
            if (d < 0 || value > 0x0FFFFFFFu) ConvertError(s);
            value = value << 4 | static_cast<uint32_t>(d);
        }
        // The 32 bits are a signed number; negating wraps as the original's did.
        return static_cast<int32_t>(negative ? 0u - value : value);
    }
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; p != end; ++p) {
        if (*p < u'0' || *p > u'9') ConvertError(s);
        const uint32_t d = *p - u'0';
        if (value > (limit - d) / 10) ConvertError(s);
        value = value * 10 + d;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

QString IntToStr(int32_t value) {
    return QString::number(value);
}

QByteArray UnicodeToGbk(const QString& s) {
    if (s.isEmpty()) return QByteArray();
    bool ascii = true;
    for (QChar c : s)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return s.toLatin1();

    const QList<uint> ucs4 = s.toUcs4();                // unpaired surrogates arrive as U+FFFD
    QByteArray out(ucs4.size() * 2, Qt::Uninitialized); // at most two bytes a character
    Converter& conv = ToGbk();
    if (!conv.ok()) return QByteArray(ucs4.size(), '?');
    iconv_t cd = conv.get();
    char* in = const_cast<char*>(reinterpret_cast<const char*>(ucs4.constData()));
    size_t inLeft = static_cast<size_t>(ucs4.size()) * 4;
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A character GBK lacks: the file cannot hold it.
        *o++ = '?';
        --outLeft;
        in += 4;
        inLeft -= 4;
    }
    out.truncate(o - out.data());
    return out;
}

QString GbkToUnicode(const QByteArray& bytes) {
    if (IsAscii(bytes.constData(), bytes.size())) return QString::fromLatin1(bytes);

    QString out(bytes.size(), Qt::Uninitialized); // never more than one unit a byte
    Converter& conv = FromGbk();
    if (!conv.ok()) return QString::fromLatin1(bytes);
    iconv_t cd = conv.get();
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* o = reinterpret_cast<char*>(out.data());
    size_t outLeft = static_cast<size_t>(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // An unassigned double-byte code is one replacement character; any other invalid or
        // cut-off byte is one too, and decoding carries on with the next byte.
        const char16_t replacement = 0xFFFD;
        memcpy(o, &replacement, 2);
        o += 2;
        outLeft -= 2;
        const size_t skip = inLeft >= 2 && IsGbkPair(in[0], in[1]) ? 2 : 1;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate((o - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}
