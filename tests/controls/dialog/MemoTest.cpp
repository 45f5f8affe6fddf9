/*
 * Checks that a memo's text, its Lines list and its Qt plain-text editor agree, with the memo
 * hidden and shown. A table of texts goes in through SetText and comes back through Text and
 * Lines()->Count, either straight while hidden or after a net-zero edit makes the memo read back
 * from the visible document. CR, LF and CRLF all come back as CRLF, while the editor holds LF.
 * Other tests cover Enter and Tab, scroll bars and wrapping, and a hidden pool of many lines
 * edited by index against a plain QStringList. Each test puts its controls on a fresh host from
 * MakeShownHost, which destroys them with it.
 */
#include "TestApp.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Casts Widget() unchecked to the QPlainTextEdit behind the memo, so tests can read its document,
// wrap mode, scroll bar policies and focus.
QPlainTextEdit* EditorOf(TMemo* memo) {
    return static_cast<QPlainTextEdit*>(memo->Widget());
}

// One row of the text table: in goes to SetText, out is the Text expected back with every break as
// CRLF, and count is the expected Lines.Count. A final break closes the last line rather than
// opening an empty one, so "a\r\nb\r\n" counts 2.
struct TextCase {
    const char* what;
    QString in;
    QString out; // what Text gives back
    int count;   // Lines.Count
};

class MemoText : public ::testing::TestWithParam<TextCase> {};

const QString kCrLf = QStringLiteral("\r\n");

// Traced rows: "a\rb\r" has two lone CRs, each read as a break and given back as CRLF, so Text is
// "a\r\nb\r\n" with 2 lines. U+2028 and U+00A0 stay inside their line, so count stays 1. "" has 0
// lines, and a single CRLF is one empty line.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoText,
    ::testing::Values(TextCase{"empty", "", "", 0}, TextCase{"one line break", kCrLf, kCrLf, 1},
                      TextCase{"one line", "abc", "abc", 1},
                      TextCase{"two lines", "a\r\nb", "a\r\nb", 2},
                      TextCase{"ending with a break", "a\r\nb\r\n", "a\r\nb\r\n", 2},
                      TextCase{"empty lines", "\r\n\r\n\r\n", "\r\n\r\n\r\n", 3},
                      TextCase{"blanks and tabs kept", "  lead\ttab  \r\n\t", "  lead\ttab  \r\n\t",
                               2},
                      TextCase{"Chinese text", QStringLiteral("题目一\r\n答案：是"),
                               QStringLiteral("题目一\r\n答案：是"), 2},
                      TextCase{"soft line separator kept", QStringLiteral("a\u2028b"),
                               QStringLiteral("a\u2028b"), 1},
                      TextCase{"non-breaking space kept", QStringLiteral("a\u00A0b"),
                               QStringLiteral("a\u00A0b"), 1},
                      TextCase{"lone LF is a line break", "a\nb", "a\r\nb", 2},
                      TextCase{"lone CR is a line break", "a\rb\r", "a\r\nb\r\n", 2}));

TEST_P(MemoText, RoundTripWhileHidden) {
    const TextCase& c = GetParam();
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    // Hiding before SetText leaves the document behind the text (see
    // TextSetWhileHiddenShowsWhenTheMemoShows), so Text and Lines answer without it.
    memo->Hide();
    memo->SetText(c.in);
    EXPECT_EQ(memo->Text(), c.out) << c.what;
    EXPECT_EQ(memo->Lines()->Count(), c.count) << c.what;
}

TEST_P(MemoText, RoundTripThroughTheShownDocument) {
    const TextCase& c = GetParam();
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    // With both scroll bars the editor does not wrap, as BothScrollBarsMeanNoWrapping checks.
    memo->SetBounds(2, 15, 400, 150);
    memo->SetScrollBars(ssBoth);
    memo->SetText(c.in);
    QPlainTextEdit* editor = EditorOf(memo);
    ASSERT_TRUE(editor->isVisible());
    // An edit that changes nothing in the end makes the memo read its text from the document.
    editor->setFocus();
    // Ctrl+End puts the caret after the last character, and typing x and erasing it leaves the
    // text as it was. Any change to Text or Count therefore comes from the round trip through the
    // document.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_X);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(memo->Text(), c.out) << c.what;
    EXPECT_EQ(memo->Lines()->Count(), c.count) << c.what;
}

