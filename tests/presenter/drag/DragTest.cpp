// Dragging the four movable labels with real pointer events through the main window: where the
// labels end up, which keys each move writes, capture for the left button only, the drag that
// stays on, and a settings file that refuses the writes.

#include "tests/presenter/PresenterFixture.h"

#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"
#include "presenter/Unit1.h"
#include "presenter/Unit3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

const Qt::MouseButton L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton,
                      N = Qt::NoButton;

// The eight position keys; every case starts with all of them holding "x", so that the file
// shows exactly which keys were written.
const char* const kPositionKeys[] = {"biaoti_left", "biaoti_top", "shijian_left", "shijian_top",
                                     "wenti_left",  "wenti_top",  "daan_left",    "daan_top"};

struct Step {
    char op; // m move, p press, r release (the pointer is moved to each place first)
    Qt::MouseButton button;
    QPoint pos;
};

struct Place {
    int left, top;
    bool operator==(const Place&) const = default;
};
void PrintTo(const Place& p, std::ostream* os) {
    *os << "(" << p.left << ", " << p.top << ")";
}

class DragTest : public PresenterFixture {
protected:
    // Placeholders on: the countdown, question and answer labels show where they stand.
    // Title (100, 50), countdown (700, 60), question (120, 200), answer (130, 260).
    void StartWithPlaceholders(const IniChanges& changes = {}) {
        IniChanges all = {{"weizhishezhi", "1"}};
        all.insert(changes.begin(), changes.end());
        WriteAll(all);
        Start();
        // A menu that a right release opens is recorded, then handed to onMenu_ or closed with
        // Escape.
        menuCloser_ = std::make_unique<QTimer>();
        QObject::connect(menuCloser_.get(), &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++menusOpened_;
                menuGeometry_ = menu->geometry();
                menuTexts_.clear();
                for (QAction* a : menu->actions())
                    menuTexts_ << (a->isSeparator() ? QStringLiteral("-") : a->text());
                if (auto act = std::exchange(onMenu_, nullptr))
                    act(menu);
                else
                    QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        menuCloser_->start(5);
    }
    void TearDown() override {
        menuCloser_.reset();
        // Leave no button held for the next test.
        for (Qt::MouseButton b : {L, R, M})
            if (held_ & b) ReleaseElsewhere(b);
        PresenterFixture::TearDown();
    }

    QWindow* Window() const { return Form1->Widget()->windowHandle(); }
    void ScrambleFile() {
        TIniFile ini(Path(QStringLiteral("opt.ini")));
        for (const char* key : kPositionKeys)
            ini.WriteString(QStringLiteral("canshu"), QString::fromLatin1(key),
                            QStringLiteral("x"));
    }
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            QTest::mouseMove(Window(), s.pos);
            if (s.op == 'p') {
                QTest::mousePress(Window(), s.button, {}, s.pos);
                held_ |= s.button;
            } else if (s.op == 'r') {
                QTest::mouseRelease(Window(), s.button, {}, s.pos);
                held_ &= ~s.button;
            }
        }
    }
    // A release made while a modal window (a box) is open: it reaches that window, and the
    // main window, blocked meanwhile, never sees it.
    void ReleaseElsewhere(Qt::MouseButton b) {
        QDialog modal;
        modal.setGeometry(300, 300, 120, 80);
        modal.setWindowModality(Qt::ApplicationModal);
        QTimer::singleShot(0, &modal, [&] {
            QTest::mouseRelease(modal.windowHandle(), b, {}, QPoint(10, 10));
            modal.accept();
        });
        modal.exec();
        held_ &= ~b;
    }
    static Place At(const TControl* c) { return {c->Left(), c->Top()}; }
    std::map<QString, QString> PositionKeys() const {
        std::map<QString, QString> keys;
        for (const char* key : kPositionKeys) keys[key] = Ini(QString::fromLatin1(key));
        return keys;
    }

    std::unique_ptr<QTimer> menuCloser_;
    Qt::MouseButtons held_;
    int menusOpened_ = 0;
    QRect menuGeometry_;
    QStringList menuTexts_;
    std::function<void(QMenu*)> onMenu_;
};

