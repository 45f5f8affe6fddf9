/*
 * A question-bank editor window that builds itself in code: a memo for the question text, a memo
 * for the answer text, a row of five buttons, and a grid showing the same query through a data
 * source held by a data module. The buttons append, edit, delete or clear records of that query
 * from the memo texts, and a click on a grid cell loads the current record back into the memos.
 * The constructor lays out every control first, then sets up the connection with DatabasePassword,
 * then the query, and opens both last. A custom draw routine paints the two text columns itself.
 */
#include "editor/Unit1.h"

#include "questiondb/QuestionDb.h"

TForm1* Form1 = nullptr;
// Read when the constructor sets up the connection, so it must be set before TForm1 is built.
QString DatabasePassword;

namespace {

// The confirmation of both deletes: Yes and No, the stop icon, No the default.
constexpr unsigned kConfirmFlags = MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2; // 0x114

// True only for Yes. With No the default, pressing Enter declines.
bool ConfirmDelete() {
    return MessageBox(QStringLiteral("您确定要删除该记录？"), QStringLiteral("系统提示"),
                      kConfirmFlags) == IDYES;
}

// Every button sits 16 pixels down in its parent and is 25 high. Only its left edge and width
// differ.
TButton* MakeButton(TWinControl* parent, const char* name, const QString& caption, int left,
                    int width, int tabOrder, TNotifyEvent onClick) {
    auto* b = new TButton(parent);
    b->SetName(QString::fromLatin1(name));
    b->SetBounds(left, 16, width, 25);
    b->SetCaption(caption);
    b->SetTabOrder(tabOrder);
    b->OnClick = std::move(onClick);
    return b;
}

// Fills its group box, scrolls both ways without wrapping, and starts with a single CRLF as its
// text.
TMemo* MakeMemo(TGroupBox* parent, const char* name) {
    auto* m = new TMemo(parent);
    m->SetName(QString::fromLatin1(name));
    m->SetAlign(alClient);
    m->SetScrollBars(ssBoth);
    m->SetWordWrap(false);
    m->SetTabOrder(0);
    m->SetText(QStringLiteral("\r\n"));
    return m;
}

} // namespace

TForm1::TForm1() : TForm(nullptr) {
    SetName(QStringLiteral("Form1"));
    // The connection reports its own failure to open through the default error handler.
    TADOConnection::SetErrorHandler(
        [](const std::exception& e) { Application->HandleException(e); });

    // Data owns the connection, the query and the data source. The form keeps only pointers to
    // them, valid while Data lives.
    Data = new TForm1Data(this);
    ADOConnection1 = &Data->ADOConnection1;
    ADOQuery1 = &Data->ADOQuery1;
    DataSource1 = &Data->DataSource1;

    SetCaption(QStringLiteral("蓝湾题库制作修改软件  适合知识竞赛"));
    SetPosition(poScreenCenter);
    SetBorderStyle(bsSizeable);
    SetColor(clBtnFace);
    SetBounds(0, 0, 870, 589);

    // Design places; the alignment below lays them out by the window's size.
    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetName(QStringLiteral("GroupBox1"));
    GroupBox1->SetCaption(QStringLiteral("题目"));
    GroupBox1->SetBounds(0, 0, 862, 167);
    GroupBox1->SetTabOrder(1);
    Memo2 = MakeMemo(GroupBox1, "Memo2");

    GroupBox2 = new TGroupBox(this);
    GroupBox2->SetName(QStringLiteral("GroupBox2"));
    GroupBox2->SetCaption(QStringLiteral("答案"));
    GroupBox2->SetBounds(0, 167, 862, 218);
    GroupBox2->SetTabOrder(2);
    memo1 = MakeMemo(GroupBox2, "memo1");

    GroupBox5 = new TGroupBox(this);
    GroupBox5->SetName(QStringLiteral("GroupBox5"));
    GroupBox5->SetBounds(0, 385, 862, 46);
    GroupBox5->SetTabOrder(3);
    Button1 = MakeButton(GroupBox5, "Button1", QStringLiteral("保存添加"), 270, 75, 1,
                         [this](TObject* s) { Button1Click(s); });
    Button2 = MakeButton(GroupBox5, "Button2", QStringLiteral("保存修改"), 414, 75, 2,
                         [this](TObject* s) { Button2Click(s); });
    Button3 = MakeButton(GroupBox5, "Button3", QStringLiteral("删除选中"), 502, 75, 0,
                         [this](TObject* s) { Button3Click(s); });
    Button4 = MakeButton(GroupBox5, "Button4", QStringLiteral("清空编辑框"), 584, 89, 3,
                         [this](TObject* s) { Button4Click(s); });
    Button5 = MakeButton(GroupBox5, "Button5", QStringLiteral("清空数据库（不可恢复）"), 680, 177,
                         4, [this](TObject* s) { Button5Click(s); });

    DBGrid1 = new TDBGrid(this);
    DBGrid1->SetName(QStringLiteral("DBGrid1"));
    DBGrid1->SetBounds(0, 431, 862, 131);
    DBGrid1->SetTabOrder(0);
    // Two columns of width 400, question first, bound by field name.
    for (const QString& name : {questiondb::kQuestion, questiondb::kAnswer}) {
        TColumn* c = DBGrid1->Columns().Add();
        c->SetFieldName(name);
        c->SetWidth(400);
    }
    DBGrid1->OnCellClick = [this](TColumn* c) { DBGrid1CellClick(c); };
    DBGrid1->OnDrawColumnCell = [this](TObject* s, const TRect& r, int i, TColumn* c,
                                       TGridDrawState st) {
        DBGrid1DrawColumnCell(s, r, i, c, st);
    };

    // Aligned once every place is set, the lowest bottom-aligned control first.
    GroupBox1->SetAlign(alTop);
    // With the grid aligned to the bottom before GroupBox5, the grid takes the lowest strip and
    // GroupBox5 sits above it. GroupBox2 then fills whatever height is left between the top box
    // and the buttons.
    DBGrid1->SetAlign(alBottom);
    GroupBox5->SetAlign(alBottom);
    GroupBox2->SetAlign(alClient);

    // The links, then the connection, then the query.
    questiondb::SetupConnection(*ADOConnection1, DatabasePassword);
    questiondb::SetupQuestionQuery(*ADOQuery1, *ADOConnection1);
    DBGrid1->SetDataSource(DataSource1);
    Realign();
    UpdateTabOrder();
    SetActiveControl(DBGrid1);
    // Opening comes last, after the data source is attached and the layout and tab order are set.
    questiondb::OpenAtCreation(*ADOConnection1, *ADOQuery1);
}

