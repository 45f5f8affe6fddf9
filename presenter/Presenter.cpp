/*
 * Builds and runs the presenter. CreatePresenter sets the application's identity and creates
 * Form1. It then reads the database password, routes connection errors to
 * Application->HandleException, creates the data module, and creates Form3 and Form5.
 * PresenterProgram wraps this with a guard that destroys the data module however it ends. It also
 * waits for Form1's first paint before opening the audio device.
 */
#include "presenter/Presenter.h"

#include "platform/app/Application.h"
#include "platform/media/MMSystem.h"
#include "presenter/Unit1.h"
#include "presenter/Unit2.h"
#include "presenter/Unit3.h"
#include "presenter/Unit5.h"
#include "questiondb/QuestionDb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Owns the data module; DataModule2 is only a raw alias to it.
std::unique_ptr<TDataModule2>& DataModuleHolder() {
    static std::unique_ptr<TDataModule2> holder;
    return holder;
}

// Opening the audio device takes a tenth of a second or more: it waits until the main window has
// painted its first frame, and then runs from the loop.
class OpenSoundAfterFirstFrame : public QObject {
public:
    explicit OpenSoundAfterFirstFrame(QWidget* window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // Installed on the application, so this filter sees the events of every object. The first
    // Paint of any widget in window_ removes it, so it acts once. It returns false so the paint
    // itself still happens.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            QCoreApplication::instance()->removeEventFilter(this);
            // A zero-delay timer runs the call from the event loop after the current paint has
            // been handled.
            QTimer::singleShot(0, [] { Dispatch(InitSound); });
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void CreatePresenter() {
    Application->Initialize();
    QCoreApplication::setApplicationName(QStringLiteral("quiz_presenter"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quiz_presenter"));
    Application->SetTitle(QStringLiteral("蓝湾晚会出题系统"));
    Application->CreateForm(Form1);
    {
        const QString password = questiondb::ReadDatabasePassword(ExecutableFolder());
        TADOConnection::SetErrorHandler(
            [](const std::exception& e) { Application->HandleException(e); });
        DataModuleHolder() = std::make_unique<TDataModule2>(password);
        DataModule2 = DataModuleHolder().get();
    }
    Application->CreateForm(Form3);
    Application->CreateForm(Form5);
}

void DestroyPresenter() {
    // The alias is cleared before the module is destroyed.
    DataModule2 = nullptr;
    DataModuleHolder().reset();
}

void PresenterProgram() {
    // Declared before CreatePresenter, so DestroyPresenter runs even when creation or Run throws;
    // resetting an empty holder does nothing.
    struct Cleanup {
        ~Cleanup() { DestroyPresenter(); }
    } cleanup;
    CreatePresenter();
    // It stays alive for the whole of Run, so the installed filter points to a live object while
    // events arrive.
    OpenSoundAfterFirstFrame openSound(Form1->Widget());
    Application->Run();
}
