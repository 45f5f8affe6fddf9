#pragma once

// Which file a path names and how it stood when looked at: work done on it earlier is used only
// while the stamp is unchanged.

#include <QFile>
#include <QString>

#include <sys/stat.h>

struct FileStamp {
    bool ok = false; // a regular file was found
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileStamp& o) const {
        return ok && o.ok && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

inline FileStamp StampOf(const QString& path) {
    FileStamp f;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
    f.ok = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    return f;
}
