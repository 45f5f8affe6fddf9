// The data access components on a real SQLCipher file.

#include "DbFixture.h"

#include <QProcess>

#include <gmock/gmock.h>

#include <thread>

using questiondb::QuestionText;
using ::testing::HasSubstr;

namespace {

// Three records, numbered 1 to 3 once written; the second has a null answer, and the third a
// question with a CRLF line break.
const std::vector<QuestionText> kThree = {
    {QStringLiteral("问一"), QStringLiteral("答一")},
    {QStringLiteral("问二"), QString()},
    {QStringLiteral("问三\r\n第二行"), QStringLiteral("答三")},
};

// Walks from First to Eof, so it moves the current record and leaves the query at Eof; tests that
// need a position set it again afterwards.
QStringList Column(TADOQuery& q, const QString& field) {
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(field)->AsString();
    return out;
}

// Rows compared one by one; a difference shows the row and the first 80 characters of each value.
void ExpectSameRows(const std::vector<QStringList>& got, const std::vector<QStringList>& want) {
    // Sizes are asserted first, so indexing want[r] below stays in range.
    ASSERT_EQ(got.size(), want.size());
    // At most three differing rows are reported, which keeps the output short on tables of 30005
    // rows. Each value shows its first 80 characters and then "/length", so a text of 1200000
    // characters prints 80 of them followed by "/1200000".
    int shown = 0;
    for (size_t r = 0; r < got.size() && shown < 3; ++r) {
        if (got[r] == want[r]) continue;
        ++shown;
        QStringList g, w;
        for (const QString& v : got[r]) g << v.left(80) + QStringLiteral("/%1").arg(v.size());
        for (const QString& v : want[r]) w << v.left(80) + QStringLiteral("/%1").arg(v.size());
        ADD_FAILURE() << "row " << r << ": got " << ::testing::PrintToString(g) << ", want "
                      << ::testing::PrintToString(w);
    }
}

// Runs f and returns the message of an E it throws. Any other std::exception gives "wrong
// exception: " plus its text, and a normal return gives "no exception", so an EXPECT_EQ on the
// result shows what happened. E is caught first, so its handler wins even when E derives from
// std::exception.
template <typename E, typename F> QString MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QStringLiteral("wrong exception: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

} // namespace

TEST(ConnectionStringValue, ReadsPlainQuotedAndMissingValues) {
    // The cases cover key case, spaces trimmed around key and value ("data source = db.DLL " gives
    // "db.DLL"), a doubled quote inside double quotes, a semicolon kept inside quotes, a doubled
    // single quote inside single quotes, a repeated key where the last one wins (C gives "2"),
    // padding kept inside quotes, an empty quoted value, and a missing key reading empty.
    const QString cs = QStringLiteral(
        "Provider=X;Password=\"\";data source = db.DLL ;A=\"x;\"\"y\"\"\";B='it''s';C=1;C=2;"
        "D=\"  pad  \"");
    struct Case {
        const char* key;
        QString want;
    } cases[] = {
        {"Provider", "X"},
        {"Password", ""},
        {"Data Source", "db.DLL"},
        {"DATA SOURCE", "db.DLL"},
        {"A", "x;\"y\""},
        {"B", "it's"},
        {"C", "2"},
        {"D", "  pad  "},
        {"Missing", ""},
    };
    // The key goes into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionStringValue(cs, QString::fromUtf8(c.key)), c.want) << c.key;
}

class QueryTest : public DbFixture {};

TEST_F(QueryTest, OpensTheWholeTableAndBrowses) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    // OpenAtCreation opens the connection and the query together; afterwards the first record is
    // current, with RecNo 1 and Bof set.
    questiondb::OpenAtCreation(c, q);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(Column(q, QStringLiteral("编号")), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Column(q, QStringLiteral("题目")),
              QStringList({"问一", "问二", QStringLiteral("问三\r\n第二行")}));
    // NULL reads as the empty text, never as a null.
    EXPECT_EQ(Column(q, QStringLiteral("答案")), QStringList({"答一", "", "答三"}));
    // Record 2 holds an SQL NULL answer: IsNull is true while ValueAsString still gives the empty
    // text.
    q.SetRecNo(2);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("答案"))->IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("答案"))->ValueAsString(), QString());

    // Last sets Eof at once while RecNo stays 3; Next at the end keeps 3; Prior clears Eof and
    // goes to 2; Prior on the first record sets Bof and stays at 1.
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 3);
    q.Next();
    EXPECT_EQ(q.RecNo(), 3);
    q.Prior();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecNo(), 2);
    q.First();
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);

    // The grid's view reads any row without moving the current record.
    q.SetRecNo(2);
    const int f = q.FieldIndex(QStringLiteral("题目"));
    EXPECT_EQ(q.RowCount(), 3);
    // CellText counts rows from zero while RecNo counts from one: row 2 is the third record and
    // row 0 the first, whose answer is 答一.
    EXPECT_EQ(q.CellText(2, f), QStringLiteral("问三\r\n第二行"));
    EXPECT_EQ(q.CellText(0, q.FieldIndex(QStringLiteral("答案"))), QStringLiteral("答一"));
    EXPECT_EQ(q.RecNo(), 2);
    // An unknown field name gives -1 rather than an exception.
    EXPECT_EQ(q.FieldIndex(QStringLiteral("none")), -1);
}

