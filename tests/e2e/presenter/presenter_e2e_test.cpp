// The presenter as a whole program in a real X server with a window manager (this binary runs
// inside tests/e2e/with-x.sh): the start-up failures with their boxes and exit codes, and a
// normal start from a copy of the delivery stepped through one question with Space, checked on
// screenshots. Set QUIZ_E2E_SHOTS to a folder to keep the screenshots.

#include "tests/QtPrinters.h"
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// A window looked up by its name; the main window and the boxes both carry the application
// title, the boxes as dialogs.
struct WindowLookup {
    enum Kind { Any, Box, Main };
    WindowLookup(const QString& regex, Kind k = Any) : name(regex), kind(k) {}
    QString name;
    Kind kind;
};

const QString kAppTitle = QStringLiteral("蓝湾晚会出题系统");
const WindowLookup kTitle(QLatin1Char('^') + kAppTitle + QLatin1Char('$'), WindowLookup::Box);
const WindowLookup kMainWindow(QLatin1Char('^') + kAppTitle + QLatin1Char('$'), WindowLookup::Main);
const WindowLookup kLastResort(QStringLiteral("^Application Error$"));
const WindowLookup kWelcome(QStringLiteral("^欢迎 可设置不显示或提前显示$"));

QString Env(const char* name) {
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " is not set";
    return value;
}

