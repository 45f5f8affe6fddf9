// Loading pictures by file name, through the decoders.
#include "platform/controls/ExtCtrls.h"
#include "tests/app/TestSupport.h"

#include <QTemporaryDir>

namespace {

// Fills a solid ARGB32 image of the given size; with a half-transparent colour, the saved PNG
// keeps an alpha channel that the test below checks.
QImage Filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(TPicture, LoadsByExtensionAndKeepsThePictureWhenALoadFails) {
    // Both pictures are written into a temporary folder that is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("next.png"));
    ASSERT_TRUE(Filled({49, 49}, QColor(0, 0, 255, 128)).save(png));
    const QString jpg = dir.filePath(QStringLiteral("bg.jpg"));
    ASSERT_TRUE(Filled({64, 48}, Qt::green).save(jpg));

    TPicture picture;
    picture.LoadFromFile(png);
    EXPECT_EQ(picture.Width(), 49);
    EXPECT_TRUE(picture.Image().hasAlphaChannel());
    picture.LoadFromFile(jpg);
    EXPECT_EQ(picture.Width(), 64);

    // The .gif file never exists, yet it raises EInvalidGraphic rather than EFOpenError, so the
    // extension is rejected before any attempt to open the file.
    EXPECT_THROW(picture.LoadFromFile(dir.filePath(QStringLiteral("missing.jpg"))), EFOpenError);
    EXPECT_THROW(picture.LoadFromFile(dir.filePath(QStringLiteral("picture.gif"))),
                 EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 64); // unchanged by the failures
}

} // namespace
