#include "presenter/StartAhead.h"

#include "platform/db/ADODB.h"
#include "platform/media/Graphics.h"
#include "questiondb/QuestionDb.h"
#include "generated/DefaultBackground.h"

#include <QFileInfo>
#include <QString>
#include <QThread>

#include <dlfcn.h>

#include <system_error>

namespace {

// The executable's folder as the application object will find it; before the application
// exists. Should it differ, nothing done ahead matches and the start goes the usual way.
QString FolderOfExecutable() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty()) return QString();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

// Fontconfig's set-up (its configuration files and caches), which the main window's first font
// would otherwise wait for. The library, loaded with Qt, keeps it for every thread.
void SetUpFonts() {
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) init();
}

void Cancel() {
    TADOOpenAhead::Cancel();
    TJPEGImage::CancelAhead();
}

} // namespace

StartAhead::StartAhead() {
    // Qt takes the first thread that uses its objects for the main thread, and the workers read
    // files: this thread claims it first.
    QThread::currentThread();
    const QString folder = FolderOfExecutable();
    if (folder.isEmpty()) return;
    const QString background = folder + QStringLiteral("bg.jpg");
    TJPEGImage::ExpectAhead(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
    TADOOpenAhead::Expect();
    TJPEGImage::ExpectAhead(background);
    try {
        pictures_ = std::thread([background] {
            SetUpFonts();
            try {
                TJPEGImage::DecodeAhead(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
                TJPEGImage::DecodeAhead(background);
            } catch (...) {
                TJPEGImage::CancelAhead();
            }
        });
        database_ = std::thread([folder] {
            try {
                const QString password = questiondb::ReadDatabasePassword(folder);
                // The data module's connection and query, as they will open.
                TADOOpenAhead::Run(questiondb::BuildConnectionString(password),
                                   questiondb::CipherSettings(), questiondb::SelectAllStatement());
            } catch (...) {
                // The start reads the setting again and reports it there.
                TADOOpenAhead::Cancel();
            }
        });
    } catch (const std::system_error&) {
        Cancel();
    }
}

StartAhead::~StartAhead() {
    if (database_.joinable()) database_.join();
    if (pictures_.joinable()) pictures_.join();
    Cancel();
}
