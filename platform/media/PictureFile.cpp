/*
 * Reads a whole file into memory with POSIX calls and raises EFOpenError for every failure: the
 * file cannot be opened or stat'ed, it is a folder, it is larger than 1 GiB, or a read fails. The
 * message holds the absolute path and the system's reason. FileDescriptor closes the descriptor on
 * every way out, the throws included.
 */
#include "platform/media/PictureFile.h"

#include "platform/base/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media_detail {

namespace {

// Far above any picture the programs show; a bigger file is refused instead of read whole.
constexpr off_t kMaxPictureFileBytes = off_t(1) << 30;

// The reason comes from strerror in the local 8-bit encoding, so it is decoded with fromLocal8Bit.
[[noreturn]] void RaiseOpenError(const QString& fileName, int err) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(QFileInfo(fileName).absoluteFilePath(),
                               QString::fromLocal8Bit(std::strerror(err))));
}

// Copying is deleted so that only one owner ever closes the descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::vector<unsigned char> ReadPictureFile(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    // Non-blocking only for the open itself: a FIFO in the file's place must not hang it.
    FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) RaiseOpenError(fileName, errno);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    struct stat st {};
    if (::fstat(file.get(), &st) != 0) RaiseOpenError(fileName, errno);
    if (S_ISDIR(st.st_mode)) RaiseOpenError(fileName, EISDIR);
    if (st.st_size > kMaxPictureFileBytes) RaiseOpenError(fileName, EFBIG);

    std::vector<unsigned char> data;
    // st_size is a real length only for regular files, so other files (a pipe, for instance) start
    // with no reservation.
    data.reserve(S_ISREG(st.st_mode) ? std::size_t(st.st_size) : 0);
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            RaiseOpenError(fileName, errno);
        }
        if (n == 0) break;
        // The limit is checked again while reading because a non-regular file reports no usable
        // size. For example, with 1,073,741,800 bytes already read, a further 65,536 would pass
        // 1,073,741,824, so EFBIG is raised.
        if (off_t(data.size()) + n > kMaxPictureFileBytes) RaiseOpenError(fileName, EFBIG);
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

} // namespace media_detail
