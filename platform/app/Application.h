#pragma once
// The application object (TApplication and its global `Application`), the default error
// handler, the last-resort handler and the program's entry. This header also brings in the
// dispatch helper (Dispatch.h) and the message boxes (MessageBox.h).
//
// A program's main():
//     int main(int argc, char** argv) {
//         return ApplicationMain(argc, argv, [] {
//             Application->Initialize();
//             Application->SetTitle("...");
//             Application->CreateForm(Form1);   // the first form created is the main form
//             Application->Run();
//         });
//     }
// ApplicationMain creates the QApplication (device pixels), catches what escapes the body with
// the last-resort handler (exit code 1), destroys the created objects in reverse order of
// creation and returns 0 after a normal end.

#include "platform/app/Dispatch.h"
#include "platform/base/Exceptions.h"
#include "platform/app/MessageBox.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <vector>

class TForm;
class QLocale;

class TApplication {
public:
    TApplication(); // needs a QApplication; sets up fonts, translations, quit handling
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    const QString& Title() const { return title_; }
    // The caption of the program's boxes, and the name of its main window's taskbar button.
    void SetTitle(const QString& title) {
        title_ = title;
        if (nameMainForm_) nameMainForm_();
    }

    // Creates an object of class T owned by the application, stores it in `ref` and destroys
    // it (setting `ref` back to null) when the application destroys its objects. The first
    // TForm created becomes the main form. An exception from the constructor propagates.
    template <class T> void CreateForm(T*& ref) {
        ref = new T();
        T** where = &ref;
        owned_.push_back([where] {
            delete *where;
            *where = nullptr;
        });
        if constexpr (std::is_base_of_v<TForm, T>) {
            if (!mainForm_) {
                mainForm_ = ref;
                mainWindow_ = ref->Widget();
                showMainForm_ = [form = ref] { form->Show(); };
                nameMainForm_ = [form = ref] { form->ApplicationTitleChanged(); };
                nameMainForm_();
            }
        }
    }
    TForm* MainForm() const { return mainForm_; }
    QWidget* MainWindow() const { return mainWindow_; }
    void DestroyForms(); // reverse order of creation

    // Shows the main form (its show processing) and runs the event loop until the application
    // is ended. Returns at once when it was ended before.
    void Run();
    // Posts the end of the application: every running loop ends when it takes it; no close
    // handler runs. Returns at once.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The desktop session ends (SIGTERM, SIGHUP, the session manager): every running loop ends
    // now, no close handler runs, no further box or modal form is shown; exit code 0.
    void EndSession();
    bool SessionEnded() const { return sessionEnded_; }

    // Minimises every shown form; restoring the main form brings them all back as they were.
    void Minimize();
    void Restore();
    bool Minimized() const { return minimized_; }

    // The default error handler: the message (with a full stop when its last character sorts
    // after "."), the title as caption, a stop icon, one OK. EAbort shows nothing. Inside a
    // NoBoxScope the report is queued and shown from the event loop.
    void HandleException(const std::exception& e) noexcept;
    void ShowException(const std::exception& e);

    // Same as the free MessageBox, owned by the active window.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);

    // The executable's file and folder ("/" at the end), symbolic links resolved.
    QString ExeName() const;

    // Called by forms: a minimised main form was restored by the window system.
    void MainFormRestored();

private:
    QString title_;
    TForm* mainForm_ = nullptr;
    QPointer<QWidget> mainWindow_;
    std::function<void()> showMainForm_;
    std::function<void()> nameMainForm_;
    std::vector<std::function<void()>> owned_;
    bool terminated_ = false;
    bool sessionEnded_ = false;
    bool minimized_ = false;
    struct MinimizedWindow {
        QPointer<QWidget> window;
        Qt::WindowStates state;
    };
    std::vector<MinimizedWindow> minimizedWindows_;
    QObject* quitFilter_ = nullptr;
};

extern TApplication* Application;

int ApplicationMain(int argc, char** argv, const std::function<void()>& program);

// The executable's folder with its final "/". Tests point it at a folder of their own.
QString ExecutableFolder();
void SetExecutableFolderForTesting(const QString& folder); // empty: the real folder again

// Texts of the handlers, exposed for tests.
QString DefaultErrorText(const QString& message);           // message + "." rule
QString LastResortErrorText(const std::exception& e);       // "Exception %s in module ..."
QString ExceptionClassName(const std::exception& e);        // Exception::ClassName or type
QString ExceptionMessage(const std::exception& e);          // Message() or what()
void ShowLastResortError(const std::exception& e) noexcept; // "Application Error" box

// Loads Qt's own words for standard buttons in the given language; true when a file loaded.
bool LoadQtTranslations(const QLocale& locale);

// Ends the program with code 0 on SIGTERM and SIGHUP, without running any close handler.
void InstallSessionEndHandlers();

// Font families stood in for at start: "黑体" and "MS Sans Serif".
void InstallFontSubstitutions();
