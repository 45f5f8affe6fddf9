// A drag of the question label over 1,000 pointer moves, in the real main window (offscreen
// platform): each move shifts the label and writes wenti_left, wenti_top, daan_left and daan_top
// to opt.ini at once. One move (event to handler's end) against four bare write-temp-and-rename
// writes of the same file in the same folder (no fsync on either side), in alternating pairs;
// the repaint the move asks for is timed too, its median and its worst. Exits non-zero when the
// median pair ratio exceeds 1.5 or the median move with its repaint takes a frame (16 ms).

#include "bench/common/Bench.h"
#include "platform/app/Application.h"
#include "platform/text/SysUtils.h"
#include "presenter/Presenter.h"
#include "presenter/Unit1.h"
#include "questiondb/QuestionDb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// OptIni pairs each key here with the entry at the same index of its values array, so the two
// lists must keep the same order and the same length of 23.
const char* const kKeys[] = {
    "biaoti",        "biaoti_color",  "biaoti_fontsize",  "biaoti_left",  "biaoti_top",
    "shijian",       "shijian_color", "shijian_fontsize", "shijian_left", "shijian_top",
    "shijian_sound", "wenti_color",   "wenti_fontsize",   "wenti_width",  "wenti_left",
    "wenti_top",     "daan_color",    "daan_fontsize",    "daan_width",   "daan_left",
    "daan_top",      "huanying",      "weizhishezhi"};

// The delivered layout for 1920 x 1080, with the question label at (left, top).
QByteArray OptIni(int left, int top, const char* placeholders = "0") {
    // Each daan_left repeats left and each daan_top is top + 30, so the answer label sits 30
    // pixels below the question label: OptIni(210, 300) gives wenti_left=210, wenti_top=300,
    // daan_left=210, daan_top=330. The last key takes placeholders.
    const QByteArray values[] = {UnicodeToGbk(QString::fromUtf8("蓝湾晚会知识竞赛")),
                                 "16777215",
                                 "48",
                                 "120",
                                 "80",
                                 "30",
                                 "65535",
                                 "72",
                                 "1620",
                                 "70",
                                 "0",
                                 "16777215",
                                 "32",
                                 "1500",
                                 QByteArray::number(left),
                                 QByteArray::number(top),
                                 "8454016",
                                 "32",
                                 "1500",
                                 QByteArray::number(left),
                                 QByteArray::number(top + 30),
                                 "0",
                                 placeholders};
    // Every line ends in CRLF under one [canshu] header. The end-of-round check compares whole
    // files byte for byte, so a different spacing or line end would fail it even with equal
    // numbers.
    QByteArray text = "[canshu]\r\n";
    for (size_t i = 0; i < std::size(kKeys); ++i)
        text += QByteArray(kKeys[i]) + '=' + values[i] + "\r\n";
    return text;
}

