// Start-up benchmark: the presenter from start to its first painted frame against a minimal Qt
// program with one full-screen window and one label, alternately in one X session. The
// presenter runs from a folder with the delivered pictures (bg.jpg is 1920 x 1080), opt.ini
// without the welcome screen and a 10,000-question db.DLL.
// Both are timed from their start to their first image sent to the X server, seen by the frame
// probe preloaded into them (bench/editor/frame_probe.c).
//   start_driver <runs> <quiz_presenter> <media folder> <opt.ini> <minimal program> <probe>
// Prints the medians, the ratio and the peak memory of both; fails above a ratio of 1.5.

#include "questiondb/QuestionDb.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kMaxRatio = 1.5;
constexpr int kQuestions = 10000;

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Run {
    double ms = -1;
    long peakKb = 0;
};

long long ReadFirstFrame(const std::string& path) {
    long long value = -1;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char key[64];
        long long v;
        while (std::fscanf(f, "%63s %lld", key, &v) == 2)
            if (std::strcmp(key, "first_frame_ns") == 0) value = v;
        std::fclose(f);
    }
    return value;
}

// Starts exe in cwd with the probe, waits for its first frame to reach the X server, then ends
// it with SIGTERM.
Run RunOnce(const std::string& exe, const std::string& cwd, const std::string& probe,
            const std::string& probeOut) {
    std::remove(probeOut.c_str());
    const long long t0 = MonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(97);
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("FRAME_PROBE_OUT", probeOut.c_str(), 1);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        execv(exe.c_str(), argv);
        _exit(98);
    }
    long long frame = -1;
    for (int i = 0; i < 30000 && frame < 0; ++i) { // 60 s at most
        frame = ReadFirstFrame(probeOut);
        if (frame < 0) usleep(2000);
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.peakKb = usage.ru_maxrss;
    if (frame < 0) {
        std::fprintf(stderr, "%s painted no frame (status %d)\n", exe.c_str(), status);
        return run;
    }
    run.ms = static_cast<double>(frame - t0) / 1e6;
    return run;
}

template <class T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The presenter's folder: the program beside its files, as delivered.
bool MakeFolder(const QString& dir, const QString& program, const QString& media,
                const QString& optIni) {
    const QString exe = dir + QStringLiteral("/quiz_presenter");
    if (!QFile::copy(program, exe)) return false;
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    for (const char* name : {"bg.jpg", "welcome.jpg", "next.png", "di.wav", "0.wav"})
        if (!QFile::copy(QDir(media).filePath(QString::fromLatin1(name)),
                         dir + QLatin1Char('/') + QString::fromLatin1(name)))
            return false;
    QFile in(optIni), out(dir + QStringLiteral("/opt.ini"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    out.write(in.readAll().replace("huanying=1", "huanying=0"));
    out.close();
    const QString password = QStringLiteral("bench-password");
    QFile key(dir + QStringLiteral("/db.key"));
    if (!key.open(QIODevice::WriteOnly)) return false;
    key.write(password.toUtf8() + "\n");
    key.close();
    std::vector<questiondb::QuestionText> records;
    records.reserve(kQuestions);
    for (int i = 0; i < kQuestions; ++i)
        records.emplace_back(
            QStringLiteral("第%1题：下面哪一项是中国古代的四大发明之一？\r\n请回答。").arg(i),
            QStringLiteral("答案%1：造纸术").arg(i));
    questiondb::CreateQuestionDatabase(dir + QStringLiteral("/db.DLL"), password, records);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s <runs> <quiz_presenter> <media> <opt.ini> <minimal> <probe>\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    QTemporaryDir dir;
    // BENCH_KEEP=1 keeps the folder, to look into the start by hand.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("folder %s\n", qPrintable(dir.path()));
    }
    try {
        if (!dir.isValid() || !MakeFolder(dir.path(), QFile::decodeName(argv[2]),
                                          QFile::decodeName(argv[3]), QFile::decodeName(argv[4]))) {
            std::fprintf(stderr, "cannot make the presenter's folder\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string presenter = folder + "/quiz_presenter";
    const std::string minimal = argv[5];
    const std::string probe = argv[6];
    const std::string probeOut = folder + "/probe.txt";
    std::vector<double> pms, mms;
    std::vector<long> pkb, mkb;
    // One warm-up of each, so that neither side pays for cold caches alone.
    RunOnce(presenter, folder, probe, probeOut);
    RunOnce(minimal, folder, probe, probeOut);
    for (int i = 0; i < runs; ++i) {
        const Run p = RunOnce(presenter, folder, probe, probeOut);
        const Run m = RunOnce(minimal, folder, probe, probeOut);
        if (p.ms < 0 || m.ms < 0) return 1;
        pms.push_back(p.ms);
        mms.push_back(m.ms);
        pkb.push_back(p.peakKb);
        mkb.push_back(m.peakKb);
    }
    const double p = Median(pms), m = Median(mms);
    const double ratio = p / m;
    std::printf("start to first frame (median of %d, 10,000 questions, 1920 x 1080 bg.jpg): "
                "presenter %.1f ms, minimal Qt %.1f ms, ratio %.2f (bound %.1f)\n",
                runs, p, m, ratio, kMaxRatio);
    std::printf("peak memory: presenter %.1f MB, minimal Qt %.1f MB\n",
                static_cast<double>(Median(pkb)) / 1024.0,
                static_cast<double>(Median(mkb)) / 1024.0);
    return ratio <= kMaxRatio ? 0 : 1;
}
