/*
 * Checks TRzColorEdit: a value set from outside must survive painting and an unpicked drop-down,
 * and its text and swatch must follow from the value. It also checks the palette's contents,
 * picking by mouse and keyboard, and the settable frame, focus and font colours. Each test builds
 * a shown host through MakeShownHost and creates the edit on it. The held-value cases run as a
 * parameterised table.
 */
#include "TestApp.h"

#include "platform/controls/RzControls.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace {

// One held value: its expected ColorText and whether HasSwatch is expected, with "what" naming the
// case in failures.
struct HeldCase {
    const char* what;
    TColor value;
    const char* text;
    bool swatch;
};

class ColorEditHolds : public ::testing::TestWithParam<HeldCase> {};

TEST_P(ColorEditHolds, ValueSetFromOutsideIsKeptUnchanged) {
    const HeldCase& c = GetParam();
    auto host = MakeShownHost();
    auto* edit = new TRzColorEdit(host.get());
    edit->SetBounds(360, 52, 289, 21);
    edit->SetSelectedColor(c.value);
    edit->Repaint(); // drawing must not change it either
    EXPECT_EQ(edit->SelectedColor(), c.value) << c.what;
    EXPECT_EQ(TRzColorEdit::ColorText(c.value), QString::fromLatin1(c.text)) << c.what;
    EXPECT_EQ(TRzColorEdit::HasSwatch(c.value), c.swatch) << c.what;
    // Opening and closing the palette without a pick keeps it too.
    edit->DropDown();
    edit->CloseUp();
    EXPECT_EQ(edit->SelectedColor(), c.value) << c.what;
}

// Palette colours show their names and known system colours show their cl names. Anything else
// shows "$" and the eight hex digits of its 32-bit pattern, so -1 gives $FFFFFFFF. Unknown system
// indexes, palette-relative values, -1, the largest int32, None and Default get no swatch.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorEditHolds,
    ::testing::Values(HeldCase{"no colour", 536870911, "None", false},
                      HeldCase{"default colour", clDefault, "Default", false},
                      HeldCase{"palette colour", clTeal, "Teal", true},
                      HeldCase{"black", 0, "Black", true},
                      HeldCase{"colour outside the palette", 0x123456, "$00123456", true},
                      HeldCase{"system colour", clInfoText, "clInfoText", true},
                      HeldCase{"menu highlight", clMenuHighlight, "clMenuHighlight", true},
                      HeldCase{"unknown system index", static_cast<TColor>(0x800000F0u),
                               "$800000F0", false},
                      HeldCase{"palette-relative form", 0x02123456, "$02123456", false},
                      HeldCase{"minus one", -1, "$FFFFFFFF", false},
                      HeldCase{"largest int32", 2147483647, "$7FFFFFFF", false}));

// Without a second argument the edit starts at the no-colour value; with one it starts at that
// colour.
TEST(ColorEdit, StartsWithNoColourOrTheDesignColour) {
    auto host = MakeShownHost();
    EXPECT_EQ((new TRzColorEdit(host.get()))->SelectedColor(), 536870911);
    EXPECT_EQ((new TRzColorEdit(host.get(), clBlack))->SelectedColor(), 0);
}

// Every entry must be a plain RGB value with a zero high byte, appear once, and include the
// sixteen standard colours but not clNone or clDefault.
TEST(ColorEdit, PaletteHoldsTheStandardNamedColoursAsPlainValues) {
    const auto& palette = TRzColorEdit::Palette();
    std::set<TColor> values;
    for (const TNamedColor& c : palette) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.color) & 0xFF000000u, 0u) << c.name;
        values.insert(c.color);
    }
    EXPECT_EQ(values.size(), palette.size()) << "no colour twice";
    for (TColor standard : {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
                            clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite})
        EXPECT_EQ(values.count(standard), 1u) << std::hex << standard;
    EXPECT_EQ(values.count(clNone), 0u);
    EXPECT_EQ(values.count(clDefault), 0u);
}

// The palette index of a colour, or -1. The tests use it as the list row, which assumes the list
// shows the palette in order.
int RowOf(TColor color) {
    const auto& palette = TRzColorEdit::Palette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (palette[i].color == color) return static_cast<int>(i);
    return -1;
}

