#pragma once
// The key and the cipher settings of an SQLCipher handle, in the order the file format needs:
// the key first, then the settings, all before the first read. The connection, the making of a
// bank and the bare opens of two benchmarks go through here; the start-up floors set them by hand.

#include <QString>

struct sqlite3;

// Cipher settings applied after the key; 0 leaves SQLCipher's own default.
struct TCipherSettings {
    int PageSize = 0;
    int KdfIter = 0;
};

// Gives a freshly opened handle its key and cipher settings. Without a key the file is plain and
// the settings do not apply. SQLITE_OK, or the engine's code of the step that failed (its
// message is on the handle).
int ApplyKey(sqlite3* db, const QString& password, const TCipherSettings& cipher);
