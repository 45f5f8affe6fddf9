#pragma once
// The welcome screen: a full-screen picture above everything that fades out when clicked.

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"

class TForm5 : public TForm {
public:
    TForm5();

    TImage* Image1;
    TTimer* Timer1; // the fade, every 25 ms

    void FormShow(TObject* Sender);
    void Image1Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
};

extern TForm5* Form5;
