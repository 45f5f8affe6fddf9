// The editor's grid: where a click loads the memos, keys, deletion, drawing, layout, columns.

#include "EditorFixture.h"

#include "questiondb/QuestionDb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Marker text for the memos: if a memo still holds it after an action, that action loaded no
// record into it.
const QString kUntouched = QStringLiteral("untouched");

// Puts the marker into both memos, so a later comparison shows whether an action overwrote either
// of them.
void MarkMemos() {
    Form1->Memo2->SetText(kUntouched);
    Form1->memo1->SetText(kUntouched);
}

// Converting to RGB32 gives the same format that Reference paints in, so QImage equality compares
// pixels and not formats.
QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The rectangle is taken in the grid widget's own coordinates, the same ones CellRect returns, so
// the copy is exactly that cell's pixels.
QImage CellImage(const TRect& r) {
    return Grab(Form1->DBGrid1->Widget()).copy(r.Left, r.Top, r.Width(), r.Height());
}

// Text drawn the way a cell draws it, on a cell of the given size.
QImage Reference(QSize size, const QString& text, int flags, QColor background) {
    // The font, the pen and the background must match the cell's, because callers compare the
    // result with a grabbed cell pixel by pixel.
    QImage img(size, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setFont(Form1->DBGrid1->Font()->ToQFont());
    p.setPen(Form1->DBGrid1->Font()->ToQColor());
    p.drawText(QRect(QPoint(0, 0), size), flags, text);
    return img;
}

// Drags with the left button in a header from one point to another.
void Drag(QWidget* w, QPoint from, QPoint to) {
    // The changing button is always the left one; the held-buttons state is passed separately, so
    // the release can report that no button is still down.
    auto send = [w](QEvent::Type t, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(t, p, w->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // The press lands on the start point, so the header begins its drag at whatever lies there,
    // such as a divider or a title.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Moves in ten equal steps so the header sees a run of moves, as in a real drag. For example,
    // from x=100 to x=40 the moves fall at 94, 88, and so on down to 40.
    for (int i = 1; i <= 10; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Lets any events posted during the drag run before the test checks its results.
    QApplication::processEvents();
}

} // namespace

TEST_F(EditorTest, OnlyALeftClickOnADataCellLoadsTheMemos) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // Each case is an action that must leave both memos marked, plus the record current after it.
    // The cases run in order on one grid, so each record number follows from the ones before. The
    // indicator click makes record 2 current, and the right click on row 0 takes it back to 1:
    // clicks other than a plain left one still move the record, they only load nothing.
    struct Case {
        const char* what;
        std::function<void()> act;
        int recNoAfter;
    };
    const std::vector<Case> cases = {
        {"title row", [this] { ClickTitle(1); }, 1},
        {"indicator", [this] { ClickIndicator(1); }, 2},
        {"below the last row", [this] { ClickBelowRows(); }, 2},
        {"right of the last column",
         [this] {
             // Last column, first row. The point 10 pixels to the right of its right edge lies in
             // empty grid space.
             const TRect last = Form1->DBGrid1->CellRect(1, 0);
             QWidget* vp = GridView()->viewport();
             const QPoint p = vp->mapFrom(GridView(), QPoint(last.Right + 10, last.Top + 5));
             // Makes sure the point is still inside the viewport, so the click lands on empty grid
             // area and not outside the widget.
             ASSERT_LT(p.x(), vp->width());
             QTest::mouseClick(vp, Qt::LeftButton, {}, p);
             QApplication::processEvents();
         },
         2},
        {"right click", [this] { ClickCell(0, 0, Qt::RightButton); }, 1},
        {"middle click", [this] { ClickCell(1, 1, Qt::MiddleButton); }, 2},
        {"keyboard", [this] { GridKey(Qt::Key_Up); }, 1},
    };
    // The memos are marked again before each action, so each case checks only its own action and
    // not an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkMemos();
        c.act();
        EXPECT_EQ(Form1->Memo2->Text(), kUntouched);
        EXPECT_EQ(Form1->memo1->Text(), kUntouched);
        EXPECT_EQ(CurrentRecNo(), c.recNoAfter);
    }
    // Against all the cases above, a plain left click on a data cell of row 1 makes record 2
    // current and loads its question and answer into the memos without any box.
    ClickCell(1, 1);
    EXPECT_EQ(CurrentRecNo(), 2);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问题 2"));
    EXPECT_EQ(Form1->memo1->Text(), QStringLiteral("答案 2"));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(EditorTest, KeysMoveTheCurrentRecordAndTabLeavesTheGrid) {
    MakeNumberedDatabase(40);
    OpenEditor();
    // The number of rows the grid shows. Page Down from record 2 lands that many rows further on:
    // with 5 rows shown, on record 7.
    const int page = Form1->DBGrid1->VisibleRowCount();
    ASSERT_GT(page, 1);
    struct Case {
        int key;
        int recNo;
    };
    // One run on the same grid, so the ends are tested from where the run stands. Page Up from 2
    // stops at 1, Up at 1 stays at 1, and Down and Page Down at 40 stay at 40.
    for (const Case& c :
         {Case{Qt::Key_Down, 2}, Case{Qt::Key_Down, 3}, Case{Qt::Key_Up, 2},
          Case{Qt::Key_PageDown, 2 + page}, Case{Qt::Key_PageUp, 2}, Case{Qt::Key_PageUp, 1},
          Case{Qt::Key_Up, 1}, Case{Qt::Key_End, 40}, Case{Qt::Key_Down, 40},
          Case{Qt::Key_PageDown, 40}, Case{Qt::Key_Home, 1}}) {
        GridKey(c.key);
        EXPECT_EQ(CurrentRecNo(), c.recNo) << "key " << c.key;
    }
    GridKey(Qt::Key_End);
    // The current row is scrolled into view.
    const TRect last = Form1->DBGrid1->CellRect(0, 39);
    // QRect::bottom() is the last pixel row inside the viewport, so the +1 allows a row whose
    // Bottom lies just past it.
    EXPECT_LE(last.Bottom, GridView()->viewport()->geometry().bottom() + 1);
    EXPECT_GE(last.Top, GridView()->viewport()->geometry().top());
    EXPECT_EQ(Stored().size(), 40u); // nothing appended at the end
    // Memo2 still holds what it held after opening, not record 40's question, because keys load
    // nothing into the memos.
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("\r\n"));

    // The tab order of the window, round to the grid again.
    std::vector<QWidget*> chain;
    // Walks the focus chain from the grid, skipping widgets that take no Tab focus. The eighth
    // stop is the grid again, so the window has seven other Tab stops.
    QWidget* w = GridView();
    for (int i = 0; i < 8; ++i) {
        w = w->nextInFocusChain();
        while (w && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        chain.push_back(w);
    }
    EXPECT_THAT(chain, ElementsAre(Form1->Memo2->Widget(), Form1->memo1->Widget(),
                                   Form1->Button3->Widget(), Form1->Button1->Widget(),
                                   Form1->Button2->Widget(), Form1->Button4->Widget(),
                                   Form1->Button5->Widget(), GridView()));
    // Tab in the grid leaves it for Memo2 instead of moving between cells; Shift+Backtab from
    // Memo2 goes back to the grid.
    GridKey(Qt::Key_Tab);
    EXPECT_TRUE(Form1->Memo2->Focused());
    QTest::keyClick(Form1->Memo2->Widget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Form1->DBGrid1->Focused());
}

// A new record is the last row: the grid scrolls it wholly into view, from wherever it stood.
TEST_F(EditorTest, AnAddedRecordShowsWholeAtTheBottom) {
    MakeNumberedDatabase(20);
    OpenEditor();
    // With fewer rows shown than records, an added last row lies below the view, so the grid must
    // scroll to show it.
    ASSERT_LT(Form1->DBGrid1->VisibleRowCount(), 20) << "the grid must be full enough to scroll";
    struct Case {
        int key; // 0: none, straight after the add before
        const char* from;
    };
    int records = 20;
    // Each case starts from a different place; records counts the table, and every add appends a
    // row that becomes current, so CurrentRecNo must equal the new count.
    for (const Case& c : {Case{Qt::Key_Home, "the first row"}, Case{0, "the added row"},
                          Case{Qt::Key_End, "the last row"}, Case{Qt::Key_PageUp, "a page up"}}) {
        SCOPED_TRACE(c.from);
        if (c.key) GridKey(c.key);
        // The add takes its question from Memo2, so a text is put there before Button1 is clicked.
        Form1->Memo2->SetText(QStringLiteral("新问题"));
        Form1->Button1->Click();
        QApplication::processEvents();
        ++records;
        ASSERT_EQ(CurrentRecNo(), records);
        EXPECT_TRUE(CurrentRowShowsWhole());
    }
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// The grid scrolls by whole rows: whatever moved it, its top visible row starts right under the
// titles, and a row made current by the move shows whole.
TEST_F(EditorTest, TheTopRowShowsWholeUnderTheTitlesWhereverTheGridScrolls) {
    MakeNumberedDatabase(20);
    OpenEditor();
    // The grid's view is a QTableView, whose rowAt, rowViewportPosition and rowHeight the checks
    // below use.
    auto* view = static_cast<QTableView*>(GridView());
    QScrollBar* bar = view->verticalScrollBar();
    QWidget* vp = view->viewport();
    auto add = [] {
        Form1->Memo2->SetText(QStringLiteral("新问题"));
        Form1->Button1->Click();
        QApplication::processEvents();
    };
    auto wheel = [&](int steps) {
        const QPoint at(vp->width() / 2, vp->height() / 2);
        // One wheel notch is 120 units, and a negative y delta scrolls down. So wheel(40) rolls 40
        // notches down and wheel(-2) rolls two notches up.
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
        QApplication::processEvents();
    };
    // A press on the row that the lower edge cuts: it becomes current and scrolls into view.
    auto clickCutRow = [&] {
        // The row under the viewport's last pixel rows; the assert below checks that it runs past
        // the bottom edge, that is, that the edge cuts it.
        const int row = view->rowAt(vp->height() - 2);
        ASSERT_GE(row, 0);
        ASSERT_GT(view->rowViewportPosition(row) + view->rowHeight(row), vp->height())
            << "the lowest visible row must be cut";
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, vp->height() - 2));
        QApplication::processEvents();
        // Row indexes start at 0 and record numbers at 1.
        EXPECT_EQ(CurrentRecNo(), row + 1);
    };
    // Makes an action that sets the grid's height; 131 is the height the layout test expects of
    // the grid as designed.
    auto height = [](int h) {
        return [h] {
            Form1->DBGrid1->SetHeight(h);
            QApplication::processEvents();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        // False for the scroll bar and the wheel: they move the view without changing the current
        // record, which may then lie out of view.
        bool currentShows;
    };
    const std::vector<Case> cases = {
        {"an add", add, true},
        {"a second add", add, true},
        {"End", [this] { GridKey(Qt::Key_End); }, true},
        {"a third add", add, true},
        {"Page Up", [this] { GridKey(Qt::Key_PageUp); }, true},
        {"Up at the top row", [this] { GridKey(Qt::Key_Up); }, true},
        {"the scroll bar to its end", [&] { bar->setValue(bar->maximum()); }, false},
        {"the scroll bar a step up", [&] { bar->triggerAction(QScrollBar::SliderSingleStepSub); },
         false},
        {"the scroll bar a page down",
         [&] { bar->triggerAction(QScrollBar::SliderPageStepAdd); }, false},
        {"the wheel up", [&] { wheel(-2); }, false},
        {"the wheel down to the end", [&] { wheel(40); }, false},
        {"Home", [this] { GridKey(Qt::Key_Home); }, true},
        {"a click on the cut row", clickCutRow, true},
        {"Down", [this] { GridKey(Qt::Key_Down); }, true},
        {"End again", [this] { GridKey(Qt::Key_End); }, true},
        {"a taller grid", height(200), true},
        {"a lower grid", height(97), true},
        {"the grid as designed", height(131), true},
        {"an add in the lower grid", [&] { height(97)(); add(); }, true},
    };
    // After each action the view must stand on a whole row, as the checks below show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        ASSERT_GT(bar->maximum(), 0) << "the grid must be full enough to scroll";
        const int top = view->rowAt(0);
        ASSERT_GE(top, 0);
        // The scroll bar's value counts rows, so the top visible row's index equals the value.
        EXPECT_EQ(top, bar->value());
        // No part of a row shows above the top row: it starts where the titles end.
        EXPECT_EQ(Form1->DBGrid1->CellRect(0, top).Top, Form1->DBGrid1->TitleRect(0).Bottom);
        // The indicator column scrolls in step with the cells, so its section for the top row also
        // starts at the viewport's top.
        EXPECT_EQ(Indicator()->sectionViewportPosition(top), 0);
        if (c.currentShows) {
            EXPECT_TRUE(CurrentRowShowsWhole());
        }
    }
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(EditorTest, CtrlDeleteAsksAndDeletesWithoutTouchingTheMemos) {
    MakeNumberedDatabase(3);
    OpenEditor();
    MarkMemos();
    // Sets the answer the recorded box returns, so Cancel leaves the table with all 3 records.
    Answer(IDCANCEL);
    GridKey(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Delete record?"));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(boxes_[0].buttons, MB_OKCANCEL);
    EXPECT_EQ(boxes_[0].icon, TMsgIcon::Question);
    EXPECT_EQ(Stored().size(), 3u);

    // Delete alone shows no box, so the count of boxes stays at one.
    GridKey(Qt::Key_Delete); // without Ctrl: nothing
    EXPECT_EQ(boxes_.size(), 1u);

    Answer(IDOK);
    // Record 2 becomes current and OK deletes it; rows[1] then holds record 3, which shows that
    // record 2 is the one that went.
    GridKey(Qt::Key_Down);
    GridKey(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes_.size(), 2u);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].question, QStringLiteral("问题 3"));
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 2);
    EXPECT_EQ(Form1->Memo2->Text(), kUntouched);
    EXPECT_EQ(Form1->memo1->Text(), kUntouched);
}

