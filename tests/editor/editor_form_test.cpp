// The editor's handlers on a temporary database: each main path and each failure row, and the
// window after every record was deleted.

#include "EditorFixture.h"

#include "questiondb/QuestionDb.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <sqlite3.h>

#include <deque>
#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Column names of the question and answer: the tests pass them to FieldByName, and the group box
// captions must equal them.
const QString kQ = QStringLiteral("题目");
const QString kA = QStringLiteral("答案");

// Changes the file behind the editor's back, as another program would.
void ExecOnFile(const QString& path, const char* password, const char* sql) {
    // Opens a second handle of its own on the file, so the change lands while the editor's query
    // keeps what it already fetched; an ASSERT in a void helper returns from the helper only, and
    // the test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The key and page size must match those the file was written with; their results are not
    // checked, so a mismatch shows only as a failure of the statement below.
    sqlite3_key(db, password, int(strlen(password)));
    sqlite3_exec(db, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr);
    // sqlite3_exec runs each statement of sql in turn, so a script of several statements works in
    // one call; err gets the database's message, which is streamed on failure and freed either
    // way.
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(db);
}

// Drops the table behind the editor's back, so that its next write is refused.
void DropTable(const QString& path, const char* password) {
    // The editor's query has already fetched its rows, so only the next statement that touches the
    // table fails.
    ExecOnFile(path, password, "DROP TABLE 题");
}

} // namespace

// Checks the window against fixed design values: title, caption, size, captions, memo setup,
// button geometry and fonts.
TEST_F(EditorTest, StartsWithTheWindowOfTheDesign) {
    MakeNumberedDatabase(3);
    OpenEditor();
    EXPECT_EQ(Application->Title(), QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(Form1->Caption(), QStringLiteral("蓝湾题库制作修改软件  适合知识竞赛"));
    EXPECT_EQ(Form1->Width(), 870);
    EXPECT_EQ(Form1->Height(), 589);
    EXPECT_EQ(Form1->GroupBox1->Caption(), kQ);
    EXPECT_EQ(Form1->GroupBox2->Caption(), kA);
    EXPECT_EQ(Form1->GroupBox5->Caption(), QString());
    // Both memos start with a line break, and a save with no click first writes that text as it
    // stands.
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("\r\n"));
    EXPECT_EQ(Form1->memo1->Text(), QStringLiteral("\r\n"));
    EXPECT_EQ(Form1->Memo2->ScrollBars(), ssBoth);
    EXPECT_FALSE(Form1->memo1->WordWrap());

    struct ButtonRow {
        TButton* button;
        const char* caption;
        int left, width;
    };
    // Each button has its caption, left edge and width from the table, the shared top of 16 and
    // height of 25, and is enabled.
    for (const ButtonRow& b : {ButtonRow{Form1->Button1, "保存添加", 270, 75},
                               ButtonRow{Form1->Button2, "保存修改", 414, 75},
                               ButtonRow{Form1->Button3, "删除选中", 502, 75},
                               ButtonRow{Form1->Button4, "清空编辑框", 584, 89},
                               ButtonRow{Form1->Button5, "清空数据库（不可恢复）", 680, 177}}) {
        EXPECT_EQ(b.button->Caption(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->Left(), b.left) << b.caption;
        EXPECT_EQ(b.button->Top(), 16) << b.caption;
        EXPECT_EQ(b.button->Width(), b.width) << b.caption;
        EXPECT_EQ(b.button->Height(), 25) << b.caption;
        EXPECT_TRUE(b.button->Enabled());
    }
    // Every control in the window's font, the grid's titles included.
    for (TControl* c : std::initializer_list<TControl*>{
             Form1, Form1->GroupBox1, Form1->Memo2, Form1->memo1, Form1->Button5, Form1->DBGrid1}) {
        // The window and each listed control report the same font name and an 11-pixel size.
        EXPECT_EQ(c->Font()->Name(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(c->Font()->PixelSize(), 11);
    }
    // The titles are checked through the Qt header itself, not through the grid's Font object.
    EXPECT_EQ(Titles()->font().pixelSize(), 11);

    // The grid lists every record, the first current, and holds the focus.
    EXPECT_TRUE(Form1->ADOQuery1->Active());
    // Three records give three rows, and the first record is current.
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 3);
    EXPECT_EQ(CurrentRecNo(), 1);
    EXPECT_TRUE(Form1->DBGrid1->Focused());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(EditorTest, AddWithEmptyMemosPostsARecordOfTwoNulls) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // Clear leaves empty texts, and the post stores NULL in both columns, which Stored reports as
    // nullopt.
    Form1->Memo2->Clear();
    Form1->memo1->Clear();
    Form1->Button1->Click();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[2].question.has_value());
    EXPECT_FALSE(rows[2].answer.has_value());
    EXPECT_EQ(Form1->ADOQuery1->RecordCount(), 3);
    // After the post the new record is current, at the end: record 3 of 3.
    EXPECT_EQ(CurrentRecNo(), 3);
    EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
}

TEST_F(EditorTest, AddWritesTheMemoTextsSilentlyAndClearsTheMemos) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // Typed behind the initial line break, which stays part of the text.
    Form1->Memo2->SetText(QStringLiteral("\r\n第一行\r\n第二行 &x"));
    Form1->memo1->SetText(QStringLiteral("答"));
    Form1->Button1->Click();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 3u);
    // The text is stored exactly as typed, with the leading line break and the ampersand, so
    // nothing is trimmed or turned into a shortcut.
    EXPECT_EQ(rows[2].question, QStringLiteral("\r\n第一行\r\n第二行 &x"));
    EXPECT_EQ(rows[2].answer, QStringLiteral("答"));
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
    EXPECT_EQ(CurrentRecNo(), 3);
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 3);
}

