#pragma once
// In-process fixture for the presenter: a folder that serves as the executable's folder and the
// working directory, with opt.ini, pictures, db.DLL and db.key; boxes answered by a responder;
// timers on the test clock.

#include "platform/app/Application.h"
#include "platform/controls/ExtCtrls.h"
#include "tests/support/BoxLog.h"

#include <QString>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PresenterFixture : public ::testing::Test {
public:
    // One QApplication per test binary, its offscreen screen 1024 x 768.
    static void EnsureQApplication();

public:
    void SetUp() override;
    void TearDown() override;

    // The folder, with "/" at the end.
    QString Dir() const { return dir_->path() + QLatin1Char('/'); }
    QString Path(const QString& name) const { return Dir() + name; }

    // opt.ini: the test's defaults with these changes; a value of std::nullopt drops the key.
    using IniChanges = std::map<QString, std::optional<QString>>;
    void WriteIni(const IniChanges& changes = {});
    static std::vector<std::pair<QString, QString>> DefaultIni();
    QString Ini(const QString& key) const; // read back; "<missing>" when absent
    void WriteFile(const QString& name, const QByteArray& bytes);

    void WriteBackground(int width = 320, int height = 200);
    void WriteWelcome();
    void WriteNextPicture();
    // db.DLL with count questions "问题i" / "答案i"; db.key with its password.
    void WriteDatabase(int count = 5);
    void WriteDatabaseKey();
    // Everything a normal start needs.
    void WriteAll(const IniChanges& changes = {}, int questions = 5);

    // The program's start without its loop: the objects, then the main window's showing.
    void Create();
    void Start();
    void Stop(); // destroys the objects (the next Start begins a new run)

    // Boxes seen so far; the responder answers with answer_ (IDOK by default).
    BoxLog boxLog_;
    std::vector<MessageBoxRequest>& boxes_ = boxLog_.boxes;
    std::function<int(const MessageBoxRequest&)>& answer_ = boxLog_.answer;
    std::vector<QString> BoxTexts() const { return boxLog_.Texts(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TApplication> app_;
    QString oldCwd_;
};

// Question "问题i" and answer "答案i" of the fixture's database.
QString FixtureQuestion(int i);
QString FixtureAnswer(int i);
