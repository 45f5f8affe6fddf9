// The editor as a whole program in a real X server: the start-up failure without db.DLL, and a
// record added through the window and found in the file with the sqlcipher command line.

#include "questiondb/QuestionDb.h"
#include "tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Joins the source root from QUIZ_SOURCE_DIR with a relative path. When the variable is unset the
// result starts at "/", for example "/tests/e2e/with-x.sh", so the failure shows up later as a
// missing file.
QString Source(const QString& rel) {
    return qEnvironmentVariable("QUIZ_SOURCE_DIR") + "/" + rel;
}
// Same as Source, but rooted at QUIZ_BINARY_DIR, where the built programs are.
QString Binary(const QString& rel) {
    return qEnvironmentVariable("QUIZ_BINARY_DIR") + "/" + rel;
}

const QString kPassword = QStringLiteral("e2e-password");

// A delivery folder: the program and its password setting (a copy, so that the executable's
// folder is this one).
QString MakeDelivery(const QTemporaryDir& dir) {
    const QString exe = dir.path() + "/bank_editor";
    // The copy goes into the fresh temporary folder, so the program finds db.key and db.DLL beside
    // its own executable.
    EXPECT_TRUE(QFile::copy(Binary("editor/bank_editor"), exe));
    // The owner's execute bit is added so that the scripts can start the copy.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    QFile key(dir.path() + "/db.key");
    EXPECT_TRUE(key.open(QIODevice::WriteOnly));
    // The password is written as UTF-8 with a trailing newline; the file is closed when key goes
    // out of scope at return.
    key.write(kPassword.toUtf8() + "\n");
    return exe;
}

// Runs a script under a fresh X server; its standard output.
QString RunUnderX(const QString& script, const QStringList& args, int* code) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The wrapper gets "sh" and the script's path ahead of the script's own arguments, so the
    // script runs through sh under the new X server.
    p.start(Source("tests/e2e/with-x.sh"), QStringList{"sh", Source(script)} + args);
    // Each step of a script has a limit of its own; this one is for the harness itself.
    if (!p.waitForFinished(180000)) {
        ADD_FAILURE() << script.toStdString() << " did not finish within 180 s";
        p.terminate(); // with-x.sh ends everything it started
        p.waitForFinished(10000);
    }
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Sqlcipher(const QString& db, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {db});
    p.waitForStarted();
    p.write(
        ("PRAGMA key='" + kPassword + "';\nPRAGMA cipher_page_size=4096;\n" + sql + "\n").toUtf8());
    // Closing standard input ends the sqlcipher session after the last statement; otherwise
    // waitForFinished would run into its 30 s limit.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(EditorEndToEnd, WithoutTheDatabaseTwoBoxesAndExitCodeOne) {
    QTemporaryDir dir;
    const QString exe = MakeDelivery(dir);
    // The empty "work" folder is passed apart from the delivery folder, which holds db.key but no
    // db.DLL.
    QDir(dir.path()).mkdir("work");
    int code = -1;
    const QString out = RunUnderX("tests/e2e/editor/startup_failure.sh",
                                  {exe, dir.path() + "/work", dir.path()}, &code);
    // Exit code 0 is the script's own result; the program's exit code 1 appears only in the
    // printed "exit: 1".
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("box: 蓝湾题库制作\nbox: Application Error\nexit: 1\n"))
        << "the script printed:\n"
        << out.toStdString();
}

TEST(EditorEndToEnd, ARecordAddedInTheWindowIsInTheFile) {
    QTemporaryDir dir;
    const QString exe = MakeDelivery(dir);
    questiondb::CreateQuestionDatabase(dir.path() + "/db.DLL", kPassword,
                                       {{QStringLiteral("第一题"), QStringLiteral("第一答")},
                                        {QStringLiteral("第二题"), QStringLiteral("第二答")}});
    int code = -1;
    const QString out =
        RunUnderX("tests/e2e/editor/add_record.sh", {exe, dir.path(), dir.path()}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("window: 862x562\nexit: 0\n")) << "the script printed:\n"
                                                                 << out.toStdString();
    const QString rows =
        Sqlcipher(dir.path() + "/db.DLL", "SELECT 题目 || '|' || 答案 FROM 题 ORDER BY 编号;");
    EXPECT_EQ(rows, QStringLiteral("第一题|第一答\n第二题|第二答\n第二题 e2e-Q|第二答 e2e-A\n"));
}

TEST(EditorEndToEnd, TheDeleteConfirmationIgnoresEscapeAndEnterAnswersNo) {
    QTemporaryDir dir;
    const QString exe = MakeDelivery(dir);
    questiondb::CreateQuestionDatabase(dir.path() + "/db.DLL", kPassword,
                                       {{QStringLiteral("第一题"), QStringLiteral("第一答")}});
    int code = -1;
    const QString out =
        RunUnderX("tests/e2e/editor/confirm_box.sh", {exe, dir.path(), dir.path()}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("box: 系统提示\nopen after Escape\nopen after close\nexit: 0\n"))
        << "the script printed:\n"
        << out.toStdString();
    // A count of 1 shows that neither Escape nor Enter deleted the only record.
    EXPECT_EQ(Sqlcipher(dir.path() + "/db.DLL", "SELECT count(*) FROM 题;"), QStringLiteral("1\n"));
}

// Each button once; the file after each step.
TEST(EditorEndToEnd, EveryButtonOnceWithTheFileAfterEachStep) {
    QTemporaryDir dir;
    const QString exe = MakeDelivery(dir);
    questiondb::CreateQuestionDatabase(dir.path() + "/db.DLL", kPassword,
                                       {{QStringLiteral("第一题"), QStringLiteral("第一答")},
                                        {QStringLiteral("第二题"), QStringLiteral("第二答")}});
    int code = -1;
    // Unlike the other scripts, this one also gets the password, as its fourth argument.
    const QString out = RunUnderX("tests/e2e/editor/every_button.sh",
                                  {exe, dir.path(), dir.path(), kPassword}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    // An empty "rows: " line means the table had no rows at that step; "NULL|NULL" is a row whose
    // two fields are both NULL.
    EXPECT_EQ(out, QStringLiteral("box: 蓝湾题库制作\n" // saved
                                  "rows: 第一题 edited|第一答; 第二题|第二答\n"
                                  "rows: 第一题 edited|第一答; 第二题|第二答; NULL|NULL\n"
                                  "box: 系统提示\n"
                                  "box: 蓝湾题库制作\n" // deleted
                                  "rows: 第一题 edited|第一答; 第二题|第二答\n"
                                  "box: 系统提示\n"
                                  "rows: \n"
                                  "box: 蓝湾题库制作\n" // no field
                                  "box: 蓝湾题库制作\n" // add failed
                                  "rows: \n"
                                  "exit: 0\n"))
        << "the script printed:\n"
        << out.toStdString();
}