TEST_F(EditorTest, AddRefusedByTheDatabaseDiscardsTheRecordAndKeepsTheMemos) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // The table is dropped after the editor has opened, so its query still holds two rows and only
    // the insert fails.
    DropTable(DatabasePath(), kPassword);
    Form1->Memo2->SetText(QStringLiteral("问"));
    Form1->memo1->SetText(QStringLiteral("答"));
    Form1->Button1->Click();
    // One OK box with the program title and no icon.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("添加失败！"));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(boxes_[0].buttons, MB_OK);
    EXPECT_EQ(boxes_[0].icon, TMsgIcon::None);
    // The insert is cancelled: the query is back to browsing with two records, and the memos keep
    // their text for another try.
    EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
    EXPECT_EQ(Form1->ADOQuery1->RecordCount(), 2);
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 2);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问"));
    EXPECT_EQ(Form1->memo1->Text(), QStringLiteral("答"));
}

TEST_F(EditorTest, SaveWritesTheCurrentRecordAndClearsTheMemosAfterTheBox) {
    MakeNumberedDatabase(3);
    OpenEditor();
    ClickCell(0, 0); // loads record 1
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问题 1"));
    // The keyboard moves on; the texts go into the new current record.
    GridKey(Qt::Key_Down);
    EXPECT_EQ(CurrentRecNo(), 2);
    Form1->Memo2->SetText(QStringLiteral("新问题"));
    Form1->memo1->SetText(QString());
    QString memoAtBox;
    // onBox_ runs while the box shows, so memoAtBox proves that the memos are cleared only after
    // the box is answered.
    onBox_ = [&](const MessageBoxRequest&) { memoAtBox = Form1->Memo2->Text(); };
    Form1->Button2->Click();
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("信息修改成功！")));
    EXPECT_EQ(memoAtBox, QStringLiteral("新问题"));
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].question, QStringLiteral("问题 1"));
    EXPECT_EQ(rows[1].question, QStringLiteral("新问题"));
    EXPECT_FALSE(rows[1].answer.has_value()); // the empty text stores no value
    // The query's own field agrees with the file: an empty string.
    EXPECT_EQ(Form1->ADOQuery1->FieldByName(kA)->AsString(), QString());
    EXPECT_EQ(CurrentRecNo(), 2);
}