// The grid's confirmation is the window library's box, whose words are English in every
// language; the program's own Yes/No box takes the desktop's words.
TEST_F(EditorTest, CtrlDeleteBoxSaysOkAndCancelOnAChineseDesktop) {
    MakeNumberedDatabase(3);
    OpenEditor();
    // With an empty responder the boxes show as real modal dialogs, which the watch below finds
    // and answers.
    SetMessageBoxResponder({});
    // The Restore guard below loads the system's translations back at scope exit, even when an
    // ASSERT ends the test early.
    ASSERT_TRUE(LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    struct Restore {
        ~Restore() {
            LoadQtTranslations(QLocale::system());
            QApplication::processEvents();
        }
    } restore;
    // As at a start on that desktop: the language change is over before any box shows.
    QApplication::processEvents();

    // Each box shown: its button texts; then the button of the given standard kind is clicked.
    std::vector<std::vector<QString>> words;
    // Answers waiting for boxes still to come, in the order the boxes are expected.
    std::deque<QMessageBox::StandardButton> answers;
    QObject timers; // ends the watch with the test
    // Polls every 5 ms until a visible modal QMessageBox exists, records its button texts, and
    // clicks the button of the queued kind. If the box lacks that button, it closes the box
    // instead.
    std::function<void()> watch = [&] {
        // With no answer queued, no box is expected and polling stops.
        if (answers.empty()) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(5, &timers, watch);
            return;
        }
        std::vector<QString> texts;
        for (QAbstractButton* b : box->buttons()) texts.push_back(b->text());
        words.push_back(texts);
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        QAbstractButton* b = box->button(answer);
        if (b)
            b->click();
        else
            box->close();
    };
    // Queues the answer and arms the watch before trigger runs, because trigger blocks inside the
    // modal box's own event loop, where the timer then fires.
    auto show = [&](QMessageBox::StandardButton answer, const std::function<void()>& trigger) {
        answers.push_back(answer);
        QTimer::singleShot(0, &timers, watch);
        trigger();
        QApplication::processEvents();
    };

    show(QMessageBox::Cancel, [&] { GridKey(Qt::Key_Delete, Qt::ControlModifier); });
    ASSERT_EQ(words.size(), 1u);
    // Unordered, because the order of the buttons depends on the platform's button layout.
    EXPECT_THAT(words[0], UnorderedElementsAre(QStringLiteral("OK"), QStringLiteral("Cancel")));
    EXPECT_EQ(Stored().size(), 3u);

    show(QMessageBox::Ok, [&] { GridKey(Qt::Key_Delete, Qt::ControlModifier); });
    ASSERT_EQ(words.size(), 2u);
    EXPECT_THAT(words[1], UnorderedElementsAre(QStringLiteral("OK"), QStringLiteral("Cancel")));
    EXPECT_EQ(Stored().size(), 2u) << "OK deletes the record";

    // Button3's own Yes/No box takes the desktop's language. Answered No, it deletes nothing, and
    // each of its two buttons carries the Chinese word for yes or for no.
    show(QMessageBox::No, [&] { Form1->Button3->Click(); });
    ASSERT_EQ(words.size(), 3u);
    ASSERT_EQ(words[2].size(), 2u);
    for (const QString& w : words[2]) {
        EXPECT_TRUE(w.contains(QStringLiteral("是")) || w.contains(QStringLiteral("否")))
            << w.toStdString();
    }
    EXPECT_EQ(Stored().size(), 2u);
}