// The 700x500 host leaves room for the list. The whole palette must show without a scroll bar, and
// clicking the centre of red's row selects 0x0000FF (BGR red) and closes the list.
TEST(ColorEdit, ClickingAPaletteEntrySelectsIt) {
    auto host = MakeShownHost(700, 500);
    auto* edit = new TRzColorEdit(host.get());
    edit->SetBounds(360, 25, 289, 21);
    ASSERT_FALSE(edit->DroppedDown());
    ASSERT_TRUE(edit->DropButtonForTesting()->isVisible());
    QTest::mouseClick(edit->DropButtonForTesting(), Qt::LeftButton);
    ASSERT_TRUE(edit->DroppedDown());
    QListWidget* list = edit->PaletteListForTesting();
    const QRect red = list->visualItemRect(list->item(RowOf(clRed)));
    EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << "every entry shows without scrolling";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, red.center());
    EXPECT_EQ(edit->SelectedColor(), 0x0000FF);
    EXPECT_FALSE(edit->DroppedDown());
}

// Alt+Down and F4 open the list with the current colour's row current. Escape closes it with the
// value unchanged even after Down moved the row, while Return takes the row below black.
TEST(ColorEdit, KeyboardPicksFromTheCurrentColourAndEscapeKeepsIt) {
    auto host = MakeShownHost(700, 500);
    auto* edit = new TRzColorEdit(host.get(), clBlack);
    edit->SetBounds(360, 25, 289, 21);
    edit->Widget()->setFocus();
    QTest::keyClick(edit->Widget(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit->DroppedDown());
    QListWidget* list = edit->PaletteListForTesting();
    EXPECT_EQ(list->currentRow(), RowOf(clBlack));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->SelectedColor(), clBlack);

    QTest::keyClick(edit->Widget(), Qt::Key_F4);
    ASSERT_TRUE(edit->DroppedDown());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->SelectedColor(), TRzColorEdit::Palette()[RowOf(clBlack) + 1].color);
}

// A colour not in the palette leaves no current row (-1), and only a pick replaces it, here with
// yellow, 0x00FFFF.
TEST(ColorEdit, OutsideValueStaysUntilAPickReplacesIt) {
    auto host = MakeShownHost(700, 500);
    auto* edit = new TRzColorEdit(host.get());
    edit->SetBounds(360, 25, 289, 21);
    edit->SetSelectedColor(clInfoText);
    edit->DropDown();
    EXPECT_EQ(edit->PaletteListForTesting()->currentRow(), -1);
    edit->PickPaletteEntry(RowOf(clYellow));
    EXPECT_EQ(edit->SelectedColor(), 0x00FFFF);
}

// The colour properties read back as set, while the drop button keeps the application palette's
// ButtonText. DesktopColor maps system colours to palette roles and reads plain values as BGR:
// 0x00FF8040 gives 40,80,FF.
TEST(ColorEdit, FrameFocusAndFontColoursAreSettable) {
    auto host = MakeShownHost();
    auto* edit = new TRzColorEdit(host.get(), clBlack);
    edit->SetBounds(360, 52, 289, 21);
    edit->Font()->SetColor(clInfoText);
    edit->SetFocusColor(clMenuHighlight);
    edit->SetFrameColor(clActiveCaption);
    EXPECT_EQ(edit->Font()->Color(), clInfoText);
    EXPECT_EQ(edit->FocusColor(), clMenuHighlight);
    EXPECT_EQ(edit->FrameColor(), clActiveCaption);
    EXPECT_EQ(edit->DropButtonForTesting()->palette().color(QPalette::ButtonText),
              QApplication::palette().color(QPalette::ButtonText))
        << "the drop-down arrow keeps the desktop's colour";
    // The system colours come from the desktop's palette.
    EXPECT_EQ(DesktopColor(clInfoText), QApplication::palette().color(QPalette::ToolTipText));
    EXPECT_EQ(DesktopColor(clMenuHighlight), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(DesktopColor(0x00FF8040), QColor(0x40, 0x80, 0xFF));
    // Focused, the face takes the focus colour.
    edit->Widget()->setFocus();
    // Taken after focus is given, the grab is sampled 30 px from the right edge, at row 2 for the
    // face and row 0 for the frame. Both samples are compared with the palette's Highlight colour.
    const QImage face = edit->Widget()->grab().toImage();
    EXPECT_EQ(face.pixelColor(face.width() - 30, 2),
              QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(face.pixelColor(face.width() - 30, 0),
              QApplication::palette().color(QPalette::Highlight))
        << "frame in the active caption colour";
}

} // namespace