TEST_F(EditorTest, SaveWithoutAClickOverwritesTheFirstRecord) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // No click has loaded a record, so the initial line breaks go into record 1, which is current
    // on opening.
    Form1->Button2->Click();
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("信息修改成功！")));
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].question, QStringLiteral("\r\n"));
    EXPECT_EQ(rows[0].answer, QStringLiteral("\r\n"));
}

TEST_F(EditorTest, SaveOnAnEmptyTableAddsARecord) {
    // With no current record, Save adds one instead of failing.
    MakeDatabase({});
    OpenEditor();
    Form1->Memo2->SetText(QStringLiteral("问"));
    Form1->memo1->SetText(QStringLiteral("答"));
    Form1->Button2->Click();
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("信息修改成功！")));
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].question, QStringLiteral("问"));
    EXPECT_EQ(rows[0].answer, QStringLiteral("答"));
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);
    EXPECT_EQ(CurrentRecNo(), 1);
    // Lets the grid finish its layout before the current row's visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(CurrentRowShowsWhole());
}

TEST_F(EditorTest, SaveRefusedByTheDatabaseRestoresTheRecord) {
    MakeNumberedDatabase(2);
    OpenEditor();
    DropTable(DatabasePath(), kPassword);
    Form1->Memo2->SetText(QStringLiteral("问"));
    Form1->Button2->Click();
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("信息修改失败！")));
    EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
    // The failed edit is cancelled, so the field reads back the stored question, while the memo
    // keeps the typed text.
    EXPECT_EQ(Form1->ADOQuery1->FieldByName(kQ)->AsString(), QStringLiteral("问题 1"));
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问"));
}

TEST_F(EditorTest, DeleteAsksFirstAndNoChangesNothing) {
    MakeNumberedDatabase(2);
    OpenEditor();
    Form1->Memo2->SetText(QStringLiteral("保留"));
    // The scripted No is used by the confirmation box.
    Answer(IDNO);
    Form1->Button3->Click();
    ASSERT_EQ(boxes_.size(), 1u);
    const MessageBoxRequest& box = boxes_[0];
    EXPECT_EQ(box.text, QStringLiteral("您确定要删除该记录？"));
    EXPECT_EQ(box.caption, QStringLiteral("系统提示"));
    // The raw flags and their decoded parts are both checked; Escape does not answer this box, as
    // the real-box test shows.
    EXPECT_EQ(box.flags, 0x114u);
    EXPECT_EQ(box.buttons, MB_YESNO);
    EXPECT_EQ(box.icon, TMsgIcon::Stop);
    EXPECT_EQ(box.defaultButton, IDNO);
    EXPECT_FALSE(box.escapeAnswers);
    // No leaves both the file and the memo as they were.
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("保留"));
}

TEST_F(EditorTest, DeleteAnsweredYesRemovesTheCurrentRecord) {
    MakeNumberedDatabase(3);
    OpenEditor();
    // Column 1, row 1: rows count from zero, so this makes record 2 current.
    ClickCell(1, 1);
    ASSERT_EQ(CurrentRecNo(), 2);
    Answer(IDYES);
    Form1->Button3->Click();
    // Only Yes is scripted; the success box is an OK box and gets IDOK by default.
    EXPECT_THAT(BoxTexts(),
                ElementsAre(QStringLiteral("您确定要删除该记录？"), QStringLiteral("删除成功!")));
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].question, QStringLiteral("问题 1"));
    // Record 2 is gone, and the rest keep their order by number.
    EXPECT_EQ(rows[1].question, QStringLiteral("问题 3"));
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 2);
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
}