// Unguarded: a refused deletion goes to the default error handler with the database's message.
TEST_F(EditorTest, CtrlDeleteRefusedShowsTheErrorAndKeepsTheRow) {
    MakeNumberedDatabase(2);
    OpenEditor();
    {
        // Another program empties the table meanwhile.
        TADOConnection other;
        questiondb::SetupConnection(other, QString::fromLatin1(kPassword));
        other.Open();
        other.Execute(QStringLiteral("Delete * from 题"));
    }
    Answer(IDOK);
    GridKey(Qt::Key_Delete, Qt::ControlModifier);
    // Two boxes: the confirmation, then the error shown with the database's message.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Delete record?"));
    EXPECT_EQ(boxes_[1].caption, QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(boxes_[1].icon, TMsgIcon::Stop);
    EXPECT_FALSE(boxes_[1].text.isEmpty());
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 2);
    // The refused deletion leaves the query browsing, not in an edit or delete state.
    EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
}

TEST_F(EditorTest, CtrlDeleteOnAnEmptyTableDoesNothing) {
    MakeDatabase({});
    OpenEditor();
    // With no row, Ctrl+Delete does not even ask.
    GridKey(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(EditorTest, NoEditingInTheGrid) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // Double click, typing, Return, F2 and Insert are each tried, as any of them might start an
    // edit or an insert.
    QTest::mouseDClick(GridView()->viewport(), Qt::LeftButton, {},
                       GridView()->viewport()->mapFrom(
                           GridView(), QPoint(Form1->DBGrid1->CellRect(0, 0).Left + 5,
                                              Form1->DBGrid1->CellRect(0, 0).Top + 5)));
    QTest::keyClicks(GridView(), QStringLiteral("xyz"));
    GridKey(Qt::Key_Return);
    GridKey(Qt::Key_F2);
    GridKey(Qt::Key_Insert);
    // No in-place editor was created, the query stayed in browse state, and the stored first
    // record is unchanged.
    EXPECT_TRUE(GridView()->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].question, QStringLiteral("问题 1"));
}

