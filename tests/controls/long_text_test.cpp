// Long texts drawn only as far as they show: what shows equals what the whole text shows.
#include "platform/controls/Forms.h"
#include "platform/controls/Labels.h"
#include "platform/controls/LongText.h"
#include "tests/app/TestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// The size is set in pixels, so glyph sizes do not depend on screen resolution.
QFont Font(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A white fill makes any drawn pixel differ from an undrawn one.
QImage Blank(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Text drawn as a cell draws it: one line in a rectangle, clipped to it.
QImage Cell(const QFont& font, QSize size, int flags, const QString& text) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    // Both the cut text and the whole text go through this same call with the same font, size and
    // flags, so equal images mean equal visible output.
    p.drawText(QRect(QPoint(0, 0), size), flags, text);
    return image;
}

// The first row at which two images of one size differ, -1 when none does.
int FirstDifferentRow(const QImage& a, const QImage& b) {
    // Scans row by row, so the result is the topmost differing row.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return y;
    return -1;
}

struct LongCase {
    const char* what;
    QString text;
};

// Long texts of the kinds a question bank may hold, every one past the length where cutting
// starts, and each with something that shows near its beginning.
std::vector<LongCase> LongTexts() {
    // n is a quarter more than kLongText, so every text built here passes the length at which
    // cutting starts.
    const int n = longtext::kLongText + longtext::kLongText / 4;
    // Repeats the unit n / length + 1 times, which reaches at least n characters. For example,
    // with n = 100 and an 18-character unit, 100 / 18 + 1 = 6 copies give 108.
    auto fill = [n](const QString& unit) { return unit.repeated(n / int(unit.size()) + 1); };
    return {
        {"Chinese", fill(QStringLiteral("这是一道很长的题目，"))},
        {"words", fill(QStringLiteral("lorem ipsum dolor "))},
        {"one word", QString(n, QLatin1Char('x'))},
        {"hexadecimal digits", fill(QStringLiteral("0123456789ABCDEF"))},
        {"digits", fill(QStringLiteral("1234567890"))},
        {"undecodable bytes", QString(n, QChar(QChar::ReplacementCharacter))},
        {"lines", fill(QStringLiteral("第一行的题目文字\r\n"))},
        {"access keys", QStringLiteral("A&&B &Title ") + fill(QStringLiteral("&x&&y "))},
        {"a Chinese letter far behind Latin ones", QString(n, QLatin1Char('a')) + u'中'},
        {"right to left among left to right",
         QStringLiteral("abc שלום עולם def 123 مرحبا ghi ") + fill(QStringLiteral("word "))},
        {"a long word among short ones",
         QStringLiteral("问题：") + QString(n, QLatin1Char('A')) + QStringLiteral(" 后面的文字") +
             fill(QStringLiteral("短句子。"))},
        {"tabs and blanks", fill(QStringLiteral("\ta  b\t\tc   "))},
    };
}

TEST(LongTextOneLine, ShowsWhatTheWholeTextShowsInACell) {
    // A small font in a 17-pixel-high cell and a large bold one in a 60-pixel cell.
    const QFont grid = Font("MS Sans Serif", 11);
    const QFont big = Font("黑体", 43, true);
    // TextShowMnemonic means ampersands are processed, so the access-key texts check that a cut
    // keeps their effect on what shows.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    for (const LongCase& c : LongTexts()) {
        SCOPED_TRACE(c.what);
        for (const auto& [font, size] : {std::pair{grid, QSize(400, 17)}, {big, QSize(900, 60)}}) {
            // OneLine is given only the width and the direction, not the cell's height.
            const QString shown =
                longtext::OneLine(c.text, font, flags, size.width(), Qt::LeftToRight);
            // Whatever kLongText is, the returned text must stay under 4096 characters.
            EXPECT_LT(shown.size(), 4096) << "the cell lays out only a beginning";
            // -1 means every pixel matches the cell drawn from the whole text.
            EXPECT_EQ(FirstDifferentRow(Cell(font, size, flags, shown),
                                        Cell(font, size, flags, c.text)),
                      -1);
        }
    }
}

