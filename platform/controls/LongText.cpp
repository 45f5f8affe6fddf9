#include "platform/controls/LongText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace longtext {
namespace {

// What a cut must not meet: length variants, which Qt picks by the whole text's width, and
// explicit directions, which reach arbitrarily far.
bool ReachesFar(char16_t c) {
    return c == 0x9C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool AnyReachesFar(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return ReachesFar(c.unicode()); });
}

bool BreaksLine(char32_t c) {
    return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

char32_t CodePointAt(const QString& t, int i, int& size) {
    const QChar c = t[i];
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
        size = 2;
        return QChar::surrogateToUcs4(c, t[i + 1]);
    }
    size = 1;
    return c.unicode();
}

bool LeftAligned(int flags) {
    const int h = flags & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    return h == 0 || h == Qt::AlignLeft;
}

// A run of "&" parses in pairs from its start: i starts a character unless an odd run ends before.
int ProperStart(const QString& t, int i, bool mnemonics) {
    if (!mnemonics) return i;
    int run = 0;
    while (i - run > 0 && t[i - run - 1] == u'&') ++run;
    return run % 2 ? i - 1 : i;
}

// An end that splits no surrogate pair and parts no access-key marker from its character.
int ProperEnd(const QString& t, int from, int e, bool mnemonics) {
    const int len = int(t.size());
    if (e >= len) return len;
    if (t[e - 1].isHighSurrogate() && t[e].isLowSurrogate()) ++e;
    if (mnemonics && e < len) {
        int run = 0;
        while (e - run - 1 >= from && t[e - run - 1] == u'&') ++run;
        if (run % 2) ++e;
    }
    return std::min(e, len);
}

// A piece of text as Qt's text drawing lays it out: carriage returns and tabs as blanks, line
// feeds as line separators, access-key markers taken out and their characters underlined.
struct Prepared {
    QString text;
    std::vector<int> raw; // where each character starts in the source (at its marker); then `to`
    QList<QTextLayout::FormatRange> underlines;
};

Prepared Prepare(const QString& t, int from, int to, bool mnemonics) {
    Prepared p;
    p.text.reserve(to - from);
    p.raw.reserve(size_t(to - from) + 1);
    for (int i = from; i < to; ++i) {
        const int at = i;
        QChar c = t[i];
        if (mnemonics && c == u'&') {
            if (i + 1 >= to) break;
            c = t[++i];
            if (c != u'&') {
                QTextLayout::FormatRange r;
                r.start = int(p.text.size());
                r.length = 1;
                r.format.setFontUnderline(true);
                p.underlines.append(r);
            }
        }
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
        p.text.append(c);
        p.raw.push_back(at);
    }
    p.raw.push_back(to);
    return p;
}

struct Line {
    int start, end; // in the prepared text
    qreal top, height, natural;
};

// The lines as Qt's text drawing places them: tops on whole pixels, a leading apart.
std::vector<Line> LayOut(const Prepared& p, const QFont& font, qreal width) {
    QTextLayout layout(p.text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setFormats(p.underlines);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    std::vector<Line> lines;
    qreal height = -leading;
    layout.beginLayout();
    for (;;) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        height = std::ceil(height + leading);
        l.setPosition(QPointF(0, height));
        const qreal h = l.ascent() + l.descent();
        lines.push_back({l.textStart(), l.textStart() + l.textLength(), height, h,
                         l.naturalTextWidth()});
        height += h;
    }
    layout.endLayout();
    return lines;
}

bool RightToLeft(QChar::Direction d) {
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
}

// The end of a window of text from `from`: about n characters, and where the text runs right to
// left, past the next strong character, which settles the direction of what comes before it.
// -1 when no such character comes soon.
int WindowEnd(const QString& t, int from, int n, bool mnemonics) {
    const int len = int(t.size());
    int e = ProperEnd(t, from, int(std::min<std::int64_t>(len, std::int64_t(from) + n)), mnemonics);
    if (e >= len) return len;
    bool rtl = false;
    for (int i = from, size = 1; i < e && !rtl; i += size)
        rtl = RightToLeft(QChar::direction(CodePointAt(t, i, size)));
    if (!rtl) return e;
    const int bound = int(std::min<std::int64_t>(len, std::int64_t(e) + 65536));
    for (int i = e, size = 1; i < bound; i += size) {
        const QChar::Direction d = QChar::direction(CodePointAt(t, i, size));
        if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL)
            return ProperEnd(t, from, i + size, mnemonics);
    }
    return bound >= len ? len : -1;
}

