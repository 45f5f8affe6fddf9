#include "platform/ini/IniFiles.h"

#include "platform/base/Exceptions.h"
#include "platform/text/SysUtils.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file is handled as bytes of GBK text: only the value asked for is decoded, and a write
// changes one line (or adds lines) and leaves every other byte as it was. A write goes to a
// temporary file beside the real one that is then renamed over it, so a crash or a full disk
// leaves either the old or the new content, never a cut file. The temporary file is named after
// its writer's process and locked while it is written, so that what a killed writer left behind
// can be told from another writer's file in progress and removed at the next run's first access.

namespace {

constexpr qsizetype kMaxValueBytes = 2047; // what a read returns at most

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // end of the text, before the line break
    qsizetype next = 0;  // after the line break
};

// Next line from pos; a line ends at CR LF, LF or CR.
Line NextLine(const QByteArray& text, qsizetype pos) {
    const char* p = text.constData();
    const qsizetype n = text.size();
    Line l;
    l.begin = pos;
    qsizetype i = pos;
    while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
    l.end = i;
    if (i < n) i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
    l.next = i;
    return l;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

void Trim(const char* p, qsizetype& b, qsizetype& e) {
    while (b < e && IsBlank(p[b])) ++b;
    while (e > b && IsBlank(p[e - 1])) --e;
}

QByteArray Trimmed(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    Trim(s.constData(), b, e);
    return s.mid(b, e - b);
}

// Length of the GBK character at p[i]: two for a lead byte followed by a trail byte, else one.
// ASCII characters never occur inside a double-byte one, except letters and "[", "\", "]", "^",
// "_", "`", "{", "|", "}", "~" as trail bytes.
qsizetype CharLen(const char* p, qsizetype i, qsizetype e) {
    const auto lead = static_cast<unsigned char>(p[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= e) return 1;
    const auto trail = static_cast<unsigned char>(p[i + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Names match without regard to the case of ASCII letters; a double-byte character matches only
// itself.
bool SameName(const char* p, qsizetype b, qsizetype e, const QByteArray& name) {
    if (e - b != name.size()) return false;
    const char* q = name.constData() - b;
    for (qsizetype i = b; i < e;) {
        if (CharLen(p, i, e) == 2) {
            if (p[i] != q[i] || p[i + 1] != q[i + 1]) return false;
            i += 2;
        } else {
            if (AsciiLower(p[i]) != AsciiLower(q[i])) return false;
            ++i;
        }
    }
    return true;
}

// A section header is "[" name "]" (up to the last "]" of the line); blanks are trimmed.
bool SectionName(const char* p, qsizetype b, qsizetype e, qsizetype& nb, qsizetype& ne) {
    if (b == e || p[b] != '[') return false;
    qsizetype close = -1;
    for (qsizetype i = b + 1; i < e; i += CharLen(p, i, e))
        if (p[i] == ']') close = i;
    if (close < 0) return false;
    nb = b + 1;
    ne = close;
    Trim(p, nb, ne);
    return true;
}

struct Found {
    bool section = false;
    Line header;
    bool key = false;
    Line keyLine;
    qsizetype nameBegin = 0, nameEnd = 0; // the key's name on its line
    qsizetype valueBegin = 0, valueEnd = 0;
    bool lastKey = false;
    Line lastKeyLine;
};

// The first section of that name and the first key of that name in it; with wantLastKey, also
// the section's last key line when the key is missing.
Found Find(const QByteArray& text, const QByteArray& section, const QByteArray& ident,
           bool wantLastKey) {
    Found f;
    const char* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype pos = 0; pos < n;) {
        const Line l = NextLine(text, pos);
        pos = l.next;
        qsizetype b = l.begin, e = l.end;
        Trim(p, b, e);
        qsizetype nb, ne;
        if (SectionName(p, b, e, nb, ne)) {
            if (f.section) break; // end of our section
            if (SameName(p, nb, ne, section)) {
                f.section = true;
                f.header = l;
            }
            continue;
        }
        if (!f.section) continue;
        const char* eq = static_cast<const char*>(memchr(p + b, '=', e - b));
        if (!eq) continue; // no key
        qsizetype kb = b, ke = eq - p;
        Trim(p, kb, ke);
        if (SameName(p, kb, ke, ident)) {
            f.key = true;
            f.keyLine = l;
            f.nameBegin = kb;
            f.nameEnd = ke;
            f.valueBegin = eq - p + 1;
            f.valueEnd = e;
            Trim(p, f.valueBegin, f.valueEnd);
            return f;
        }
        if (!wantLastKey) continue;
        f.lastKey = true;
        f.lastKeyLine = l;
    }
    return f;
}

// Reads to the end, straight into out. A system call costs microseconds and a press reads five
// settings, so the read that would only report the end is skipped when the file gave exactly the
// size fstat saw although more was asked for: that is the file as it was then, whole.
bool ReadAll(int fd, QByteArray& out, off_t size) {
    const bool sized = size >= 0 && size < INT_MAX / 2;
    out = QByteArray(sized ? static_cast<qsizetype>(size) + 1 : 4096, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const ssize_t r = read(fd, out.data() + have, static_cast<size_t>(out.size() - have));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        have += r;
        if (sized && have == size && have < out.size()) break;
    }
    out.truncate(have);
    return true;
}

// The file's bytes; false when it cannot be read as a regular file.
bool ReadFile(const QByteArray& path, QByteArray& out) {
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, out, st.st_size);
    close(fd);
    return ok;
}

bool WriteAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t w = write(fd, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        left -= w;
    }
    return true;
}

QByteArray DirOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

// The file a write must replace: a symbolic link is followed to its target (which may not exist
// yet). False when the path cannot be resolved.
bool ResolveTarget(QByteArray path, QByteArray& target, bool& exists, struct stat& st) {
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT) return false;
            target = path;
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            exists = true;
            return true;
        }
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t len = readlink(path.constData(), link.data(), link.size());
        if (len <= 0 || len >= link.size()) return false;
        link.truncate(len);
        path = link.startsWith('/') ? link : DirOf(path) + '/' + link;
    }
    return false;
}