TEST_F(QueryTest, FieldNotFoundNamesTheQuery) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    // Closed: no fields at all.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.FieldByName(QStringLiteral("题目")); }),
              QStringLiteral("ADOQuery1: Field '题目' not found"));
    q.Open();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.FieldByName(QStringLiteral("备注")); }),
              QStringLiteral("ADOQuery1: Field '备注' not found"));
    q.Close();
    EXPECT_EQ(q.FindField(QStringLiteral("题目")), nullptr);
}

TEST_F(QueryTest, OnEmptyTableFieldsReadEmptyAndNothingToScan) {
    MakeDb();
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    // An empty table sets Eof and Bof together with RecNo 0, and FieldByName still works and reads
    // empty texts.
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_TRUE(Column(q, QStringLiteral("编号")).isEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("题目"))->AsString(), QString());
    EXPECT_EQ(q.FieldByName(QStringLiteral("答案"))->ValueAsString(), QString());
}

TEST_F(QueryTest, AppendPostWritesAtOnceWithEmptyAsNullAndFullUnicode) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    // Outside code page 936 (emoji, Hangul, accented Latin) and line breaks: kept as written.
    const QString question = QStringLiteral("Ünïcode 😀 한국어 €\r\nzweite Zeile");
    // Append enters dsInsert and counts the new record at once, giving 4 before any Post.
    q.Append();
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(q.RecordCount(), 4);
    q.FieldByName(QStringLiteral("题目"))->SetAsString(question);
    q.FieldByName(QStringLiteral("答案"))->SetAsString(QString());
    // Post writes straight to the file: the separate RawDb connection below sees the row, with the
    // empty answer stored as NULL and 编号 given by the database as 4.
    q.Post();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.RecNo(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("4"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("题目"))->AsString(), question);

    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT typeof(答案) FROM 题 WHERE 编号=4"), "null");
    EXPECT_EQ(QString::fromStdString(raw.Scalar("SELECT 题目 FROM 题 WHERE 编号=4")), question);

    // A fresh query reads it back the same.
    TADOQuery q2;
    // q2 shares connection c and fetches only the record numbered 4.
    q2.Connection = &c;
    q2.SQL().Add(questiondb::FetchByNumberStatement(QStringLiteral("4")));
    q2.Open();
    EXPECT_EQ(q2.FieldByName(QStringLiteral("题目"))->AsString(), question);
    EXPECT_EQ(q2.FieldByName(QStringLiteral("答案"))->AsString(), QString());
}

TEST_F(QueryTest, NumbersAreNeverGivenTwice) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    // The highest number 3 is deleted, yet the next record gets 4. After every row is removed the
    // next one gets 5, so a number is not reused even on an empty table.
    q.Last();
    q.Delete(); // number 3, the highest
    q.Append();
    q.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("新"));
    q.Post();
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("4"));
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(questiondb::DeleteAllStatement());
    q.ExecSQL();
    q.SQL().Clear();
    q.SQL().Add(questiondb::SelectAllStatement());
    q.Open();
    q.Append();
    q.Post(); // no field set: the database's defaults
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("5"));
}

