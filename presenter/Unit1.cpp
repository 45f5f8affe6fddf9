/*
 * Builds and runs the full-screen presentation window, whose cycle draws a question, then counts
 * down, then reveals the answer. The constructor creates every control in code with its default
 * layout and the built-in background. FormShow then applies the saved layout and styles from
 * opt.ini, copies those values into Form3's controls and fills the hidden Memo1 pool with question
 * numbers from DataModule2's query. Each Image3 click, or Button1 press, runs one step chosen by
 * the hidden counter in Label3, and Timer1 lowers the countdown once a second. Form3, Form5 and
 * DataModule2 must exist before the window shows.
 */
#include "presenter/Unit1.h"

#include "platform/ini/IniFiles.h"
#include "platform/media/Graphics.h"
#include "platform/media/MMSystem.h"
#include "platform/text/SysUtils.h"
#include "presenter/Settings.h"
#include "presenter/Unit2.h"
#include "presenter/Unit3.h"
#include "presenter/Unit5.h"
#include "questiondb/QuestionDb.h"
#include "generated/DefaultBackground.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <functional>
#include <random>

TForm1* Form1 = nullptr;

namespace {

using MouseHandler = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);
using MouseMoveHandler = void (TForm1::*)(TObject*, TShiftState, int, int);

// Gives a label's press, move and release to the form's handlers of that label.
void BindMouse(TForm1* form, TControl* label, MouseHandler down, MouseMoveHandler move,
               MouseHandler up) {
    // bind_front fixes the form as the object for each member-function pointer, so the label's
    // event arguments go straight to the form's own handler.
    label->OnMouseDown = std::bind_front(down, form);
    label->OnMouseMove = std::bind_front(move, form);
    label->OnMouseUp = std::bind_front(up, form);
}

// Every read passes the key's own name as its default.
QString ReadKey(const TIniFile& ini, const QString& key) {
    // A missing key therefore comes back as its own name: a missing "shijian" reads as "shijian",
    // not as empty text.
    return ini.ReadString(kSettingsSection, key, key);
}

std::int32_t ReadNumber(const TIniFile& ini, const QString& key) {
    return StrToInt(ReadKey(ini, key));
}

void PlaySound(const QString& fileName) {
    // Sound files sit beside the executable, and encodeName turns the path into the local 8-bit
    // encoding that the char-based call takes.
    const QByteArray path = QFile::encodeName(ExecutableFolder() + fileName);
    // SND_ASYNC returns at once, so a tick sound never holds up the timer. SND_NODEFAULT keeps a
    // missing file silent instead of playing the system sound.
    sndPlaySoundA(path.constData(), SND_ASYNC | SND_NODEFAULT);
}

// Sets the point size through SetSize, unlike the form font, which the constructor sets by a
// negative pixel height.
void SetFont(TControl* control, const char* name, std::int32_t points, bool bold, TColor color) {
    TFont* font = control->Font();
    font->SetName(QString::fromUtf8(name));
    font->SetSize(points);
    font->SetBold(bold);
    font->SetColor(color);
}

} // namespace

namespace {

// SplitMix64: every output well mixed even for seeds that differ in a few low bits, and cheap to
// seed afresh (a Mersenne Twister's seeding costs more than the rest of the draw).
class SplitMix64 {
public:
    using result_type = std::uint64_t;
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    // min and max span the full 64-bit range, which std::uniform_int_distribution needs in order
    // to use this class as its bit generator.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()() {
        // The state only ever moves by this fixed step. The result is a copy scrambled by two
        // xor-shift-multiply rounds and a final xor-shift.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

} // namespace

namespace {

// Set only through SetDrawSeedForTesting. While it holds a value, draws take their seeds from it
// instead of from the clock.
std::optional<std::uint32_t> g_testSeed;

// The low 32 bits of a high-resolution monotonic clock, taken afresh at every draw.
std::uint32_t DrawSeed() {
    // Post-increment: a test seed of 7 gives 7 to the first draw and 8 to the next.
    if (g_testSeed) return (*g_testSeed)++;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The cast keeps only the low 32 bits of the tick count.
    return static_cast<std::uint32_t>(ticks);
}

} // namespace

void SetDrawSeedForTesting(std::optional<std::uint32_t> seed) {
    g_testSeed = seed;
}

std::int32_t RandomPoolIndex(std::int32_t count) {
    // Covers an empty pool and also a negative count, so the distribution is never built with its
    // maximum below its minimum.
    if (count <= 0) return 0;
    // A new generator is built for each draw, so the index depends only on this draw's seed and no
    // state outlives the call.
    SplitMix64 generator(DrawSeed());
    // The distribution rejects out-of-range values instead of folding them: no modulo bias.
    std::uniform_int_distribution<std::int32_t> index(0, count - 1);
    return index(generator);
}

// Gives each control its size, place, font and caption in code. FormShow later replaces most of
// these from the settings.
TForm1::TForm1() {
    SetName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("verederi"));
    SetBorderStyle(bsNone);
    SetClientWidth(1122);
    SetClientHeight(715);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetHeight(-11);
    Font()->SetColor(clWindowText);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName(QStringLiteral("PopupMenu1"));
    // Each item is owned by the form and appended in call order, so the four calls below fix the
    // menu's order. The "-" caption makes N3 the separator, and it gets no handler.
    const auto item = [this](TMenuItem*& ref, const char* name, const char* caption) {
        ref = new TMenuItem(this);
        ref->SetName(QString::fromUtf8(name));
        ref->SetCaption(QString::fromUtf8(caption));
        PopupMenu1->Add(ref);
    };
    item(N7, "N7", "系统设置");
    item(N3, "N3", "-");
    item(N2, "N2", "最小化");
    item(N1, "N1", "退出系统");
    N7->OnClick = [this](TObject* s) { N7Click(s); };
    N2->OnClick = [this](TObject* s) { N2Click(s); };
    N1->OnClick = [this](TObject* s) { N1Click(s); };

