// Dragging the four movable labels with real pointer events through the main window: where the
// labels end up, which keys each move writes, capture for the left button only, the drag that
// stays on, and a settings file that refuses the writes.

#include "tests/presenter/PresenterFixture.h"

#include "platform/ini/IniFiles.h"
#include "platform/text/SysUtils.h"
#include "presenter/Unit1.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <map>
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
        // Any menu that a right release opens is closed again at once.
        menuCloser_ = std::make_unique<QTimer>();
        QObject::connect(menuCloser_.get(), &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++menusOpened_;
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

} // namespace
