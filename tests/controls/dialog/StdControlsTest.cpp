#include "TestApp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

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
    EXPECT_EQ(check->Widget()->mapTo(host->Widget(), QPoint(0, 0)), QPoint(424, 119));
}

TEST(GroupBox, AlignedChildFillsTheInsideBelowTheCaption) {
    auto host = MakeShownHost(862, 562);
    auto* group = new TGroupBox(host.get());
    group->SetBounds(0, 0, 862, 167);
    auto* memo = new TMemo(group);
    memo->SetAlign(alClient);
    const int captionLine = QFontMetrics(group->Font()->ToQFont()).height() + 2;
    EXPECT_EQ(memo->Left(), 2);
    EXPECT_EQ(memo->Top(), captionLine);
    EXPECT_EQ(memo->Width(), 858);
    EXPECT_EQ(memo->Top() + memo->Height(), 165);
    group->SetHeight(218); // the box grows, the memo follows
    EXPECT_EQ(memo->Top() + memo->Height(), 216);
    EXPECT_EQ(memo->Widget()->geometry(), QRect(2, captionLine, 858, 216 - captionLine));
}

TEST(Panel, HoldsControlsAndShowsNoCaption) {
    auto host = MakeShownHost(691, 531);
    auto* panel = new TPanel(host.get());
    panel->SetBounds(0, 481, 691, 50);
    auto* edit = new TEdit(panel);
    edit->SetBounds(224, 16, 75, 25);
    EXPECT_EQ(edit->Widget()->parentWidget(), panel->Widget());
    EXPECT_EQ(edit->Widget()->mapTo(host->Widget(), QPoint(0, 0)), QPoint(224, 497));
    // A caption set on it draws nothing: the face is the same with and without.
    const QImage before = panel->Widget()->grab().toImage();
    panel->SetCaption("Panel1");
    EXPECT_EQ(panel->Widget()->grab().toImage(), before);
}

} // namespace