struct DragCase {
    const char* name;
    std::vector<Step> steps;
    Place title, countdown, question, answer;
    std::map<QString, QString> written; // keys now holding a value; all others still "x"
};

TEST_F(DragTest, PointerSequencesMoveTheLabelsAndWriteTheirKeys) {
    const Place title{100, 50}, countdown{700, 60}, question{120, 200}, answer{130, 260};
    const DragCase cases[] = {
        {"left drag of the title by (+40, +25)",
         {{'p', L, {110, 55}}, {'m', N, {150, 80}}, {'r', L, {150, 80}}},
         {140, 75},
         countdown,
         question,
         answer,
         {{"biaoti_left", "140"}, {"biaoti_top", "75"}}},
        {"left drag of the countdown",
         {{'p', L, {710, 70}}, {'m', N, {690, 100}}, {'r', L, {690, 100}}},
         title,
         {680, 90},
         question,
         answer,
         {{"shijian_left", "680"}, {"shijian_top", "90"}}},
        {"the question writes the answer's left and its own top + 30",
         {{'p', L, {130, 205}}, {'m', N, {170, 175}}, {'r', L, {170, 175}}},
         title,
         countdown,
         {160, 170},
         answer,
         {{"wenti_left", "160"}, {"wenti_top", "170"}, {"daan_left", "160"}, {"daan_top", "200"}}},
        {"the answer moves both ways and stores its left only",
         {{'p', L, {140, 265}}, {'m', N, {90, 300}}, {'r', L, {90, 300}}},
         title,
         countdown,
         question,
         {80, 295},
         {{"daan_left", "80"}}},
        {"past the window's top-left corner: negative positions with a minus sign",
         {{'p', L, {105, 55}}, {'m', N, {-45, -35}}, {'r', L, {-45, -35}}},
         {-50, -40},
         countdown,
         question,
         answer,
         {{"biaoti_left", "-50"}, {"biaoti_top", "-40"}}},
        {"a move without a drag rewrites the unchanged place and moves nothing",
         {{'m', N, {110, 55}}, {'m', N, {300, 210}}},
         title,
         countdown,
         question,
         answer,
         {{"biaoti_left", "100"},
          {"biaoti_top", "50"},
          {"wenti_left", "120"},
          {"wenti_top", "200"},
          {"daan_left", "120"},
          {"daan_top", "230"}}},
        {"the captured question gets the moves over the answer",
         {{'p', L, {130, 205}}, {'m', N, {140, 265}}, {'r', L, {140, 265}}, {'m', N, {500, 600}}},
         title,
         countdown,
         {130, 260},
         answer,
         {{"wenti_left", "130"}, {"wenti_top", "260"}, {"daan_left", "130"}, {"daan_top", "290"}}},
        {"after the release nothing follows the pointer",
         {{'p', L, {110, 55}}, {'m', N, {150, 80}}, {'r', L, {150, 80}}, {'m', N, {165, 90}}},
         {140, 75},
         countdown,
         question,
         answer,
         {{"biaoti_left", "140"}, {"biaoti_top", "75"}}},
        {"press on the title, release on the countdown: the drag ends there",
         {{'p', M, {110, 55}}, {'m', N, {720, 75}}, {'r', M, {720, 75}}, {'m', N, {730, 90}}},
         title,
         {710, 70},
         question,
         answer,
         {{"biaoti_left", "100"},
          {"biaoti_top", "50"},
          {"shijian_left", "710"},
          {"shijian_top", "70"}}},
        {"right drag without capture; released on the background it stays on and a move over "
         "the question shifts that by its own point minus the stored start",
         {{'p', R, {110, 55}},
          {'m', N, {115, 58}},
          {'m', N, {400, 400}},
          {'r', R, {400, 400}},
          {'m', N, {420, 215}}},
         {105, 53},
         countdown,
         {410, 210},
         answer,
         {{"biaoti_left", "105"},
          {"biaoti_top", "53"},
          {"wenti_left", "410"},
          {"wenti_top", "210"},
          {"daan_left", "410"},
          {"daan_top", "240"}}},
        {"the stuck drag ends at a release on a movable label",
         {{'p', R, {110, 55}},
          {'m', N, {400, 400}},
          {'r', R, {400, 400}},
          {'p', M, {710, 70}}, // over the countdown: the move there shifted it by (0, +5)
          {'r', M, {710, 70}},
          {'m', N, {730, 90}}},
         title,
         {700, 65},
         question,
         answer,
         {{"biaoti_left", "100"},
          {"biaoti_top", "50"},
          {"shijian_left", "700"},
          {"shijian_top", "65"}}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithPlaceholders();
        ASSERT_TRUE(Form1->RzLabel2->Visible());
        ScrambleFile();
        Run(c.steps);
        EXPECT_EQ(At(Form1->Label2), c.title);
        EXPECT_EQ(At(Form1->Label1), c.countdown);
        EXPECT_EQ(At(Form1->RzLabel1), c.question);
        EXPECT_EQ(At(Form1->RzLabel2), c.answer);
        std::map<QString, QString> expected;
        for (const char* key : kPositionKeys) expected[key] = QStringLiteral("x");
        for (const auto& [key, value] : c.written) expected[key] = value;
        EXPECT_EQ(PositionKeys(), expected);
        EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
        Stop();
        TearDown();
        SetUp();
    }
}

TEST_F(DragTest, RightPressAndReleaseOnALabelOpenTheMenuAfterTheDragEnded) {
    StartWithPlaceholders();
    Run({{'p', R, {110, 55}}, {'m', N, {130, 60}}, {'r', R, {130, 60}}, {'m', N, {140, 70}}});
    EXPECT_EQ(menusOpened_, 1);
    EXPECT_EQ(At(Form1->Label2), (Place{120, 55})); // followed while the button was down only
}

TEST_F(DragTest, HiddenLabelsGetNothingAndTheUpperLabelGetsTheOverlap) {
    // Without placeholders the answer is hidden after the start; it lies over the question.
    WriteAll({{"daan_top", "205"}});
    Start();
    ASSERT_FALSE(Form1->RzLabel2->Visible());
    ScrambleFile();
    Run({{'p', L, {500, 266}}, {'m', N, {520, 276}}, {'r', L, {520, 276}}}); // the answer's place
    EXPECT_EQ(At(Form1->RzLabel2), (Place{130, 205}));
    EXPECT_EQ(Ini("daan_left"), QStringLiteral("x"));

    Form1->RzLabel2->Show();
    Run({{'p', L, {140, 207}}, {'m', N, {150, 217}}, {'r', L, {150, 217}}});
    EXPECT_EQ(At(Form1->RzLabel2), (Place{140, 215}));
    EXPECT_EQ(At(Form1->RzLabel1), (Place{120, 200}));
    EXPECT_EQ(Ini("daan_left"), QStringLiteral("140"));
    EXPECT_EQ(Ini("wenti_left"), QStringLiteral("x"));
}

TEST_F(DragTest, TheNextDrawPutsQuestionAndAnswerBackWhereTheFileSays) {
    StartWithPlaceholders();
    // The answer dragged to (80, 295), then the question by (+40, -30), the title by (+40, +25).
    Run({{'p', L, {140, 265}}, {'m', N, {90, 300}}, {'r', L, {90, 300}}});
    EXPECT_EQ(Ini("daan_left"), QStringLiteral("80"));
    Run({{'p', L, {130, 205}}, {'m', N, {170, 175}}, {'r', L, {170, 175}}});
    Run({{'p', L, {110, 55}}, {'m', N, {150, 80}}, {'r', L, {150, 80}}});
    EXPECT_EQ(At(Form1->RzLabel2), (Place{80, 295}));

    QTest::mouseMove(Window(), {969, 683});
    QTest::mouseClick(Window(), L, {}, {969, 683}); // the next control: a question is drawn
    ASSERT_EQ(Form1->Label3->Caption(), QStringLiteral("1"));
    EXPECT_EQ(At(Form1->RzLabel1), (Place{160, 170}));
    EXPECT_EQ(At(Form1->RzLabel2), (Place{160, 170 + Form1->RzLabel1->Height() + 30}));
    EXPECT_EQ(At(Form1->Label2), (Place{140, 75}));
    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
}

TEST_F(DragTest, ReadOnlyFileOneBoxPerMoveLabelMovedDragLeftOn) {
    StartWithPlaceholders();
    const QString ini = Path(QStringLiteral("opt.ini"));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The release made while a box is open reaches the box, not the window.
    answer_ = [this](const MessageBoxRequest&) {
        if (held_ & L) ReleaseElsewhere(L);
        return IDOK;
    };
    std::vector<Place> titleAtBox;
    const auto boxes = [&] { return boxes_.size(); };

    Run({{'m', N, {110, 55}}});
    EXPECT_EQ(boxes(), 1u);
    Run({{'p', L, {110, 55}}});
    EXPECT_EQ(boxes(), 1u); // a press writes nothing
    Run({{'m', N, {150, 80}}});
    EXPECT_EQ(boxes(), 2u);
    EXPECT_EQ(At(Form1->Label2), (Place{140, 75})); // moved before the box
    EXPECT_FALSE(held_ & L);
    // No button held now; the drag is still on.
    Run({{'m', N, {170, 90}}});
    EXPECT_EQ(At(Form1->Label2), (Place{160, 85}));
    Run({{'m', N, {400, 400}}}); // the background: nothing written, no box
    EXPECT_EQ(boxes(), 3u);
    Run({{'m', N, {420, 215}}}); // over the question, which follows too
    EXPECT_EQ(At(Form1->RzLabel1), (Place{410, 210}));
    EXPECT_EQ(boxes(), 4u);
    Run({{'p', M, {425, 215}}, {'r', M, {425, 215}}, {'m', N, {430, 218}}});
    EXPECT_EQ(At(Form1->RzLabel1), (Place{415, 210})); // the press's own move, then no more
    EXPECT_EQ(boxes(), 6u);

    for (const MessageBoxRequest& box : boxes_) {
        EXPECT_EQ(box.text, QStringLiteral("Unable to write to ") + ini + QStringLiteral("."));
        EXPECT_EQ(box.caption, Application->Title());
        EXPECT_EQ(box.icon, TMsgIcon::Stop);
        EXPECT_EQ(box.buttons, MB_OK);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // Screen and file differ: the next draw puts the question back where the file has it.
    answer_ = nullptr;
    boxes_.clear();
    QTest::mouseMove(Window(), {969, 683});
    QTest::mouseClick(Window(), L, {}, {969, 683});
    EXPECT_EQ(At(Form1->RzLabel1), (Place{120, 200}));
    EXPECT_EQ(Form1->RzLabel2->Left(), 130);
    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
}

TEST_F(DragTest, AMissingFileIsCreatedWithThatMovesKeysOnly) {
    StartWithPlaceholders();
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("opt.ini"))));
    Run({{'m', N, {140, 265}}});
    QFile file(Path(QStringLiteral("opt.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[canshu]\r\ndaan_left=130\r\n"));
    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
}