TEST_F(QueryTest, EditChangesTheCurrentRecordAndCancelRestores) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    q.SetRecNo(2);
    q.Edit();
    EXPECT_EQ(q.State(), dsEdit);
    q.Edit(); // already editing: nothing
    EXPECT_EQ(q.State(), dsEdit);
    q.FieldByName(QStringLiteral("答案"))->SetAsString(QStringLiteral("新答"));
    // Cancel drops the pending answer, and the raw read confirms that nothing reached the file.
    q.Cancel();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.FieldByName(QStringLiteral("答案"))->AsString(), QString());
    // RawDb is opened while c is still connected, so two connections hold the file at once.
    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT typeof(答案) FROM 题 WHERE 编号=2"), "null");

    q.Edit();
    q.FieldByName(QStringLiteral("题目"))->SetAsString(QString()); // empty: stored as NULL
    q.FieldByName(QStringLiteral("答案"))->SetAsString(QStringLiteral("新答"));
    q.Post();
    // Post in edit keeps record 2 current and inserts nothing: the count stays 3.
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(raw.Scalar("SELECT typeof(题目) FROM 题 WHERE 编号=2"), "null");
    EXPECT_EQ(QString::fromStdString(raw.Scalar("SELECT 答案 FROM 题 WHERE 编号=2")),
              QStringLiteral("新答"));
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "3");

    // A new record discarded by cancel leaves nothing behind.
    q.Append();
    q.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("丢弃"));
    q.Cancel();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "3");
}

TEST_F(QueryTest, EditOnEmptyQueryStartsANewRecord) {
    MakeDb();
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    // Edit on an empty dataset switches to insert instead of failing.
    q.Edit();
    EXPECT_EQ(q.State(), dsInsert);
    q.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("问"));
    q.FieldByName(QStringLiteral("答案"))->SetAsString(QStringLiteral("答"));
    q.Post();
    EXPECT_EQ(q.RecordCount(), 1);
    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "1");
}

TEST_F(QueryTest, OperationsTheStateDoesNotAllow) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    // The connection is open but the query closed: Append, Edit and Delete report the closed
    // dataset, Post reports the state instead, and Cancel does nothing.
    c.Open();
    const QString closed =
        QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Append(); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Edit(); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Delete(); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Post(); }),
              QStringLiteral("ADOQuery1: Dataset not in edit or insert mode"));
    q.Cancel(); // closed: nothing
    EXPECT_EQ(q.State(), dsInactive);

    q.Open();
    // Writing a field in browse is rejected as well, so the field checks the dataset's state
    // before storing a value.
    EXPECT_EQ(MessageOf<EDatabaseError>(
                  [&] { q.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("x")); }),
              QStringLiteral("ADOQuery1: Dataset not in edit or insert mode"));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Post(); }),
              QStringLiteral("ADOQuery1: Dataset not in edit or insert mode"));
    q.Edit();
    // 编号 cannot be written even in edit; the message is matched only on a part of its text.
    EXPECT_THAT(MessageOf<EDatabaseError>([&] {
                    q.FieldByName(QStringLiteral("编号"))->SetAsString(QStringLiteral("9"));
                }).toStdString(),
                HasSubstr("cannot be modified"));
    q.Cancel();
    q.Cancel(); // browse: nothing
    EXPECT_EQ(q.State(), dsBrowse);

    // A new statement text closes the query.
    q.SQL().Clear();
    EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, DeleteRemovesTheCurrentRecordAndFailsOnEmpty) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    q.SetRecNo(2);
    // Deleting record 2 moves number 3 into position 2; deleting that last record makes the record
    // before it, number 1, current; the third Delete empties the dataset and sets Eof.
    q.Delete();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("3"));
    q.Delete(); // the last: the one before becomes current
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("1"));
    q.Delete();
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { q.Delete(); }),
              QStringLiteral("ADOQuery1: Cannot perform this operation on an empty dataset"));
    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "0");
}

