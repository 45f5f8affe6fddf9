/*
 * Gives each presenter test its own temporary folder, used as both the working folder and the
 * executable folder, and writes into it the files the presenter reads. These are opt.ini built
 * from DefaultIni with per-key changes and stored as GBK, the background, welcome and next
 * pictures, and a question database with its key file. SetUp installs a fresh message box log and
 * the test timer clock, and TearDown undoes them after destroying the forms and the application.
 * Tests write their files, usually through WriteAll, and then call Start. Stop may run in the
 * middle of a test and runs again in TearDown.
 */
#include "PresenterFixture.h"

#include "platform/controls/Forms.h"
#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"
#include "presenter/Presenter.h"
#include "presenter/Unit1.h"
#include "questiondb/QuestionDb.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

const char* kPassword = "fixture-pw";

} // namespace

// FixtureQuestion and FixtureAnswer share an index and differ only in their prefix, so question N
// pairs with answer N.
QString FixtureQuestion(int i) {
    return QStringLiteral("问题%1").arg(i);
}
QString FixtureAnswer(int i) {
    return QStringLiteral("答案%1").arg(i);
}

void PresenterFixture::EnsureQApplication() {
    // Created only once per process, so later tests reuse the same application and screen size.
    if (!QCoreApplication::instance()) MakeTestQApplication(QSize(1024, 768));
}

void PresenterFixture::SetUp() {
    EnsureQApplication();
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    SetExecutableFolderForTesting(Dir());
    app_ = std::make_unique<TApplication>();
    boxLog_ = BoxLog(); // a test may run SetUp again
    boxLog_.Install();
    TestTimerClock::Enable();
}

void PresenterFixture::TearDown() {
    // The forms and the presenter are destroyed while app_ still exists.
    Stop();
    // Run what is still queued (a posted end of the application) inside a main loop: a quit
    // that reaches no main loop would end every later nested loop at once.
    ResetQuitState();
    app_.reset();
    SetDrawSeedForTesting(std::nullopt);
    TestTimerClock::Disable();
    // Removes the responder a test may have set through answer_.
    SetMessageBoxResponder(nullptr);
    SetExecutableFolderForTesting(QString());
    QDir::setCurrent(oldCwd_);
    if (dir_) {
        // Read-only fixtures must not stop the folder's removal.
        for (const QString& name : QDir(dir_->path()).entryList(QDir::Files))
            QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::WriteOwner);
    }
    dir_.reset();
}

std::vector<std::pair<QString, QString>> PresenterFixture::DefaultIni() {
    return {
        {"biaoti", "测试标题"},     {"biaoti_color", "255"},    {"biaoti_fontsize", "20"},
        {"biaoti_left", "100"},     {"biaoti_top", "50"},       {"shijian", "10"},
        {"shijian_color", "65535"}, {"shijian_fontsize", "30"}, {"shijian_left", "700"},
        {"shijian_top", "60"},      {"shijian_sound", "0"},     {"wenti_color", "16777215"},
        {"wenti_fontsize", "16"},   {"wenti_width", "500"},     {"wenti_left", "120"},
        {"wenti_top", "200"},       {"daan_color", "65280"},    {"daan_fontsize", "18"},
        {"daan_width", "400"},      {"daan_left", "130"},       {"daan_top", "260"},
        {"huanying", "0"},          {"weizhishezhi", "0"},
    };
}

void PresenterFixture::WriteIni(const IniChanges& changes) {
    // Keys are written in DefaultIni order as CRLF lines. A change with a value replaces the
    // default, and a nullopt change drops the key. Keys that DefaultIni lacks are ignored.
    QString text = QStringLiteral("[canshu]\r\n");
    for (const auto& [key, value] : DefaultIni()) {
        const auto change = changes.find(key);
        if (change == changes.end())
            text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
        else if (change->second)
            text += key + QLatin1Char('=') + *change->second + QStringLiteral("\r\n");
    }
    WriteFile(QStringLiteral("opt.ini"), UnicodeToGbk(text));
}

QString PresenterFixture::Ini(const QString& key) const {
    // Absent keys read back as "<missing>".
    return TIniFile(Path(QStringLiteral("opt.ini")))
        .ReadString(QStringLiteral("canshu"), key, QStringLiteral("<missing>"));
}

void PresenterFixture::WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void PresenterFixture::WriteBackground(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 40, 90));
    ASSERT_TRUE(image.save(Path(QStringLiteral("bg.jpg")), "JPEG"));
}

void PresenterFixture::WriteWelcome() {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(150, 30, 30));
    ASSERT_TRUE(image.save(Path(QStringLiteral("welcome.jpg")), "JPEG"));
}

void PresenterFixture::WriteNextPicture() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(8, 24, 40, 16, QColor(255, 170, 0));
    painter.end();
    ASSERT_TRUE(image.save(Path(QStringLiteral("next.png")), "PNG"));
}

void PresenterFixture::WriteDatabase(int count) {
    std::vector<questiondb::QuestionText> records;
    for (int i = 1; i <= count; ++i) records.emplace_back(FixtureQuestion(i), FixtureAnswer(i));
    // Removed first, so each call starts from no database file.
    QFile::remove(Path(questiondb::kDatabaseFile));
    questiondb::CreateQuestionDatabase(Path(questiondb::kDatabaseFile),
                                       QString::fromLatin1(kPassword), records);
    // The key file holds the same password as the database, followed by a newline.
    WriteDatabaseKey();
}

void PresenterFixture::WriteDatabaseKey() {
    WriteFile(questiondb::kPasswordFile, QByteArray(kPassword) + "\n");
}

void PresenterFixture::WriteAll(const IniChanges& changes, int questions) {
    WriteIni(changes);
    WriteBackground();
    WriteWelcome();
    WriteNextPicture();
    WriteDatabase(questions);
}

void PresenterFixture::Create() {
    CreatePresenter();
}

void PresenterFixture::Start() {
    Create();
    // Shown before the events are processed, so the platform can deliver the window's state and
    // size.
    Application->MainForm()->Show();
    // The window's state and size arrive from the platform as the loop starts.
    QCoreApplication::processEvents();
}

void PresenterFixture::Stop() {
    // Guarded so that Stop also works when no application object exists.
    if (Application) Application->DestroyForms();
    DestroyPresenter();
}