    // Client-aligned and stretched, the background fills the window at any size.
    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetAlign(alClient);
    Image1->SetStretch(true);
    {
        // The built-in JPEG gives the window a picture before FormShow loads bg.jpg. The block
        // ends the temporary picture's life right after Assign.
        TJPEGImage picture;
        picture.LoadFromMemory(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
        Image1->Picture()->Assign(&picture);
    }
    // Every visible label and image carries the same menu, so a right-click on the presentation
    // reaches settings, minimize and exit.
    Image1->SetPopupMenu(PopupMenu1);

    Label2 = new TLabel(this);
    Label2->SetName(QStringLiteral("Label2"));
    Label2->SetTransparent(true);
    SetFont(Label2, "黑体", 25, true, clWhite);
    Label2->SetCaption(
        QStringLiteral("答题活动标题 设置时将文字全部删除就不显示了 你也可以改背景图"));
    Label2->SetLeft(48);
    Label2->SetTop(72);
    Label2->SetPopupMenu(PopupMenu1);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetTransparent(true);
    SetFont(Label1, "黑体", 40, false, clYellow);
    Label1->SetCaption(QStringLiteral("准备计时"));
    Label1->SetLeft(792);
    Label1->SetTop(112);
    Label1->SetPopupMenu(PopupMenu1);

    Image3 = new TImage(this);
    Image3->SetName(QStringLiteral("Image3"));
    Image3->SetBounds(984, 552, 49, 49);
    Image3->SetStretch(true);
    Image3->SetProportional(true);
    Image3->SetCursor(crHandPoint);
    Image3->SetHint(QStringLiteral("下一步"));
    Image3->SetShowHint(true);
    Image3->SetPopupMenu(PopupMenu1);

    Label3 = new TLabel(this);
    Label3->SetName(QStringLiteral("Label3"));
    Label3->SetAutoSize(false);
    Label3->SetBounds(24, 72, 41, 41);
    Label3->Font()->SetName(QStringLiteral("MS Sans Serif"));
    Label3->Font()->SetHeight(-27);
    Label3->SetCaption(QStringLiteral("0"));
    // Label3's caption is the step counter that Image3Click reads and advances. It starts at "0",
    // the step that draws a question.
    Label3->Hide();

    Image4 = new TImage(this);
    Image4->SetName(QStringLiteral("Image4"));
    Image4->SetBounds(984, 496, 49, 49);
    Image4->SetCursor(crHandPoint);
    Image4->SetPopupMenu(PopupMenu1);

    RzLabel1 = new TRzLabel(this);
    RzLabel1->SetName(QStringLiteral("RzLabel1"));
    RzLabel1->SetTransparent(true);
    SetFont(RzLabel1, "黑体", 14, true, clWhite);
    RzLabel1->SetBounds(256, 216, 600, 19);
    RzLabel1->SetCaption(QStringLiteral("问"));
    RzLabel1->SetPopupMenu(PopupMenu1);

    RzLabel2 = new TRzLabel(this);
    RzLabel2->SetName(QStringLiteral("RzLabel2"));
    RzLabel2->SetTransparent(true);
    SetFont(RzLabel2, "黑体", 14, false, clWhite);
    RzLabel2->SetBounds(264, 280, 600, 19);
    RzLabel2->SetCaption(QStringLiteral("答"));
    RzLabel2->SetPopupMenu(PopupMenu1);

    Button1 = new TButton(this);
    Button1->SetName(QStringLiteral("Button1"));
    Button1->SetBounds(824, 632, 75, 25);
    Button1->SetCaption(QStringLiteral("Button1"));
    Button1->SetTabOrder(0);

    Memo1 = new TMemo(this);
    Memo1->SetName(QStringLiteral("Memo1"));
    Memo1->SetBounds(1032, 208, 185, 233);
    Memo1->SetTabStop(false);
    // Memo1 holds the question pool: FormShow fills it with question numbers, and each draw
    // deletes the number it takes.
    Memo1->Hide();

    Timer1 = new TTimer(this);
    Timer1->SetName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);
    // One tick per second, and Timer1Timer lowers Label1 by one per tick.
    Timer1->SetInterval(1000);