TEST_F(EditorTest, DeleteOnAnEmptyTableFailsAndClearsTheMemos) {
    MakeDatabase({});
    OpenEditor();
    // Even with no record the confirmation shows; after Yes the delete fails, and the memos are
    // cleared anyway.
    Answer(IDYES);
    Form1->Button3->Click();
    EXPECT_THAT(BoxTexts(),
                ElementsAre(QStringLiteral("您确定要删除该记录？"), QStringLiteral("删除失败!")));
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
}

// A delete the file refuses: the table gone, or the record deleted by another program.
TEST_F(EditorTest, DeleteRefusedByTheDatabaseKeepsTheRecordAndClearsTheMemos) {
    // storedAfter of 0 skips the row count, since Stored cannot read a dropped table.
    struct Case {
        const char* what;
        const char* behindTheBack;
        size_t storedAfter;
    };
    for (const Case& c : {Case{"table dropped", "DROP TABLE 题", 0},
                          Case{"record gone", "DELETE FROM 题 WHERE 编号 = 2", 2}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh file, so the first case's dropped table does not carry
        // over.
        QFile::remove(DatabasePath());
        MakeNumberedDatabase(3);
        OpenEditor();
        ClickCell(0, 1);
        ASSERT_EQ(CurrentRecNo(), 2);
        // The change comes after record 2 was loaded, so the editor still shows three rows.
        ExecOnFile(DatabasePath(), kPassword, c.behindTheBack);
        Answer(IDYES);
        Form1->Button3->Click();
        EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("您确定要删除该记录？"),
                                            QStringLiteral("删除失败!")));
        EXPECT_EQ(Form1->ADOQuery1->State(), dsBrowse);
        // After the refusal the query keeps its three fetched rows and stays on record 2; nothing
        // is fetched again.
        EXPECT_EQ(Form1->ADOQuery1->RecordCount(), 3);
        EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 3);
        EXPECT_EQ(CurrentRecNo(), 2);
        EXPECT_EQ(Form1->ADOQuery1->FieldByName(kQ)->AsString(), QStringLiteral("问题 2"));
        EXPECT_EQ(Form1->Memo2->Text(), QString());
        EXPECT_EQ(Form1->memo1->Text(), QString());
        if (c.storedAfter) {
            EXPECT_EQ(Stored().size(), c.storedAfter);
        }
        // A new window and an empty box log for the next case.
        CloseEditor();
        boxes_.clear();
    }
}

// Unguarded: the database's own message in the default error handler's box; the query stays
// closed on the delete statement all the same.
TEST_F(EditorTest, DeleteEveryRecordRefusedShowsTheDatabaseMessage) {
    MakeNumberedDatabase(2);
    OpenEditor();
    Form1->Memo2->SetText(QStringLiteral("问"));
    // Dropped after the memo text is set; the memo must keep that text.
    DropTable(DatabasePath(), kPassword);
    Answer(IDYES);
    Form1->Button5->Click();
    // The confirmation, then the default error handler's box.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("您确定要删除该记录？"));
    const MessageBoxRequest& error = boxes_[1];
    EXPECT_EQ(error.caption, QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(error.icon, TMsgIcon::Stop);
    EXPECT_EQ(error.buttons, MB_OK);
    // Only the table name and the closing period are checked, not the database's exact wording.
    EXPECT_TRUE(error.text.contains(QStringLiteral("题"))) << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith(QLatin1Char('.'))) << error.text.toStdString();
    // The query is left closed, holding the delete statement, and the grid shows one blank row.
    EXPECT_FALSE(Form1->ADOQuery1->Active());
    EXPECT_EQ(Form1->ADOQuery1->SQL().Text().trimmed(), QStringLiteral("Delete * from 题"));
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问"));
}