TEST_F(EditorTest, CellsShowTheirWholeTextOnOneLineWithAccessKeys) {
    MakeDatabase({{QStringLiteral("第一行\r\n第二行"), QStringLiteral("x&&y")},
                  {QStringLiteral("&ab"), QStringLiteral("ab")}});
    OpenEditor();
    std::vector<TDrawnText> drawn;
    // Records every text the grid's canvas draws, with its rectangle and flags, so the checks can
    // find each cell's call.
    Form1->DBGrid1->Canvas()->OnTextDrawn = [&](const TDrawnText& t) { drawn.push_back(t); };
    Form1->Memo2->SetFocus(); // no highlight: every cell on the window colour
    QApplication::processEvents();
    const QImage grid = Grab(Form1->DBGrid1->Widget());

    auto find = [&](const QString& text) -> const TDrawnText* {
        for (const auto& d : drawn)
            if (d.text == text) return &d;
        return nullptr;
    };
    // The flags each cell must draw with: one line, left aligned, centred vertically, with & shown
    // as an access key.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    for (const QString& text : {QStringLiteral("第一行\r\n第二行"), QStringLiteral("x&&y"),
                                QStringLiteral("&ab"), QStringLiteral("ab")}) {
        const TDrawnText* d = find(text);
        ASSERT_NE(d, nullptr) << text.toStdString();
        EXPECT_EQ(d->format, 0x24u);
        EXPECT_EQ(d->qtFlags, flags);
    }
    // The text is drawn in exactly its cell's rectangle.
    EXPECT_EQ(find(QStringLiteral("x&&y"))->rect, Form1->DBGrid1->CellRect(1, 0));
    const QColor window = ColorToQColor(clWindow);

    // "&&" shows one "&"; a single "&" is not drawn and underlines the next letter.
    const TRect r10 = Form1->DBGrid1->CellRect(1, 0);
    const QImage xy = grid.copy(r10.Left, r10.Top, r10.Width(), r10.Height());
    // Drawn as plain "x&y" without mnemonic handling: the cell showing "x&&y" must look exactly
    // the same.
    EXPECT_EQ(xy, Reference(xy.size(), QStringLiteral("x&y"),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, window));
    const TRect r01 = Form1->DBGrid1->CellRect(0, 1);
    const TRect r11 = Form1->DBGrid1->CellRect(1, 1);
    const QImage underlined = grid.copy(r01.Left, r01.Top, r01.Width(), r01.Height());
    const QImage plain = grid.copy(r11.Left, r11.Top, r11.Width(), r11.Height());
    ASSERT_EQ(underlined.size(), plain.size());
    // The width of one 'a' bounds where the underline of "&ab" may lie; the check below allows one
    // extra pixel.
    const int aWidth = QFontMetrics(Form1->DBGrid1->Font()->ToQFont()).horizontalAdvance('a');
    // "&ab" and "ab" draw the same letters, so the only differing pixels are the underline.
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (underlined.pixel(x, y) != plain.pixel(x, y)) {
                ++differing;
                EXPECT_LE(x, aWidth + 1) << "only the first letter is underlined";
                EXPECT_GT(y, plain.height() / 2) << "the underline lies below the text";
            }
    EXPECT_GT(differing, 0);

    // Line breaks start no new line: the ink of both lines is on one line, from the left edge.
    const TRect r00 = Form1->DBGrid1->CellRect(0, 0);
    const QImage twoLines = grid.copy(r00.Left, r00.Top, r00.Width(), r00.Height());
    // Finds the left and right ends of all pixels that are not the background in the cell.
    int minX = twoLines.width(), maxX = -1;
    for (int y = 0; y < twoLines.height(); ++y)
        for (int x = 0; x < twoLines.width(); ++x)
            if (QColor(twoLines.pixel(x, y)) != window) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    const QFontMetrics fm(Form1->DBGrid1->Font()->ToQFont());
    // The ink starts at the left edge and reaches past the width of the first line plus one more
    // character, so the second line goes on to the right of the first instead of below it.
    EXPECT_LE(minX, 1);
    EXPECT_GT(maxX, fm.horizontalAdvance(QStringLiteral("第一行")) +
                        fm.horizontalAdvance(QStringLiteral("第")));
}

