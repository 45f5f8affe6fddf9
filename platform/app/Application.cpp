/*
 * Keeps the one application object, runs the program's body, and reports errors. CreateForm stores
 * a destroy closure for each object in owned_, and DestroyForms runs them newest first. Run shows
 * the main form and enters Qt's loop, which Terminate ends later and EndSession ends at once.
 * Errors go through HandleException, which queues reports while a NoBoxScope is open and flushes
 * them from the loop. ApplicationMain builds the QApplication, then a TApplication inside it, runs
 * the body, and destroys the forms before both go away.
 */
#include "platform/app/Application.h"
#include "platform/app/WindowSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

TApplication* Application = nullptr;

namespace {

// An empty override means the real folder; SetExecutableFolderForTesting fills it.
QString& ExecutableFolderOverride() {
    static QString folder;
    return folder;
}

// Reports kept while no box could be shown (inside a paint or a model's data()).
std::vector<QString>& QueuedReports() {
    static std::vector<QString> reports;
    return reports;
}

void FlushQueuedReports() {
    std::vector<QString> reports;
    // The list is taken before any box opens. A report raised while one of these boxes is open
    // lands in a fresh list, with size 1, so HandleException schedules another flush.
    reports.swap(QueuedReports());
    for (const QString& text : reports)
        MessageBox(text, Application ? Application->Title() : QString(), MB_OK | MB_ICONSTOP);
}

// The session manager's end and a plain quit() arrive as a Quit event to the application:
// Qt would send close events to every window first; the program ends without them.
class QuitFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Swallowing Quit keeps Qt from sending close events to every window. With an application
        // object the session ends; without one the loop just exits.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            if (Application)
                Application->EndSession();
            else
                QCoreApplication::exit(0);
            return true;
        }
        return false;
    }
};

std::unique_ptr<QTranslator>& QtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

TApplication::TApplication() {
    // Only the first object becomes the global; a later one never replaces it.
    if (!Application) Application = this;
    // Closing the last window does not end the loop; only Terminate, EndSession or the Quit filter
    // end it.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    LoadQtTranslations(QLocale::system());
    // The caption is the executable's file name until SetTitle replaces it.
    title_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (QCoreApplication::instance()) {
        quitFilter_ = new QuitFilter;
        QCoreApplication::instance()->installEventFilter(quitFilter_);
    }
}

TApplication::~TApplication() {
    // Forms go first, while the global and the quit filter still exist.
    DestroyForms();
    if (quitFilter_) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(quitFilter_);
        delete quitFilter_;
    }
    if (Application == this) Application = nullptr;
}

void TApplication::DestroyForms() {
    while (!owned_.empty()) {
        // Each closure leaves the list before it runs, so a nested DestroyForms or a throwing
        // destructor never runs it twice.
        std::function<void()> destroy = std::move(owned_.back());
        owned_.pop_back();
        destroy();
    }
    // These captured the main form, which one of the closures just deleted.
    mainForm_ = nullptr;
    mainWindow_ = nullptr;
    showMainForm_ = nullptr;
    nameMainForm_ = nullptr;
}

void TApplication::Run() {
    if (terminated_) return;
    // Run through Dispatch, so an error during the show is reported instead of escaping Run.
    if (showMainForm_) Dispatch(showMainForm_);
    // A Terminate posted during the show still reaches exec through its queued exit. A session end
    // during the show skips exec.
    if (terminated_ && sessionEnded_) return;
    QCoreApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    // Queued, so Terminate returns at once and whichever loop is running when the call is taken
    // ends.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::EndSession() {
    terminated_ = true;
    sessionEnded_ = true;
    QCoreApplication::exit(0);
}

