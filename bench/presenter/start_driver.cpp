// Start-up benchmark: the presenter from start to its first painted frame, and its peak memory,
// with banks of 1,000, 10,000 and 100,000 questions, against the whole start at its least in one
// X session: a bare full-screen window drawing bg.jpg, shown once a second thread has opened the
// bank with its key and read all of the question table (job_floor.cpp). Two more programs are
// timed for the record: a minimal Qt program with one full-screen window and one label, and that
// window shown once a second thread has opened the bank (no read). The presenter runs from a
// folder with the delivered pictures (bg.jpg is 1920 x 1080), opt.ini without the welcome screen
// and the bank as db.DLL.
// All are timed from their start to their first image sent to the X server, seen by the frame
// probe preloaded into them (bench/editor/frame_probe.c). Each round runs the presenter and the
// whole-start floor as a pair, their order alternating, then the two others; each ratio is the
// median of the rounds'.
//   start_driver <rounds> <quiz_presenter> <media folder> <opt.ini> <minimal program>
//                <open floor> <whole-start floor> <probe>
// Prints every figure; fails when at a bank size the presenter's start is above kMaxRatio times the
// whole-start floor's.

#include "bench/common/Bench.h"
#include "questiondb/QuestionDb.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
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
// What a sound start reaches at 100,000 questions on a quiet machine; printed beside the bound.
constexpr double kAimAtLargest = 1.2;
constexpr int kSizes[] = {1000, 10000, 100000};
const QString kPassword = QStringLiteral("bench-password");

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