// A text wider than its column is cut at the cell's right edge: no ellipsis, nothing beyond it.
TEST_F(EditorTest, TextWiderThanItsColumnIsCutAtTheCellEdge) {
    // 80 characters, which the assert below checks to be at least 100 pixels wider than the cell.
    const QString wide = QStringLiteral("一二三四五六七八九十").repeated(8);
    MakeDatabase({{QStringLiteral("短"), wide}});
    OpenEditor();
    Form1->Memo2->SetFocus();
    QApplication::processEvents();
    const QFontMetrics fm(Form1->DBGrid1->Font()->ToQFont());
    const TRect cell = Form1->DBGrid1->CellRect(1, 0);
    ASSERT_GT(fm.horizontalAdvance(wide), cell.Width() + 100);
    const QImage grid = Grab(Form1->DBGrid1->Widget());
    const QColor window = ColorToQColor(clWindow);
    const QImage shown = grid.copy(cell.Left, cell.Top, cell.Width(), cell.Height());
    // The reference is painted into an image of the cell's size, so it is cut at the same edge.
    // Matching it shows there is no ellipsis and no other shortening.
    EXPECT_EQ(shown, Reference(shown.size(), wide,
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, window));
    // Right of the last column, on the row's height: untouched by the text.
    const int right = GridView()->viewport()->geometry().right();
    ASSERT_GT(right, cell.Right + 10);
    for (int x = cell.Right + 1; x < right; ++x)
        for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
            ASSERT_NE(QColor(grid.pixel(x, y)), ColorToQColor(clWindowText)) << x << "," << y;
}

