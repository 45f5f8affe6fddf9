/*
 * Builds the settings dialog that edits section "canshu" of opt.ini. It has six group boxes:
 * title, countdown, question, answer, welcome screen and label positions, plus a panel with save
 * and cancel. Form1's FormShow fills these controls from the stored values. Save writes every
 * control back and ends the application, so the values take effect at the next start; cancel
 * closes without writing.
 */
#include "presenter/Unit3.h"

#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"
#include "presenter/Settings.h"

TForm3* Form3 = nullptr;

namespace {

// Each group box spans the dialog's full 691-pixel width and is stacked by its top value: 0, 89,
// 178, 267, 356 and 401.
TGroupBox* MakeGroupBox(TForm3* form, const char* name, const char* caption, int top, int height,
                        int tabOrder) {
    auto* box = new TGroupBox(form);
    box->SetName(QString::fromUtf8(name));
    box->SetCaption(QString::fromUtf8(caption));
    box->SetBounds(0, top, 691, height);
    box->SetTabOrder(tabOrder);
    return box;
}

// A label sized to its text, or of a fixed size when width and height are given.
template <class L>
L* MakeLabel(TWinControl* parent, const char* name, const char* caption, int left, int top,
             int width = 0, int height = 0) {
    auto* label = new L(parent);
    label->SetName(QString::fromUtf8(name));
    // Auto-size is turned off only for a fixed size. With width 0 the height argument is ignored
    // and the label keeps sizing to its caption.
    if (width > 0) {
        label->SetAutoSize(false);
        label->SetBounds(left, top, width, height);
    } else {
        label->SetLeft(left);
        label->SetTop(top);
    }
    label->SetCaption(QString::fromUtf8(caption));
    return label;
}

// Every spinner is 85 by 21 with minimum 0. Only its range and step differ: 500 by 1 for font
// sizes, 10000 for the countdown and 2000 by 10 for widths.
TRzSpinner* MakeSpinner(TWinControl* parent, const char* name, int left, int top, int max, int step,
                        int value, int tabOrder) {
    auto* spinner = new TRzSpinner(parent);
    spinner->SetName(QString::fromUtf8(name));
    spinner->SetBounds(left, top, 85, 21);
    spinner->SetMin(0);
    spinner->SetMax(max);
    spinner->SetIncrement(step);
    spinner->SetValue(value);
    spinner->SetTabOrder(tabOrder);
    return spinner;
}

TRzColorEdit* MakeColorEdit(TWinControl* parent, const char* name, int left, int top, TColor color,
                            int tabOrder) {
    // The starting colour goes to the constructor; Form1's FormShow then selects the stored one.
    auto* edit = new TRzColorEdit(parent, color);
    edit->SetName(QString::fromUtf8(name));
    edit->SetBounds(left, top, 289, 21);
    edit->SetTabOrder(tabOrder);
    return edit;
}

TCheckBox* MakeCheckBox(TWinControl* parent, const char* name, const char* caption, int left,
                        int top, int width, int tabOrder) {
    auto* box = new TCheckBox(parent);
    box->SetName(QString::fromUtf8(name));
    box->SetCaption(QString::fromUtf8(caption));
    box->SetBounds(left, top, width, 17);
    box->SetTabOrder(tabOrder);
    return box;
}

TButton* MakeButton(TWinControl* parent, const char* name, const char* caption, int left,
                    int tabOrder) {
    auto* button = new TButton(parent);
    button->SetName(QString::fromUtf8(name));
    button->SetCaption(QString::fromUtf8(caption));
    // Every button sits at top 16 within the panel and is 75 by 25; only its left position
    // differs.
    button->SetBounds(left, 16, 75, 25);
    button->SetTabOrder(tabOrder);
    return button;
}

} // namespace