// A table without the answer column: the question loads, then the click stops at the answer.
TEST_F(EditorTest, CellClickWithoutAnAnswerColumnSetsOnlyTheQuestion) {
    MakeNumberedDatabase(1);
    // Rebuilds the table with only the number and question columns, in three statements of one
    // call.
    ExecOnFile(DatabasePath(), kPassword,
               "CREATE TABLE t AS SELECT 编号, 题目 FROM 题; DROP TABLE 题; "
               "ALTER TABLE t RENAME TO 题;");
    OpenEditor();
    Form1->memo1->SetText(QStringLiteral("留下"));
    // The question loads, then the missing answer field raises a box, so memo1 keeps the text set
    // before.
    ClickCell(0, 0);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问题 1"));
    EXPECT_EQ(Form1->memo1->Text(), QStringLiteral("留下"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("ADOQuery1: Field '答案' not found."));
    EXPECT_EQ(boxes_[0].icon, TMsgIcon::Stop);
}

// The real box, not the scripted one: Yes and No, the stop icon, No the default; Escape and
// closing the box answer nothing; afterwards the focus is where it was.
TEST_F(EditorTest, TheConfirmationBoxAnswersOnlyYesOrNoAndGivesTheFocusBack) {
    MakeNumberedDatabase(2);
    OpenEditor();
    // An empty responder lets the real message box show instead of the scripted answers.
    SetMessageBoxResponder({});
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool noIsDefault, openAfterEscape, openAfterClose;
    };
    std::vector<Seen> seen;
    // Per box: the key or button that answers it (Enter answers the default).
    std::deque<std::function<void(QMessageBox*)>> answers;
    // Cleared at the end so that the pending timer stops rescheduling.
    bool watching = true;
    // Click blocks inside the box's own event loop, so watch polls every 5 ms with single-shot
    // timers to find the box from inside that loop.
    std::function<void()> watch = [&] {
        if (!watching) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No visible modal box yet, or no answer queued: try again later.
        if (!box || !box->isVisible() || answers.empty()) {
            QTimer::singleShot(5, watch);
            return;
        }
        Seen s{box->windowTitle(),
               box->text(),
               box->icon(),
               box->standardButtons(),
               box->defaultButton() == box->button(QMessageBox::No),
               true,
               true};
        // Only a box with a Yes button gets the Escape and close probes; the OK-only success box
        // goes straight to its answer.
        if (box->button(QMessageBox::Yes)) {
            QTest::keyClick(box, Qt::Key_Escape);
            s.openAfterEscape = box->isVisible();
            box->close();
            s.openAfterClose = box->isVisible();
        }
        // The box is recorded before it is answered; then the timer is set again to catch a box
        // that follows.
        seen.push_back(s);
        auto answer = answers.front();
        answers.pop_front();
        answer(box);
        QTimer::singleShot(5, watch);
    };

    // The focus is put on Memo2 first so the test can check that it comes back there.
    Form1->Memo2->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Form1->Memo2->Focused());
    // Return answers the default button, No.
    answers.push_back([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QTimer::singleShot(0, watch);
    Form1->Button3->Click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(seen[0].text, QStringLiteral("您确定要删除该记录？"));
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(seen[0].noIsDefault);
    EXPECT_TRUE(seen[0].openAfterEscape);
    EXPECT_TRUE(seen[0].openAfterClose);
    // No deleted nothing.
    EXPECT_EQ(Stored().size(), 2u);
    QApplication::processEvents();
    EXPECT_TRUE(Form1->Memo2->Focused());

    // Yes deletes; the success message follows in a box of its own.
    answers.push_back([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    answers.push_back([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    Form1->Button3->Click();
    // Stops the watcher once both boxes are done.
    watching = false;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].title, QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(seen[2].text, QStringLiteral("删除成功!"));
    EXPECT_EQ(seen[2].icon, QMessageBox::NoIcon);
    EXPECT_EQ(Stored().size(), 1u);
    QApplication::processEvents();
    EXPECT_TRUE(Form1->Memo2->Focused());
}

TEST_F(EditorTest, ClearMemosEmptiesBothAndShowsNothing) {
    MakeNumberedDatabase(1);
    OpenEditor();
    Form1->Memo2->SetText(QStringLiteral("a"));
    Form1->memo1->SetText(QStringLiteral("b"));
    // Button4 only empties the memos: no box, and the file is unchanged.
    Form1->Button4->Click();
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(EditorTest, CellClickLoadsTheRecordAndAnEmptyAnswerEmptiesItsMemo) {
    MakeDatabase({{QStringLiteral("一\r\n二"), QStringLiteral("答一")},
                  {QStringLiteral("只有问题"), QString()}});
    OpenEditor();
    // Either column loads the whole record; row 0 is record 1.
    ClickCell(1, 0);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("一\r\n二"));
    EXPECT_EQ(Form1->memo1->Text(), QStringLiteral("答一"));
    ClickCell(0, 1);
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("只有问题"));
    // The empty answer replaces the earlier memo text instead of leaving it.
    EXPECT_EQ(Form1->memo1->Text(), QString());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(EditorTest, ClickOnTheBlankRowOfAnEmptyTableEmptiesBothMemos) {
    MakeDatabase({});
    OpenEditor();
    // An empty table still shows one blank row; clicking it empties both memos without a box.
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);
    ClickCell(0, 0);
    EXPECT_EQ(Form1->Memo2->Text(), QString());
    EXPECT_EQ(Form1->memo1->Text(), QString());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Delete every record, then every later action.
TEST_F(EditorTest, AfterDeletingEveryRecordTheQueryStaysClosed) {
    MakeNumberedDatabase(4);
    OpenEditor();
    Form1->Memo2->SetText(QStringLiteral("问"));
    Form1->memo1->SetText(QStringLiteral("答"));

    // No deletes nothing, and the query stays open.
    Answer(IDNO);
    Form1->Button5->Click();
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_TRUE(Form1->ADOQuery1->Active());

    // Yes runs the delete statement through the grid's query, which is then left closed on that
    // statement.
    Answer(IDYES);
    Form1->Button5->Click();
    EXPECT_THAT(BoxTexts(), ElementsAre(QStringLiteral("您确定要删除该记录？"),
                                        QStringLiteral("您确定要删除该记录？")));
    EXPECT_EQ(boxes_[1].flags, 0x114u);
    EXPECT_THAT(Stored(), IsEmpty());
    EXPECT_FALSE(Form1->ADOQuery1->Active());
    // The statement is the query's only SQL line.
    EXPECT_EQ(Form1->ADOQuery1->SQL().Count(), 1);
    EXPECT_EQ(Form1->ADOQuery1->SQL()[0], QStringLiteral("Delete * from 题"));
    EXPECT_EQ(Form1->Memo2->Text(), QStringLiteral("问"));
    EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> answers;
        std::vector<QString> boxes;
        QString memo2After;
    };
    // Each step gives its scripted answers, the boxes it must raise and Memo2 afterwards; a click
    // fails on the question field because the query is closed, and Delete fails after Yes and
    // clears the memos.
    const std::vector<Step> steps = {
        {"add",
         [] { Form1->Button1->Click(); },
         {},
         {QStringLiteral("添加失败！")},
         QStringLiteral("问")},
        {"save",
         [] { Form1->Button2->Click(); },
         {},
         {QStringLiteral("信息修改失败！")},
         QStringLiteral("问")},
        {"click on the blank row",
         [this] { ClickCell(0, 0); },
         {},
         {QStringLiteral("ADOQuery1: Field '题目' not found.")},
         QStringLiteral("问")},
        {"delete all again",
         [] { Form1->Button5->Click(); },
         {IDYES},
         {QStringLiteral("您确定要删除该记录？")},
         QStringLiteral("问")},
        {"delete",
         [] { Form1->Button3->Click(); },
         {IDYES},
         {QStringLiteral("您确定要删除该记录？"), QStringLiteral("删除失败!")},
         QString()},
        {"clear",
         [] {
             // The memo gets text first so the clear can be seen.
             Form1->Memo2->SetText(QStringLiteral("x"));
             Form1->Button4->Click();
         },
         {},
         {},
         QString()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step's boxes are compared on their own.
        boxes_.clear();
        for (int a : s.answers) Answer(a);
        s.act();
        EXPECT_EQ(BoxTexts(), s.boxes);
        EXPECT_EQ(Form1->Memo2->Text(), s.memo2After);
        // After every step the query is still closed on the same statement, with one blank row.
        EXPECT_FALSE(Form1->ADOQuery1->Active());
        EXPECT_EQ(Form1->ADOQuery1->SQL().Text().trimmed(), QStringLiteral("Delete * from 题"));
        EXPECT_EQ(Form1->DBGrid1->ShownRowCount(), 1);
    }
    // The field error went to the default error handler: the title, a stop icon, one OK.
    boxes_.clear();
    // The second column gives the same field error; here its box is checked in detail.
    ClickCell(1, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾题库制作"));
    EXPECT_EQ(boxes_[0].icon, TMsgIcon::Stop);
    EXPECT_EQ(boxes_[0].buttons, MB_OK);
    EXPECT_THAT(Stored(), IsEmpty());
}

// The window cannot be built. A file that does not open gives the connection's own box, then
// the creation fails with the message again; a table that is missing gives only the failure.
TEST_F(EditorTest, AWindowThatCannotBeBuiltReportsAndFailsTheCreation) {
    struct Case {
        const char* what;
        bool makeFile;
        const char* password;
        const char* behindTheBack;
        bool connectionBox;
    };
    // A missing file and a wrong password make the connection raise its own box; a missing table
    // raises only the failure.
    for (const Case& c : {Case{"no db.DLL", false, kPassword, nullptr, true},
                          Case{"wrong password", true, "not-the-password", nullptr, true},
                          Case{"no table", true, kPassword, "DROP TABLE 题", false}}) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file and an empty box log.
        QFile::remove(DatabasePath());
        boxes_.clear();
        if (c.makeFile) MakeNumberedDatabase(1);
        if (c.behindTheBack) ExecOnFile(DatabasePath(), kPassword, c.behindTheBack);
        // Set before the window is built, so the wrong-password case opens with it.
        DatabasePassword = QString::fromLatin1(c.password);
        std::string message;
        try {
            // The construction must throw; if it returns, the failure is recorded and the window
            // is deleted.
            Form1 = new TForm1();
            ADD_FAILURE() << "the window was built";
            delete Form1;
        } catch (const std::exception& e) {
            // The message is kept for the checks below, and the last-resort text must begin with
            // "Exception " and contain it.
            message = ExceptionMessage(e).toStdString();
            const QString text = LastResortErrorText(e);
            EXPECT_TRUE(text.startsWith(QStringLiteral("Exception ")));
            EXPECT_TRUE(text.contains(QString::fromStdString(message)));
        }
        // Form1 is set to null in both branches, so later cases see no window.
        Form1 = nullptr;
        EXPECT_FALSE(message.empty());
        // When the connection box shows, its text is the default error text of the same message as
        // the failed creation.
        ASSERT_EQ(boxes_.size(), c.connectionBox ? 1u : 0u);
        if (c.connectionBox) {
            EXPECT_EQ(boxes_[0].caption, QStringLiteral("蓝湾题库制作"));
            EXPECT_EQ(boxes_[0].icon, TMsgIcon::Stop);
            EXPECT_EQ(boxes_[0].text, DefaultErrorText(QString::fromStdString(message)));
        }
        // A failed creation leaves no top-level widget visible.
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
    }
}