    Image3->OnClick = [this](TObject* s) { Image3Click(s); };
    Image4->OnClick = [this](TObject* s) { Image4Click(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    // Only the title, countdown, question and answer labels can be dragged. Image3, Image4 and
    // Label3 get no mouse handlers.
    BindMouse(this, Label1, &TForm1::Label1MouseDown, &TForm1::Label1MouseMove,
              &TForm1::Label1MouseUp);
    BindMouse(this, Label2, &TForm1::Label2MouseDown, &TForm1::Label2MouseMove,
              &TForm1::Label2MouseUp);
    BindMouse(this, RzLabel1, &TForm1::RzLabel1MouseDown, &TForm1::RzLabel1MouseMove,
              &TForm1::RzLabel1MouseUp);
    BindMouse(this, RzLabel2, &TForm1::RzLabel2MouseDown, &TForm1::RzLabel2MouseMove,
              &TForm1::RzLabel2MouseUp);

    OnShow = [this](TObject* s) { FormShow(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    // A full-screen window that takes the focus rises above the stay-on-top welcome screen on
    // X11 window managers: give the welcome screen the front again while it shows.
    OnActivate = [](TObject*) {
        if (Form5 && Form5->Visible()) Form5->BringToFront();
    };

    // Focus rests on Button1, which FormShow moves off-screen, so pressing the button from the
    // keyboard runs Button1Click and advances the cycle just as Image3 does.
    SetActiveControl(Button1);
    UpdateTabOrder();
    SetWindowState(wsMaximized);
}

// Applies the stored layout, colours and sizes to this window and mirrors each value into Form3,
// so the settings dialog opens with them. It also loads the question pool.
void TForm1::FormShow(TObject*) {
    TIniFile ini(SettingsPath());
    const QString exeDir = ExecutableFolder();

    // Replaces the built-in background with bg.jpg from the program's folder.
    Image1->Picture()->LoadFromFile(exeDir + QStringLiteral("bg.jpg"));
    RzLabel2->Hide();
    RzLabel1->SetWidth(ReadNumber(ini, QStringLiteral("wenti_width")));
    RzLabel2->SetWidth(ReadNumber(ini, QStringLiteral("daan_width")));
    Memo1->Lines()->Clear();
    // Memo1 and Button1 go 300 pixels above the window: Memo1 only holds the list, and Button1
    // only keeps the focus.
    Memo1->SetTop(-300);
    Label1->SetCaption(QString());
    RzLabel1->SetCaption(QString());
    Button1->SetTop(-300);

    // Image3 sits 30 pixels from the right edge and 60 from the bottom, where FormResize keeps it.
    Image3->SetTop(Height() - Image3->Height() - 60);
    Image3->SetLeft(Width() - Image3->Width() - 30);

    Label1->SetLeft(ReadNumber(ini, QStringLiteral("shijian_left")));
    Label1->SetTop(ReadNumber(ini, QStringLiteral("shijian_top")));
    Label2->SetLeft(ReadNumber(ini, QStringLiteral("biaoti_left")));
    Label2->SetTop(ReadNumber(ini, QStringLiteral("biaoti_top")));
    RzLabel1->SetLeft(ReadNumber(ini, QStringLiteral("wenti_left")));
    RzLabel1->SetTop(ReadNumber(ini, QStringLiteral("wenti_top")));
    RzLabel2->SetLeft(ReadNumber(ini, QStringLiteral("daan_left")));
    RzLabel2->SetTop(ReadNumber(ini, QStringLiteral("daan_top")));

    // The countdown length goes only to the dialog here. Image3Click reads "shijian" afresh each
    // time it starts a countdown.
    Form3->RzSpinner2->SetValue(ReadNumber(ini, QStringLiteral("shijian")));

    // Colours are stored as the integer value of a TColor, the form in which Form3's save writes
    // them with IntToStr.
    Label2->Font()->SetColor(ReadNumber(ini, QStringLiteral("biaoti_color")));
    Form3->RzColorEdit1->SetSelectedColor(ReadNumber(ini, QStringLiteral("biaoti_color")));
    Label1->Font()->SetColor(ReadNumber(ini, QStringLiteral("shijian_color")));
    Form3->RzColorEdit2->SetSelectedColor(ReadNumber(ini, QStringLiteral("shijian_color")));
    RzLabel1->Font()->SetColor(ReadNumber(ini, QStringLiteral("wenti_color")));
    Form3->RzColorEdit3->SetSelectedColor(ReadNumber(ini, QStringLiteral("wenti_color")));
    RzLabel2->Font()->SetColor(ReadNumber(ini, QStringLiteral("daan_color")));
    Form3->RzColorEdit4->SetSelectedColor(ReadNumber(ini, QStringLiteral("daan_color")));

    Label2->Font()->SetSize(ReadNumber(ini, QStringLiteral("biaoti_fontsize")));
    Form3->RzSpinner1->SetValue(ReadNumber(ini, QStringLiteral("biaoti_fontsize")));
    Label1->Font()->SetSize(ReadNumber(ini, QStringLiteral("shijian_fontsize")));
    Form3->RzSpinner3->SetValue(ReadNumber(ini, QStringLiteral("shijian_fontsize")));
    RzLabel1->Font()->SetSize(ReadNumber(ini, QStringLiteral("wenti_fontsize")));
    Form3->RzSpinner4->SetValue(ReadNumber(ini, QStringLiteral("wenti_fontsize")));
    RzLabel2->Font()->SetSize(ReadNumber(ini, QStringLiteral("daan_fontsize")));
    Form3->RzSpinner5->SetValue(ReadNumber(ini, QStringLiteral("daan_fontsize")));

    const QString title = ReadKey(ini, QStringLiteral("biaoti"));
    Form3->Edit1->SetText(title);
    Label2->SetCaption(title);

    Form3->RzSpinner6->SetValue(ReadNumber(ini, QStringLiteral("wenti_width")));
    Form3->RzSpinner7->SetValue(ReadNumber(ini, QStringLiteral("daan_width")));

    // "1" and "0" are tested separately, so any other stored text, the key's own name included,
    // leaves the check box as it was.
    if (ReadKey(ini, QStringLiteral("huanying")) == QLatin1String("1"))
        Form3->CheckBox3->SetChecked(true);
    if (ReadKey(ini, QStringLiteral("huanying")) == QLatin1String("0"))
        Form3->CheckBox3->SetChecked(false);
    if (ReadKey(ini, QStringLiteral("shijian_sound")) == QLatin1String("1"))
        Form3->CheckBox1->SetChecked(true);
    if (ReadKey(ini, QStringLiteral("shijian_sound")) == QLatin1String("0"))
        Form3->CheckBox1->SetChecked(false);

    // With "huanying" at "1" the welcome window shows over this one, and OnActivate keeps it in
    // front.
    if (ReadKey(ini, QStringLiteral("huanying")) == QLatin1String("1")) Form5->Show();

    // Position display: when the last save ticked CheckBox4, the movable labels show with sample
    // captions so they can be dragged into place.
    if (ReadKey(ini, QStringLiteral("weizhishezhi")) == QLatin1String("1")) {
        Label1->SetCaption(QStringLiteral("10"));
        Label1->Show();
        RzLabel1->Show();
        RzLabel2->Show();
        RzLabel1->SetCaption(QStringLiteral("问"));
        RzLabel2->SetCaption(QStringLiteral("答"));
    }
    // Written back at once, so the sample labels appear only on the one start that follows the
    // save that asked for them.
    ini.WriteString(kSettingsSection, QStringLiteral("weizhishezhi"), QStringLiteral("0"));

    TADOQuery& query = DataModule2->ADOQuery1;
    // First rewinds the query, so every row's number reaches the pool and the pool starts with all
    // questions.
    query.First();
    while (!query.Eof()) {
        Memo1->Lines()->Add(query.FieldByName(questiondb::kNumber)->ValueAsString());
        query.Next();
    }

    TPNGObject png;
    png.LoadFromFile(QStringLiteral("next.png"));
    Image3->Picture()->Assign(&png);
}

// Keeps Image3 at the same offsets from the bottom-right corner after every size change, through
// the global Form1.
void TForm1::FormResize(TObject*) {
    Image3->SetTop(Form1->Height() - Image3->Height() - 60);
    Image3->SetLeft(Form1->Width() - Image3->Width() - 30);
}

// Each call runs one of three steps, chosen by Label3's counter modulo 3: 0 draws a question, 1
// starts the countdown, 2 shows the answer and stops the timer. The counter is read in each test
// but changed only at the end, so one branch runs per call. For example, counter 4 gives remainder
// 1 and then becomes 5.
void TForm1::Image3Click(TObject*) {
    TIniFile ini(SettingsPath());
    RzLabel1->SetWidth(ReadNumber(ini, QStringLiteral("wenti_width")));
    RzLabel2->SetWidth(ReadNumber(ini, QStringLiteral("daan_width")));

    if (StrToInt(Label3->Caption()) % 3 == 2) {
        RzLabel2->Show();
        // Stopping the timer here freezes the countdown at its current value when the answer is
        // shown early.
        Timer1->SetEnabled(false);
        Label1->Hide();
    }
    if (StrToInt(Label3->Caption()) % 3 == 1) {
        Label1->Show();
        // The countdown restarts from the saved length for every question; with "shijian" at 10 it
        // shows "10".
        Label1->SetCaption(IntToStr(ReadNumber(ini, QStringLiteral("shijian"))));
        Timer1->SetEnabled(true);
    }
    if (StrToInt(Label3->Caption()) % 3 == 0) {
        TStrings* pool = Memo1->Lines();
        // The index is drawn among the numbers still in the pool, and that number is removed, so
        // no question is drawn twice in one run.
        const std::int32_t index = RandomPoolIndex(pool->Count());
        const QString number = pool->Strings(index);
        pool->Delete(index);
        RzLabel2->SetTop(WrapAdd(QGuiApplication::primaryScreen()->geometry().height(), 200));

        TADOQuery& query = DataModule2->ADOQuery1;
        try {
            // The query's SQL is replaced so that it returns the row with the drawn number. A
            // failure here shows a message and falls through to the field reads.
            query.Close();
            query.SQL().Clear();
            query.SQL().Add(questiondb::FetchByNumberStatement(number));
            query.Open();
        } catch (...) {
            ShowMessage(QStringLiteral("对不起，题库中是否没有题目了？"));
        }
        // Field errors are swallowed and the labels keep their previous text. The answer stays
        // hidden until the step with remainder 2.
        try {
            RzLabel1->SetCaption(query.FieldByName(questiondb::kQuestion)->AsString());
            RzLabel2->SetCaption(query.FieldByName(questiondb::kAnswer)->AsString());
            RzLabel2->Hide();
        } catch (...) {
        }
    }

    // The counter advances after the step it chose, and WrapAdd keeps the increment from
    // overflowing a signed integer.
    Label3->SetCaption(IntToStr(WrapAdd(StrToInt(Label3->Caption()), 1)));
    RzLabel1->SetLeft(ReadNumber(ini, QStringLiteral("wenti_left")));
    RzLabel1->SetTop(ReadNumber(ini, QStringLiteral("wenti_top")));
    RzLabel2->SetLeft(ReadNumber(ini, QStringLiteral("daan_left")));
    // The answer goes 30 pixels below the question's bottom edge: top 216 and height 19 give 265.
    // This overrides the stored "daan_top".
    RzLabel2->SetTop(WrapAdd(WrapAdd(RzLabel1->Top(), RzLabel1->Height()), 30));
}

void TForm1::Button1Click(TObject* Sender) {
    // Pressing the focused off-screen button takes the same step as a click on Image3.
    Image3Click(Sender);
}

void TForm1::Image4Click(TObject*) {
    // Hides only the answer. The counter does not change, so the next step still follows from
    // Label3.
    RzLabel2->Hide();
}

// The settings file is opened at every tick to read the sound switch.
void TForm1::Timer1Timer(TObject*) {
    TIniFile ini(SettingsPath());
    // Label1 holds the remaining seconds as text, so "10" becomes "9".
    Label1->SetCaption(IntToStr(WrapSub(StrToInt(Label1->Caption()), 1)));
    if (ReadKey(ini, QStringLiteral("shijian_sound")) == QLatin1String("1"))
        PlaySound(QStringLiteral("di.wav"));
    // Stops at exactly "0". With a length of 10 this happens on the tenth tick, where the tick
    // sound plays first and then the final sound.
    if (Label1->Caption() == QLatin1String("0")) {
        Timer1->SetEnabled(false);
        if (ReadKey(ini, QStringLiteral("shijian_sound")) == QLatin1String("1"))
            PlaySound(QStringLiteral("0.wav"));
    }
}