// The values given to controls here are replaced by Form1's FormShow before the dialog is first
// opened from its menu.
TForm3::TForm3() {
    SetName(QStringLiteral("Form3"));
    SetCaption(QStringLiteral("设置"));
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    SetClientWidth(691);
    SetClientHeight(531);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetHeight(-11);
    Font()->SetColor(clWindowText);

    GroupBox1 = MakeGroupBox(this, "GroupBox1", "活动标题", 0, 89, 0);
    Label1 = MakeLabel<TLabel>(GroupBox1, "Label1", "名         称：", 24, 32, 73, 13);
    Edit1 = new TEdit(GroupBox1);
    Edit1->SetName(QStringLiteral("Edit1"));
    Edit1->SetBounds(120, 24, 529, 21);
    Edit1->SetTabOrder(0);
    Label6 = MakeLabel<TLabel>(GroupBox1, "Label6", "文字大小：", 24, 56);
    RzSpinner1 = MakeSpinner(GroupBox1, "RzSpinner1", 120, 52, 500, 1, 4, 2);
    Label5 = MakeLabel<TLabel>(GroupBox1, "Label5", "文字颜色：", 264, 56);
    RzColorEdit1 = MakeColorEdit(GroupBox1, "RzColorEdit1", 360, 52, clBlack, 1);
    RzColorEdit1->Font()->SetColor(clInfoText);
    RzColorEdit1->SetFocusColor(clMenuHighlight);
    RzColorEdit1->SetFrameColor(clActiveCaption);

    GroupBox2 = MakeGroupBox(this, "GroupBox2", "倒计时", 89, 89, 1);
    Label7 = MakeLabel<TLabel>(GroupBox2, "Label7", "倒计时时长：", 24, 32);
    // The countdown length goes up to 10000 seconds in steps of one.
    RzSpinner2 = MakeSpinner(GroupBox2, "RzSpinner2", 120, 28, 10000, 1, 0, 2);
    CheckBox1 = MakeCheckBox(GroupBox2, "CheckBox1", "是否开启提示音", 424, 30, 129, 0);
    Label2 = MakeLabel<TLabel>(GroupBox2, "Label2", "文字大小：", 24, 64);
    RzSpinner3 = MakeSpinner(GroupBox2, "RzSpinner3", 120, 60, 500, 1, 0, 3);
    Label8 = MakeLabel<TLabel>(GroupBox2, "Label8", "文字颜色：", 264, 64);
    RzColorEdit2 = MakeColorEdit(GroupBox2, "RzColorEdit2", 360, 60, clNone, 4);

    GroupBox3 = MakeGroupBox(this, "GroupBox3", "问题", 178, 89, 2);
    Label3 = MakeLabel<TLabel>(GroupBox3, "Label3", "文字大小：", 24, 29);
    RzSpinner4 = MakeSpinner(GroupBox3, "RzSpinner4", 120, 25, 500, 1, 0, 0);
    Label4 = MakeLabel<TLabel>(GroupBox3, "Label4", "文字颜色：", 264, 29);
    RzColorEdit3 = MakeColorEdit(GroupBox3, "RzColorEdit3", 360, 25, clNone, 1);
    Label12 = MakeLabel<TLabel>(GroupBox3, "Label12", "显示宽度：", 24, 61, 73, 13);
    // Widths move in steps of 10 up to 2000.
    RzSpinner6 = MakeSpinner(GroupBox3, "RzSpinner6", 120, 58, 2000, 10, 0, 2);

    GroupBox4 = MakeGroupBox(this, "GroupBox4", "答案", 267, 89, 3);
    Label10 = MakeLabel<TLabel>(GroupBox4, "Label10", "文字大小：", 24, 29);
    RzSpinner5 = MakeSpinner(GroupBox4, "RzSpinner5", 120, 25, 500, 1, 0, 0);
    Label9 = MakeLabel<TLabel>(GroupBox4, "Label9", "文字颜色：", 264, 29);
    RzColorEdit4 = MakeColorEdit(GroupBox4, "RzColorEdit4", 360, 25, clNone, 1);
    Label13 = MakeLabel<TLabel>(GroupBox4, "Label13", "显示宽度：", 24, 62, 73, 13);
    RzSpinner7 = MakeSpinner(GroupBox4, "RzSpinner7", 120, 59, 2000, 10, 0, 2);

    GroupBox5 = MakeGroupBox(
        this, "GroupBox5",
        "是否显示欢迎画面(欢迎画面是在程序运行前显示的，鼠标点击即可进入程序主界面)", 356, 45, 5);
    CheckBox3 = MakeCheckBox(GroupBox5, "CheckBox3", "显示", 23, 21, 57, 0);
    Label14 =
        MakeLabel<TLabel>(GroupBox5, "Label14",
                          "请根据自己的情况同名替换欢迎图片文件   welcome.jpg", 231, 21, 337, 13);
    Label14->Font()->SetColor(clRed);

    GroupBox6 = MakeGroupBox(this, "GroupBox6",
                             "活动标题、倒计时、问题、答案的显示位置，请用鼠标按住不放拖动相应的"
                             "标签即可更改并自动保存位置。",
                             401, 80, 6);
    CheckBox4 = MakeCheckBox(GroupBox6, "CheckBox4", "下次运行软件后显示标签位置", 24, 31, 201, 0);
    RzLabel1 = MakeLabel<TRzLabel>(
        GroupBox6, "RzLabel1",
        "      标题、倒计时、问题请拖动定位距左边距和上边距的位置，答案只需拖动定位距左边距的位"
        "置（它距上边距的位置会自动根据问题的位置自适应调整），调整完毕后请退出软件后重新打开。",
        232, 24, 449, 44);
    RzLabel1->Font()->SetColor(clRed);

    // The panel fills the bottom strip from 481 to 531, just below the position group, which ends
    // at 401 + 80.
    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetBounds(0, 481, 691, 50);
    Panel1->SetTabOrder(4);
    Button1 = MakeButton(Panel1, "Button1", "保存", 224, 0);
    Button2 = MakeButton(Panel1, "Button2", "取消", 368, 1);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };

    // Tab orders count within each parent and are clamped to the controls already there: set
    // them once every control exists, lowest first.
    const std::vector<std::pair<TWinControl*, int>> tabs = {
        {GroupBox1, 0},    {GroupBox2, 1},  {GroupBox3, 2},  {GroupBox4, 3},    {Panel1, 4},
        {GroupBox5, 5},    {GroupBox6, 6},  {Edit1, 0},      {RzColorEdit1, 1}, {RzSpinner1, 2},
        {CheckBox1, 0},    {RzSpinner2, 2}, {RzSpinner3, 3}, {RzColorEdit2, 4}, {RzSpinner4, 0},
        {RzColorEdit3, 1}, {RzSpinner6, 2}, {RzSpinner5, 0}, {RzColorEdit4, 1}, {RzSpinner7, 2},
        {CheckBox3, 0},    {CheckBox4, 0},  {Button1, 0},    {Button2, 1}};
    // For example, RzSpinner1 was given 2 when GroupBox1 held only Edit1 and the spinner, so it
    // was clamped. Set again here, after RzColorEdit1 exists, it gets 2.
    for (const auto& [control, order] : tabs) control->SetTabOrder(order);
    UpdateTabOrder();
}

