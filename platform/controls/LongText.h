#pragma once
// Long texts drawn without laying out what cannot show. Qt lays a text out whole before it draws
// any of it, which for a text of millions of characters takes seconds. These find the part of a
// long text that shows, so that drawing that part gives what drawing the whole text gives where
// anyone can see it.

#include <QFont>
#include <QString>
#include <optional>
#include <vector>

class QPainter;
class QRect;

namespace longtext {

// Texts shorter than this are laid out whole, as Qt does.
constexpr int kLongText = 16384;

// True when a painter of this direction lays the text out left to right (the automatic
// direction takes the text's first strong character's).
bool LeftToRight(const QString& text, Qt::LayoutDirection direction);

// What to draw in place of `text` on one line `width` pixels wide, with single-line flags,
// left-aligned and clipped: a beginning that reaches well past the right edge, then one of each
// character of the rest, so that the line keeps the height the whole text gives it. The text
// itself when it is short, or when a cut could move what shows (other alignments, right to left,
// length variants, line separators, explicit directions).
QString OneLine(const QString& text, const QFont& font, int flags, int width,
                Qt::LayoutDirection direction);

// A word-wrapped text laid out at a width, down to a limit: the lowest line anyone can see starts
// above it.
struct Wrapped {
    struct Part {
        QString text; // lines of the text from their start, or one line cut as OneLine cuts
        int y;
        bool oneLine;
    };
    // What was laid out.
    QString source;
    QFont font;
    int flags = 0;
    int width = 0;
    int limit = 0;

    std::vector<Part> parts;
    // The whole text's height when every line was laid out, else the top of the first line
    // left out (at or below the limit).
    int height = 0;
    bool complete = false;
};

// Nullopt when the text is short or its layout cannot be cut: then lay it out whole. Word-wrapped,
// left-aligned, top-aligned flags, left to right.
std::optional<Wrapped> Wrap(const QString& text, const QFont& font, int flags, int width,
                            int limit);

// Draws what Wrap laid out into area, whose top-left corner is the text's, clipped to area, left
// to right.
void Draw(QPainter& painter, const Wrapped& wrapped, const QRect& area);

} // namespace longtext