// A text of a hundred thousand characters shows in its cell as the whole text would: its
// beginning, on the line's own height; the handler still hands the whole text to DrawTextA.
TEST_F(EditorTest, AVeryLongTextShowsItsBeginningInItsCell) {
    // 6 characters followed by 100000 'x'; the answer is about 119000 characters.
    const QString question = QStringLiteral("很长的题目：") + QString(100000, QLatin1Char('x'));
    const QString answer = QStringLiteral("答案 lorem ipsum ").repeated(7000) + u'中';
    MakeDatabase({{question, answer}, {QStringLiteral("短"), QStringLiteral("短")}});
    OpenEditor();
    std::vector<QString> drawn;
    Form1->DBGrid1->Canvas()->OnTextDrawn = [&](const TDrawnText& t) { drawn.push_back(t.text); };
    Form1->Memo2->SetFocus();
    QApplication::processEvents();
    const QImage grid = Grab(Form1->DBGrid1->Widget());
    const QColor window = ColorToQColor(clWindow);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    for (int col : {0, 1}) {
        SCOPED_TRACE(col);
        const TRect r = Form1->DBGrid1->CellRect(col, 0);
        const QImage shown = grid.copy(r.Left, r.Top, r.Width(), r.Height());
        // Each cell must look exactly like the whole text drawn into a cell of its size, not like
        // a shortened text.
        EXPECT_EQ(shown, Reference(shown.size(), col == 0 ? question : answer, flags, window));
    }
    // The handler received the full texts, not shortened ones.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), question), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), answer), drawn.end());

    // Saved over, the record shows its new texts.
    const QString changed = QStringLiteral("改过的题目 ").repeated(20000);
    Form1->Memo2->SetText(changed);
    Form1->memo1->SetText(QStringLiteral("新答案"));
    // Button2 saves the memos over the current record and reports success in a box.
    Form1->Button2->Click();
    QApplication::processEvents();
    // Cleared after the save's own painting, so only the Grab below fills the list.
    drawn.clear();
    const QImage after = Grab(Form1->DBGrid1->Widget());
    const TRect r = Form1->DBGrid1->CellRect(0, 0);
    EXPECT_EQ(after.copy(r.Left, r.Top, r.Width(), r.Height()),
              Reference(QSize(r.Width(), r.Height()), changed, flags, window));
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), changed), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), QStringLiteral("新答案")), drawn.end());
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("信息修改成功！")));
}

TEST_F(EditorTest, TheCurrentRowIsHighlightedOnlyWhileTheGridHasTheFocus) {
    MakeNumberedDatabase(3);
    OpenEditor();
    const TRect cell = Form1->DBGrid1->CellRect(0, 0);
    const QColor highlight = ColorToQColor(clHighlight);
    const QColor window = ColorToQColor(clWindow);
    ASSERT_NE(highlight, window);
    std::vector<TGridDrawState> states;
    // The original handler is kept and called, so the grid draws as before while the states of the
    // first cell are recorded.
    auto original = Form1->DBGrid1->OnDrawColumnCell;
    Form1->DBGrid1->OnDrawColumnCell = [&](TObject* s, const TRect& r, int i, TColumn* c,
                                           TGridDrawState st) {
        if (r == cell) states.push_back(st);
        original(s, r, i, c, st);
    };
    ASSERT_TRUE(Form1->DBGrid1->Focused());
    // A pixel near the cell's right edge at its top, away from the text, shows the background
    // colour.
    EXPECT_EQ(QColor(CellImage(cell).pixel(cell.Width() - 2, 1)), highlight);
    Form1->Memo2->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(QColor(CellImage(cell).pixel(cell.Width() - 2, 1)), window);
    ASSERT_GE(states.size(), 2u);
    // The first drawing had the cell selected and focused; the last, after the focus moved to
    // Memo2, only selected, which is drawn on the window colour.
    EXPECT_EQ(states.front(), gdSelected | gdFocused);
    EXPECT_EQ(states.back(), unsigned(gdSelected));
    const TRect other = Form1->DBGrid1->CellRect(0, 1);
    // A row that is not current is on the window colour.
    EXPECT_EQ(QColor(CellImage(other).pixel(other.Width() - 2, 1)), window);
}