// The editor and the presenter have the file open at once.
TEST_F(QueryTest, TwoProgramsShareTheFile) {
    MakeDb(kThree);
    TADOConnection pc, ec;
    TADOQuery pq, eq;
    Setup(pc, pq);
    Setup(ec, eq);
    questiondb::OpenAtCreation(pc, pq);
    questiondb::OpenAtCreation(ec, eq);
    // A snapshot holds no lock: the editor's posts go through while the presenter's query is open.
    {
        // A zero busy timeout makes the editor's Post fail at once if any lock were held, so its
        // success shows that the presenter's open query holds none.
        sqlite3_busy_timeout(ec.Handle(), 0);
        eq.Append();
        eq.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("编辑器加的"));
        eq.Post();
    }
    EXPECT_EQ(pq.RecordCount(), 3); // the snapshot is fixed at open
    // The presenter sees a changed text at its next fetch.
    eq.First();
    eq.Edit();
    eq.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("改过"));
    eq.Post();
    // The presenter sees the new text only after closing and opening again with a new statement.
    pq.Close();
    pq.SQL().Clear();
    pq.SQL().Add(questiondb::FetchByNumberStatement(QStringLiteral("1")));
    pq.Open();
    EXPECT_EQ(pq.FieldByName(QStringLiteral("题目"))->AsString(), QStringLiteral("改过"));

    // A record that the other program deleted: post and delete fail, cancel restores.
    RawDb other(path_, kTestPassword);
    // Numbers 2 and 3 are removed through another connection while the editor's snapshot still
    // holds four records: 1, 2, 3 and the one added above.
    other.Exec("DELETE FROM 题 WHERE 编号 IN (2, 3)");
    eq.SetRecNo(2);
    eq.Edit();
    eq.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("晚了"));
    // The failed Post leaves the dataset in dsEdit, so Cancel can still restore the old text 问二.
    EXPECT_THROW(eq.Post(), EOleException);
    EXPECT_EQ(eq.State(), dsEdit);
    eq.Cancel();
    EXPECT_EQ(eq.FieldByName(QStringLiteral("题目"))->AsString(), QStringLiteral("问二"));
    eq.SetRecNo(3);
    // The failed Delete keeps the record in the snapshot, so the count stays 4, while the file
    // holds 2 rows: number 1 and the editor's added record.
    EXPECT_THROW(eq.Delete(), EOleException);
    EXPECT_EQ(eq.RecordCount(), 4);
    EXPECT_EQ(other.Scalar("SELECT count(*) FROM 题"), "2");
    // A deleted number fetches no record and two empty texts, without an error.
    pq.Close();
    pq.SQL().Clear();
    pq.SQL().Add(questiondb::FetchByNumberStatement(QStringLiteral("2")));
    pq.Open();
    // The empty result sets Eof, and both fields read as empty texts.
    EXPECT_TRUE(pq.Eof());
    EXPECT_EQ(pq.FieldByName(QStringLiteral("题目"))->AsString(), QString());
    EXPECT_EQ(pq.FieldByName(QStringLiteral("答案"))->AsString(), QString());
}

TEST_F(QueryTest, FetchByNumberAcceptsOnlyAWholeNumber) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    struct Case {
        QString number;
        bool opens;
        QString question;
    } cases[] = {
        {"1", true, "问一"},
        {"3", true, QStringLiteral("问三\r\n第二行")},
        {"0003", true, QStringLiteral("问三\r\n第二行")},
        {"-1", true, ""},
        {"9223372036854775807", true, ""},
        {"", false, ""},
        {"abc", false, ""},
        {"1 or 1=1", false, ""},
        {"0 or 编号=1", false, ""},
        {"1; DELETE FROM 题", false, ""},
        {"(1)", false, ""},
        {" 1", false, ""},
        {"1 ", false, ""},
        {"1.0", false, ""},
        {"+1", false, ""},
        {"--1", false, ""},
        {"1\r\n", false, ""},
        {"1\n", false, ""},
        {QStringLiteral("１"), false, ""}, // a full-width digit
        {"99999999999999999999", false, ""},
    };
    // Each case closes the query and clears its text first. A rejected number makes Open throw
    // EOleException and leaves the query inactive, so FieldByName throws too. "-1" and the largest
    // 64-bit value are accepted but match no record, "0003" finds number 3, and a 20-digit value
    // beyond the 64-bit range is rejected.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.number.toStdString());
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(questiondb::FetchByNumberStatement(tc.number));
        if (tc.opens) {
            ASSERT_NO_THROW(q.Open());
            EXPECT_EQ(q.FieldByName(QStringLiteral("题目"))->AsString(), tc.question);
        } else {
            EXPECT_THROW(q.Open(), EOleException);
            EXPECT_FALSE(q.Active());
            EXPECT_THROW(q.FieldByName(QStringLiteral("题目")), EDatabaseError);
        }
    }
    // The count of 3 shows that none of the rejected texts ran anything against the table.
    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "3");
}