// ---- the context menu and closing -------------------------------------------------------------

const QString kExitQuestion =
    QStringLiteral("程序即将关闭退出！点\"是\"退出程序，点\"否\"返回程序！");

class MenuTest : public DragTest {
protected:
    void TearDown() override {
        poll_.reset();
        waits_.clear();
        DragTest::TearDown();
    }
    // Runs act once, from whichever loop is running then, as soon as ready() holds. A wait that
    // is never met fails the test and ends what is open, so that nothing hangs.
    void When(std::function<bool()> ready, std::function<void()> act) {
        waits_.push_back({std::move(ready), std::move(act), 0});
        if (poll_) return;
        poll_ = std::make_unique<QTimer>();
        QObject::connect(poll_.get(), &QTimer::timeout, [this] {
            for (auto it = waits_.begin(); it != waits_.end(); ++it) {
                if (it->ready()) {
                    auto act = std::move(it->act);
                    waits_.erase(it);
                    act();
                    return;
                }
                if (++it->polls > 6000) {
                    ADD_FAILURE() << "a wait was never met";
                    waits_.erase(it);
                    if (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
                    if (Form3->Modal()) Form3->SetModalResult(mrCancel);
                    return;
                }
            }
        });
        poll_->start(5);
    }
    static QMessageBox* OpenBox() {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    }
    static void Choose(QMenu* menu, const QString& caption, Qt::MouseButton button) {
        for (QAction* a : menu->actions()) {
            if (a->text() == caption) {
                QTest::mouseClick(menu, button, {}, menu->actionGeometry(a).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << caption.toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
    }
    // A right click on the bare background, then the item chosen with the given button.
    void FromMenu(const QString& caption, Qt::MouseButton button = L, QPoint at = {400, 400}) {
        onMenu_ = [caption, button](QMenu* menu) { Choose(menu, caption, button); };
        Run({{'p', R, at}, {'r', R, at}});
        EXPECT_FALSE(onMenu_) << "no menu opened";
        onMenu_ = nullptr;
    }
    // The window system's close command (Alt+F4, the taskbar's close) as the platform hands it
    // to the window.
    void WindowSystemClose() {
        QCloseEvent close;
        QCoreApplication::sendEvent(Window(), &close);
    }
    // The first two presses of the next control: a question and a running countdown.
    void StartCountdown() {
        Dispatch([] { Form1->Image3Click(Form1->Image3); });
        Dispatch([] { Form1->Image3Click(Form1->Image3); });
        ASSERT_TRUE(Form1->Timer1->Enabled());
    }
    // A loop run until what was posted before it has run: 99 when none of that ended it.
    static int RunPosted() {
        QEventLoop loop;
        const auto last = [&] {
            if (loop.isRunning()) loop.exit(99); // else the loop is ending already
        };
        QMetaObject::invokeMethod(&loop, last, Qt::QueuedConnection);
        return loop.exec();
    }
    QByteArray IniBytes() const {
        QFile file(Path(QStringLiteral("opt.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    struct Wait {
        std::function<bool()> ready;
        std::function<void()> act;
        int polls;
    };
    std::vector<Wait> waits_;
    std::unique_ptr<QTimer> poll_;
};

TEST_F(MenuTest, OpensAtTheRightReleaseOverEachOfTheSevenCarriers) {
    StartWithPlaceholders();
    struct Carrier {
        const char* name;
        TControl* control;
        QPoint press, release;
    };
    // A movable label follows the right-button drag, so the release is over it still.
    const Carrier carriers[] = {
        {"bare background", Form1->Image1, {400, 400}, {410, 405}},
        {"title", Form1->Label2, {110, 55}, {113, 57}},
        {"countdown", Form1->Label1, {705, 70}, {708, 72}},
        {"next control", Form1->Image3, {960, 670}, {962, 675}},
        {"hide-answer area", Form1->Image4, {1000, 520}, {1003, 522}},
        {"question", Form1->RzLabel1, {300, 205}, {305, 207}},
        {"answer", Form1->RzLabel2, {300, 265}, {296, 268}},
    };
    ASSERT_TRUE(Form1->RzLabel2->Visible());
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(c.name);
        const int before = menusOpened_;
        Run({{'p', R, c.press}});
        EXPECT_EQ(menusOpened_, before) << "opened at the press";
        Run({{'r', R, c.release}});
        ASSERT_EQ(menusOpened_, before + 1);
        EXPECT_EQ(Form1->PopupMenu1->PopupComponent(), c.control);
        EXPECT_EQ(menuTexts_, QStringList({"系统设置", "-", "最小化", "退出系统"}));
        // At the pointer; where it does not fit there, Qt keeps it on the screen, at the
        // pointer's height.
        const QPoint p = Form1->Widget()->mapToGlobal(c.release);
        const QRect g = menuGeometry_;
        const QRect screen(0, 0, 1024, 768);
        if (screen.contains(QRect(p, g.size()))) {
            EXPECT_EQ(g.topLeft(), p);
        } else {
            EXPECT_TRUE(screen.contains(g));
            EXPECT_EQ(g.top(), p.y());
            EXPECT_LE(g.left(), p.x());
        }
    }
    // Escape or a click outside: closed, no command.
    onMenu_ = [](QMenu* menu) { QTest::mouseClick(menu, L, {}, QPoint(-60, -60)); };
    Run({{'p', R, {400, 400}}, {'r', R, {400, 400}}});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
    EXPECT_FALSE(Application->Minimized());
    EXPECT_FALSE(Form3->Visible());
}

TEST_F(MenuTest, EachCommandChosenWithEitherButton) {
    StartWithPlaceholders();
    const QRect full = Form1->Widget()->geometry();
    const Qt::WindowStates state = Form1->Widget()->windowState();
    ASSERT_EQ(full, QRect(0, 0, 1024, 768));
    answer_ = [](const MessageBoxRequest&) { return IDNO; };
    for (Qt::MouseButton button : {L, R}) {
        SCOPED_TRACE(button == L ? "left" : "right");
        boxes_.clear();

        // "系统设置": the settings dialog, modal; its cancel ends it.
        bool modal = false;
        When([] { return Form3->Modal(); },
             [&] {
                 modal = Form3->Visible() && QApplication::activeModalWidget() == Form3->Widget();
                 Form3->Button2->Click();
             });
        FromMenu(QStringLiteral("系统设置"), button);
        EXPECT_TRUE(modal);
        EXPECT_FALSE(Form3->Visible());
        EXPECT_FALSE(Application->Terminated());

        // "最小化": every window goes; the window system's restore brings back the full screen
        // with the focus on the off-screen button.
        FromMenu(QStringLiteral("最小化"), button);
        EXPECT_TRUE(Application->Minimized());
        EXPECT_TRUE(Form1->Widget()->isMinimized());
        Form1->Widget()->setWindowState(Form1->Widget()->windowState() & ~Qt::WindowMinimized);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Application->Minimized());
        EXPECT_FALSE(Form1->Widget()->isMinimized());
        EXPECT_EQ(Form1->Widget()->windowState() & ~Qt::WindowActive, state & ~Qt::WindowActive);
        EXPECT_EQ(Form1->Widget()->geometry(), full);
        EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);

        // "退出系统": the exit question, owned by the main window.
        FromMenu(QStringLiteral("退出系统"), button);
        ASSERT_EQ(boxes_.size(), 1u);
        const MessageBoxRequest& q = boxes_[0];
        EXPECT_EQ(q.text, kExitQuestion);
        EXPECT_EQ(q.caption, QStringLiteral("提示"));
        EXPECT_EQ(q.flags, 0x24u);
        EXPECT_EQ(q.buttons, MB_YESNO);
        EXPECT_EQ(q.icon, TMsgIcon::Question);
        EXPECT_EQ(q.defaultButton, IDYES);
        EXPECT_FALSE(q.escapeAnswers);
        EXPECT_EQ(q.owner, Form1->Widget());
        EXPECT_FALSE(Application->Terminated());
    }
}

// The menu's "退出系统" and the window system's close ask the same question; only Yes ends the
// program. After any other answer everything is as it was, and the countdown went on.
TEST_F(MenuTest, EveryCloseRequestAsksOnlyYesEnds) {
    struct Case {
        const char* name;
        bool fromMenu;
        Qt::MouseButton button;
        int answer; // 0: the box could not be shown
    };
    const Case cases[] = {
        {"menu, Yes", true, L, IDYES},    {"menu (right button), Yes", true, R, IDYES},
        {"menu, No", true, L, IDNO},      {"menu, no box", true, L, 0},
        {"Alt+F4, Yes", false, N, IDYES}, {"Alt+F4, No", false, N, IDNO},
        {"Alt+F4, no box", false, N, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithPlaceholders();
        StartCountdown();
        ASSERT_EQ(Form1->Label1->Caption(), QStringLiteral("10"));
        const QString question = Form1->RzLabel1->Caption();
        const QByteArray ini = IniBytes();
        const std::vector<Place> places = {At(Form1->Label1), At(Form1->Label2),
                                           At(Form1->RzLabel1), At(Form1->RzLabel2)};
        QString countAtAnswer;
        answer_ = [&](const MessageBoxRequest&) {
            TestTimerClock::Advance(3000);
            countAtAnswer = Form1->Label1->Caption();
            return c.answer;
        };
        if (c.fromMenu)
            FromMenu(QStringLiteral("退出系统"), c.button);
        else
            WindowSystemClose();
        EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(kExitQuestion));
        EXPECT_EQ(countAtAnswer, QStringLiteral("7"));
        if (c.answer == IDYES) {
            EXPECT_TRUE(Application->Terminated());
            EXPECT_NE(RunPosted(), 99); // the posted end of the application ends it
            EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(kExitQuestion)); // no other box
        } else {
            EXPECT_FALSE(Application->Terminated());
            EXPECT_EQ(RunPosted(), 99); // nothing ends the loop
            EXPECT_TRUE(Form1->Widget()->isVisible());
            EXPECT_EQ(Form1->Label3->Caption(), QStringLiteral("2"));
            EXPECT_EQ(Form1->RzLabel1->Caption(), question);
            EXPECT_TRUE(Form1->Timer1->Enabled());
            EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("7"));
            TestTimerClock::Advance(1000);
            EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("6"));
            EXPECT_EQ(places, (std::vector<Place>{At(Form1->Label1), At(Form1->Label2),
                                                  At(Form1->RzLabel1), At(Form1->RzLabel2)}));
            EXPECT_EQ(IniBytes(), ini);
        }
        Stop();
        TearDown();
        SetUp();
    }
}

// The real box: Escape and its close button answer nothing; No returns to the program; Enter
// answers the default Yes.
TEST_F(MenuTest, RealExitQuestionIgnoresEscapeAndCloseEnterAnswersYes) {
    StartWithPlaceholders();
    SetMessageBoxResponder(nullptr);
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool yesDefault = false, noEscape = false, ownedByMain = false;
        bool openAfterEscape = false, openAfterClose = false;
    };
    const auto inspect = [](Seen& seen) {
        QMessageBox* box = OpenBox();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.yesDefault =
            static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes);
        seen.noEscape = box->escapeButton() == nullptr;
        seen.ownedByMain = box->parentWidget() == Form1->Widget();
        QTest::keyClick(box, Qt::Key_Escape);
        seen.openAfterEscape = box->isVisible();
        QCloseEvent close; // the box's own close button
        QCoreApplication::sendEvent(box->windowHandle(), &close);
        seen.openAfterClose = box->isVisible();
    };
    for (const char* way : {"menu, No", "Alt+F4, Enter"}) {
        SCOPED_TRACE(way);
        const bool menu = way[0] == 'm';
        Seen seen;
        When([] { return OpenBox() != nullptr; },
             [&] {
                 inspect(seen);
                 QMessageBox* box = OpenBox();
                 if (menu)
                     QTest::mouseClick(box->button(QMessageBox::No), L, {});
                 else
                     QTest::keyClick(box, Qt::Key_Return);
             });
        if (menu)
            FromMenu(QStringLiteral("退出系统"));
        else
            WindowSystemClose();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.title, QStringLiteral("提示"));
        EXPECT_EQ(seen.text, kExitQuestion);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(seen.yesDefault);
        EXPECT_TRUE(seen.noEscape);
        EXPECT_TRUE(seen.ownedByMain);
        EXPECT_TRUE(seen.openAfterEscape);
        EXPECT_TRUE(seen.openAfterClose);
        EXPECT_EQ(OpenBox(), nullptr);
        EXPECT_EQ(Application->Terminated(), !menu);
    }
}