TEST_F(EditorTest, BlankRowIsDrawnThroughTheHandlerOnlyWhileTheQueryIsOpen) {
    MakeDatabase({});
    OpenEditor();
    int calls = 0;
    auto original = Form1->DBGrid1->OnDrawColumnCell;
    Form1->DBGrid1->OnDrawColumnCell = [&](TObject* s, const TRect& r, int i, TColumn* c,
                                           TGridDrawState st) {
        ++calls;
        original(s, r, i, c, st);
    };
    std::vector<QString> texts;
    Form1->DBGrid1->Canvas()->OnTextDrawn = [&](const TDrawnText& t) { texts.push_back(t.text); };
    Grab(Form1->DBGrid1->Widget());
    // An open but empty query still draws one blank row: two cells through the handler, each with
    // empty text.
    EXPECT_EQ(calls, 2);
    EXPECT_THAT(texts, ElementsAre(QString(), QString()));

    // After Button5, answered Yes, the handler is no longer called, yet the grid still counts one
    // row and keeps its titles.
    Answer(IDYES);
    Form1->Button5->Click();
    calls = 0;
    Grab(Form1->DBGrid1->Widget());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);
    // The title row stays.
    EXPECT_EQ(Titles()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("题目"));
    EXPECT_EQ(Titles()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("答案"));
}

TEST_F(EditorTest, LayoutKeepsTheBarsAndTheGridAndGivesTheRestToTheAnswers) {
    MakeNumberedDatabase(2);
    OpenEditor();
    struct Size {
        int w, h;
    };
    // The last is narrower than the columns: the grid scrolls sideways, and closes so.
    for (const Size s : {Size{862, 562}, Size{1200, 700}, Size{700, 400}, Size{500, 400}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        Form1->SetClientWidth(s.w);
        Form1->SetClientHeight(s.h);
        QApplication::processEvents();
        ASSERT_EQ(Form1->ClientWidth(), s.w);
        ASSERT_EQ(Form1->ClientHeight(), s.h);
        auto bounds = [](TControl* c) {
            return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
        };
        EXPECT_EQ(bounds(Form1->GroupBox1), (std::vector<int>{0, 0, s.w, 167}));
        EXPECT_EQ(bounds(Form1->GroupBox2), (std::vector<int>{0, 167, s.w, s.h - 344}));
        EXPECT_EQ(bounds(Form1->GroupBox5), (std::vector<int>{0, s.h - 177, s.w, 46}));
        EXPECT_EQ(bounds(Form1->DBGrid1), (std::vector<int>{0, s.h - 131, s.w, 131}));
        EXPECT_EQ(bounds(Form1->Memo2), (std::vector<int>{2, 15, s.w - 4, 150}));
        EXPECT_EQ(bounds(Form1->memo1), (std::vector<int>{2, 15, s.w - 4, s.h - 344 - 17}));
        EXPECT_EQ(bounds(Form1->Button5), (std::vector<int>{680, 16, 177, 25}));
        // The columns keep 400 pixels at every size; at 500 pixels they are wider than the window.
        EXPECT_EQ(Form1->DBGrid1->Columns()[0]->Width(), 400);
        EXPECT_EQ(Form1->DBGrid1->Columns()[1]->Width(), 400);
    }
    // Lower than the three fixed parts: the answer box has no height left, the others overlap.
    Form1->SetClientHeight(300);
    QApplication::processEvents();
    EXPECT_EQ(Form1->GroupBox1->Height(), 167);
    EXPECT_EQ(Form1->GroupBox2->Height(), 0);
    EXPECT_EQ(Form1->GroupBox5->Top(), 300 - 177);
    EXPECT_EQ(Form1->GroupBox5->Height(), 46);
    EXPECT_EQ(Form1->DBGrid1->Top(), 300 - 131);
    EXPECT_EQ(Form1->DBGrid1->Height(), 131);
    // No minimum size stops the window from shrinking below its parts.
    EXPECT_EQ(Form1->Widget()->minimumSize(), QSize(0, 0));
}

TEST_F(EditorTest, DraggingTitlesResizesOneColumnOrSwapsThem) {
    MakeNumberedDatabase(2);
    OpenEditor();
    QWidget* vp = Titles()->viewport();
    // A point dx pixels from a title's right edge, vertically centred, mapped from grid
    // coordinates into the header's viewport.
    auto at = [&](const TRect& r, int dx) {
        return vp->mapFrom(GridView(), QPoint(r.Right + dx, (r.Top + r.Bottom) / 2));
    };
    // The divider after the first column, 60 pixels to the left.
    const TRect t0 = Form1->DBGrid1->TitleRect(0);
    // Starts one pixel left of the divider and moves 60 pixels left, so the first column shrinks
    // from 400 to 340 and the second keeps its width.
    Drag(vp, at(t0, -1), at(t0, -61));
    EXPECT_EQ(Form1->DBGrid1->Columns()[0]->Width(), 340);
    EXPECT_EQ(Form1->DBGrid1->Columns()[1]->Width(), 400);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("\r\n")); // the drag's release is no click

    // The second title dragged before the first.
    const TRect t1 = Form1->DBGrid1->TitleRect(1);
    const TRect first = Form1->DBGrid1->TitleRect(0);
    // From the middle of the second title to 5 pixels right of the first title's left edge, which
    // moves the second column in front.
    Drag(vp, at(t1, -t1.Width() / 2), at(first, -first.Width() + 5));
    EXPECT_EQ(Form1->DBGrid1->Columns()[0]->FieldName(), QStringLiteral("答案"));
    EXPECT_EQ(Form1->DBGrid1->Columns()[1]->FieldName(), QStringLiteral("题目"));
    // Index is renumbered to the column's new place.
    EXPECT_EQ(Form1->DBGrid1->Columns()[0]->Index(), 0);
    // Cells follow their columns.
    std::vector<QString> texts;
    Form1->DBGrid1->Canvas()->OnTextDrawn = [&](const TDrawnText& t) {
        // The first column, second row, which now shows record 2's answer.
        if (t.rect == Form1->DBGrid1->CellRect(0, 1)) texts.push_back(t.text);
    };
    Grab(Form1->DBGrid1->Widget());
    EXPECT_THAT(texts, ElementsAre(QStringLiteral("答案 2")));
    // A click still loads the question into Memo2 and the answer into memo1 after the swap.
    ClickCell(0, 1);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问题 2"));
}