TForm1::~TForm1() = default;

// "保存添加": the memo texts as a new record.
void TForm1::Button1Click(TObject*) {
    // On any exception the pending append is cancelled so the query leaves its insert state. The
    // memos are cleared only after a successful post.
    try {
        ADOQuery1->Append();
        ADOQuery1->FieldByName(questiondb::kQuestion)->SetAsString(Memo2->Text());
        ADOQuery1->FieldByName(questiondb::kAnswer)->SetAsString(memo1->Text());
        ADOQuery1->Post();
        Memo2->Clear();
        memo1->Clear();
    } catch (...) {
        ADOQuery1->Cancel();
        ShowMessage(QStringLiteral("添加失败！"));
    }
}

// "保存修改": the memo texts into the current record.
void TForm1::Button2Click(TObject*) {
    // Same flow as the add, on the current record. Here a success is also reported in a message
    // box.
    try {
        ADOQuery1->Edit();
        ADOQuery1->FieldByName(questiondb::kQuestion)->SetAsString(Memo2->Text());
        ADOQuery1->FieldByName(questiondb::kAnswer)->SetAsString(memo1->Text());
        ADOQuery1->Post();
        ShowMessage(QStringLiteral("信息修改成功！"));
        Memo2->Clear();
        memo1->Clear();
    } catch (...) {
        ADOQuery1->Cancel();
        ShowMessage(QStringLiteral("信息修改失败！"));
    }
}

// "删除选中": the current record, after the confirmation.
void TForm1::Button3Click(TObject*) {
    // Nothing changes when the user answers No.
    if (!ConfirmDelete()) return;
    try {
        ADOQuery1->Delete();
        ShowMessage(QStringLiteral("删除成功!"));
    } catch (...) {
        ADOQuery1->Cancel();
        ShowMessage(QStringLiteral("删除失败!"));
    }
    // After a delete or a failed one, the grid is repainted and both memos are emptied.
    DBGrid1->Repaint();
    Memo2->Clear();
    memo1->Clear();
}

// "清空编辑框".
void TForm1::Button4Click(TObject*) {
    Memo2->Clear();
    memo1->Clear();
}

// "清空数据库（不可恢复）": every record; the query stays closed afterwards.
void TForm1::Button5Click(TObject*) {
    if (!ConfirmDelete()) return;
    // The query's select text is replaced by the delete-all statement and is not put back.
    ADOQuery1->Close();
    ADOQuery1->SQL().Clear();
    ADOQuery1->SQL().Add(questiondb::DeleteAllStatement());
    ADOQuery1->ExecSQL();
}

// A click on a data cell loads the current record into the memos.
void TForm1::DBGrid1CellClick(TColumn*) {
    // Reads whichever record is current in the query, whichever column was clicked.
    Memo2->SetText(ADOQuery1->FieldByName(questiondb::kQuestion)->ValueAsString());
    memo1->SetText(ADOQuery1->FieldByName(questiondb::kAnswer)->ValueAsString());
}

// The two text columns show their whole text on one line, over the grid's type marker.
void TForm1::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, int, TColumn* Column,
                                   TGridDrawState) {
    // Other columns are left to the grid's own drawing.
    if (Column->FieldName() != questiondb::kAnswer && Column->FieldName() != questiondb::kQuestion)
        return;
    TCanvas* canvas = DBGrid1->Canvas();
    canvas->FillRect(Rect);
    // A column without a field draws an empty text over the filled cell.
    const QString text = Column->Field() ? Column->Field()->AsString() : QString();
    TRect r = Rect;
    // A length of -1 draws the whole text, kept on one line and centred vertically in the cell.
    DrawTextA(canvas->Handle(), text, -1, &r, DT_SINGLELINE | DT_VCENTER); // 0x24
}