// False when the file cannot be opened or when fewer bytes are written than given. Truncate drops
// any longer earlier content.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The elapsed time from a to b, in microseconds, keeping the fraction.
double Micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The position is local to w and mapped to global coordinates for the event. sendEvent delivers at
// once, so the widget's handler has run to its end when this returns.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char** argv) {
    // With scaling off, widget coordinates equal the pixel numbers in opt.ini. The offscreen
    // platform is chosen only when the caller has not set one.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Beside the build, on the disk a delivery folder would be on, not in a RAM-backed /tmp.
    QTemporaryDir dir(QDir::currentPath() + "/bench_presenter_drag-XXXXXX");
    // Setup failures exit with 2. A broken bound exits with 1, and a pass with 0.
    if (!dir.isValid()) return 2;
    const QString folder = dir.path() + "/";
    // The label must be found here after start-up, since opt.ini below places it there.
    const int startLeft = 210, startTop = 300;
    QImage bg(1920, 1080, QImage::Format_RGB32);
    bg.fill(QColor(40, 20, 70));
    QImage next(49, 49, QImage::Format_ARGB32);
    next.fill(QColor(255, 170, 0));
    // The starting file has "1" in its last key. Every text built later takes the default "0".
    if (!WriteFile(folder + "opt.ini", OptIni(startLeft, startTop, "1")) ||
        !bg.save(folder + "bg.jpg", "JPEG") || !next.save(folder + "next.png", "PNG") ||
        !WriteFile(folder + "db.key", "bench\n"))
        return 2;
    // The database is created under the same password that db.key holds.
    questiondb::CreateQuestionDatabase(folder + "db.DLL", QStringLiteral("bench"),
                                       questiondb::SampleQuestions());
    // The presenter then finds opt.ini, db.DLL and the pictures in the temporary folder. The
    // executable folder is cleared again before main returns.
    QDir::setCurrent(dir.path());
    SetExecutableFolderForTesting(folder);

    // Stays 0 unless a bound is broken.
    int code = 0;
    {
        // The block scope destroys the application before the executable folder is reset.
        TApplication application;
        CreatePresenter();
        Application->MainForm()->Show();
        // Lets the shown window lay itself out before the label's place is checked.
        QCoreApplication::processEvents();
        QWidget* w = Form1->Widget();
        TRzLabel* q = Form1->RzLabel1;
        // A label elsewhere or hidden would make every move measure something other than this
        // drag.
        if (q->Left() != startLeft || q->Top() != startTop || !q->Visible()) {
            std::fprintf(stderr, "question label not at its place (%d, %d)\n", q->Left(), q->Top());
            return 2;
        }
        // bench::BareWrite takes the folder and the file as encoded bytes.
        const QByteArray dirBytes = QFile::encodeName(dir.path());
        const QByteArray pathBytes = QFile::encodeName(folder + "opt.ini");

        // Pressed 20, 10 into the label; the pointer then walks 1,000 steps of one pixel
        // around a 25-pixel square, so the label moves at every step.
        const int moves = 1000;
        std::vector<QPoint> offsets;
        for (int i = 0; i < moves; ++i) {
            // k runs 1 to 99 and then 0. side picks one of the square's four edges, and d is the
            // place along it. For example, i = 0 gives (1, 0), i = 24 gives (25, 0), i = 49 gives
            // (25, 25), and i = 99 gives (0, 0). Each offset is one pixel from the last, and
            // offsets[999] is (0, 0).
            const int k = (i + 1) % 100, side = k / 25, d = k % 25;
            const QPoint steps[] = {{d, 0}, {25, d}, {25 - d, 25}, {0, 25 - d}};
            offsets.push_back(steps[side]);
        }
        // Each vector collects one entry per pair across all seven rounds.
        std::vector<double> move, repaint, paint, bare;
        unsigned counter = 0;
        // Because the last offset is (0, 0), each round ends where it began. The grab point is
        // taken from the label's current place all the same.
        for (int round = 0; round < 7; ++round) {
            const QPoint grab(q->Left() + 20, q->Top() + 10);
            SendMouse(w, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
            // Holds the text of the latest bare writes, that is, the place of the last move.
            QByteArray expected;
            // A pair is one move and the floor's writes of the file that move leaves.
            const bool written = bench::Alternate(
                moves,
                [&](int i) {
                    // The grabbed point stays under the pointer.
                    const QPoint at = grab + offsets[size_t(i)];
                    // t0 to t1 spans only the move handler, since sendEvent is synchronous. t1 to
                    // t2 spans the repaint that processEvents runs, and paint is their sum.
                    const auto t0 = Clock::now();
                    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                    const auto t1 = Clock::now();
                    QCoreApplication::processEvents(); // the repaint at the new place
                    const auto t2 = Clock::now();
                    move.push_back(Micros(t0, t1));
                    repaint.push_back(Micros(t1, t2));
                    paint.push_back(Micros(t0, t2));
                    return true;
                },
                [&](int i) {
                    const QPoint at = grab + offsets[size_t(i)];
                    // The label's place is the pointer minus the grab offset (20, 10). For
                    // example, grab (230, 310) plus offset (1, 0) gives (231, 310), so the text is
                    // built for OptIni(211, 300).
                    expected = OptIni(at.x() - 20, at.y() - 10);
                    const auto t0 = Clock::now();
                    // Four writes, one for each of the four keys a move changes. A failed write
                    // ends the pair with false.
                    for (int k = 0; k < 4; ++k)
                        if (!bench::BareWrite(dirBytes, pathBytes, expected, counter)) return false;
                    bare.push_back(Micros(t0, Clock::now()));
                    return true;
                });
            // A failed bare write is a setup failure, not a timing.
            if (!written) return 2;
            // The release comes at the last pointer place, so the drag ends there.
            SendMouse(w, QEvent::MouseButtonRelease, grab + offsets[moves - 1], Qt::LeftButton,
                      Qt::NoButton);
            QFile f(folder + "opt.ini");
            // Both the file's bytes and the label's final place must match the text of the last
            // move.
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != expected ||
                OptIni(q->Left(), q->Top()) != expected) {
                std::fprintf(stderr, "the drag left the label or opt.ini elsewhere\n");
                return 2;
            }
        }
        // The folder holds exactly five files: opt.ini, bg.jpg, next.png, db.key and db.DLL.
        // Listing hidden files too makes any dot-named temporary file left by the write-and-rename
        // count.
        if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 5) {
            std::fprintf(stderr, "temporary files left behind\n");
            return 2;
        }

        // Safe to dereference here, since each vector holds 7,000 entries.
        const auto worst = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        };
        const double p = bench::Median(paint);
        // move and bare are paired entry by entry. The median of the pair ratios is what the 1.5
        // bound is checked against.
        const bench::Ratio ratio = bench::PairRatio(move, bare);
        // frame is 16,000 us, that is, 16 ms.
        const double bound = 1.5, frame = 16000;
        std::printf("Question label drag, %d moves x 7 rounds, four keys written per move\n",
                    moves);
        std::printf("  one move (event to handler's end)   %9.1f us median, %9.1f us worst\n",
                    bench::Median(move), worst(move));
        std::printf("  its repaint                         %9.1f us median, %9.1f us worst\n",
                    bench::Median(repaint), worst(repaint));
        std::printf("  one move with its repaint           %9.1f us median, %9.1f us worst, "
                    "%.1f us at 99 %%\n",
                    p, worst(paint), bench::Quantile(paint, 0.99));
        std::printf("  four bare temp + rename writes      %9.1f us median, %9.1f us worst\n",
                    bench::Median(bare), worst(bare));
        std::printf("  ratio move / four bare writes = %s (bound %.1f) %s\n", ratio.Text().c_str(),
                    bound, ratio.median <= bound ? "ok" : "EXCEEDED");
        std::printf("  median move with repaint vs one frame (16 ms): %s\n",
                    p < frame ? "well under" : "EXCEEDED");
        // Both bounds are noted before they are combined, so a broken first bound still leaves the
        // second reported.
        const bool moveOk = bench::NoteBound(
            "drag, one move", bench::Format("move %.1f us", bench::Median(move)),
            bench::Format("four bare writes %.1f us", bench::Median(bare)), ratio, bound);
        const bool paintOk = bench::NoteBound(
            "drag, one move with its repaint", bench::Format("move and repaint %.1f us", p),
            "one frame", bench::Spread(paint), frame, "us");
        // A broken bound gives 1. Setup failures returned 2 earlier.
        code = moveOk && paintOk ? 0 : 1;
        // The forms are destroyed first, then the presenter, both while the application still
        // exists.
        Application->DestroyForms();
        DestroyPresenter();
    }
    // Clears the testing folder that was set before the run.
    SetExecutableFolderForTesting(QString());
    return code;
}
