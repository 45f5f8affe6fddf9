/*
 * Builds the test program's QApplication on the offscreen platform and ties its lifetime to a
 * gtest global environment. The platform is chosen through environment variables, so
 * MakeTestQApplication must run before any QApplication exists. TearDown destroys objects in the
 * reverse order of SetUp.
 */
#include "QtTestApp.h"

#include "platform/app/Application.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

QApplication* MakeTestQApplication(QSize screen) {
    // Turning scaling off keeps sizes in device pixels.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (screen.isValid()) {
        // Static, so the config file lasts for the whole program.
        static QTemporaryDir configDir;
        const QString config = configDir.path() + QStringLiteral("/screen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,)"
                                      R"("height":%2,"logicalDpi":96,"logicalBaseDpi":96,)"
                                      R"("dpr":1}]})")
                           .arg(screen.width())
                           .arg(screen.height())
                           .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps references to argc and argv, so they must outlive it; statics do.
    static int argc = 1;
    static char name[] = "quiz_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

namespace {
class QtTestEnvironment : public ::testing::Environment {
public:
    explicit QtTestEnvironment(QString title) : title_(std::move(title)) {}
    void SetUp() override {
        app_.reset(MakeTestQApplication());
        // Without a title only the QApplication is made.
        if (title_.isEmpty()) return;
        application_ = std::make_unique<TApplication>();
        application_->SetTitle(title_);
    }
    void TearDown() override {
        // Reverse order of creation: the application object goes before the QApplication.
        application_.reset();
        app_.reset();
    }

private:
    QString title_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<TApplication> application_;
};
} // namespace

::testing::Environment* AddQtTestEnvironment(const QString& applicationTitle) {
    return ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(applicationTitle));
}

void ResetQuitState() {
    // The queued exit fires only once exec runs the loop, so exec returns at once with the quit
    // state reset.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
