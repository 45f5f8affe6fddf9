// Fonts, colours, ownership, labels and pictures.
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Labels.h"
#include "tests/app/TestSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTest>
#include <limits>

namespace {

// The expected results are a*b/c rounded half away from zero. For example, 14*96/72 = 18.67 gives
// 19, 3/2 = 1.5 gives 2 and -3/2 gives -2. A zero divisor gives -1, and a quotient beyond int32
// gives that limit with the sign of the true result: max*96/72 gives max.
TEST(MulDiv, RoundsHalfAwayFromZeroWithoutOverflow) {
    struct Case {
        std::int32_t a, b, c, r;
    };
    const Case cases[] = {
        {14, 96, 72, 19},
        {8, 96, 72, 11},
        {25, 96, 72, 33},
        {40, 96, 72, 53},
        {-14, 96, 72, -19},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {0, 96, 72, 0},
        {1, 1, 0, -1},
        {std::numeric_limits<std::int32_t>::max(), 96, 72,
         std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int32_t>::min(), 96, 72,
         std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

// Pixels are points*96/72 rounded, so 14 points give 19 pixels. Size 0 gives 13, a negative size
// uses its magnitude (-14 gives 19), and the int32 extremes clamp to kMaxFontPixels. Height is the
// negated pixel size, and a fresh font has size 8, so its height is -11.
TEST(TFont, PointsArePixelsAt96DpiAndEverySizeGivesAUsableFont) {
    struct Case {
        std::int32_t points;
        int pixels;
    };
    const Case cases[] = {{14, 19},
                          {8, 11},
                          {25, 33},
                          {40, 53},
                          {600, 800},
                          {0, 13},
                          {-14, 19},
                          {std::numeric_limits<std::int32_t>::max(), TFont::kMaxFontPixels},
                          {std::numeric_limits<std::int32_t>::min(), TFont::kMaxFontPixels}};
    for (const Case& c : cases) {
        TFont f;
        f.SetSize(c.points);
        EXPECT_EQ(f.PixelSize(), c.pixels) << c.points;
        EXPECT_EQ(f.ToQFont().pixelSize(), c.pixels) << c.points;
    }
    TFont f;
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(14);
    EXPECT_EQ(f.Height(), -19);
    EXPECT_EQ(f.Size(), 14);
}

// TColor holds 0x00BBGGRR, so 0x00336699 is red 0x99, green 0x66, blue 0x33. clBtnFace has the
// high bit set with index 0x0F and shows as F0F0F0.
TEST(TColor, BgrIntegersAndSystemColours) {
    EXPECT_EQ(ColorToQColor(clYellow), QColor(255, 255, 0));
    EXPECT_EQ(ColorToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(ColorToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(QColorToColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    EXPECT_EQ(clBtnFace, static_cast<std::int32_t>(0x8000000F));
}

// Deleting a component it owns drops that component from the owner's list, so the count goes from
// 3 to 2 and the owner does not delete it again. The owner then destroys the rest newest first: 3,
// then 1.
TEST(TComponent, OwnerDestroysWhatItOwnsLastFirst) {
    std::vector<int> order;
    struct Probe : TComponent {
        Probe(TComponent* o, std::vector<int>& log, int id) : TComponent(o), log_(log), id_(id) {}
        ~Probe() override { log_.push_back(id_); }
        std::vector<int>& log_;
        int id_;
    };
    auto* owner = new TComponent(nullptr);
    new Probe(owner, order, 1);
    auto* second = new Probe(owner, order, 2);
    new Probe(owner, order, 3);
    delete second; // leaves its owner's list
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

// ---- labels ----------------------------------------------------------------------------------

class LabelTest : public AppTest {
protected:
    // Each test gets a fresh 600x400 form. The form is deleted before the base teardown, after
    // labels on the test's stack are already gone.
    void SetUp() override {
        AppTest::SetUp();
        form_ = new TForm();
        form_->SetBounds(0, 0, 600, 400);
    }
    void TearDown() override {
        delete form_;
        AppTest::TearDown();
    }
    // The expected font is built through TFont itself, so the expected metrics use the same
    // point-to-pixel conversion as the label.
    static QFont HeiTi(int points, bool bold) {
        TFont f;
        f.SetName(QStringLiteral("黑体"));
        f.SetSize(points);
        f.SetBold(bold);
        return f.ToQFont();
    }
    TForm* form_ = nullptr;
};

// The label takes the metrics of its caption as soon as the caption is set. Mnemonics are handled:
// "&&" draws one '&', and a lone '&' is not drawn but marks the next character.
TEST_F(LabelTest, OneLineLabelTakesTheSizeOfItsTextAtOnce) {
    TLabel label(form_);
    label.Font()->SetName(QStringLiteral("黑体"));
    label.Font()->SetSize(25);
    label.Font()->SetBold(true);
    const QFontMetrics fm(HeiTi(25, true));
    const QString texts[] = {QStringLiteral("答题活动标题"), QStringLiteral("A&&B"),
                             QStringLiteral("&Title"), QStringLiteral("10")};
    for (const QString& text : texts) {
        label.SetCaption(text);
        const QSize expected = fm.size(Qt::TextShowMnemonic, text);
        EXPECT_EQ(label.Width(), expected.width()) << text.toStdString();
        EXPECT_EQ(label.Height(), expected.height()) << text.toStdString();
    }
    label.SetCaption(QStringLiteral("A&&B"));
    const int doubled = label.Width();
    EXPECT_EQ(doubled, fm.size(0, QStringLiteral("A&B")).width()); // "&&" shows one "&"
    label.SetCaption(QStringLiteral("A&B"));
    EXPECT_EQ(label.Width(), fm.size(0, QStringLiteral("AB")).width()); // "&" marks "B"
    label.SetCaption(QStringLiteral("&T"));
    EXPECT_EQ(label.Width(), fm.size(0, QStringLiteral("T")).width()); // the marker is not shown
}

// An empty caption is measured as one space, so the height stays one line instead of zero. A font
// change resizes the label without setting the caption again.
TEST_F(LabelTest, EmptyTextKeepsOneLineAndFontChangesResizeAtOnce) {
    TLabel label(form_);
    label.SetCaption(QStringLiteral("准备计时"));
    label.Font()->SetName(QStringLiteral("黑体"));
    label.Font()->SetSize(40);
    const QFontMetrics big(HeiTi(40, false));
    EXPECT_EQ(label.Height(), big.size(Qt::TextShowMnemonic, QStringLiteral("准备计时")).height());
    label.SetCaption(QString());
    EXPECT_EQ(label.Height(), big.size(0, QStringLiteral(" ")).height());
    EXPECT_GT(label.Height(), 0);
    label.Font()->SetSize(10);
    EXPECT_LT(label.Height(), big.height());
}

// The width stays 200 and only the height follows the text. The height is the word-wrapped
// bounding rectangle at 200 px, here at least three lines. Widening to 600 re-wraps to fewer
// lines, and a zero width still gives a positive height.
TEST_F(LabelTest, WrappingLabelKeepsItsWidthAndItsHeightFollowsTheText) {
    TRzLabel label(form_);
    label.Font()->SetName(QStringLiteral("黑体"));
    label.Font()->SetSize(14);
    label.SetWidth(200);
    const QFontMetrics fm(HeiTi(14, false));
    const QString longText =
        QStringLiteral("这是一道很长的题目，它的文字会在标签的宽度处折行，一行放不下全部文字。");
    label.SetCaption(longText);
    EXPECT_EQ(label.Width(), 200);
    const int wrapped =
        fm.boundingRect(QRect(0, 0, 200, 100000), Qt::TextWordWrap | Qt::TextShowMnemonic, longText)
            .height();
    EXPECT_EQ(label.Height(), wrapped);
    EXPECT_GE(label.Height(), 3 * fm.height());
    label.SetWidth(600); // a width change re-wraps at once
    EXPECT_LT(label.Height(), wrapped);
    label.SetCaption(QString());
    EXPECT_EQ(
        label.Height(),
        fm.boundingRect(QRect(0, 0, 600, 100000), Qt::TextWordWrap, QStringLiteral(" ")).height());
    label.SetWidth(0); // no width still gives a usable size
    label.SetCaption(QStringLiteral("问"));
    EXPECT_GT(label.Height(), 0);
}

// Fills the image red first, so any pixel the control does not paint stays red. The image takes
// the widget's current size.
QImage Render(TControl& control) {
    QImage image(control.Widget()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QPainter p(&image);
    control.Paint(p);
    return image;
}

// Both labels have the same width because the '&' is not drawn, so the images differ only by the
// underline. The transparent label leaves the red corner, while an opaque label paints clBtnFace
// there.
TEST_F(LabelTest, AccessKeyMarkerUnderlinesAndTransparentLabelDrawsOnlyText) {
    TLabel plain(form_), marked(form_);
    for (TLabel* l : {&plain, &marked}) {
        l->Font()->SetSize(20);
        l->Font()->SetColor(clWhite);
        l->SetTransparent(true);
    }
    plain.SetCaption(QStringLiteral("ab"));
    marked.SetCaption(QStringLiteral("&ab"));
    ASSERT_EQ(plain.Width(), marked.Width());
    const QImage a = Render(plain), b = Render(marked);
    EXPECT_NE(a, b);                                // the underline under "a"
    EXPECT_EQ(a.pixelColor(0, 0), QColor(Qt::red)); // transparent: the background shows
    TLabel opaque(form_);
    opaque.SetCaption(QStringLiteral("ab"));
    EXPECT_EQ(Render(opaque).pixelColor(0, 0), ColorToQColor(clBtnFace));
}

// ---- pictures ------------------------------------------------------------------------------

TEST_F(LabelTest, ImagePlacesItsPictureByStretchAndProportional) {
    struct Case {
        QSize picture;
        bool stretch, proportional, center;
        QRect dest;
    };
    // The control is 49x49. For example, 100x50 stretched with proportional scales by 49/100 to
    // 49x24.5, kept as 24. Centering then moves it down by (49-24)/2 = 12. Without stretch, the
    // picture keeps its own size at the origin even when it is larger than the control.
    const Case cases[] = {
        {{100, 50}, true, false, false, {0, 0, 49, 49}},
        {{100, 50}, true, true, false, {0, 0, 49, 24}},
        {{50, 100}, true, true, false, {0, 0, 24, 49}},
        {{20, 10}, true, true, false, {0, 0, 49, 24}},  // stretched up, ratio kept
        {{20, 10}, false, true, false, {0, 0, 20, 10}}, // proportional alone only shrinks
        {{100, 50}, false, false, false, {0, 0, 100, 50}},
        {{100, 50}, true, true, true, {0, 12, 49, 24}},
    };
    TImage image(form_);
    // DestRect is in the control's own coordinates, so the position 984,552 does not show in any
    // expected rectangle.
    image.SetBounds(984, 552, 49, 49);
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        image.Picture()->SetImage(picture);
        image.SetStretch(c.stretch);
        image.SetProportional(c.proportional);
        image.SetCenter(c.center);
        EXPECT_EQ(image.DestRect(), c.dest) << c.picture.width() << "x" << c.picture.height();
    }
}

// The scaled picture is kept per size. Three renders at 49x49 scale once, the resize to 98x98
// scales once more, and an empty picture draws without scaling. The bar covers rows 40 to 57 of
// 98, about rows 20 to 28 at half size, so (24,24) is white. The alpha corner lets the red show.
TEST_F(LabelTest, ImageScalesOncePerSizeAndDrawsTransparency) {
    TImage image(form_);
    image.SetBounds(0, 0, 49, 49);
    image.SetStretch(true);
    image.SetProportional(true);
    QImage arrow(98, 98, QImage::Format_ARGB32);
    arrow.fill(Qt::transparent);
    for (int y = 40; y < 58; ++y)
        for (int x = 0; x < 98; ++x) arrow.setPixelColor(x, y, Qt::white);
    image.Picture()->SetImage(arrow);
    const QImage first = Render(image);
    Render(image);
    Render(image);
    EXPECT_EQ(image.ScaleCount(), 1u);
    EXPECT_EQ(first.pixelColor(2, 2), QColor(Qt::red));     // transparent corner
    EXPECT_EQ(first.pixelColor(24, 24), QColor(Qt::white)); // the opaque bar
    image.SetBounds(0, 0, 98, 98);
    Render(image);
    Render(image);
    EXPECT_EQ(image.ScaleCount(), 2u);
    image.Picture()->Clear();
    Render(image);
    EXPECT_EQ(image.ScaleCount(), 2u);
}

} // namespace
