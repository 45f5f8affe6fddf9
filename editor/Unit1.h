#pragma once
// The question-bank editor's window: the question and answer memos, the five buttons, and the
// grid over the question table.

#include "platform/controls/Buttons.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/dbgrid/DBGrids.h"
#include "platform/db/ADODB.h"

#include <QString>

// The database password setting, read before the window is created.
extern QString DatabasePassword;

// The window's data access components. Created before the controls and so destroyed after them
// (an owner destroys the last created first): the grid never outlives its data source.
class TForm1Data : public TComponent {
public:
    explicit TForm1Data(TComponent* owner) : TComponent(owner), DataSource1(&ADOQuery1) {}
    TADOConnection ADOConnection1{QStringLiteral("ADOConnection1")};
    TADOQuery ADOQuery1{QStringLiteral("ADOQuery1")};
    TDataSource DataSource1;
};

class TForm1 : public TForm {
public:
    // Builds the window and opens the connection and the query; a failure to open leaves the
    // constructor after the connection's own report.
    TForm1();
    ~TForm1() override;

    TForm1Data* Data;
    TGroupBox* GroupBox1;
    TMemo* Memo2;
    TGroupBox* GroupBox2;
    TMemo* memo1;
    TGroupBox* GroupBox5;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TDBGrid* DBGrid1;
    TADOConnection* ADOConnection1;
    TADOQuery* ADOQuery1;
    TDataSource* DataSource1;

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void DBGrid1CellClick(TColumn* Column);
    void DBGrid1DrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column,
                               TGridDrawState State);
};

extern TForm1* Form1;
