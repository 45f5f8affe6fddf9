/*
 * Checks the standard controls: TEdit with texts past 32767 characters and with blanks kept,
 * TCheckBox caption and toggling, TGroupBox and TPanel placing children in their own coordinates,
 * and how a group box draws. The drawing tests render a control with Grab into an RGB32 image.
 * ExpectPixels then compares listed pixels with the colour ColorToQColor gives for each TColor,
 * printed through Hex so a failure shows both colours.
 */
#include "TestApp.h"

#include "platform/controls/Labels.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Edit, HoldsTextsBeyondTheUsualLineLimit) {
    auto host = MakeShownHost();
    auto* edit = new TEdit(host.get());
    edit->SetBounds(120, 24, 529, 21);
    const QString longText(100000, QChar(u'题'));
    edit->SetText(longText);
    EXPECT_EQ(edit->Text(), longText);
    // Typing goes on past 32767 characters.
    edit->SetText(QString(40000, QChar(u'a')));
    auto* line = static_cast<QLineEdit*>(edit->Widget());
    line->setFocus();
    // end(false) moves the caret to the end without selecting, so xyz is appended to the 40000
    // a's: 40003 characters.
    line->end(false);
    QTest::keyClicks(line, "xyz");
    EXPECT_EQ(edit->Text().size(), 40003);
    EXPECT_TRUE(edit->Text().endsWith("xyz"));
}

TEST(Edit, TextAsTypedWithBlanks) {
    auto host = MakeShownHost();
    auto* edit = new TEdit(host.get());
    edit->SetText(QStringLiteral("  蓝湾晚会  "));
    EXPECT_EQ(edit->Text(), QStringLiteral("  蓝湾晚会  "));
    EXPECT_EQ(edit->Caption(), edit->Text());
}