TEST(Memo, TextSetWhileHiddenShowsWhenTheMemoShows) {
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    memo->Hide();
    memo->SetText("one\r\ntwo");
    // While hidden the document lags the text. Show brings it up to date, and the editor then
    // holds LF where Text gives CRLF.
    EXPECT_FALSE(memo->DocumentCurrentForTesting());
    memo->Show();
    EXPECT_TRUE(memo->DocumentCurrentForTesting());
    EXPECT_EQ(EditorOf(memo)->toPlainText(), "one\ntwo");
}

TEST(Memo, EnterStartsALineAndTabLeavesTheMemo) {
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    memo->SetBounds(2, 15, 400, 150);
    memo->SetScrollBars(ssBoth);
    auto* next = new TEdit(host.get());
    next->SetBounds(2, 200, 200, 21);
    memo->SetText(kCrLf); // the editor's initial text
    QPlainTextEdit* editor = EditorOf(memo);
    editor->setFocus();
    // The caret lands after the initial break, so the typed lines follow an empty first line:
    // "ab", Return and "cd" give "\r\nab\r\ncd" with no final break.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "ab");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "cd");
    EXPECT_EQ(memo->Text(), "\r\nab\r\ncd");
    // Tab moves focus to the next control, the edit placed below, instead of typing a tab
    // character into the memo.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(memo->Text(), "\r\nab\r\ncd") << "no tab typed";
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_TRUE(next->Widget()->hasFocus());
}

