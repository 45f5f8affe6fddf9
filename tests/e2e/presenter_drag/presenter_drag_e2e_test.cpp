// The presenter as a whole program in a real X server with a window manager: a title dragged
// with the mouse and the place it leaves in opt.ini, the countdown going on under the menu, the
// settings dialog, the exit question and while minimised, the question's keys, the exit code
// after Yes, the taskbar's close, and the session's end by signal.

#include "tests/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Source(const QString& rel) {
    return qEnvironmentVariable("QUIZ_SOURCE_DIR") + "/" + rel;
}

// A delivery folder: the program, the generated pictures, sounds, opt.ini, db.DLL and db.key.
// The welcome screen is off, and the countdown long enough to run through the whole script.
void MakeDelivery(const QString& dir) {
    const auto copy = [&](const QString& from, const QString& name) {
        ASSERT_TRUE(QFile::copy(from, dir + "/" + name)) << from.toStdString();
    };
    copy(QStringLiteral(QUIZ_PRESENTER_EXE), "quiz_presenter");
    for (const char* name : {"bg.jpg", "welcome.jpg", "next.png", "di.wav", "0.wav"})
        copy(QStringLiteral(QUIZ_MEDIA_DIR) + "/" + name, name);
    copy(QStringLiteral(QUIZ_DB_FILE), "db.DLL");
    copy(QStringLiteral(QUIZ_DB_KEY), "db.key");
    QFile in(QStringLiteral(QUIZ_OPTINI));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray ini = in.readAll();
    ASSERT_TRUE(ini.contains("\r\nhuanying=1\r\n"));
    ASSERT_TRUE(ini.contains("\r\nshijian=30\r\n"));
    ini.replace("\r\nhuanying=1\r\n", "\r\nhuanying=0\r\n");
    ini.replace("\r\nshijian=30\r\n", "\r\nshijian=120\r\n");
    QFile out(dir + "/opt.ini");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(ini), ini.size());
}

QString RunUnderX(const QString& script, const QStringList& args, int* code) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(Source("tests/e2e/with-x.sh"), QStringList{"sh", Source(script)} + args);
    // Each step of a script has a limit of its own; this one is for the harness itself.
    if (!p.waitForFinished(240000)) {
        ADD_FAILURE() << script.toStdString() << " did not finish within 240 s";
        p.terminate(); // with-x.sh ends everything it started
        p.waitForFinished(10000);
    }
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The position keys of an opt.ini, in file order.
QStringList PositionLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.contains("_left=") || l.contains("_top=")) lines << QString::fromLatin1(l);
    }
    return lines;
}

} // namespace

TEST(PresenterEndToEnd, DragMenuQuestionAndExit) {
    QTemporaryDir dir;
    MakeDelivery(dir.path());
    const QStringList before = PositionLines(dir.path() + "/opt.ini");
    // Screenshots stay in the build folder for a look afterwards.
    const QString shots = QDir::currentPath() + "/shots";
    QDir().mkpath(shots);
    int code = -1;
    const QString out = RunUnderX("tests/e2e/presenter_drag/drag_menu_exit.sh",
                                  {dir.path() + "/quiz_presenter", dir.path(), shots}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("window: 1920x1080+0+0\n"
                                  "biaoti: 160 105\n"
                                  "menu: 800+700\n"
                                  "countdown under menu: changed\n"
                                  "menu: 800+700\n"
                                  "dialog open\n"
                                  "countdown under dialog: changed\n"
                                  "box: 提示\n"
                                  "countdown under question: changed\n"
                                  "open after Escape\n"
                                  "open after its close\n"
                                  "closed after No\n"
                                  "running after No\n"
                                  "menu: 800+700\n"
                                  "minimised\n"
                                  "restored: 1920x1080+0+0\n"
                                  "countdown while minimised: changed\n"
                                  "menu: 800+700\n"
                                  "box: 提示\n"
                                  "exit: 0\n"
                                  "biaoti after exit: 160 105\n"))
        << "the script printed:\n"
        << out.toStdString();
    // Only the title's two keys changed.
    QStringList expected = before;
    expected.replaceInStrings(QStringLiteral("biaoti_left=120"), QStringLiteral("biaoti_left=160"));
    expected.replaceInStrings(QStringLiteral("biaoti_top=80"), QStringLiteral("biaoti_top=105"));
    EXPECT_NE(expected, before);
    EXPECT_EQ(PositionLines(dir.path() + "/opt.ini"), expected);
}

TEST(PresenterEndToEnd, SessionEndBySignalExitsWithZeroWithoutTheQuestion) {
    struct Case {
        const char* signal;
        const char* questionOpen;
        const char* out;
    };
    const Case cases[] = {
        {"TERM", "0", "exit: 0\n"},
        {"HUP", "0", "exit: 0\n"},
        {"TERM", "1", "question open\nexit: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " " + c.questionOpen);
        QTemporaryDir dir;
        MakeDelivery(dir.path());
        int code = -1;
        const QString out = RunUnderX(
            "tests/e2e/presenter_drag/session_end.sh",
            {dir.path() + "/quiz_presenter", dir.path(), c.signal, c.questionOpen}, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << "the script printed:\n" << out.toStdString();
    }
}

TEST(PresenterEndToEnd, TaskbarCloseWhileMinimisedAsksTheQuestion) {
    QTemporaryDir dir;
    MakeDelivery(dir.path());
    int code = -1;
    const QString out = RunUnderX(
        "tests/e2e/presenter_drag/taskbar_close.sh",
        {dir.path() + "/quiz_presenter", dir.path(), QStringLiteral(QUIZ_NET_CLOSE)}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("minimised\n"
                                  "box: 提示\n"
                                  "closed after No\n"
                                  "running after No\n"
                                  "still minimised\n"
                                  "box: 提示\n"
                                  "exit: 0\n"))
        << "the script printed:\n"
        << out.toStdString();
}

// "最小化" minimises every time: twenty round trips, ten of them straight after the exit
// question was answered No.
TEST(PresenterMinimiseEndToEnd, MinimisedAndRestoredEveryRound) {
    QTemporaryDir dir;
    MakeDelivery(dir.path());
    int code = -1;
    const QString out = RunUnderX("tests/e2e/presenter_drag/minimise_rounds.sh",
                                  {dir.path() + "/quiz_presenter", dir.path(), "20"}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    QString expected;
    for (int round = 1; round <= 20; ++round)
        expected += QStringLiteral("round %1: minimised\n").arg(round);
    expected += QStringLiteral("running\n");
    EXPECT_EQ(out, expected);
}
