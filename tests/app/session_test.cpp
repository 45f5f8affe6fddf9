// The program's ends, out of process: signals of the session's end, Terminate, a start-up
// failure, the executable's folder behind a symbolic link.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// One probe run's outcome: the exit code, whether the process ended other than normally (a signal
// or a crash), and all the standard output collected.
struct ProbeRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
};

// Copies the caller's environment and forces Qt's offscreen platform, so the probe can create its
// form without a display.
QProcessEnvironment ProbeEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Waits up to 20 s for the probe to end. A timeout fails the check but still reads the status and
// output. Only the output not yet read is collected here.
ProbeRun Finish(QProcess& p) {
    ProbeRun r;
    EXPECT_TRUE(p.waitForFinished(20000));
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out += QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// Starts the probe, waits for "ready", sends the signal.
ProbeRun Signalled(const char* mode, int signal) {
    QProcess p;
    p.setProcessEnvironment(ProbeEnvironment());
    p.start(QStringLiteral(QUIZ_SESSION_PROBE), {QString::fromLatin1(mode)});
    EXPECT_TRUE(p.waitForStarted(10000));
    QString out;
    // Reads output in steps of up to 1 s until "ready" appears or the probe stops. The signal is
    // sent only after that, so it arrives while the event loop runs, or while the message box is
    // open in "box" mode.
    while (!out.contains(QStringLiteral("ready")) && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    EXPECT_TRUE(out.contains(QStringLiteral("ready"))) << out.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), signal);
    // Finish collects only the output read after the signal, so the text read while waiting is put
    // back in front.
    ProbeRun r = Finish(p);
    r.out.prepend(out);
    return r;
}

// Two signals while the form waits, and SIGTERM while a modal box is open. Each must end normally
// with code 0 and without "close-handler", which would show the form's OnClose ran.
TEST(SessionEnd, SigtermAndSighupEndWithCodeZeroWithoutTheCloseHandler) {
    struct Case {
        const char* mode;
        int signal;
    };
    for (const Case& c : {Case{"wait", SIGTERM}, Case{"wait", SIGHUP}, Case{"box", SIGTERM}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signal));
        const ProbeRun r = Signalled(c.mode, c.signal);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("exit-code 0"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("close-handler"))) << r.out.toStdString();
    }
}

// No signal and no wait for "ready": the probe ends by itself through Terminate.
TEST(ProgramEnd, TerminateEndsWithCodeZeroWithoutTheCloseHandler) {
    QProcess p;
    p.setProcessEnvironment(ProbeEnvironment());
    p.start(QStringLiteral(QUIZ_SESSION_PROBE), {QStringLiteral("terminate")});
    const ProbeRun r = Finish(p);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains(QStringLiteral("close-handler")));
}

// The probe's responder prints each box as box[caption]{text} instead of showing it, so the
// last-resort error box can be read from stdout. The location between "at " and the following "."
// is not checked.
TEST(ProgramEnd, CreationFailureShowsApplicationErrorAndExitsWithOne) {
    QProcess p;
    p.setProcessEnvironment(ProbeEnvironment());
    p.start(QStringLiteral(QUIZ_SESSION_PROBE), {QStringLiteral("fail")});
    const ProbeRun r = Finish(p);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("box[Application Error]{Exception EOleException in module "
                                      "session_probe at ")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(".\nCould not find file 'db.DLL'.\n}")))
        << r.out.toStdString();
}

// Starts the probe through a symbolic link in a temporary folder. The expected folder is the real
// executable's canonical path with a trailing '/', so the link must be resolved.
TEST(ProgramEnd, ExecutableFolderResolvesSymbolicLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("probe-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral(QUIZ_SESSION_PROBE), link));
    QProcess p;
    p.setProcessEnvironment(ProbeEnvironment());
    p.start(link, {QStringLiteral("folder")});
    const ProbeRun r = Finish(p);
    const QString real =
        QFileInfo(QStringLiteral(QUIZ_SESSION_PROBE)).canonicalPath() + QLatin1Char('/');
    EXPECT_TRUE(r.out.contains(QStringLiteral("folder{%1}").arg(real))) << r.out.toStdString();
    EXPECT_EQ(r.exitCode, 0);
}

} // namespace