void TApplication::Minimize() {
    if (minimized_) return;
    minimizedWindows_.clear();
    // Only shown, unminimised windows marked quizForm are recorded, with their state, so Restore
    // can give each back its own state.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property("quizForm").toBool() && !w->isMinimized())
            minimizedWindows_.push_back({w, w->windowState()});
    }
    minimized_ = true;
    for (const MinimizedWindow& m : minimizedWindows_)
        if (m.window && !RequestIconic(m.window))
            m.window->setWindowState((m.state & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TApplication::Restore() {
    if (!minimized_) return;
    minimized_ = false;
    std::vector<MinimizedWindow> windows;
    // The list is emptied before any window is shown, so a Minimize during restoring starts
    // afresh.
    windows.swap(minimizedWindows_);
    for (const MinimizedWindow& m : windows) {
        if (!m.window || !m.window->isVisible()) continue; // hidden meanwhile (the welcome screen)
        m.window->setWindowState(m.state & ~(Qt::WindowMinimized | Qt::WindowActive));
        m.window->show();
    }
    // The main window comes forward only after the others are shown.
    if (mainWindow_ && mainWindow_->isVisible()) {
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
    // Stay-on-top windows go back above the main window.
    for (const MinimizedWindow& m : windows)
        if (m.window && m.window != mainWindow_ &&
            m.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            m.window->raise();
}

void TApplication::MainFormRestored() {
    if (minimized_) Restore();
}

void TApplication::HandleException(const std::exception& e) noexcept {
    try {
        if (dynamic_cast<const EAbort*>(&e)) return;
        // Inside a paint or a model's data() no box may open. The first queued report schedules
        // one zero-delay flush, which runs through Dispatch so an error while showing a box cannot
        // reach the loop.
        if (NoBoxScope::Active()) {
            QueuedReports().push_back(DefaultErrorText(ExceptionMessage(e)));
            if (QueuedReports().size() == 1 && QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(),
                                   [] { Dispatch(FlushQueuedReports); });
            return;
        }
        ShowException(e);
    } catch (...) {
    }
}

void TApplication::ShowException(const std::exception& e) {
    ::MessageBox(DefaultErrorText(ExceptionMessage(e)), title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    return ::MessageBox(text, caption, flags);
}

QString TApplication::ExeName() const {
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file cannot be resolved; the raw path is used then.
    return resolved.isEmpty() ? path : resolved;
}

QString ExecutableFolder() {
    QString folder = ExecutableFolderOverride();
    if (folder.isEmpty()) {
        const QString path = QCoreApplication::applicationFilePath();
        QString resolved = QFileInfo(path).canonicalFilePath();
        if (resolved.isEmpty()) resolved = path;
        folder = QFileInfo(resolved).absolutePath();
    }
    // For example, "/opt/bank" becomes "/opt/bank/", and a path already ending in "/" is kept.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void SetExecutableFolderForTesting(const QString& folder) {
    ExecutableFolderOverride() = folder;
}

QString DefaultErrorText(const QString& message) {
    QString text = message;
    // A stop follows any last character above ".". "Disk full" becomes "Disk full.", "Why?"
    // becomes "Why?." because "?" sorts after ".", and "(x)" is left alone.
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
    return text;
}

QString ExceptionClassName(const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e)) return QString::fromLatin1(ex->ClassName());
    const char* mangled = typeid(e).name();
    int status = 0;
    // Status 0 means success; otherwise the mangled name is shown. free is given null when
    // demangling failed.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

QString ExceptionMessage(const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
    return QString::fromUtf8(e.what());
}

QString LastResortErrorText(const std::exception& e) {
    // The code address: where the handler was reached, as an offset in the program's module.
    void* where = __builtin_return_address(0);
    quintptr offset = reinterpret_cast<quintptr>(where);
    Dl_info info{};
    if (dladdr(where, &info) && info.dli_fbase)
        offset -= reinterpret_cast<quintptr>(info.dli_fbase);
    const QString module =
        QFileInfo(Application ? Application->ExeName() : QCoreApplication::applicationFilePath())
            .fileName();
    const QString address =
        QStringLiteral("%1").arg(static_cast<quint32>(offset), 8, 16, QLatin1Char('0')).toUpper();
    const QString message = ExceptionMessage(e);
    QString text = QStringLiteral("Exception %1 in module %2 at %3.\n")
                       .arg(ExceptionClassName(e), module, address);
    text += message;
    // Unlike DefaultErrorText, any message not ending in "." gets one; an empty message gets none.
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    text += QLatin1Char('\n');
    return text;
}

void ShowLastResortError(const std::exception& e) noexcept {
    try {
        // Any failure while building or showing the box is swallowed, so the function keeps its
        // noexcept.
        MessageBoxUnowned(LastResortErrorText(e), QStringLiteral("Application Error"),
                          MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
}

bool LoadQtTranslations(const QLocale& locale) {
    if (!QCoreApplication::instance()) return false;
    auto& translator = QtTranslator();
    // The old translator is removed first. If the new file fails to load, none stays installed.
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    auto fresh = std::make_unique<QTranslator>();
    if (!fresh->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(fresh.get());
    // The unique_ptr keeps the translator alive for as long as it is installed.
    translator = std::move(fresh);
    return true;
}

void InstallFontSubstitutions() {
    static bool done = false;
    // Substitutions are added once per process, however many application objects are made.
    if (done) return;
    done = true;
    QFont::insertSubstitution(QStringLiteral("黑体"), QStringLiteral("WenQuanYi Zen Hei"));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
}

int ApplicationMain(int argc, char** argv, const std::function<void()>& program) {
    // Geometry in device pixels: the settings' pixels are the screen's.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // QApplication keeps a reference to the count, so this local must live as long as app.
    int qtArgc = argc;
    QApplication app(qtArgc, argv);
    int code = 0;
    {
        // Scoped so that it is destroyed before app, whose instance its destructor still uses to
        // remove the filter.
        TApplication application;
        InstallSessionEndHandlers();
        try {
            program();
        } catch (const std::exception& e) {
            // Escaping errors get the "Application Error" box and exit code 1; anything not
            // derived from std::exception is wrapped first.
            ShowLastResortError(e);
            code = 1;
        } catch (...) {
            ShowLastResortError(Exception(QStringLiteral("Unknown exception")));
            code = 1;
        }
        try {
            // Called here, inside a try, so a throwing destructor cannot escape; the destructor's
            // own call then finds an empty list.
            application.DestroyForms();
        } catch (...) {
        }
    }
    return code;
}