TEST_F(QueryTest, DeleteAllRunsAndLeavesTheQueryClosed) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(questiondb::DeleteAllStatement());
    // ExecSQL returns the number of rows it affected: 3 the first time, 0 on the empty table, and
    // the statement text is kept between runs.
    EXPECT_EQ(q.ExecSQL(), 3);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.SQL().Text(), QStringLiteral("Delete * from 题"));
    EXPECT_EQ(q.ExecSQL(), 0); // again, on the empty table
    RawDb raw(path_, kTestPassword);
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题"), "0");
    // Opening it as a query is no result set.
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
}

// The number scan reads 编号 strictly: only a whole number gives its text.
TEST_F(QueryTest, NumberScanFailsOnAValueThatIsNoWholeNumber) {
    // The table is rebuilt without the key constraint, so 编号 can hold text, NULL and a real value
    // next to a whole number.
    questiondb::CreateQuestionDatabase(path_, kTestPassword);
    {
        RawDb raw(path_, kTestPassword);
        raw.Exec("DROP TABLE 题");
        raw.Exec("CREATE TABLE 题 (编号 INTEGER, 题目 TEXT, 答案 TEXT)");
        raw.Exec("INSERT INTO 题 VALUES (7, 'a', 'b'), ('abc', 'c', 'd'), (NULL, 'e', 'f'), "
                 "(2.5, 'g', 'h')");
    }
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    TField* f = q.FieldByName(QStringLiteral("编号"));
    // The field is still typed ftInteger, so each row that is not a whole number fails when read:
    // text and 2.5 with EConvertError, and NULL with a variant cast error instead of the empty
    // text that a NULL answer reads as.
    EXPECT_EQ(f->DataType(), ftInteger);
    EXPECT_EQ(f->ValueAsString(), QStringLiteral("7"));
    q.Next();
    EXPECT_EQ(MessageOf<EConvertError>([&] { f->ValueAsString(); }),
              QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_THROW(f->AsString(), EConvertError);
    q.Next();
    EXPECT_EQ(MessageOf<EVariantTypeCastError>([&] { f->ValueAsString(); }),
              QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    q.Next();
    EXPECT_EQ(MessageOf<EConvertError>([&] { f->ValueAsString(); }),
              QStringLiteral("'2.5' is not a valid integer value"));
}

TEST_F(QueryTest, DataSourceTellsListenersWhatChanged) {
    MakeDb(kThree);
    TADOConnection c;
    // The query lives on the heap so it can be destroyed before the data source at the end.
    auto q = std::make_unique<TADOQuery>();
    Setup(c, *q);
    TDataSource ds(q.get());
    std::vector<std::pair<TDataEvent, int>> events;
    const int id = ds.AddListener([&](TDataEvent e, int row) { events.emplace_back(e, row); });
    q->Open();
    q->Next();
    q->Append();
    q->FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("x"));
    q->Post();
    q->Delete();
    q->Close();
    // Rows count from zero: Next moves to row 1 and the appended record is row 3. Append reports
    // the record and then the state, the field write and Post each report a change, Post reports
    // the state as well, and Close reports row -1.
    const std::vector<std::pair<TDataEvent, int>> want = {
        {TDataEvent::Opened, 0},        {TDataEvent::Scrolled, 1},
        {TDataEvent::RecordAdded, 3},   {TDataEvent::StateChanged, 3},
        {TDataEvent::RecordChanged, 3}, {TDataEvent::RecordChanged, 3},
        {TDataEvent::StateChanged, 3},  {TDataEvent::RecordDeleted, 3},
        {TDataEvent::Closed, -1},
    };
    EXPECT_EQ(events, want);
    ds.RemoveListener(id);
    q->Open();
    // After RemoveListener, opening again adds no event.
    EXPECT_EQ(events.size(), want.size());
    q.reset(); // the dataset goes first: the data source lets go of it
    EXPECT_EQ(ds.DataSet(), nullptr);
}

// Bad files: a clear error, and the file left exactly as it was.
TEST_F(QueryTest, BadDatabaseFilesFailClearlyAndStayUnchanged) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString password;
        bool connectionFails;
        const char* message;
    };
    // 64 KiB of bytes computed from their index, so the file never looks like a database yet is
    // the same on every run.
    QByteArray random(64 * 1024, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    const Case cases[] = {
        {"missing", [](const QString&) {}, kTestPassword, true, "Could not find file"},
        {"empty", [](const QString& p) { WriteBytes(p, {}); }, kTestPassword, true, "empty"},
        {"random bytes", [&](const QString& p) { WriteBytes(p, random); }, kTestPassword, true,
         "password is wrong, or the file is not a database"},
        {"plain SQLite",
         [](const QString& p) {
             questiondb::CreateQuestionDatabase(p, QString(), {{"q", "a"}});
         },
         kTestPassword, true, "password is wrong, or the file is not a database"},
        {"folder", [](const QString& p) { QDir().mkpath(p); }, kTestPassword, true, "folder"},
        {"wrong password",
         [](const QString& p) {
             questiondb::CreateQuestionDatabase(p, kTestPassword, {{"q", "a"}});
         },
         QStringLiteral("Zq7xK"), true, "password is wrong, or the file is not a database"},
        {"no table",
         [](const QString& p) {
             questiondb::CreateQuestionDatabase(p, kTestPassword);
             RawDb raw(p, kTestPassword);
             raw.Exec("DROP TABLE 题");
             raw.Exec("CREATE TABLE other (x)");
         },
         kTestPassword, false, "no such table"},
    };
    // Each case gets its own file, named after the case, in the temporary folder. The hash and the
    // folder listing are taken before opening, so the checks below prove that no file was created,
    // changed or left behind. For a missing file both hashes are empty and compare equal.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString path = dir_.filePath(QString::fromUtf8(tc.name));
        tc.make(path);
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = FileHash(path);
        const QStringList filesBefore =
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        TADOConnection c;
        TADOQuery q;
        questiondb::SetupConnection(c, tc.password);
        c.ConnectionString = ConnectionString(path, tc.password);
        questiondb::SetupQuestionQuery(q, c);
        if (tc.connectionFails) {
            const QString msg = MessageOf<EOleException>([&] { c.Open(); });
            EXPECT_THAT(msg.toStdString(), HasSubstr(tc.message));
            // The error text must not repeat the password.
            EXPECT_THAT(msg.toStdString(), ::testing::Not(HasSubstr(tc.password.toStdString())));
            EXPECT_FALSE(c.Connected());
        } else {
            // Only the case without the table connects; its failure comes from the query.
            c.Open();
        }
        // The query's opening tries the connection again and fails too.
        const QString msg = MessageOf<EOleException>([&] { q.Open(); });
        EXPECT_THAT(msg.toStdString(), HasSubstr(tc.message));
        EXPECT_FALSE(q.Active());
        c.Close();

        EXPECT_EQ(QFileInfo::exists(path), existed);
        EXPECT_EQ(FileHash(path), before);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  filesBefore);
    }
}

