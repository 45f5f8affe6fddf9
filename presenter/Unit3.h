/*
 * Declares a form built from six group boxes (title, countdown, question, answer, welcome screen
 * and label places) plus a bottom panel that holds two buttons. The title, countdown, question and
 * answer boxes pair labels with spinners, colour edits, an edit or a check box. The welcome-screen
 * and label-places boxes each hold one check box and one label. The only methods are the
 * constructor and the click handlers of the two buttons.
 */
#pragma once
// The settings dialog: edits fifteen keys of opt.ini; saving them ends the program.

#include "platform/controls/Buttons.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Labels.h"
#include "platform/controls/RzControls.h"
#include "platform/controls/StdCtrls.h"

class TForm3 : public TForm {
public:
    TForm3();

    TGroupBox* GroupBox1; // title
    TLabel* Label1;
    TEdit* Edit1;
    TLabel* Label6;
    TRzSpinner* RzSpinner1;
    TLabel* Label5;
    TRzColorEdit* RzColorEdit1;

    TGroupBox* GroupBox2; // countdown
    TLabel* Label7;
    TRzSpinner* RzSpinner2;
    TCheckBox* CheckBox1;
    TLabel* Label2;
    TRzSpinner* RzSpinner3;
    TLabel* Label8;
    TRzColorEdit* RzColorEdit2;

    TGroupBox* GroupBox3; // question
    TLabel* Label3;
    TRzSpinner* RzSpinner4;
    TLabel* Label4;
    TRzColorEdit* RzColorEdit3;
    TLabel* Label12;
    TRzSpinner* RzSpinner6;

    TGroupBox* GroupBox4; // answer
    TLabel* Label10;
    TRzSpinner* RzSpinner5;
    TLabel* Label9;
    TRzColorEdit* RzColorEdit4;
    TLabel* Label13;
    TRzSpinner* RzSpinner7;

    TGroupBox* GroupBox5; // welcome screen
    TCheckBox* CheckBox3;
    TLabel* Label14;

    TGroupBox* GroupBox6; // label places
    TCheckBox* CheckBox4;
    TRzLabel* RzLabel1;

    // The panel carries the save button and the cancel button, whose clicks go to Button1Click and
    // Button2Click.
    TPanel* Panel1;
    TButton* Button1; // "保存"
    TButton* Button2; // "取消"

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
};

extern TForm3* Form3;
