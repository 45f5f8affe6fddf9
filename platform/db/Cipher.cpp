#include "platform/db/Cipher.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>

#include <string>

int ApplyKey(sqlite3* db, const QString& password, const TCipherSettings& cipher) {
    const QByteArray key = password.toUtf8();
    // An empty password keys nothing and skips the settings, so the file is read as plain.
    if (key.isEmpty()) return SQLITE_OK;
    int rc = sqlite3_key(db, key.constData(), int(key.size()));
    if (rc == SQLITE_OK && cipher.PageSize != 0)
        rc = sqlite3_exec(db,
                          ("PRAGMA cipher_page_size = " + std::to_string(cipher.PageSize)).c_str(),
                          nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && cipher.KdfIter != 0)
        rc = sqlite3_exec(db, ("PRAGMA kdf_iter = " + std::to_string(cipher.KdfIter)).c_str(),
                          nullptr, nullptr, nullptr);
    return rc;
}
