/*
 * Builds the welcome form in code and fades it away. Showing it loads welcome.jpg from the
 * executable's folder into a stretched image. A click on the image starts the timer, and each tick
 * lowers the form's alpha until the form closes itself.
 */
#include "presenter/Unit5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() {
    SetName(QStringLiteral("Form5"));
    SetCaption(QStringLiteral("欢迎 可设置不显示或提前显示"));
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetColor(clBtnFace);
    SetAlphaBlend(true);
    SetAlphaBlendValue(255);

    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetAlign(alClient);
    Image1->SetStretch(true);
    Image1->OnClick = [this](TObject* s) { Image1Click(s); };

    Timer1 = new TTimer(this);
    Timer1->SetName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);
    Timer1->SetInterval(25);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    OnShow = [this](TObject* s) { FormShow(s); };
    SetWindowState(wsMaximized);
}

void TForm5::FormShow(TObject*) {
    Image1->Picture()->LoadFromFile(ExecutableFolder() + QStringLiteral("welcome.jpg"));
}

void TForm5::Image1Click(TObject*) {
    Timer1->SetEnabled(true);
}

void TForm5::Timer1Timer(TObject*) {
    // Starting from 255 in steps of 5, the value reaches exactly 0 after 51 ticks, about 1.3 s at
    // 25 ms each, so the equality test below is met.
    SetAlphaBlendValue(static_cast<std::uint8_t>(AlphaBlendValue() - 5));
    if (AlphaBlendValue() == 0) {
        Timer1->SetEnabled(false);
        Close();
    }
}
