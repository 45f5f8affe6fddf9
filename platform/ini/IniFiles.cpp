#include "platform/ini/IniFiles.h"

#include "platform/app/Exceptions.h"

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString&, const QString&, const QString& def) const {
    return def;
}

void TIniFile::WriteString(const QString&, const QString&, const QString&) {
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName_));
}