TEST(Memo, BothScrollBarsMeanNoWrapping) {
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    // Wrapping follows the widget width by default. ssBoth turns it off with both bars always on,
    // and going back to ssVertical wraps again with the horizontal bar off.
    EXPECT_EQ(EditorOf(memo)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    memo->SetScrollBars(ssBoth);
    EXPECT_EQ(EditorOf(memo)->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(EditorOf(memo)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(EditorOf(memo)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    memo->SetScrollBars(ssVertical);
    EXPECT_EQ(EditorOf(memo)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(EditorOf(memo)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(Memo, LinesAndTextAgree) {
    auto host = MakeShownHost();
    auto* memo = new TMemo(host.get());
    TStrings* lines = memo->Lines();
    // Add returns the new line's index. Lines added to an empty memo each end in CRLF, so both
    // Text and Lines.Text end with a break.
    EXPECT_EQ(lines->Add("5"), 0);
    EXPECT_EQ(lines->Add("6"), 1);
    EXPECT_EQ(memo->Text(), "5\r\n6\r\n");
    EXPECT_EQ(lines->Text(), "5\r\n6\r\n");
    memo->SetText("a\r\nb"); // without a final break, one is only put between lines
    // Adding after a text without a final break puts one only between b and c, and the editor
    // shows the same lines with LF.
    lines->Add("c");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(EditorOf(memo)->toPlainText(), "a\nb\nc");
    // Delete(1) removes b and keeps the form without a final break; Clear leaves an empty text and
    // no lines.
    lines->Delete(1);
    EXPECT_EQ(memo->Text(), "a\r\nc");
    lines->Clear();
    EXPECT_EQ(memo->Text(), "");
    EXPECT_EQ(lines->Count(), 0);
}

// The presenter's question pool: a hidden memo with one number per line.
TEST(MemoPool, LargePoolDrawsLikeAPlainList) {
    auto host = MakeShownHost();
    auto* pool = new TMemo(host.get());
    pool->Hide();
    TStrings* lines = pool->Lines();
    constexpr int kCount = 100000;
    QStringList model; // the reference: a plain list
    for (int i = 1; i <= kCount; ++i) {
        lines->Add(QString::number(i));
        model.append(QString::number(i));
    }
    ASSERT_EQ(lines->Count(), kCount);
    EXPECT_EQ(lines->Strings(0), "1");
    EXPECT_EQ(lines->Strings(kCount - 1), QString::number(kCount));
    // Nothing of it went through the text view.
    EXPECT_TRUE(EditorOf(pool)->document()->isEmpty());

    // A fixed seed keeps the 500 draws the same on every run. Each draw reads a line by index,
    // checks it against the model and deletes it from both, leaving 99500 lines.
    std::mt19937 random(12345);
    for (int draw = 0; draw < 500; ++draw) {
        const int i = static_cast<int>(random() % model.size());
        ASSERT_EQ(lines->Strings(i), model[i]);
        lines->Delete(i);
        model.removeAt(i);
    }
    ASSERT_EQ(lines->Count(), static_cast<int>(model.size()));
    // Samples every 997th line, about a hundred of them, plus the last, then checks the editor was
    // never filled.
    for (int i = 0; i < lines->Count(); i += 997) ASSERT_EQ(lines->Strings(i), model[i]);
    EXPECT_EQ(lines->Strings(lines->Count() - 1), model.back());
    EXPECT_TRUE(EditorOf(pool)->document()->isEmpty());
}

// Removals at both ends and on both sides of the middle, adds after them, and the text of
// what is left, against a plain list; hidden and shown.
TEST(MemoPool, EditsKeepTheOrderOfAPlainList) {
    // Says where each step removes a line, or with Add appends the next unused number. The 25
    // steps hold 6 adds and 19 removals, so the 14 starting lines end as one.
    enum Step { First, Last, BelowMiddle, AboveMiddle, Add };
    const std::vector<Step> steps = {First,       First,       AboveMiddle, Add,  BelowMiddle,
                                     Last,        Add,         Add,         Last, AboveMiddle,
                                     BelowMiddle, First,       Add,         Last, BelowMiddle,
                                     AboveMiddle, BelowMiddle, First,       Last, Add,
                                     AboveMiddle, First,       Last,        Add,  BelowMiddle};
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        auto host = MakeShownHost();
        auto* memo = new TMemo(host.get());
        // Runs once hidden and once shown; on the shown run the editor's text is also compared
        // after each step.
        memo->SetVisible(shown);
        TStrings* lines = memo->Lines();
        QStringList model;
        int next = 0;
        for (; next < 14; ++next) {
            lines->Add(QString::number(next));
            model.append(QString::number(next));
        }
        for (const Step step : steps) {
            const int n = static_cast<int>(model.size());
            if (step == Add) {
                lines->Add(QString::number(next));
                model.append(QString::number(next++));
            } else {
                // With n = 14, BelowMiddle is index 6 and AboveMiddle 7. With n = 1 both are 0,
                // max keeping BelowMiddle from going to -1.
                const int i = step == First         ? 0
                              : step == Last        ? n - 1
                              : step == BelowMiddle ? std::max(0, n / 2 - 1)
                                                    : n / 2;
                ASSERT_EQ(lines->Strings(i), model[i]);
                lines->Delete(i);
                model.removeAt(i);
            }
            ASSERT_EQ(lines->Count(), model.size());
            for (int i = 0; i < model.size(); ++i) ASSERT_EQ(lines->Strings(i), model[i]) << i;
            // Expected text: every line followed by CRLF, and an empty string once no line is
            // left.
            const QString text = model.isEmpty() ? QString() : model.join(kCrLf) + kCrLf;
            ASSERT_EQ(lines->Text(), text);
            ASSERT_EQ(memo->Text(), text);
            if (shown) {
                ASSERT_EQ(EditorOf(memo)->toPlainText(),
                          model.isEmpty() ? QString() : model.join(u'\n') + u'\n');
            }
        }
        ASSERT_EQ(model.size(), 1);
        // Deleting the last line empties the text; a line added after that again ends in CRLF.
        lines->Delete(0);
        EXPECT_EQ(memo->Text(), "");
        lines->Add("x");
        EXPECT_EQ(memo->Text(), "x\r\n");
    }
}

TEST(MemoPool, EdgesOfAnEmptyPool) {
    auto host = MakeShownHost();
    auto* pool = new TMemo(host.get());
    pool->Hide();
    TStrings* lines = pool->Lines();
    // Out-of-range indices (-1, or Count) give an empty string from Strings and leave the list as
    // it is on Delete. This holds on an empty pool and on one with a single line.
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(lines->Strings(0), "");
    lines->Delete(0);
    EXPECT_EQ(lines->Count(), 0);
    lines->Add("7");
    EXPECT_EQ(lines->Strings(-1), "");
    EXPECT_EQ(lines->Strings(1), "");
    lines->Delete(1);
    lines->Delete(-1);
    EXPECT_EQ(lines->Count(), 1);
    lines->Delete(0);
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(pool->Text(), "");
}

} // namespace
