#pragma once
// Whole-number conversion the way the class library does it, and the GBK (code page 936) text of
// the settings file.

#include <QByteArray>
#include <QString>
#include <cstdint>

// Strict conversion: optional leading spaces, one sign, then decimal digits or hexadecimal
// ("$", "x", "X" or "0x" prefix) up to the end. Raises EConvertError
// "'%s' is not a valid integer value" for anything else or a value beyond 32 bits.
int32_t StrToInt(const QString& s);

// Plain decimal, "-" for negative values.
QString IntToStr(int32_t value);

// Unicode to GBK; a character GBK cannot hold becomes "?".
QByteArray UnicodeToGbk(const QString& s);

// GBK to Unicode; bytes that are no valid GBK are decoded leniently, never an error.
QString GbkToUnicode(const QByteArray& bytes);
