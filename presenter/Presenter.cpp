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

void PresenterProgram() {
    Application->Initialize();
    QCoreApplication::setApplicationName(QStringLiteral("quiz_presenter"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quiz_presenter"));
    Application->SetTitle(QStringLiteral("蓝湾晚会出题系统"));
    Application->CreateForm(Form1);
    std::unique_ptr<TDataModule2> dataModule;
    {
        const QString password = questiondb::ReadDatabasePassword(ExecutableFolder());
        TADOConnection::SetErrorHandler(
            [](const std::exception& e) { Application->HandleException(e); });
        dataModule = std::make_unique<TDataModule2>(password);
    }
    DataModule2 = dataModule.get();
    struct Release {
        ~Release() { DataModule2 = nullptr; }
    } release;
    Application->CreateForm(Form3);
    Application->CreateForm(Form5);
    // The audio device opens from the loop, after the first frame has been asked for.
    QTimer::singleShot(0, [] { Dispatch(InitSound); });
    Application->Run();
}
