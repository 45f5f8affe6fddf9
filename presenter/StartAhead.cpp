#include "presenter/StartAhead.h"

#include "platform/db/ADODB.h"
#include "platform/media/Graphics.h"
#include "questiondb/QuestionDb.h"
#include "tools/media/DefaultBackground.h"

#include <QFileInfo>
#include <QString>

#include <system_error>

namespace {

// The executable's folder as the application object will find it; before the application
// exists. Should it differ, nothing done ahead matches and the start goes the usual way.
QString FolderOfExecutable() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty()) return QString();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

void Cancel() {
    TADOOpenAhead::Cancel();
    TJPEGImage::CancelAhead();
}

} // namespace

StartAhead::StartAhead() {
    const QString folder = FolderOfExecutable();
    if (folder.isEmpty()) return;
    const QString background = folder + QStringLiteral("bg.jpg");
    // In the order the start needs them.
    TJPEGImage::ExpectAhead(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
    TADOOpenAhead::Expect();
    TJPEGImage::ExpectAhead(background);
    try {
        worker_ = std::thread([folder, background] {
            try {
                TJPEGImage::DecodeAhead(DefaultBackgroundJpeg(), DefaultBackgroundJpegSize());
                try {
                    const QString password = questiondb::ReadDatabasePassword(folder);
                    TADOOpenAhead::Run(questiondb::BuildConnectionString(password),
                                       questiondb::CipherSettings());
                } catch (...) {
                    // The start reads the setting again and reports it there.
                    TADOOpenAhead::Cancel();
                }
                TJPEGImage::DecodeAhead(background);
            } catch (...) {
                Cancel();
            }
        });
    } catch (const std::system_error&) {
        Cancel();
    }
}

StartAhead::~StartAhead() {
    if (worker_.joinable()) worker_.join();
    Cancel();
}
