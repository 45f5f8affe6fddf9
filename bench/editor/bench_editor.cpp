// Editor start to its first painted frame, and its peak memory, with a 100,000-record db.DLL,
// side by side with the floor: a minimal Qt program showing the same rows in a QTableView, read
// with bare sqlite3_step and the same cipher settings. The two run in alternating pairs; each
// ratio is the median of the pairs'. Scrolling through the whole grid afterwards must not read
// the database again. Run inside an X server (tests/e2e/with-x.sh).
//   bench_editor <bank_editor> <floor> <frame probe library>
#include "bench/common/Bench.h"
#include "questiondb/QuestionDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 100000;
// Each pair is one editor run and one floor run, their order alternating from pair to pair.
constexpr int kPairs = 5;
// Bounds on the median of the per-pair editor / floor ratios: 1.5 lets the editor take half as
// long again as the floor.
constexpr double kTimeBound = 1.5;
constexpr double kMemoryBound = 1.5;
// Written to db.key for the editor and passed on the floor's command line.
const char* const kPassword = "bench-password";

long long NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds on the monotonic clock; Measure subtracts this reading from the probe's
    // first_frame_ns.
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

std::map<std::string, long long> ReadProbe(const std::string& path) {
    std::map<std::string, long long> values;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char key[64];
        long long v;
        while (std::fscanf(f, "%63s %lld", key, &v) == 2) values[key] = v;
        std::fclose(f);
    }
    return values;
}

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

struct Run {
    double startMs = 0;
    long peakKb = 0;
    long long stepsAtFrame = 0;
    // Stays -1 unless the probe's file, read after the process ends, holds steps_total.
    long long stepsTotal = -1;
    bool ok = false;
};

