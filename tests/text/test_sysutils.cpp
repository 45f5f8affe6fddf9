/*
 * Tests the text helpers: StrToInt over accepted and rejected texts, IntToStr round trips, and GBK
 * conversion both ways. The StrToInt cases pin the accepted forms: leading spaces, an optional
 * sign, decimal, or hex after $, 0x or x, with hex taken as a 32-bit pattern. Anything else raises
 * EConvertError quoting the text. The GBK cases check exact bytes, NULs kept, ? for characters GBK
 * lacks and U+FFFD for bad bytes.
 */
#include "platform/base/Exceptions.h"
#include "platform/text/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A text and the value StrToInt must return for it.
struct Good {
    const char* text;
    int32_t value;
};

class StrToIntGood : public ::testing::TestWithParam<Good> {};

TEST_P(StrToIntGood, Converts) {
    EXPECT_EQ(StrToInt(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Hex is read as a 32-bit pattern: "$FFFFFFFF" is -1 and "-$FFFFFFFF" negates that to 1, while
// "-$80000000" stays INT32_MIN because its negation wraps. Leading zeros never count against the
// range, as "$00000000000000FF" and "-000002147483648" show.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntGood,
    ::testing::Values(Good{"12", 12}, Good{"+12", 12}, Good{"012", 12}, Good{"$0C", 12},
                      Good{"0x0C", 12}, Good{"0X0c", 12}, Good{"x0C", 12}, Good{"X10", 16},
                      Good{"x10", 16}, Good{"0", 0}, Good{"-0", 0}, Good{"+0", 0},
                      Good{"-2147483648", INT32_MIN}, Good{"2147483647", INT32_MAX},
                      Good{"-2147483647", -INT32_MAX}, Good{"$FFFFFFFF", -1},
                      Good{"0xffffffff", -1}, Good{"$80000000", INT32_MIN},
                      Good{"$7FFFFFFF", INT32_MAX}, Good{"-$10", -16}, Good{"-0x10", -16},
                      Good{"-x10", -16}, Good{"+$10", 16}, Good{"-$FFFFFFFF", 1},
                      Good{"-$80000000", INT32_MIN}, Good{"$00000000000000FF", 255},
                      Good{"00000000000000000012", 12}, Good{"-000002147483648", INT32_MIN},
                      Good{"   7", 7}, Good{" -7", -7}, Good{"  $1F", 31},
                      Good{"536870911", 536870911}, Good{"16777215", 16777215}));

class StrToIntBad : public ::testing::TestWithParam<const char*> {};

// Each bad text must throw, and the message quotes it exactly as given, blanks included.
TEST_P(StrToIntBad, RaisesConvertErrorNamingTheText) {
    const QString text = QString::fromUtf8(GetParam());
    try {
        StrToInt(text);
        FAIL() << "no error for \"" << GetParam() << "\"";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}

// Only leading spaces are skipped: a trailing blank, any tab or newline, or a space after a sign
// or prefix is rejected. Decimal stops at the int32 range, while hex goes to 8 digits. Non-ASCII
// digits are refused.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntBad,
                         ::testing::Values("", " ", "   ", "-", "+", "$", "x", "0x", "-0x", "-$",
                                           "+x", "1.5", "2147483648", "-2147483649", "99999999999",
                                           "$100000000", "0x1FFFFFFFF", "12 ", " 12 ", "\t12",
                                           "12\t", "12\n", "1 2", "- 1", "$ 1", "--1", "+-1", "-+1",
                                           "$-1", "0x$1", "$$1", "0xx1", "00x1", "$G", "0x1G",
                                           "1e3", "12a", "a12", "biaoti", "wenti_width", "１２",
                                           "١٢", "\xe4\xb8\x80"));

// A null QString gives the same message with nothing between the quotes.
TEST(StrToInt, EmptyValueLeavesNothingBetweenTheQuotes) {
    try {
        StrToInt(QString());
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
}

TEST(IntToStr, PlainDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(12), "12");
    EXPECT_EQ(IntToStr(-1), "-1");
    EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
    EXPECT_EQ(IntToStr(INT32_MAX), "2147483647");
    EXPECT_EQ(IntToStr(536870911), "536870911");
    // Round trip through StrToInt, including both ends of the int32 range.
    for (int32_t v : {INT32_MIN, -500, -1, 0, 1, 4, 500, 10000, INT32_MAX})
        EXPECT_EQ(StrToInt(IntToStr(v)), v);
}

// Text as UTF-8 source and the GBK bytes it must match.
struct Gbk {
    const char* utf8;
    QByteArray gbk;
};

class GbkBothWays : public ::testing::TestWithParam<Gbk> {};

TEST_P(GbkBothWays, EncodesAndDecodes) {
    const QString text = QString::fromUtf8(GetParam().utf8);
    // Comparing hex with spaces makes a failure readable byte by byte.
    EXPECT_EQ(UnicodeToGbk(text).toHex(' '), GetParam().gbk.toHex(' '));
    EXPECT_EQ(GbkToUnicode(GetParam().gbk), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkBothWays,
    ::testing::Values(Gbk{"", QByteArray()}, Gbk{"canshu", "canshu"},
                      Gbk{"黑体", QByteArray("\xba\xda\xcc\xe5")},
                      Gbk{"a黑b", QByteArray("a\xba\xda"
                                             "b")},
                      Gbk{"蓝湾晚会出题系统", QByteArray("\xc0\xb6\xcd\xe5\xcd\xed\xbb\xe1"
                                                         "\xb3\xf6\xcc\xe2\xcf\xb5\xcd\xb3")},
                      Gbk{"€", QByteArray("\x80")},      // code page 936's euro sign
                      Gbk{"　", QByteArray("\xa1\xa1")}, // ideographic space
                      Gbk{"·—", QByteArray("\xa1\xa4\xa1\xaa")}, Gbk{"x\ty", QByteArray("x\ty")}));

TEST(Gbk, NulCharactersSurviveBothWays) {
    // The explicit length keeps the embedded NULs that a C string would cut off.
    const QByteArray bytes("a\0\xba\xda\0", 5);
    const QString text = GbkToUnicode(bytes);
    // Five bytes give four characters, since the two-byte code decodes to one.
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text, QStringLiteral("a") + QChar(0) + QStringLiteral("黑") + QChar(0));
    EXPECT_EQ(UnicodeToGbk(text), bytes);
}

TEST(Gbk, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(UnicodeToGbk(QString::fromUtf8("a😀b")), "a?b"); // one mark for a surrogate pair
    EXPECT_EQ(UnicodeToGbk(QString::fromUtf8("한국")), "??");
    EXPECT_EQ(UnicodeToGbk(QString::fromUtf8("标题ß")), QByteArray("\xb1\xea\xcc\xe2?"));
    EXPECT_EQ(UnicodeToGbk(QString(QChar(0xD800)) + "x"), "?x"); // lone surrogate
}

TEST(Gbk, InvalidBytesDecodeLeniently) {
    const QChar r(0xFFFD);
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {QByteArray("\x81"), QString(r)},                 // lead byte cut off at the end
        {QByteArray("\xff"), QString(r)},                 // never a GBK byte
        {QByteArray("a\x81 b"), "a" + QString(r) + " b"}, // lead byte without a trail
        {QByteArray("\xa2\xa0z"), QString(r) + "z"},      // unassigned double-byte code
        {QByteArray("\xba\xda\xff\xcc\xe5"), QStringLiteral("黑") + r + QStringLiteral("体")},
        {QByteArray("\x81\n\x81\r"), QString(r) + "\n" + QString(r) + "\r"},
    };
    // The bytes are printed in hex with a failure, to name the case.
    for (const Case& c : cases)
        EXPECT_EQ(GbkToUnicode(c.bytes), c.text) << c.bytes.toHex(' ').constData();
}

TEST(Gbk, RandomBytesNeverFail) {
    QByteArray bytes;
    // A fixed-seed linear congruential sequence makes the same input every run; the top byte of
    // each step is used because the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.append(static_cast<char>(x >> 24));
    }
    const QString text = GbkToUnicode(bytes);
    // Each character comes from at least one byte, so the text is never longer than the input.
    EXPECT_GT(text.size(), 0);
    EXPECT_LE(text.size(), bytes.size());
    // What decodes cleanly encodes back to no more bytes than it came from.
    EXPECT_LE(UnicodeToGbk(text).size(), bytes.size());
}

} // namespace