std::atomic<unsigned> tempCounter{0};

QByteArray BaseOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A write's temporary file: "." name "." pid "." count ".tmp" in the file's folder.
QByteArray TempName(const QByteArray& base, pid_t pid, unsigned count) {
    return '.' + base + '.' + QByteArray::number(pid) + '.' + QByteArray::number(count) + ".tmp";
}

// Decimal digits without a leading zero, within int; -1 when it is not one.
qint64 Number(const QByteArray& s) {
    if (s.isEmpty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return -1;
    qint64 n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= INT_MAX ? n : -1;
}

// The writer's pid when name is exactly a temporary file of base; 0 otherwise.
pid_t TempWriter(const QByteArray& name, const QByteArray& base) {
    const QByteArray head = '.' + base + '.';
    if (!name.startsWith(head) || !name.endsWith(".tmp")) return 0;
    const QByteArray middle = name.mid(head.size(), name.size() - head.size() - 4);
    const qsizetype dot = middle.indexOf('.');
    if (dot < 0) return 0;
    const qint64 pid = Number(middle.left(dot));
    if (pid <= 0 || Number(middle.mid(dot + 1)) < 0) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of base in dir whose writers are gone: the pid is not running
// (or is this process's, which has written nothing here yet: an earlier run had the same pid),
// and nobody holds the file's lock. Anything else of that name, and every other file, stays.
void RemoveLeftovers(const QByteArray& dir, const QByteArray& base) {
    DIR* d = opendir(dir.constData());
    if (!d) return;
    const int dfd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        const QByteArray name(e->d_name);
        const pid_t pid = TempWriter(name, base);
        if (pid == 0) continue;
        if (pid != getpid() && !(kill(pid, 0) != 0 && errno == ESRCH)) continue;
        const int fd = openat(dfd, name.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dfd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlinkat(dfd, name.constData(), 0);
        close(fd);
    }
    closedir(d);
}

// Once per process and path, before its first read or write.
void RemoveLeftoversOnce(const QByteArray& path) {
    static std::mutex mutex;
    static std::set<QByteArray> done;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(path).second) return;
    QByteArray target;
    bool exists = false;
    struct stat st;
    if (ResolveTarget(path, target, exists, st)) RemoveLeftovers(DirOf(target), BaseOf(target));
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : fileName_(fileName), path_(QFile::encodeName(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& def) const {
    RemoveLeftoversOnce(path_);
    QByteArray text;
    if (!ReadFile(path_, text)) return def;
    const Found f = Find(text, Trimmed(UnicodeToGbk(section)), Trimmed(UnicodeToGbk(ident)), false);
    if (!f.key) return def;

    const char* p = text.constData();
    qsizetype b = f.valueBegin, e = f.valueEnd;
    if (e - b >= 2 && (p[b] == '"' || p[b] == '\'') && p[e - 1] == p[b]) {
        ++b;
        --e;
    }
    if (e - b > kMaxValueBytes) {
        // Cut at a character boundary at or before the limit.
        qsizetype i = b;
        while (i < e) {
            const qsizetype len = CharLen(p, i, e);
            if (i + len - b > kMaxValueBytes) break;
            i += len;
        }
        e = i;
    }
    return GbkToUnicode(QByteArray::fromRawData(p + b, e - b));
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const auto refuse = [this]() {
        return EIniFileException(QStringLiteral("Unable to write to ") + fileName_);
    };
    RemoveLeftoversOnce(path_);

    QByteArray target;
    bool exists = false;
    struct stat st;
    if (!ResolveTarget(path_, target, exists, st)) throw refuse();

    // Mode bits count for everybody, root included: a file without a write bit is read-only, and
    // so is a folder without one.
    QByteArray text;
    if (exists) {
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) throw refuse();
        if (faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) throw refuse();
        if (!ReadFile(target, text)) throw refuse();
    }
    const QByteArray dir = DirOf(target);
    struct stat dst;
    if (stat(dir.constData(), &dst) != 0 || !S_ISDIR(dst.st_mode) || (dst.st_mode & 0222) == 0)
        throw refuse();

    const QByteArray sec = Trimmed(UnicodeToGbk(section));
    const QByteArray key = Trimmed(UnicodeToGbk(ident));
    const QByteArray val = UnicodeToGbk(value);
    const Found f = Find(text, sec, key, true);
    if (f.key) {
        const QByteArray line = text.mid(f.nameBegin, f.nameEnd - f.nameBegin) + '=' + val + "\r\n";
        text.replace(f.keyLine.begin, f.keyLine.next - f.keyLine.begin, line);
    } else if (f.section) {
        const Line& after = f.lastKey ? f.lastKeyLine : f.header;
        QByteArray add;
        if (after.next == after.end) add = "\r\n"; // the file's unterminated last line
        add += key + '=' + val + "\r\n";
        text.insert(after.next, add);
    } else {
        if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r')) text += "\r\n";
        text += '[' + sec + "]\r\n" + key + '=' + val + "\r\n";
    }

    const QByteArray base = BaseOf(target);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + '/' + TempName(base, getpid(), tempCounter++);
        fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw refuse();
    // Held until the file is closed; a file system without locks still gets the write.
    (void)flock(fd, LOCK_EX | LOCK_NB);

    bool ok = WriteAll(fd, text);
    if (ok && exists) {
        // Keep the old file's permissions; its owner too where we may (root).
        ok = fchmod(fd, st.st_mode & 07777) == 0;
        if (ok && geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
            (void)!fchown(fd, st.st_uid, st.st_gid);
    }
    if (close(fd) != 0) ok = false;
    // No fsync: dragging writes at every pointer move; the rename alone keeps the file whole
    // after a crash of the program.
    if (!ok || rename(temp.constData(), target.constData()) != 0) {
        unlink(temp.constData());
        throw refuse();
    }
}
