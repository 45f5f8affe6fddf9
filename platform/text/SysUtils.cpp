#include "platform/text/SysUtils.h"

#include "platform/app/Exceptions.h"

int32_t StrToInt(const QString& s) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

QString IntToStr(int32_t value) {
    return QString::number(value);
}

QByteArray UnicodeToGbk(const QString& s) {
    return s.toLatin1();
}

QString GbkToUnicode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}
