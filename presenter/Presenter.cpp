#include "presenter/Presenter.h"

#include "platform/app/Application.h"
#include "platform/media/MMSystem.h"
#include "presenter/Unit1.h"
#include "presenter/Unit2.h"
#include "presenter/Unit3.h"
#include "presenter/Unit5.h"
#include "questiondb/QuestionDb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

namespace {

std::unique_ptr<TDataModule2>& DataModuleHolder() {
    static std::unique_ptr<TDataModule2> holder;
    return holder;
}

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
    DataModule2 = nullptr;
    DataModuleHolder().reset();
}

void PresenterProgram() {
    struct Cleanup {
        ~Cleanup() { DestroyPresenter(); }
    } cleanup;
    CreatePresenter();
    // The audio device opens from the loop, after the first frame has been asked for.
    QTimer::singleShot(0, [] { Dispatch(InitSound); });
    Application->Run();
}
