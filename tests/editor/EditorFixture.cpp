/*
 * Gives the editor tests a fixture. Each test gets a fresh temporary folder that serves as both
 * the current and the executable folder, and message boxes are answered automatically. The
 * database is created there under a fixed password. OpenEditor shows TForm1 and waits until it is
 * active, and TearDown closes it before undoing the folder and responder settings. Stored reads
 * the table back through SQLite on its own, apart from the editor. The click helpers turn the
 * grid's own cell, title and indicator rectangles into viewport points, so each click lands where
 * the grid draws.
 */
#include "EditorFixture.h"

#include "questiondb/QuestionDb.h"
#include "tests/support/QtTestApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <sqlite3.h>

namespace {
// One Qt application and one application object for the whole test program, ended before exit.
const auto* const kEnvironment = AddQtTestEnvironment(QStringLiteral("蓝湾题库制作"));
} // namespace

void EditorTest::SetUpTestSuite() {}

void EditorTest::SetUp() {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    ASSERT_TRUE(QDir::setCurrent(dir_->path()));
    SetExecutableFolderForTesting(dir_->path() + QStringLiteral("/"));
    // A box whose only button is OK gets IDOK, and any other box gets IDNO, so questions are
    // declined unless a test sets its own answer.
    boxLog_.answer = [](const MessageBoxRequest& r) { return r.buttons == MB_OK ? IDOK : IDNO; };
    boxLog_.Install();
}

void EditorTest::TearDown() {
    // The editor goes first, while the folder and the responder it may still use are in place.
    CloseEditor();
    SetMessageBoxResponder({});
    SetExecutableFolderForTesting(QString());
    // Leave the temporary folder before deleting it, so the current directory never points into a
    // removed folder.
    QDir::setCurrent(QDir::tempPath());
    dir_.reset();
}

QString EditorTest::DatabasePath() const {
    return dir_->path() + QStringLiteral("/db.DLL");
}

void EditorTest::MakeDatabase(const std::vector<std::pair<QString, QString>>& records) {
    questiondb::CreateQuestionDatabase(DatabasePath(), QString::fromLatin1(kPassword), records);
}

void EditorTest::MakeNumberedDatabase(int n) {
    std::vector<std::pair<QString, QString>> records;
    // Numbering starts at 1, so n = 2 gives 问题 1/答案 1 and 问题 2/答案 2.
    for (int i = 1; i <= n; ++i)
        records.emplace_back(QStringLiteral("问题 %1").arg(i), QStringLiteral("答案 %1").arg(i));
    MakeDatabase(records);
}

void EditorTest::OpenEditor() {
    DatabasePassword = QString::fromLatin1(kPassword);
    Form1 = new TForm1();
    Form1->Show();
    QWidget* w = Form1->Widget();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Pending events are flushed so the first click or key reaches a grid that is fully laid out.
    QApplication::processEvents();
}

void EditorTest::CloseEditor() {
    delete Form1;
    Form1 = nullptr;
    QApplication::processEvents();
}

std::vector<StoredRow> EditorTest::Stored() const {
    std::vector<StoredRow> rows;
    sqlite3* db = nullptr;
    const QByteArray path = DatabasePath().toUtf8();
    EXPECT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The key and the page size are set before the query, so the encrypted pages can be read.
    sqlite3_key(db, kPassword, int(strlen(kPassword)));
    sqlite3_exec(db, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db, "SELECT 编号, 题目, 答案 FROM 题 ORDER BY 编号", -1, &st, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    auto text = [&](int col) -> std::optional<QString> {
        // A NULL column becomes nullopt, which keeps an empty string apart from a missing value.
        if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                 sqlite3_column_bytes(st, col));
    };
    // If the prepare failed, st is null, the loop is skipped and an empty list is returned.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(st, 0), text(1), text(2)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QAbstractItemView* EditorTest::GridView() const {
    return static_cast<QAbstractItemView*>(Form1->DBGrid1->Widget());
}
QHeaderView* EditorTest::Titles() const {
    return static_cast<QTableView*>(GridView())->horizontalHeader();
}
QHeaderView* EditorTest::Indicator() const {
    return static_cast<QTableView*>(GridView())->verticalHeader();
}

static QPoint Centre(const TRect& r) {
    // This is an integer midpoint: Left 10 and Right 51 give 30.
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

void EditorTest::ClickCell(int col, int row, Qt::MouseButton button) {
    QWidget* vp = GridView()->viewport();
    // CellRect is in the grid view's coordinates, so it is mapped into the viewport, which the
    // headers offset.
    const QPoint p = vp->mapFrom(GridView(), Centre(Form1->DBGrid1->CellRect(col, row)));
    QTest::mouseClick(vp, button, {}, p);
    QApplication::processEvents();
}

void EditorTest::ClickTitle(int col) {
    QWidget* vp = Titles()->viewport();
    const QPoint p = vp->mapFrom(GridView(), Centre(Form1->DBGrid1->TitleRect(col)));
    QTest::mouseClick(vp, Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

void EditorTest::ClickIndicator(int row) {
    QWidget* vp = Indicator()->viewport();
    const QPoint p = vp->mapFrom(GridView(), Centre(Form1->DBGrid1->IndicatorRect(row)));
    QTest::mouseClick(vp, Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

void EditorTest::ClickBelowRows() {
    QWidget* vp = GridView()->viewport();
    const TRect last = Form1->DBGrid1->CellRect(0, Form1->DBGrid1->ShownRowCount() - 1);
    // The point is 5 pixels into the first column and 4 below the last shown row. A point that
    // fell on a row would select it instead.
    const QPoint p = vp->mapFrom(GridView(), QPoint(last.Left + 5, last.Bottom + 4));
    ASSERT_LT(p.y(), vp->height()) << "no room below the last row";
    QTest::mouseClick(vp, Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

void EditorTest::GridKey(int key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(GridView(), Qt::Key(key), mods);
    QApplication::processEvents();
}

::testing::AssertionResult EditorTest::CurrentRowShowsWhole() const {
    // CurrentRecNo counts from 1, and CellRect rows count from 0.
    const int row = CurrentRecNo() - 1;
    const TRect r = Form1->DBGrid1->CellRect(0, row);
    const QRect vp = GridView()->viewport()->geometry();
    // QRect::bottom is top + height - 1, hence the +1. A viewport from 0 with height 400 accepts a
    // row spanning 380..400. A zero-height rect is rejected.
    if (r.Top >= vp.top() && r.Bottom <= vp.bottom() + 1 && r.Height() > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << row << " spans y " << r.Top << ".." << r.Bottom << ", the visible rows "
           << vp.top() << ".." << vp.bottom() + 1;
}