TEST_F(EditorTest, ScrollingPaintsFromTheSnapshotWithoutTheFile) {
    MakeNumberedDatabase(300);
    OpenEditor();
    // The connection closes and the file goes away: everything the grid shows comes from what
    // the query read when it opened.
    Form1->ADOConnection1->Close();
    // With the file removed, any painting that needed the database would fail or show nothing.
    ASSERT_TRUE(QFile::remove(DatabasePath()));
    std::vector<QString> texts;
    Form1->DBGrid1->Canvas()->OnTextDrawn = [&](const TDrawnText& t) { texts.push_back(t.text); };
    GridKey(Qt::Key_End);
    Grab(Form1->DBGrid1->Widget());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("答案 300")), texts.end());
    // 60 pages cover 300 rows whenever a page holds at least 5 rows, so this reaches the top.
    for (int i = 0; i < 60; ++i) GridKey(Qt::Key_PageUp);
    Grab(Form1->DBGrid1->Widget());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("问题 1")), texts.end());
    EXPECT_EQ(CurrentRecNo(), 1);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Text committed by an input method (pinyin and the like) reaches the memos.
TEST_F(EditorTest, InputMethodTextGoesIntoTheMemos) {
    MakeNumberedDatabase(1);
    OpenEditor();
    struct Case {
        TMemo* memo;
        QString preedit, commit;
    };
    for (const Case& c : {Case{Form1->Memo2, QStringLiteral("zhong"), QStringLiteral("中文")},
                          Case{Form1->memo1, QStringLiteral("da'an"), QStringLiteral("答案")}}) {
        SCOPED_TRACE(c.commit.toStdString());
        c.memo->Clear();
        c.memo->SetFocus();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        // The memo's widget accepts input-method events.
        EXPECT_TRUE(editor->testAttribute(Qt::WA_InputMethodEnabled));
        // A preedit with no attributes is text still being composed.
        QInputMethodEvent preedit(c.preedit, {});
        QApplication::sendEvent(editor, &preedit);
        EXPECT_EQ(c.memo->Text(), QString()); // the composition is not text yet
        QInputMethodEvent commit;
        commit.setCommitString(c.commit);
        QApplication::sendEvent(editor, &commit);
        EXPECT_EQ(c.memo->Text(), c.commit);
    }
    // Button1 adds a record from the memos, so the last stored row holds both committed texts.
    Form1->Button1->Click();
    EXPECT_EQ(Stored().back().question, QStringLiteral("中文"));
    EXPECT_EQ(Stored().back().answer, QStringLiteral("答案"));
}