TEST_F(QueryTest, OpeningNeverWritesTheFile) {
    MakeDb(kThree);
    // Opening, scanning and fetching all happen inside the braces, so the connection and the query
    // are closed before the hash is compared.
    const QByteArray before = FileHash(path_);
    {
        TADOConnection c;
        TADOQuery q;
        Setup(c, q);
        questiondb::OpenAtCreation(c, q);
        Column(q, QStringLiteral("编号"));
        q.SQL().Clear();
        q.SQL().Add(questiondb::FetchByNumberStatement(QStringLiteral("2")));
        q.Open();
    }
    EXPECT_EQ(FileHash(path_), before);
}

// A bank made with the plain sqlcipher tool, at its default page size, opens too.
TEST_F(QueryTest, FallsBackToTheCipherDefaults) {
    QProcess p;
    // Runs the sqlcipher command-line tool on path_, which needs it on the PATH, and waits up to
    // 20 seconds for it to finish.
    p.start(QStringLiteral("sqlcipher"),
            {path_,
             QStringLiteral(
                 "PRAGMA key='plain tool';"
                 "CREATE TABLE 题 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 题目 TEXT, 答案 TEXT);"
                 "INSERT INTO 题 (题目, 答案) VALUES ('工具', '默认');")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    TADOConnection c;
    TADOQuery q;
    // The fixture's own Setup is used unchanged, with only the password the tool was given.
    Setup(c, q, QStringLiteral("plain tool"));
    questiondb::OpenAtCreation(c, q);
    EXPECT_EQ(q.FieldByName(QStringLiteral("题目"))->AsString(), QStringLiteral("工具"));
}

TEST_F(QueryTest, ConnectionReportsItsOwnFailureThenTheQueryTriesOnceMore) {
    std::vector<std::string> reported;
    // The handler is process-wide and captures a local vector by reference; it is cleared below
    // before the vector goes out of scope. The failed open calls it once and still throws.
    TADOConnection::SetErrorHandler([&](const std::exception& e) { reported.push_back(e.what()); });
    TADOConnection c;
    TADOQuery q;
    Setup(c, q); // no file at path_
    EXPECT_THROW(questiondb::OpenAtCreation(c, q), EOleException);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("Could not find file"));
    EXPECT_FALSE(QFileInfo::exists(path_)); // never created
    // Found on the second attempt: both open.
    MakeDb(kThree);
    TADOConnection c2;
    TADOQuery q2;
    Setup(c2, q2);
    questiondb::OpenAtCreation(c2, q2);
    // A successful opening reports nothing, so the count stays at 1.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(q2.RecordCount(), 3);

    TADOConnection::SetErrorHandler(nullptr);
    TADOConnection c3;
    c3.ConnectionString = ConnectionString(dir_.filePath(QStringLiteral("none")));
    // With no handler set, the failure is still thrown.
    EXPECT_THROW(c3.OpenAtCreation(), EOleException);
}

// Another program adds a column while the statement stays prepared: the next open shows it, and
// a new record takes the column's default.
TEST_F(QueryTest, ReopeningFollowsASchemaChangedMeanwhile) {
    MakeDb(kThree);
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    // The table starts with three columns; after another connection adds 分值, opening again shows
    // four.
    EXPECT_EQ(q.FieldCount(), 3);
    q.Close();
    {
        RawDb other(path_, kTestPassword);
        other.Exec("ALTER TABLE 题 ADD COLUMN 分值 INTEGER DEFAULT 10");
    }
    q.Open();
    ASSERT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.RecordCount(), 3);
    q.Append();
    q.FieldByName(QStringLiteral("题目"))->SetAsString(QStringLiteral("新"));
    q.Post();
    // The new record reads the default 10 and the number 4 after Post, so Post reads the stored
    // row back.
    EXPECT_EQ(q.FieldByName(QStringLiteral("分值"))->AsString(), QStringLiteral("10"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("编号"))->AsString(), QStringLiteral("4"));
}