TEST(LongTextOneLine, KeepsTheWholeTextWhereACutCouldMoveWhatShows) {
    const QFont font = Font("MS Sans Serif", 11);
    const int single = Qt::AlignVCenter | Qt::TextSingleLine;
    // "lorem ipsum " has 12 characters, so kLongText / 6 copies make about twice kLongText, long
    // enough that only each case's own condition keeps the text whole.
    const QString words = QStringLiteral("lorem ipsum ").repeated(longtext::kLongText / 6);
    struct Case {
        const char* what;
        QString text;
        int flags;
        Qt::LayoutDirection direction;
    };
    // In each case, the alignment, direction, wrapping, missing clip, a special character or the
    // short length keeps the text whole, so OneLine must return it unchanged.
    const Case cases[] = {
        {"short", QStringLiteral("short text"), single | Qt::AlignLeft, Qt::LeftToRight},
        {"right-aligned", words, single | Qt::AlignRight, Qt::LeftToRight},
        {"centred", words, single | Qt::AlignHCenter, Qt::LeftToRight},
        {"right to left", words, single | Qt::AlignLeft, Qt::RightToLeft},
        {"not clipped", words, single | Qt::AlignLeft | Qt::TextDontClip, Qt::LeftToRight},
        {"several lines", words, Qt::AlignLeft | Qt::TextWordWrap, Qt::LeftToRight},
        {"a line separator", words + QChar(QChar::LineSeparator) + words,
         single | Qt::AlignLeft, Qt::LeftToRight},
        {"length variants", words + QChar(0x9C) + QStringLiteral("short"),
         single | Qt::AlignLeft, Qt::LeftToRight},
        {"an explicit direction", QChar(0x202E) + words, single | Qt::AlignLeft,
         Qt::LeftToRight},
        {"no left-to-right letter to cut after",
         QStringLiteral("ab ") + QString(longtext::kLongText * 2, QChar(0x05D0)),
         single | Qt::AlignLeft, Qt::LeftToRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses a 200-pixel width.
        EXPECT_EQ(longtext::OneLine(c.text, font, c.flags, 200, c.direction), c.text);
    }
}

// ---- word-wrapping labels --------------------------------------------------------------------

class LongLabelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Freed in TearDown. The tests' labels are stack objects, gone before that.
        form_ = new TForm();
        form_->SetBounds(0, 0, 700, 500);
    }
    void TearDown() override {
        delete form_;
        AppTest::TearDown();
    }
    static void Style(TRzLabel& label, int points, bool bold, int width) {
        label.Font()->SetName(QStringLiteral("黑体"));
        label.Font()->SetSize(points);
        label.Font()->SetBold(bold);
        label.Font()->SetColor(clBlack);
        // Transparent, so Paint draws only glyphs onto the white image, matching the white
        // background Whole draws on.
        label.SetTransparent(true);
        label.SetWidth(width);
    }
    static QImage Render(TRzLabel& label, int rows) {
        // The image has the label's width and only the requested rows, so the comparison covers
        // just those rows.
        QImage image = Blank(QSize(label.Width(), rows));
        QPainter p(&image);
        label.Paint(p);
        return image;
    }
    // The whole text drawn as the label draws it.
    static QImage Whole(TRzLabel& label, const QString& text, int rows) {
        QImage image = Blank(QSize(label.Width(), rows));
        QPainter p(&image);
        p.setFont(label.Font()->ToQFont());
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, label.Width(), rows),
                   Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextShowMnemonic, text);
        return image;
    }
    static int WholeHeight(TRzLabel& label, const QString& text) {
        // A height of 1 << 28 leaves only the width to break lines, so the result is the height of
        // the whole wrapped text.
        return QFontMetrics(label.Font()->ToQFont())
            .boundingRect(QRect(0, 0, label.Width(), 1 << 28),
                          Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextShowMnemonic,
                          text)
            .height();
    }
    TForm* form_ = nullptr;
};

// The lines above the form's lower edge are those of the whole text; below it the label stops:
// its height reaches past the edge, or is the whole text's when the text ends above it.
TEST_F(LongLabelTest, VisibleLinesAreThoseOfTheWholeText) {
    struct Layout {
        int points;
        bool bold;
        int width, top;
    };
    for (const LongCase& c : LongTexts()) {
        SCOPED_TRACE(c.what);
        for (const Layout& l : {Layout{14, true, 300, 20}, Layout{32, false, 650, 100}}) {
            SCOPED_TRACE(testing::Message() << l.points << " points, " << l.width << " wide");
            TRzLabel label(form_);
            Style(label, l.points, l.bold, l.width);
            label.SetTop(l.top);
            label.SetCaption(c.text);
            // The rows from the label's top down to the form's lower edge.
            const int shows = form_->ClientHeight() - l.top;
            const int whole = WholeHeight(label, c.text);
            if (whole <= shows)
                EXPECT_EQ(label.Height(), whole);
            else
                EXPECT_GE(label.Height(), shows);
            // Only rows inside both the label and the visible area are compared.
            const int rows = std::min(label.Height(), shows);
            EXPECT_EQ(FirstDifferentRow(Render(label, rows), Whole(label, c.text, rows)), -1);
        }
    }
}

TEST_F(LongLabelTest, MovedUpOrUnderATallerParentItShowsTheLinesThatCameIntoView) {
    // Ten characters per unit, repeated kLongText / 5 times, give about twice kLongText
    // characters.
    const QString text = QStringLiteral("这是一道很长的题目，").repeated(longtext::kLongText / 5);
    TRzLabel label(form_);
    Style(label, 14, true, 300);
    label.SetCaption(text);
    const int first = label.Height();
    // The first height covers at least the client area yet stays below the whole text's height.
    ASSERT_GE(first, form_->ClientHeight());
    ASSERT_LT(first, WholeHeight(label, text)) << "only what shows is laid out";

    label.SetTop(-2000);
    // 2000 rows now lie above the form's top, so the label must reach 2000 rows further down to
    // fill to the lower edge.
    EXPECT_GE(label.Height(), form_->ClientHeight() + 2000);
    int rows = form_->ClientHeight() + 2000;
    EXPECT_EQ(FirstDifferentRow(Render(label, rows), Whole(label, text, rows)), -1);

    label.SetTop(0);
    // A taller parent brings more lines into view, and the label must lay them out too.
    form_->SetClientHeight(3000);
    EXPECT_GE(label.Height(), 3000);
    rows = 3000;
    EXPECT_EQ(FirstDifferentRow(Render(label, rows), Whole(label, text, rows)), -1);
}

} // namespace