// The session manager's end: no question, the program ends.
TEST_F(MenuTest, SessionEndAsksNothing) {
    StartWithPlaceholders();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_TRUE(Application->SessionEnded());
    EXPECT_THAT(BoxTexts(), ::testing::IsEmpty());
}

// A running countdown goes on, and stops at "0", under the menu, the settings dialog, the exit
// question, an error box, and while the program is minimised. The clock is advanced from inside
// each one's own loop.
TEST_F(MenuTest, CountdownGoesOnUnderMenuDialogBoxesAndMinimised) {
    enum Under { kMenu, kDialog, kQuestion, kErrorBox, kMinimised };
    const std::pair<Under, const char*> cases[] = {{kMenu, "menu"},
                                                   {kDialog, "settings dialog"},
                                                   {kQuestion, "exit question"},
                                                   {kErrorBox, "error box"},
                                                   {kMinimised, "minimised"}};
    for (const auto& [under, name] : cases) {
        SCOPED_TRACE(name);
        StartWithPlaceholders({{"shijian", "3"}, {"shijian_sound", "1"}});
        SetMessageBoxResponder(nullptr); // real boxes, with their own loops
        StartCountdown();
        std::vector<QString> shown;
        bool stopped = false;
        const auto tick = [&] {
            TestTimerClock::Advance(1000);
            shown.push_back(Form1->Label1->Caption());
            TestTimerClock::Advance(2000);
            shown.push_back(Form1->Label1->Caption());
            TestTimerClock::Advance(1000);
            shown.push_back(Form1->Label1->Caption());
            stopped = !Form1->Timer1->Enabled();
        };
        switch (under) {
        case kMenu:
            onMenu_ = [&](QMenu* menu) {
                tick();
                QTest::keyClick(menu, Qt::Key_Escape);
            };
            Run({{'p', R, {400, 400}}, {'r', R, {400, 400}}});
            break;
        case kDialog:
            When([] { return Form3->Modal(); },
                 [&] {
                     tick();
                     Form3->Button2->Click();
                 });
            FromMenu(QStringLiteral("系统设置"));
            break;
        case kQuestion:
            When([] { return OpenBox() != nullptr; },
                 [&] {
                     tick();
                     QTest::mouseClick(OpenBox()->button(QMessageBox::No), L, {});
                 });
            FromMenu(QStringLiteral("退出系统"));
            break;
        case kErrorBox:
            ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("opt.ini")),
                                              QFile::ReadOwner | QFile::ReadGroup));
            When([] { return OpenBox() != nullptr; },
                 [&] {
                     tick();
                     QTest::mouseClick(OpenBox()->button(QMessageBox::Ok), L, {});
                 });
            Run({{'m', N, {110, 55}}}); // over the title: its write is refused
            break;
        case kMinimised:
            FromMenu(QStringLiteral("最小化"));
            ASSERT_TRUE(Form1->Widget()->isMinimized());
            tick();
            Form1->Widget()->setWindowState(Form1->Widget()->windowState() & ~Qt::WindowMinimized);
            QCoreApplication::processEvents();
            EXPECT_FALSE(Form1->Widget()->isMinimized());
            break;
        }
        EXPECT_EQ(shown, (std::vector<QString>{"2", "0", "0"}));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("0"));
        EXPECT_TRUE(Form1->Label1->Visible());
        EXPECT_FALSE(Application->Terminated());
        EXPECT_EQ(OpenBox(), nullptr);
        Stop();
        TearDown();
        SetUp();
    }
}

} // namespace