// Where the line after a word wider than its line starts: at the first break after the word
// and its blanks (raw index), or at the end.
int NextLineStart(const QString& t, int from, bool mnemonics) {
    const int len = int(t.size());
    constexpr int kContext = 64;
    constexpr int kWindow = 65536;
    auto alnum = [&t](int i) {
        const char16_t c = t[i].unicode();
        return c < 128 && QChar::isLetterOrNumber(c);
    };
    int scan = from + 1;
    for (;;) {
        // Between two letters or digits of ASCII no line may break.
        while (scan < len && alnum(scan - 1) && alnum(scan)) ++scan;
        if (scan >= len) return len;
        const int w0 = ProperStart(t, std::max(from, scan - kContext), mnemonics);
        const int w1 = ProperEnd(t, w0, int(std::min<std::int64_t>(len, std::int64_t(w0) + kWindow)),
                                 mnemonics);
        const Prepared p = Prepare(t, w0, w1, mnemonics);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, p.text);
        const int size = int(p.text.size());
        const int trusted = w1 >= len ? size : size - kContext;
        for (int b = finder.toNextBoundary(); b >= 0 && b <= trusted; b = finder.toNextBoundary())
            if (b > 0 && p.raw[size_t(b)] > from) return p.raw[size_t(b)];
        if (w1 >= len) return len;
        scan = std::max(scan + 1, p.raw[size_t(std::max(0, trusted))]);
    }
}