TEST(CheckBox, CaptionAndChecked) {
    auto host = MakeShownHost();
    auto* box = new TCheckBox(host.get());
    box->SetBounds(424, 30, 129, 17);
    box->SetCaption(QStringLiteral("是否开启提示音"));
    EXPECT_EQ(static_cast<QCheckBox*>(box->Widget())->text(), QStringLiteral("是否开启提示音"));
    EXPECT_FALSE(box->Checked());
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    // Space toggles it as the user's click does.
    box->Widget()->setFocus();
    QTest::keyClick(box->Widget(), Qt::Key_Space);
    EXPECT_FALSE(box->Checked());
    // A click inside the 129x17 box toggles it back on.
    QTest::mouseClick(box->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(box->Checked());
}

TEST(GroupBox, ChildrenSitRelativeToTheBox) {
    auto host = MakeShownHost(691, 531);
    auto* group = new TGroupBox(host.get());
    group->SetBounds(0, 89, 691, 89);
    group->SetCaption(QStringLiteral("倒计时"));
    EXPECT_EQ(static_cast<QGroupBox*>(group->Widget())->title(), QStringLiteral("倒计时"));
    auto* check = new TCheckBox(group);
    check->SetBounds(424, 30, 129, 17);
    EXPECT_EQ(check->Widget()->parentWidget(), group->Widget());
    EXPECT_EQ(check->Widget()->geometry(), QRect(424, 30, 129, 17));
    // The check box's origin is the group's (0, 89) plus its own (424, 30), giving (424, 119) in
    // the host.
    EXPECT_EQ(check->Widget()->mapTo(host->Widget(), QPoint(0, 0)), QPoint(424, 119));
}

TEST(GroupBox, AlignedChildFillsTheInsideBelowTheCaption) {
    auto host = MakeShownHost(862, 562);
    auto* group = new TGroupBox(host.get());
    group->SetBounds(0, 0, 862, 167);
    auto* memo = new TMemo(group);
    memo->SetAlign(alClient);
    // The inside of the 862x167 box is 2 pixels in at left, right and bottom, below a caption line
    // of font height plus 2. So the memo is 858 wide with Top plus Height 165, and at box height
    // 218 that becomes 216.
    const int captionLine = QFontMetrics(group->Font()->ToQFont()).height() + 2;
    EXPECT_EQ(memo->Left(), 2);
    EXPECT_EQ(memo->Top(), captionLine);
    EXPECT_EQ(memo->Width(), 858);
    EXPECT_EQ(memo->Top() + memo->Height(), 165);
    group->SetHeight(218); // the box grows, the memo follows
    EXPECT_EQ(memo->Top() + memo->Height(), 216);
    EXPECT_EQ(memo->Widget()->geometry(), QRect(2, captionLine, 858, 216 - captionLine));
}

QImage Grab(TControl* c) {
    return c->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Keeps the low 24 bits as six zero-padded hex digits, dropping alpha: 0xFF808080 gives "#808080".
std::string Hex(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toStdString();
}

// The pixels of a frame line at the given places.
struct Pixel {
    int x, y;
    TColor color;
    const char* what;
};

void ExpectPixels(const QImage& img, const std::vector<Pixel>& pixels) {
    for (const Pixel& p : pixels) {
        const QRgb want = ColorToQColor(p.color).rgb();
        EXPECT_EQ(Hex(img.pixel(p.x, p.y)), Hex(want))
            << p.what << " at (" << p.x << ", " << p.y << ")";
    }
}

// Counts a pixel as caption text when its grey level is below 0x80.
bool IsInk(QRgb c) {
    return qGray(c) < 0x80;
}

// As the window library draws it: one flat face for the box and its labels; an etched frame, a
// shadow line and a highlight line, whose top edge runs through the middle of the caption line;
// the caption 8 pixels in, on the face over the frame.
TEST(GroupBox, FlatFaceEtchedFrameAndTheCaptionOverIt) {
    auto host = MakeShownHost(700, 300);
    auto* group = new TGroupBox(host.get());
    group->SetBounds(0, 0, 691, 89);
    group->SetCaption(QStringLiteral("倒计时"));
    auto* label = new TLabel(group);
    // Without AutoSize the label keeps its 73x13 bounds, so its right part holds no text and must
    // show the box's face.
    label->SetAutoSize(false);
    label->SetBounds(24, 32, 73, 13);
    label->SetCaption(QStringLiteral("名"));
    EXPECT_EQ(label->Widget()->geometry(), QRect(24, 32, 73, 13));
    // A caption of blanks: its face over the frame, and no ink.
    auto* blank = new TGroupBox(host.get());
    blank->SetBounds(0, 100, 300, 45);
    blank->SetCaption(QStringLiteral("      "));

    const QFontMetrics metrics(group->Font()->ToQFont());
    const int h = metrics.height();
    // Half the font height less one: for a 16-pixel font the shadow line is row 7 and the
    // highlight row 8.
    const int line = h / 2 - 1; // the frame's top edge
    const QImage img = Grab(group);
    // For the 691x89 box the shadow lines are at x 0, x 689 and y 87, each followed by a highlight
    // line one pixel further out.
    ExpectPixels(img, {
                          {0, 50, clBtnShadow, "left edge"},
                          {1, 50, clBtnHighlight, "left edge, light"},
                          {689, 50, clBtnShadow, "right edge"},
                          {690, 50, clBtnHighlight, "right edge, light"},
                          {300, 87, clBtnShadow, "lower edge"},
                          {300, 88, clBtnHighlight, "lower edge, light"},
                          {4, line, clBtnShadow, "top edge, left of the caption"},
                          {4, line + 1, clBtnHighlight, "top edge, light"},
                          {300, line, clBtnShadow, "top edge, right of the caption"},
                          {4, line - 1, clBtnFace, "above the frame"},
                          {2, 50, clBtnFace, "inside"},
                          {400, 60, clBtnFace, "inside"},
                          // The label's face is the box's, also where it holds no text.
                          {24 + 60, 32 + 6, clBtnFace, "the label, right of its text"},
                          {24 + 72, 32 + 12, clBtnFace, "the label's last pixel"},
                      });
    // The caption's ink starts 8 pixels in, within the caption line.
    int firstInk = -1;
    // Scans columns left to right across the caption line and takes the first that holds a dark
    // pixel; the outer loop stops once one is found.
    for (int x = 0; x < 100 && firstInk < 0; ++x)
        for (int y = 0; y < h; ++y)
            if (IsInk(img.pixel(x, y))) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 8);
    EXPECT_LE(firstInk, 10);
    // Row h, the first below the caption line, holds no text anywhere across the box.
    for (int x = 0; x < 691; ++x) EXPECT_FALSE(IsInk(img.pixel(x, h))) << "ink below at x " << x;

    const QImage b = Grab(blank);
    // Six blanks leave no ink but still take width. The frame's top line must break over exactly
    // that width, starting at x 8, and face must also show on the highlight row beneath it.
    const int width = metrics.horizontalAdvance(blank->Caption());
    ASSERT_GT(width, 4);
    ExpectPixels(b, {{7, line, clBtnShadow, "just before the caption"},
                     {8, line, clBtnFace, "the caption's first pixel"},
                     {8 + width - 1, line, clBtnFace, "the caption's last pixel"},
                     {8 + width, line, clBtnShadow, "just after the caption"},
                     {8 + width / 2, line + 1, clBtnFace, "the caption over the light line"}});
}

// A memo filling the box leaves the frame showing in the two pixels around it.
TEST(GroupBox, TheFrameShowsAroundAFillingMemo) {
    auto host = MakeShownHost(862, 562);
    auto* group = new TGroupBox(host.get());
    group->SetBounds(0, 0, 862, 167);
    group->SetCaption(QStringLiteral("题目"));
    auto* memo = new TMemo(group);
    memo->SetAlign(alClient);
    const int h = QFontMetrics(group->Font()->ToQFont()).height();
    // The memo covers columns 2 to 859 and rows h + 2 to 164, so the frame's two-pixel lines at x
    // 0-1 and 860-861 and at y 165-166 stay visible.
    EXPECT_EQ(memo->Widget()->geometry(), QRect(2, h + 2, 858, 167 - h - 4));
    ExpectPixels(Grab(group), {
                                  {0, 100, clBtnShadow, "left edge"},
                                  {1, 100, clBtnHighlight, "left edge, light"},
                                  {860, 100, clBtnShadow, "right edge"},
                                  {861, 100, clBtnHighlight, "right edge, light"},
                                  {400, 165, clBtnShadow, "lower edge"},
                                  {400, 166, clBtnHighlight, "lower edge, light"},
                                  {400, h / 2 - 1, clBtnShadow, "top edge"},
                                  {400, h / 2, clBtnHighlight, "top edge, light"},
                              });
}

TEST(Panel, HoldsControlsAndShowsNoCaption) {
    auto host = MakeShownHost(691, 531);
    auto* panel = new TPanel(host.get());
    panel->SetBounds(0, 481, 691, 50);
    auto* edit = new TEdit(panel);
    edit->SetBounds(224, 16, 75, 25);
    EXPECT_EQ(edit->Widget()->parentWidget(), panel->Widget());
    // The edit's origin is the panel's (0, 481) plus its own (224, 16): (224, 497).
    EXPECT_EQ(edit->Widget()->mapTo(host->Widget(), QPoint(0, 0)), QPoint(224, 497));
    // A caption set on it draws nothing: the face is the same with and without.
    const QImage before = panel->Widget()->grab().toImage();
    panel->SetCaption("Panel1");
    EXPECT_EQ(panel->Widget()->grab().toImage(), before);
}

} // namespace