// Writes each control under the key that Form1's FormShow reads it from, then shows a message and
// ends the application.
void TForm3::Button1Click(TObject*) {
    try {
        TIniFile ini(SettingsPath());
        const auto write = [&ini](const char* key, const QString& value) {
            ini.WriteString(kSettingsSection, QString::fromLatin1(key), value);
        };
        // Colours are written as the decimal text of their integer TColor value.
        write("biaoti_color", IntToStr(RzColorEdit1->SelectedColor()));
        write("shijian_color", IntToStr(RzColorEdit2->SelectedColor()));
        write("wenti_color", IntToStr(RzColorEdit3->SelectedColor()));
        write("daan_color", IntToStr(RzColorEdit4->SelectedColor()));
        write("biaoti_fontsize", IntToStr(RzSpinner1->Value()));
        write("shijian_fontsize", IntToStr(RzSpinner3->Value()));
        write("wenti_fontsize", IntToStr(RzSpinner4->Value()));
        write("daan_fontsize", IntToStr(RzSpinner5->Value()));
        write("shijian", IntToStr(RzSpinner2->Value()));
        write("biaoti", Edit1->Text());
        write("wenti_width", IntToStr(RzSpinner6->Value()));
        write("daan_width", IntToStr(RzSpinner7->Value()));
        const auto writeSwitch = [&write](const char* key, const TCheckBox* box) {
            // Both tests run and exactly one of them writes, so each switch is stored as "1" or
            // "0", the only values FormShow compares against.
            if (box->Checked()) write(key, QStringLiteral("1"));
            if (!box->Checked()) write(key, QStringLiteral("0"));
        };
        writeSwitch("huanying", CheckBox3);
        writeSwitch("shijian_sound", CheckBox1);
        // "weizhishezhi" at "1" makes the next start show the movable labels with sample captions,
        // and that start writes it back to "0".
        writeSwitch("weizhishezhi", CheckBox4);
        ShowMessage(QStringLiteral("保存成功，程序关闭后请重新打开！"));
        Application->Terminate();
    } catch (...) {
        ShowMessage(QStringLiteral("对不起，保存失败！"));
    }
}

void TForm3::Button2Click(TObject*) {
    // Closes the dialog without writing any setting.
    Close();
}