QString RunTool(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose name matches and whose kind fits, or an empty text.
QString VisibleWindow(const WindowLookup& lookup) {
    const QStringList ids =
        RunTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", lookup.name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        if (lookup.kind == WindowLookup::Any) return id;
        const bool dialog = RunTool(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"})
                                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        if (dialog == (lookup.kind == WindowLookup::Box)) return id;
    }
    return {};
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

// The client windows from the bottom of the stack to its top, as the window manager keeps them.
std::vector<qulonglong> Stacking() {
    const QString line = RunTool(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<qulonglong> ids;
    for (const QString& part : line.section(QLatin1Char('#'), 1).split(QLatin1Char(',')))
        ids.push_back(part.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// Whether window a lies above window b (xdotool's decimal ids).
bool Above(const QString& a, const QString& b) {
    const std::vector<qulonglong> ids = Stacking();
    const auto pa = std::find(ids.begin(), ids.end(), a.toULongLong());
    const auto pb = std::find(ids.begin(), ids.end(), b.toULongLong());
    return pa != ids.end() && pb != ids.end() && pa > pb;
}

// A window with the frame the window manager put around it: its place (xwininfo's; xdotool adds
// the frame's offset to a framed window's place) less the frame's extents.
QRect FrameGeometry(const QString& window) {
    std::map<QString, int> g;
    for (const QString& line :
         RunTool(QStringLiteral("xwininfo"), {"-id", window}).split(QLatin1Char('\n')))
        g[line.section(QLatin1Char(':'), 0, 0).trimmed()] =
            line.section(QLatin1Char(':'), 1).trimmed().toInt();
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList e = RunTool(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"})
                              .section(QLatin1Char('='), 1)
                              .split(QLatin1Char(','));
    const int left = e.value(0).trimmed().toInt(), right = e.value(1).trimmed().toInt();
    const int top = e.value(2).trimmed().toInt(), bottom = e.value(3).trimmed().toInt();
    return QRect(g["Absolute upper-left X"] - left, g["Absolute upper-left Y"] - top,
                 g["Width"] + left + right, g["Height"] + top + bottom);
}

std::string Describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4 on 1920x1080")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

using Pixel = std::function<bool(QRgb)>;

bool White(QRgb p) {
    return qRed(p) >= 235 && qGreen(p) >= 235 && qBlue(p) >= 235;
}
bool Yellow(QRgb p) {
    return qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) <= 90;
}
// The delivered answer colour 8454016: light green (128, 255, 128).
bool LightGreen(QRgb p) {
    return qGreen(p) >= 220 && qRed(p) >= 90 && qRed(p) <= 175 && qBlue(p) >= 90 && qBlue(p) <= 175;
}
// The arrow of next.png: orange to yellow.
bool Orange(QRgb p) {
    return qRed(p) >= 220 && qGreen(p) >= 100 && qGreen(p) <= 235 && qBlue(p) <= 120;
}

int Count(const QImage& image, const QRect& area, const Pixel& match) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

QRect Bounds(const QImage& image, const QRect& area, const Pixel& match) {
    QRect box;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// Which pixels of the area match, as a bit string.
QByteArray Mask(const QImage& image, const QRect& area, const Pixel& match) {
    QByteArray bits;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) bits += match(image.pixel(x, y)) ? '1' : '0';
    return bits;
}

class PresenterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString keep = qEnvironmentVariable("QUIZ_E2E_SHOTS");
        shots_ = keep.isEmpty() ? dir_.path() : keep;
        QDir().mkpath(shots_);
    }

    void TearDown() override {
        if (presenter_.state() != QProcess::NotRunning) {
            presenter_.kill();
            presenter_.waitForFinished();
        }
    }

    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // A copy of the delivery: the program, the generated pictures and sounds, the delivered
    // opt.ini with the welcome screen off (or on), and a bank made by the delivery's own tool.
    void MakeDelivery(bool database, bool key, bool welcome = false) {
        ASSERT_TRUE(QFile::copy(Env("QUIZ_PRESENTER"), Path("quiz_presenter")));
        QFile::setPermissions(Path("quiz_presenter"),
                              QFile::permissions(Path("quiz_presenter")) | QFile::ExeOwner);
        const QDir media(Env("QUIZ_MEDIA_DIR"));
        for (const char* name : {"bg.jpg", "welcome.jpg", "next.png", "di.wav", "0.wav"})
            ASSERT_TRUE(QFile::copy(media.filePath(name), Path(name))) << name;
        QFile ini(Env("QUIZ_OPTINI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ASSERT_TRUE(text.contains("\r\nhuanying=1\r\n"));
        if (!welcome) text.replace("\r\nhuanying=1\r\n", "\r\nhuanying=0\r\n");
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray l = line.trimmed();
            const int eq = l.indexOf('=');
            if (eq > 0) ini_[QString::fromLatin1(l.left(eq))] = l.mid(eq + 1).toInt();
        }
        QFile out(Path("opt.ini"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        QFile keyFile(Path("db.key"));
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.write("e2e-password\n");
        keyFile.close();
        if (database) {
            int code = -1;
            RunTool(Env("QUIZ_MAKE_DB"), {dir_.path() + QLatin1Char('/'), Path("db.DLL")}, &code);
            ASSERT_EQ(code, 0);
        }
        if (!key) QFile::remove(Path("db.key"));
    }

    int Ini(const char* key) const { return ini_.at(QString::fromLatin1(key)); }
    // A font size in points as pixels at 96 dots per inch.
    int FontPixels(const char* key) const { return (Ini(key) * 96 + 36) / 72; }

    void Start() {
        presenter_.setWorkingDirectory(dir_.path());
        presenter_.setProcessChannelMode(QProcess::ForwardedChannels);
        presenter_.start(Path("quiz_presenter"), {});
        ASSERT_TRUE(presenter_.waitForStarted());
    }

    // The exit code, or -1 when it did not end normally in time.
    int WaitForExit() {
        if (!presenter_.waitForFinished(30000)) return -1;
        return presenter_.exitStatus() == QProcess::NormalExit ? presenter_.exitCode() : -1;
    }

    QString WaitForWindow(const WindowLookup& lookup) {
        QString id;
        WaitFor([&] { return !(id = VisibleWindow(lookup)).isEmpty(); });
        return id;
    }

    QImage Shot(const QString& name) {
        const QString file = shots_ + QLatin1Char('/') + name + QStringLiteral(".png");
        RunTool(QStringLiteral("import"), {"-window", "root", file});
        QImage image(file);
        EXPECT_FALSE(image.isNull()) << file.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Shots until one satisfies the condition; that one.
    std::optional<QImage> ShotWhen(const QString& name,
                                   const std::function<bool(const QImage&)>& ok,
                                   int timeoutMs = 15000) {
        std::optional<QImage> found;
        WaitFor(
            [&] {
                QImage image = Shot(name);
                if (!ok(image)) return false;
                found = image;
                return true;
            },
            timeoutMs);
        return found;
    }

    void Key(const QString& window, const char* key) {
        RunTool(QStringLiteral("xdotool"), {"windowactivate", "--sync", window, "key", key});
    }

    // Sends a key that closes the window and waits until it has gone. A key sent before the
    // program is ready for it can be lost, so while the window still shows, it is sent again.
    bool KeyCloses(const QString& window, const char* key) {
        for (const int ms : {4000, 8000, 12000}) {
            if (VisibleWindows().contains(window)) Key(window, key);
            if (WaitFor([&] { return !VisibleWindows().contains(window); }, ms)) return true;
        }
        return false;
    }

    // The ids of every visible window of the program.
    static QStringList VisibleWindows() {
        return RunTool(QStringLiteral("xdotool"),
                       {"search", "--onlyvisible", "--classname", "^quiz_presenter$"})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The open popup menu, or an empty text: the program's shown window the window manager
    // does not manage.
    static QString PopupMenu() {
        for (const QString& id : VisibleWindows())
            if (RunTool(QStringLiteral("xwininfo"), {"-id", id})
                    .contains(QStringLiteral("Override Redirect State: yes")))
                return id;
        return {};
    }

    QTemporaryDir dir_;
    QString shots_;
    QProcess presenter_;
    std::map<QString, int> ini_;
};

TEST_F(PresenterEndToEnd, WithoutTheDatabaseTheConnectionsBoxThenApplicationErrorAndExitOne) {
    MakeDelivery(/*database=*/false, /*key=*/true);
    Start();
    const QString first = WaitForWindow(kTitle);
    ASSERT_FALSE(first.isEmpty()) << "no box of the connection";
    Shot(QStringLiteral("no-db-1"));
    EXPECT_TRUE(VisibleWindow(kLastResort).isEmpty());
    EXPECT_TRUE(VisibleWindow(kMainWindow).isEmpty()) << "main window displayed";
    ASSERT_TRUE(KeyCloses(first, "Return")) << "the connection's box stays after Return";

    const QString second = WaitForWindow(kLastResort);
    ASSERT_FALSE(second.isEmpty()) << "no last-resort box";
    Shot(QStringLiteral("no-db-2"));
    EXPECT_TRUE(VisibleWindow(kTitle).isEmpty());
    EXPECT_TRUE(VisibleWindow(kMainWindow).isEmpty()) << "main window displayed";
    EXPECT_TRUE(KeyCloses(second, "Return")) << "the last-resort box stays after Return";
    EXPECT_EQ(WaitForExit(), 1);
}

TEST_F(PresenterEndToEnd, WithoutThePasswordSettingApplicationErrorAndExitOne) {
    MakeDelivery(/*database=*/true, /*key=*/false);
    Start();
    const QString box = WaitForWindow(kLastResort);
    ASSERT_FALSE(box.isEmpty()) << "no last-resort box";
    Shot(QStringLiteral("no-key"));
    // The setting is read before the connection exists: no box of the connection.
    EXPECT_TRUE(VisibleWindow(kTitle).isEmpty());
    EXPECT_TRUE(VisibleWindow(kMainWindow).isEmpty()) << "main window displayed";
    EXPECT_TRUE(KeyCloses(box, "Return")) << "the last-resort box stays after Return";
    EXPECT_EQ(WaitForExit(), 1);
}

// Another program holds the bank exclusively (the sqlcipher command line in a transaction):
// the connection's box, then the last-resort box, and exit code 1, as without a bank.
TEST_F(PresenterEndToEnd, LockedBankTheConnectionsBoxThenApplicationErrorAndExitOne) {
    MakeDelivery(/*database=*/true, /*key=*/true);
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), Path("db.DLL")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("PRAGMA key='e2e-password';\nPRAGMA cipher_page_size=4096;\n"
                 "BEGIN EXCLUSIVE;\nSELECT 'lo' || 'cked';\n");
    QByteArray said;
    ASSERT_TRUE(WaitFor([&] {
        holder.waitForReadyRead(100);
        said += holder.readAll();
        return said.contains("locked");
    })) << "the lock was not taken: " << said.toStdString();

    Start();
    const QString first = WaitForWindow(kTitle);
    ASSERT_FALSE(first.isEmpty()) << "no box of the connection";
    Shot(QStringLiteral("locked-1"));
    EXPECT_TRUE(VisibleWindow(kLastResort).isEmpty());
    EXPECT_TRUE(VisibleWindow(kMainWindow).isEmpty()) << "main window displayed";
    ASSERT_TRUE(KeyCloses(first, "Return")) << "the connection's box stays after Return";

    const QString second = WaitForWindow(kLastResort);
    ASSERT_FALSE(second.isEmpty()) << "no last-resort box";
    Shot(QStringLiteral("locked-2"));
    EXPECT_TRUE(VisibleWindow(kTitle).isEmpty());
    EXPECT_TRUE(KeyCloses(second, "Return")) << "the last-resort box stays after Return";
    EXPECT_EQ(WaitForExit(), 1);

    holder.closeWriteChannel();
    if (!holder.waitForFinished(30000)) holder.kill();
}

TEST_F(PresenterEndToEnd, NormalStartThenQuestionCountdownAndAnswer) {
    MakeDelivery(/*database=*/true, /*key=*/true);
    Start();
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty()) << "no main window";

    // The window covers the screen.
    const QString geometry =
        RunTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("X=0\nY=0\nWIDTH=1920\nHEIGHT=1080")))
        << geometry.toStdString();

    const int w = 1920, h = 1080;
    const QRect corner(w - 79, h - 109, 49, 49);
    const auto nextDrawn = [&](const QImage& image) { return Count(image, corner, Orange) > 300; };
    const std::optional<QImage> start = ShotWhen(QStringLiteral("1-start"), nextDrawn);
    ASSERT_TRUE(start) << "the next control never showed in the corner";

    // The next control's picture lies inside its box in the lower right corner.
    const QRect arrow = Bounds(*start, QRect(w - 300, h - 300, 300, 300), Orange);
    EXPECT_TRUE(corner.contains(arrow))
        << arrow.x() << "," << arrow.y() << " " << arrow.width() << "x" << arrow.height();

    // The title at (biaoti_left, biaoti_top), white, bold.
    const int titlePx = FontPixels("biaoti_fontsize");
    const QRect titleArea(Ini("biaoti_left") - 40, Ini("biaoti_top") - 40, 1200, titlePx + 80);
    const QRect title = Bounds(*start, titleArea, White);
    ASSERT_FALSE(title.isEmpty()) << "no title";
    EXPECT_GE(title.left(), Ini("biaoti_left"));
    EXPECT_LE(title.left(), Ini("biaoti_left") + titlePx / 4);
    EXPECT_GE(title.top(), Ini("biaoti_top"));
    EXPECT_LE(title.top(), Ini("biaoti_top") + titlePx / 2);
    EXPECT_GT(title.width(), 6 * titlePx); // eight characters on one line
    // Regular strokes of this font ink about a fifth of the text's box, bold ones about 0.4.
    const double ink = double(Count(*start, title, White)) / (title.width() * title.height());
    EXPECT_GT(ink, 0.3) << "the title is not drawn bold";

    const QRect question(Ini("wenti_left"), Ini("wenti_top"), Ini("wenti_width"), 250);
    const QRect answer(Ini("daan_left"), Ini("wenti_top"), Ini("daan_width"), 700);
    const QRect countdown(Ini("shijian_left") - 20, Ini("shijian_top") - 20, 300,
                          FontPixels("shijian_fontsize") + 60);
    EXPECT_LT(Count(*start, question, White), 30) << "a question before the first press";
    EXPECT_LT(Count(*start, answer, LightGreen), 30);
    EXPECT_LT(Count(*start, countdown, Yellow), 30);

    // First press: a question, its answer hidden.
    Key(window, "space");
    const auto shot1 = ShotWhen(QStringLiteral("2-question"), [&](const QImage& image) {
        return Count(image, question, White) > 300;
    });
    ASSERT_TRUE(shot1) << "no question after the first press";
    EXPECT_LT(Count(*shot1, answer, LightGreen), 30) << "answer shown with the question";
    EXPECT_LT(Count(*shot1, countdown, Yellow), 30);
    const QByteArray questionMask = Mask(*shot1, question, White);

    // Second press: the countdown shows and runs.
    Key(window, "space");
    const auto shot2 = ShotWhen(QStringLiteral("3-countdown"), [&](const QImage& image) {
        return Count(image, countdown, Yellow) > 300;
    });
    ASSERT_TRUE(shot2) << "no countdown after the second press";
    const QByteArray digits = Mask(*shot2, countdown, Yellow);
    const auto running = ShotWhen(QStringLiteral("4-countdown-later"), [&](const QImage& image) {
        return Count(image, countdown, Yellow) > 300 && Mask(image, countdown, Yellow) != digits;
    });
    ASSERT_TRUE(running) << "the countdown does not run";
    EXPECT_LT(Count(*running, answer, LightGreen), 30);
    EXPECT_EQ(Mask(*running, question, White), questionMask) << "the question changed";

    // Third press: the answer below the question; the countdown hidden.
    Key(window, "space");
    const auto shot3 = ShotWhen(QStringLiteral("5-answer"), [&](const QImage& image) {
        return Count(image, answer, LightGreen) > 100;
    });
    ASSERT_TRUE(shot3) << "no answer after the third press";
    EXPECT_LT(Count(*shot3, countdown, Yellow), 30) << "the countdown still shows";
    EXPECT_EQ(Mask(*shot3, question, White), questionMask) << "the question changed";
    const QRect questionInk = Bounds(*shot3, question, White);
    const QRect answerInk = Bounds(*shot3, answer, LightGreen);
    EXPECT_GT(answerInk.top(), questionInk.bottom() + 20) << "the answer is not below the question";
    EXPECT_GE(answerInk.left(), Ini("daan_left"));

    // The window system's end of the session ends the program normally.
    presenter_.terminate();
    EXPECT_EQ(WaitForExit(), 0);
}

// The welcome screen covers the screen above the main window; a click fades it out in about
// 1.3 s; then Space reaches the main window's press, also after a minimise and a restore and
// after the settings dialog.
TEST_F(PresenterEndToEnd, WelcomeScreenFadesThenSpaceSteps) {
    MakeDelivery(/*database=*/true, /*key=*/true, /*welcome=*/true);
    Start();
    const QString welcome = WaitForWindow(kWelcome);
    ASSERT_FALSE(welcome.isEmpty()) << "no welcome screen";
    const QString window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    // The window manager raises the main window as it takes the focus; the welcome screen is
    // raised again at once.
    EXPECT_TRUE(WaitFor([&] { return Above(welcome, window); }, 5000))
        << "the welcome screen is not above the main window";

    // The screen shows welcome.jpg stretched over it.
    QImage picture(Path("welcome.jpg"));
    ASSERT_FALSE(picture.isNull());
    picture = picture.scaled(1920, 1080).convertToFormat(QImage::Format_RGB32);
    const auto showsWelcome = [&](const QImage& shot) {
        long diff = 0, n = 0;
        for (int y = 60; y < 1080; y += 120)
            for (int x = 60; x < 1920; x += 120, ++n) {
                const QRgb a = shot.pixel(x, y), b = picture.pixel(x, y);
                diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                        std::abs(qBlue(a) - qBlue(b));
            }
        return diff / (3 * n) < 20;
    };
    ASSERT_TRUE(ShotWhen(QStringLiteral("w1-welcome"), showsWelcome)) << "welcome.jpg not shown";

    QElapsedTimer fade;
    fade.start();
    RunTool(QStringLiteral("xdotool"), {"mousemove", "960", "540", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return VisibleWindow(kWelcome).isEmpty(); }, 15000))
        << "the welcome screen stays";
    EXPECT_GE(fade.elapsed(), 1000) << "hidden before its fade could run";
    const QImage after = Shot(QStringLiteral("w2-after-fade"));
    EXPECT_FALSE(showsWelcome(after));
    EXPECT_FALSE(VisibleWindow(kMainWindow).isEmpty());

    // No activation by the test: the keys go where the desktop put the focus.
    const QRect question(Ini("wenti_left"), Ini("wenti_top"), Ini("wenti_width"), 250);
    RunTool(QStringLiteral("xdotool"), {"key", "space"});
    ASSERT_TRUE(ShotWhen(QStringLiteral("w3-question"), [&](const QImage& image) {
        return Count(image, question, White) > 300;
    })) << "Space after the welcome screen drew no question";

    RunTool(QStringLiteral("xdotool"), {"windowminimize", "--sync", window});
    RunTool(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
    const QRect countdown(Ini("shijian_left") - 20, Ini("shijian_top") - 20, 300,
                          FontPixels("shijian_fontsize") + 60);
    RunTool(QStringLiteral("xdotool"), {"key", "space"});
    ASSERT_TRUE(ShotWhen(QStringLiteral("w4-restored"), [&](const QImage& image) {
        return Count(image, countdown, Yellow) > 300;
    })) << "Space after a restore started no countdown";

    // The menu's "系统设置", the dialog's "取消": the keys reach the press again.
    RunTool(QStringLiteral("xdotool"), {"mousemove", "960", "700", "click", "3"});
    ASSERT_TRUE(WaitFor([] { return !PopupMenu().isEmpty(); })) << "no menu after a right click";
    RunTool(QStringLiteral("xdotool"), {"mousemove", "1000", "712", "click", "1"});
    const QString dialog = WaitForWindow(QStringLiteral("^设置$"));
    ASSERT_FALSE(dialog.isEmpty()) << "no settings dialog";
    Shot(QStringLiteral("w5-dialog"));
    const int cancelX = (1920 - 691) / 2 + 368 + 37, cancelY = (1080 - 531) / 2 + 481 + 16 + 12;
    RunTool(QStringLiteral("xdotool"),
            {"mousemove", QString::number(cancelX), QString::number(cancelY), "click", "1"});
    ASSERT_TRUE(WaitFor([] { return VisibleWindow(QStringLiteral("^设置$")).isEmpty(); }))
        << "the dialog stays";
    const QRect answer(Ini("daan_left"), Ini("wenti_top"), Ini("daan_width"), 700);
    RunTool(QStringLiteral("xdotool"), {"key", "space"});
    ASSERT_TRUE(ShotWhen(QStringLiteral("w6-answer"), [&](const QImage& image) {
        return Count(image, answer, LightGreen) > 100;
    })) << "Space after the dialog showed no answer";

    presenter_.terminate();
    EXPECT_EQ(WaitForExit(), 0);
}

// An error box of the start-up shows above the welcome screen, never behind it, in the middle of
// the screen.
TEST_F(PresenterEndToEnd, StartUpErrorBoxAboveTheWelcomeScreen) {
    MakeDelivery(/*database=*/true, /*key=*/true, /*welcome=*/true);
    QFile::remove(Path("next.png"));
    Start();
    const QString box = WaitForWindow(kTitle);
    ASSERT_FALSE(box.isEmpty()) << "no box for next.png";
    const QString welcome = WaitForWindow(kWelcome);
    ASSERT_FALSE(welcome.isEmpty()) << "no welcome screen";
    Shot(QStringLiteral("b1-box-over-welcome"));
    EXPECT_TRUE(WaitFor([&] { return Above(box, welcome); }, 5000))
        << "the box is behind the welcome screen";
    // The box as a whole window, title bar included.
    const QRect frame = FrameGeometry(box);
    EXPECT_LE(std::abs(frame.center().x() - 960), 3) << Describe(frame);
    EXPECT_LE(std::abs(frame.center().y() - 540), 3) << Describe(frame);
    EXPECT_TRUE(KeyCloses(box, "Return")) << "the box for next.png stays after Return";
    EXPECT_TRUE(WaitFor([&] { return VisibleWindow(kTitle).isEmpty(); }));
    EXPECT_FALSE(VisibleWindow(kWelcome).isEmpty());
    presenter_.terminate();
    EXPECT_EQ(WaitForExit(), 0);
}

} // namespace