// The characters of `from`..`to` after `cut`, one of each in their first order, as the line's
// drawing takes them (markers kept as "&&").
QString OneOfEach(const QString& t, int cut, int to, bool mnemonics) {
    std::vector<std::uint64_t> seen((0x110000 + 63) / 64, 0);
    QString out;
    for (int i = cut; i < to; ++i) {
        if (mnemonics && t[i] == u'&') {
            if (i + 1 >= to) break;
            ++i;
        }
        int size = 1;
        char32_t c = CodePointAt(t, i, size);
        i += size - 1;
        if (c == u'\r' || c == u'\t') c = u' ';
        if (BreaksLine(c)) continue;
        std::uint64_t& word = seen[c / 64];
        const std::uint64_t bit = std::uint64_t(1) << (c % 64);
        if (word & bit) continue;
        word |= bit;
        if (mnemonics && c == u'&') out += u'&';
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// One line of t from `from` to `to` drawn `width` wide: a beginning that reaches well past the
// right edge, then one of each character of the rest for the line's height. Where the line holds
// right-to-left text the cut comes after a left-to-right letter, as nothing after one moves what
// comes before it; nullopt when there is no such letter.
std::optional<QString> CutLine(const QString& t, int from, int to, const QFont& font, int width,
                               bool mnemonics) {
    const QFontMetrics fm(font);
    const std::int64_t need = std::int64_t(std::max(width, 0)) + 2 * fm.height() + 8;
    const int measure = Qt::TextSingleLine | (mnemonics ? Qt::TextShowMnemonic : 0);
    int cut = from;
    for (std::int64_t n = 256;; n *= 4) {
        cut = ProperEnd(t, from, int(std::min<std::int64_t>(to, from + n)), mnemonics);
        if (cut >= to) return t.mid(from, to - from);
        if (fm.size(measure, t.mid(from, cut - from)).width() >= need) break;
    }
    bool rtl = false;
    for (int i = from, size = 1; i < to && !rtl; i += size)
        rtl = RightToLeft(QChar::direction(CodePointAt(t, i, size)));
    if (rtl) {
        int i = cut, size = 1;
        while (i < to && QChar::direction(CodePointAt(t, i, size)) != QChar::DirL) i += size;
        if (i >= to) return std::nullopt;
        cut = i + size;
    }
    return t.mid(from, cut - from) + OneOfEach(t, cut, to, mnemonics);
}

qreal OneLineHeight(const QString& shown, const QFont& font, bool mnemonics) {
    const Prepared p = Prepare(shown, 0, int(shown.size()), mnemonics);
    const std::vector<Line> lines = LayOut(p, font, 0x01000000);
    return lines.empty() ? QFontMetricsF(font).height() : lines.front().height;
}

int OneLineFlags(int flags) {
    return (flags & ~(Qt::TextWordWrap | Qt::AlignVertical_Mask)) | Qt::TextSingleLine |
           Qt::TextDontClip | Qt::AlignTop;
}

} // namespace

bool LeftToRight(const QString& text, Qt::LayoutDirection direction) {
    return direction == Qt::LeftToRight ||
           (direction == Qt::LayoutDirectionAuto && !text.isRightToLeft());
}

QString OneLine(const QString& text, const QFont& font, int flags, int width,
                Qt::LayoutDirection direction) {
    if (text.size() < kLongText) return text;
    const int unsupported = Qt::TextDontClip | Qt::TextExpandTabs | Qt::TextJustificationForced |
                            Qt::TextHideMnemonic | Qt::TextForceRightToLeft | Qt::TextWordWrap |
                            Qt::TextWrapAnywhere;
    const bool ltr = (flags & Qt::TextForceLeftToRight) || LeftToRight(text, direction);
    if (!(flags & Qt::TextSingleLine) || (flags & unsupported) || !LeftAligned(flags) || !ltr)
        return text;
    // A grid paints the same long texts again and again (on the GUI thread): the last cuts are
    // kept, with their texts, so that a text at the same address is the same text.
    struct Kept {
        QString text, font;
        int flags = 0, width = 0;
        QString shown;
    };
    static Kept kept[2];
    static int next = 0;
    const QString fontKey = font.key();
    for (const Kept& k : kept)
        if (k.text.constData() == text.constData() && k.text.size() == text.size() &&
            k.flags == flags && k.width == width && k.font == fontKey)
            return k.shown;
    QString shown = text;
    if (std::none_of(text.begin(), text.end(), [](QChar c) {
            return ReachesFar(c.unicode()) || (c != u'\n' && BreaksLine(c.unicode()));
        }))
        if (std::optional<QString> cut =
                CutLine(text, 0, int(text.size()), font, width, flags & Qt::TextShowMnemonic))
            shown = *cut;
    kept[next] = {text, fontKey, flags, width, shown};
    next = (next + 1) % 2;
    return shown;
}

std::optional<Wrapped> Wrap(const QString& text, const QFont& font, int flags, int width,
                            int limit) {
    const int len = int(text.size());
    const int unsupported = Qt::TextSingleLine | Qt::TextDontClip | Qt::TextExpandTabs |
                            Qt::TextJustificationForced | Qt::TextHideMnemonic |
                            Qt::TextForceRightToLeft | Qt::TextWrapAnywhere |
                            Qt::TextIncludeTrailingSpaces;
    const int vertical = flags & Qt::AlignVertical_Mask;
    if (len < kLongText || !(flags & Qt::TextWordWrap) || (flags & unsupported) ||
        !LeftAligned(flags) || (vertical != 0 && vertical != Qt::AlignTop) || AnyReachesFar(text))
        return std::nullopt;
    const bool mnemonics = flags & Qt::TextShowMnemonic;
    const qreal leading = QFontMetricsF(font).leading();
    const qreal lineWidth = std::max(width, 0);

    Wrapped out;
    out.source = text;
    out.font = font;
    out.flags = flags;
    out.width = width;
    out.limit = std::max(limit, 1);
    int start = 0; // of the lines still to lay out
    int top = 0;
    for (;;) {
        // Lines from `start` as the whole text has them: all but the last two of a window, whose
        // breaks may look past its end; a line that ends the window wider than the line width is
        // one word going on past it.
        Prepared p;
        std::vector<Line> lines;
        int known = 0, beyond = -1;
        bool atEnd = false, longWord = false;
        for (std::int64_t n = 4096;; n *= 2) {
            const int end = WindowEnd(text, start, int(std::min<std::int64_t>(n, len)), mnemonics);
            if (end < 0) return std::nullopt;
            p = Prepare(text, start, end, mnemonics);
            lines = LayOut(p, font, lineWidth);
            const int m = int(lines.size());
            atEnd = end >= len;
            longWord = !atEnd && m > 0 && lines.back().natural > lineWidth;
            known = atEnd ? m : longWord ? m - 1 : std::max(0, m - 2);
            beyond = -1;
            for (int i = 0; i < known && beyond < 0; ++i)
                if (top + lines[size_t(i)].top >= out.limit) beyond = i;
            if (atEnd || longWord || beyond >= 0) break;
        }
        // The lines that show, and one more where it is known, so that the last to show is drawn
        // with what follows it.
        const int drawn = beyond >= 0 ? std::min(known, beyond + 1) : known;
        if (drawn > 0)
            out.parts.push_back(
                {text.mid(start, p.raw[size_t(lines[size_t(drawn - 1)].end)] - start), top, false});
        if (beyond >= 0) {
            out.height = top + int(lines[size_t(beyond)].top);
            return out;
        }
        if (!longWord) {
            out.height = lines.empty()
                             ? top
                             : int(std::ceil(top + lines.back().top + lines.back().height));
            out.complete = true;
            return out;
        }
        const Line& word = lines.back();
        const int lineTop = top + int(word.top);
        if (lineTop >= out.limit) {
            out.height = lineTop;
            return out;
        }
        const int from = p.raw[size_t(word.start)];
        const int to = NextLineStart(text, from, mnemonics);
        const std::optional<QString> cut = CutLine(text, from, to, font, width, mnemonics);
        if (!cut) return std::nullopt;
        const qreal h = OneLineHeight(*cut, font, mnemonics);
        out.parts.push_back({*cut, lineTop, true});
        if (to >= len) {
            out.height = int(std::ceil(lineTop + h));
            out.complete = true;
            return out;
        }
        top = int(std::ceil(lineTop + h + leading));
        start = to;
        if (top >= out.limit) {
            out.height = top;
            return out;
        }
    }
}

void Draw(QPainter& painter, const Wrapped& wrapped, const QRect& area) {
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (const Wrapped::Part& part : wrapped.parts) {
        const QRect r(area.left(), area.top() + part.y, area.width(),
                      std::max(1, area.height() - part.y));
        const int flags = part.oneLine ? OneLineFlags(wrapped.flags)
                                       : wrapped.flags | Qt::TextDontClip;
        painter.drawText(r, flags | Qt::TextForceLeftToRight, part.text);
    }
    painter.restore();
}

} // namespace longtext