// Starts argv in cwd with the probe, waits for its first frame to reach the X server, then ends
// it with SIGTERM. Its error output (the sound library's complaints about a server without a
// sound card among it) goes to a file, shown when it painted no frame.
Run RunOnce(const std::vector<std::string>& argv, const std::string& cwd, const std::string& probe,
            const std::string& probeOut) {
    const std::string& exe = argv.front();
    const std::string errOut = probeOut + ".err";
    std::remove(probeOut.c_str());
    const long long t0 = MonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(97);
        const int err = open(errOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(96);
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("FRAME_PROBE_OUT", probeOut.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(exe.c_str(), args.data());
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
        QFile err(QFile::decodeName(errOut.c_str()));
        if (err.open(QIODevice::ReadOnly)) std::fprintf(stderr, "%s", err.readAll().constData());
        return run;
    }
    run.ms = static_cast<double>(frame - t0) / 1e6;
    return run;
}

// The presenter's folder: the program beside its files, as delivered. textBytes gets the size
// of the records' texts in UTF-8, question and answer.
bool MakeFolder(const QString& dir, int questions, const QString& program, const QString& media,
                const QString& optIni, double& textBytes) {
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
    QFile key(dir + QStringLiteral("/db.key"));
    if (!key.open(QIODevice::WriteOnly)) return false;
    key.write(kPassword.toUtf8() + "\n");
    key.close();
    std::vector<questiondb::QuestionText> records;
    records.reserve(size_t(questions));
    for (int i = 0; i < questions; ++i)
        records.emplace_back(
            QStringLiteral("第%1题：下面哪一项是中国古代的四大发明之一？\r\n请回答。").arg(i),
            QStringLiteral("答案%1：造纸术").arg(i));
    textBytes = 0;
    for (const questiondb::QuestionText& r : records)
        textBytes += double(r.first.toUtf8().size() + r.second.toUtf8().size());
    questiondb::CreateQuestionDatabase(dir + QStringLiteral("/db.DLL"), kPassword, records);
    return true;
}

// One side's figures, one per round.
struct Side {
    std::vector<double> ms, mb;
};

bool RunSide(const std::vector<std::string>& argv, const std::string& cwd, const std::string& probe,
             Side& into) {
    const Run r = RunOnce(argv, cwd, probe, cwd + "/probe.txt");
    if (r.ms < 0) return false;
    into.ms.push_back(r.ms);
    into.mb.push_back(double(r.peakKb) / 1024.0);
    return true;
}

struct Size {
    int questions = 0;
    double textBytes = 0;
    Side presenter, job;  // the pairs of the bound
    Side minimal, opened; // for the record, one of each after each pair
};

// rounds of: the presenter and the whole-start floor in alternating order, then the minimal
// program and the window with the bank opened.
bool Rounds(int rounds, const std::vector<std::string>& presenter,
            const std::vector<std::string>& job, const std::vector<std::string>& minimal,
            const std::vector<std::string>& opened, const std::string& cwd,
            const std::string& probe, Size& size) {
    const auto ours = [&] { return RunSide(presenter, cwd, probe, size.presenter); };
    const auto floor = [&] { return RunSide(job, cwd, probe, size.job); };
    for (int i = 0; i < rounds; ++i) {
        const bool pair = i % 2 == 0 ? ours() && floor() : floor() && ours();
        if (!pair || !RunSide(minimal, cwd, probe, size.minimal) ||
            !RunSide(opened, cwd, probe, size.opened))
            return false;
    }
    return true;
}

// "100,000"
std::string Thousands(int n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: %s <rounds> <quiz_presenter> <media> <opt.ini> <minimal> <open floor> "
                     "<whole-start floor> <probe>\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string minimal = argv[5];
    const std::string openFloor = argv[6];
    const std::string jobFloor = argv[7];
    const std::string probe = argv[8];
    const TCipherSettings cipher = questiondb::CipherSettings();
    const std::string statement = questiondb::SelectAllStatement().toStdString();
    std::vector<Size> sizes;
    for (const int questions : kSizes) {
        QTemporaryDir dir;
        // BENCH_KEEP=1 keeps the folders, to look into the start by hand.
        if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::printf("folder %s\n", qPrintable(dir.path()));
        }
        Size size;
        size.questions = questions;
        try {
            if (!dir.isValid() ||
                !MakeFolder(dir.path(), questions, QFile::decodeName(argv[2]),
                            QFile::decodeName(argv[3]), QFile::decodeName(argv[4]),
                            size.textBytes)) {
                std::fprintf(stderr, "cannot make the presenter's folder\n");
                return 2;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        const std::vector<std::string> presenter = {folder + "/quiz_presenter"};
        const std::string pageSize = std::to_string(cipher.PageSize);
        const std::string kdfIter = std::to_string(cipher.KdfIter);
        const std::vector<std::string> opened = {openFloor, folder + "/db.DLL",
                                                 kPassword.toStdString(), pageSize, kdfIter};
        const std::vector<std::string> job = {jobFloor,
                                              folder + "/bg.jpg",
                                              folder + "/db.DLL",
                                              kPassword.toStdString(),
                                              pageSize,
                                              kdfIter,
                                              statement};
        // One warm-up of each, so that no side pays for cold caches alone.
        Size warmUp;
        if (!Rounds(1, presenter, job, {minimal}, opened, folder, probe, warmUp) ||
            !Rounds(rounds, presenter, job, {minimal}, opened, folder, probe, size))
            return 2;
        sizes.push_back(size);
    }

    int result = 0;
    std::printf("start to first frame and peak memory, 1920 x 1080 bg.jpg; medians of %d rounds\n",
                rounds);
    for (const Size& s : sizes) {
        const bench::Ratio tJob = bench::PairRatio(s.presenter.ms, s.job.ms);
        const bench::Ratio tMin = bench::PairRatio(s.presenter.ms, s.minimal.ms);
        const bench::Ratio tOpen = bench::PairRatio(s.presenter.ms, s.opened.ms);
        std::printf("%d questions\n", s.questions);
        std::printf("  start: presenter %.1f ms, whole-start floor %.1f ms; minimal Qt %.1f ms, "
                    "window with the bank opened %.1f ms\n",
                    bench::Median(s.presenter.ms), bench::Median(s.job.ms),
                    bench::Median(s.minimal.ms), bench::Median(s.opened.ms));
        std::printf("    presenter / whole-start floor     %s (bound %.2f%s)\n",
                    tJob.Text().c_str(), kMaxRatio,
                    s.questions == kSizes[std::size(kSizes) - 1]
                        ? bench::Format(", aimed at on a quiet machine: %.2f", kAimAtLargest).c_str()
                        : "");
        std::printf("    presenter / minimal Qt            %s\n", tMin.Text().c_str());
        std::printf("    presenter / window with the bank  %s\n", tOpen.Text().c_str());
        std::printf("  peak memory: presenter %.1f MB, whole-start floor %.1f MB; minimal Qt %.1f "
                    "MB, window with the bank opened %.1f MB\n",
                    bench::Median(s.presenter.mb), bench::Median(s.job.mb),
                    bench::Median(s.minimal.mb), bench::Median(s.opened.mb));
        if (!bench::NoteBound(
                "presenter start, " + Thousands(s.questions) + " questions",
                bench::Format("presenter %.1f ms", bench::Median(s.presenter.ms)),
                bench::Format("whole-start floor %.1f ms", bench::Median(s.job.ms)), tJob,
                kMaxRatio)) {
            std::printf("FAIL: start with %d questions above %.2f times the whole-start floor's\n",
                        s.questions, kMaxRatio);
            result = 1;
        }
    }
    std::printf("side by side (medians)    start ms: presenter    floor  minimal  opened   "
                "peak MB: presenter    floor  minimal  opened\n");
    for (const Size& s : sizes)
        std::printf("  %7d questions             %9.1f %8.1f %8.1f %7.1f            %9.1f %8.1f "
                    "%8.1f %7.1f\n",
                    s.questions, bench::Median(s.presenter.ms), bench::Median(s.job.ms),
                    bench::Median(s.minimal.ms), bench::Median(s.opened.ms),
                    bench::Median(s.presenter.mb), bench::Median(s.job.mb),
                    bench::Median(s.minimal.mb), bench::Median(s.opened.mb));
    // Growth of the peak from the smallest bank to the largest, per question, beside the texts'.
    const Size& first = sizes.front();
    const Size& last = sizes.back();
    const double questions = double(last.questions - first.questions);
    const auto perQuestion = [&](const Side Size::*side) {
        return (bench::Median((last.*side).mb) - bench::Median((first.*side).mb)) * 1024 * 1024 /
               questions;
    };
    std::printf("peak memory growth per question, %s to %s questions: presenter %.0f bytes, "
                "whole-start floor %.0f bytes; the texts' own size (UTF-8 of 题目 + 答案) %.0f "
                "bytes\n",
                Thousands(first.questions).c_str(), Thousands(last.questions).c_str(),
                perQuestion(&Size::presenter), perQuestion(&Size::job),
                (last.textBytes - first.textBytes) / questions);
    return result;
}
