#pragma once
// The settings object: a profile (INI) file read and written with the Windows profile-file rules.
// It holds only the path; every call goes to the file, nothing is cached. A process's first read
// or write of a path first removes the temporary files that killed writers left beside the file.

#include <QByteArray>
#include <QString>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    // The key's value in the section, or def when the file, the section or the key is missing.
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;

    // Stores the value at once. Raises EIniFileException "Unable to write to %s" when refused.
    void WriteString(const QString& section, const QString& ident, const QString& value);

    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
    QByteArray path_; // the name as the file system takes it
};