// Starts argv in dir with the probe, waits for its first frame, optionally scrolls the grid,
// then ends it with SIGTERM (the programs end normally on it).
Run Measure(const std::vector<std::string>& argv, const std::string& dir, const std::string& probe,
            bool scroll) {
    Run run;
    const std::string out = dir + "/probe.txt";
    // Removes the previous run's file so its first_frame_ns is not taken for this run's.
    std::remove(out.c_str());
    // Taken before fork, so startMs includes process creation and exec.
    const long long t0 = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        // Exits 97 when chdir fails and 98 when execv fails, so such a child shows as an abnormal
        // ending rather than a frame.
        if (chdir(dir.c_str()) != 0) _exit(97);
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("FRAME_PROBE_OUT", out.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(98);
    }
    std::map<std::string, long long> values;
    for (int i = 0; i < 6000; ++i) { // 60 s at most
        values = ReadProbe(out);
        if (values.count("first_frame_ns")) break;
        usleep(2000);
    }
    if (values.count("first_frame_ns")) {
        // For example, first_frame_ns 1,250,000,000 ns after t0 gives 1250.0 ms.
        run.startMs = (values["first_frame_ns"] - t0) / 1e6;
        run.stepsAtFrame = values["steps_at_first_frame"];
        run.ok = true;
    }
    if (run.ok && scroll) {
        // --sync waits for a visible window of the child's pid; only the first id is kept.
        const std::string win = Shell("xdotool search --sync --onlyvisible --pid " +
                                      std::to_string(pid) + " 2>/dev/null | head -1");
        // To the last record and back, and page by page through a stretch of it.
        Shell(
            "xdotool windowactivate --sync " + win + " key End sleep 0.3 key Home sleep 0.3" +
            " key --repeat 300 --delay 2 Next sleep 0.3 key End key --repeat 300 --delay 2 Prior");
        // Gives the last key presses 300 ms to be handled before SIGTERM.
        usleep(300000);
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage ru{};
    // Reaps the child and takes its rusage; on Linux ru_maxrss is in KiB, the unit peakKb is
    // reported in.
    wait4(pid, &status, 0, &ru);
    run.peakKb = ru.ru_maxrss;
    // Read again after exit, since steps_total is looked for only now.
    values = ReadProbe(out);
    if (values.count("steps_total")) run.stepsTotal = values["steps_total"];
    // The editor ends normally on SIGTERM; the floor is simply killed by it.
    const bool normal = scroll ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                               : WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    if (!normal) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
        run.ok = false;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <bank_editor> <floor> <frame probe>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    std::vector<questiondb::QuestionText> records;
    records.reserve(kRecords);
    for (int i = 1; i <= kRecords; ++i)
        records.emplace_back(QStringLiteral("第 %1 题：下列哪一项是正确的？请说明理由。").arg(i),
                             QStringLiteral("答案 %1：第一项。").arg(i));
    questiondb::CreateQuestionDatabase(dir.path() + "/db.DLL", QString::fromLatin1(kPassword),
                                       records);
    // The editor finds its password setting beside itself: run a copy in the folder.
    const QString editor = dir.path() + "/bank_editor";
    QFile::copy(QString::fromLocal8Bit(argv[1]), editor);
    // The copy gains the owner execute bit so execv can start it.
    QFile::setPermissions(editor, QFile::permissions(editor) | QFileDevice::ExeOwner);
    QFile key(dir.path() + "/db.key");
    key.open(QIODevice::WriteOnly);
    key.write(QByteArray(kPassword) + "\n");
    key.close();

    const TCipherSettings cipher = questiondb::CipherSettings();
    // Page size and KDF iterations from the same CipherSettings let the floor derive the editor's
    // key.
    const std::vector<std::string> floorArgs = {argv[2], d + "/db.DLL", kPassword,
                                                std::to_string(cipher.PageSize),
                                                std::to_string(cipher.KdfIter)};
    std::vector<double> edT, flT, edMem, flMem;
    // The largest count, over the pairs, of rows stepped after the first frame.
    long long extraSteps = 0;
    bool ended = true;
    const bool ok = bench::Alternate(
        kPairs,
        [&](int pair) {
            const Run e = Measure({editor.toStdString()}, d, argv[3], true);
            if (!e.ok) {
                std::fprintf(stderr, "pair %d: the editor showed no frame\n", pair + 1);
                return false;
            }
            // No steps_total means the probe wrote none after exit; the run's time and memory
            // still count, but the whole benchmark fails.
            if (e.stepsTotal < 0) {
                std::fprintf(stderr, "pair %d: the editor did not end normally\n", pair + 1);
                ended = false;
            } else {
                extraSteps = std::max(extraSteps, e.stepsTotal - e.stepsAtFrame);
            }
            edT.push_back(e.startMs);
            edMem.push_back(double(e.peakKb));
            std::printf("pair %d: editor %.1f ms %ld KiB (rows read %lld, after the frame %lld)\n",
                        pair + 1, e.startMs, e.peakKb, e.stepsAtFrame,
                        e.stepsTotal - e.stepsAtFrame);
            return true;
        },
        [&](int pair) {
            const Run f = Measure(floorArgs, d, argv[3], false);
            if (!f.ok) {
                std::fprintf(stderr, "pair %d: the floor showed no frame\n", pair + 1);
                return false;
            }
            flT.push_back(f.startMs);
            flMem.push_back(double(f.peakKb));
            std::printf("pair %d: floor %.1f ms %ld KiB\n", pair + 1, f.startMs, f.peakKb);
            return true;
        });
    // Alternate stops at the first pair lacking a frame; no bound is noted then.
    if (!ok) return 2;
    // Ratios are taken pair by pair: editor run i against floor run i.
    const bench::Ratio time = bench::PairRatio(edT, flT), memory = bench::PairRatio(edMem, flMem);
    std::printf("start to first frame, %d records: editor %.1f ms, floor %.1f ms (medians), "
                "ratio %s (bound %.2f)\n",
                kRecords, bench::Median(edT), bench::Median(flT), time.Text().c_str(), kTimeBound);
    std::printf("peak memory: editor %.0f KiB, floor %.0f KiB (medians), ratio %s (bound %.2f)\n",
                bench::Median(edMem), bench::Median(flMem), memory.Text().c_str(), kMemoryBound);
    std::printf("database reads while scrolling the whole grid: %lld (bound 0)\n", extraSteps);
    const bool timeOk = bench::NoteBound(
        "editor start to first frame, 100,000 records",
        bench::Format("editor %.1f ms", bench::Median(edT)),
        bench::Format("QTableView floor %.1f ms", bench::Median(flT)), time, kTimeBound);
    const bool memoryOk = bench::NoteBound(
        "editor peak memory, 100,000 records",
        bench::Format("editor %.1f MB", bench::Median(edMem) / 1024),
        bench::Format("QTableView floor %.1f MB", bench::Median(flMem) / 1024), memory,
        kMemoryBound);
    // Spread of the one value makes its median extraSteps itself; with bound 0 a single read after
    // the frame fails, and the unit marks the figure as a count, not a ratio.
    const bool readsOk = bench::NoteBound("editor reads while scrolling the grid",
                                          bench::Format("%lld reads", extraSteps), "none",
                                          bench::Spread({double(extraSteps)}), 0, "reads");
    if (!ended) std::printf("FAIL: the editor did not end normally on SIGTERM\n");
    // Each bound is noted in its own statement before they are combined, so all three reach the
    // results file even when an earlier one fails.
    const bool pass = ended && timeOk && memoryOk && readsOk;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