// Without a one-column key a record cannot be told apart: no write goes out.
TEST_F(QueryTest, NoWriteWithoutAOneColumnKey) {
    MakeDb();
    {
        RawDb raw(path_, kTestPassword);
        raw.Exec("DROP TABLE 题");
        // The key spans two columns and both rows share 编号 1, so a record cannot be found by a
        // single column value.
        raw.Exec("CREATE TABLE 题 (编号 INTEGER, 题目 TEXT, 答案 TEXT, PRIMARY KEY (编号, 题目))");
        raw.Exec("INSERT INTO 题 VALUES (1, 'a', 'x'), (1, 'b', 'y')");
    }
    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    EXPECT_THROW(q.Delete(), EOleException);
    q.Edit();
    q.FieldByName(QStringLiteral("答案"))->SetAsString(QStringLiteral("z"));
    EXPECT_THROW(q.Post(), EOleException);
    q.Cancel();
    RawDb raw(path_, kTestPassword);
    // Both original answers are still present, so neither the failed Delete nor the failed Post
    // changed a row.
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM 题 WHERE 答案 IN ('x', 'y')"), "2");
}

// Every kind of value the table may hold reads back as the engine holds it, over many records
// and a text long enough to grow the snapshot's blocks: read here, read again into the blocks
// of the snapshot before, beside a second snapshot held at the same time, and read ahead on
// another thread.
TEST_F(QueryTest, SnapshotHoldsEveryValueAsStored) {
    MakeDb();
    {
        RawDb raw(path_, kTestPassword);
        raw.Exec("ALTER TABLE 题 ADD COLUMN 分值 REAL");
        // Rows 1 and 2 hold NULL next to the empty text in both orders, plus a real value in the
        // added 分值 column; rows 3 and 4 add combined characters, an embedded zero byte and a blob.
        raw.Exec("INSERT INTO 题 (题目, 答案, 分值) VALUES (NULL, '', 1.5), ('', NULL, -2)");
        raw.Exec("INSERT INTO 题 (题目, 答案) VALUES ('汉字 ①② 😀 e\u0301 ß', '第一行\r\n第二行')");
        raw.Exec("INSERT INTO 题 (题目, 答案) VALUES ('a' || char(0) || 'b', x'e4b8ad')");
    }
    {
        TADOConnection c;
        TADOQuery q;
        Setup(c, q);
        q.Open();
        q.Append();
        // Record 5 gets a 1200000-character question, written through a dataset rather than raw
        // SQL.
        q.FieldByName(questiondb::kQuestion)->SetAsString(QString(1200000, QChar(0x957F)));
        q.FieldByName(questiondb::kAnswer)->SetAsString(QStringLiteral("长文"));
        q.Post();
    }
    // The temporary RawDb closes at the end of the statement, once the 30000 generated rows are
    // inserted.
    RawDb(path_, kTestPassword)
        .Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
              "INSERT INTO 题 (题目, 答案) SELECT '问题' || i, '答案' || i FROM n");
    const std::vector<QStringList> want =
        RawDb(path_, kTestPassword).Rows(questiondb::SelectAllStatement().toStdString());
    // 4 hand-made rows, 1 long one and 30000 generated give 30005; the first row reads number 1, a
    // NULL question, an empty answer and 1.5.
    ASSERT_EQ(want.size(), 30005u);
    ASSERT_EQ(want[0], QStringList({"1", "<null>", "", "1.5"}));
    ASSERT_EQ(want[4][1].size(), 1200000);

    TADOConnection c;
    TADOQuery q;
    Setup(c, q);
    q.Open();
    ExpectSameRows(Rows(q), want);
    q.SetRecNo(1);
    // On record 1 the empty answer is not NULL, yet both fields read the empty text through
    // ValueAsString.
    EXPECT_TRUE(q.FieldByName(questiondb::kQuestion)->IsNull());
    EXPECT_FALSE(q.FieldByName(questiondb::kAnswer)->IsNull());
    EXPECT_EQ(q.FieldByName(questiondb::kAnswer)->ValueAsString(), QString());
    EXPECT_EQ(q.FieldByName(questiondb::kQuestion)->ValueAsString(), QString());

    // Reopening q reads into the blocks of its earlier snapshot while q2, on its own connection,
    // holds a second snapshot at the same time.
    q.Close();
    q.Open();
    TADOConnection c2;
    TADOQuery q2;
    Setup(c2, q2);
    q2.Open();
    ExpectSameRows(Rows(q), want);
    ExpectSameRows(Rows(q2), want);
    q.Close();
    q2.Close();

    // Expect is called before the thread starts, and the thread gets its own copy of c's
    // connection string and is joined before q3 opens; Cancel is called after q3 has opened, and
    // the rows must still match want.
    TADOOpenAhead::Expect();
    std::thread([cs = c.ConnectionString] {
        TADOOpenAhead::Run(cs, questiondb::CipherSettings(), questiondb::SelectAllStatement());
    }).join();
    TADOConnection c3;
    TADOQuery q3;
    Setup(c3, q3);
    q3.Open();
    TADOOpenAhead::Cancel();
    ExpectSameRows(Rows(q3), want);
}
