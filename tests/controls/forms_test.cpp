// Forms: show processing, window states, closing, modal showing, minimising, alignment.
#include "platform/app/WindowSystem.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "tests/app/TestSupport.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

// A borderless maximised form with a 1122x715 client and one button whose clicks are counted, so
// tests can see whether input reached it.
class MainForm : public TForm {
public:
    MainForm() {
        SetBorderStyle(bsNone);
        SetWindowState(wsMaximized);
        SetClientWidth(1122);
        SetClientHeight(715);
        Button1 = new TButton(this);
        Button1->SetBounds(100, 100, 75, 25);
        Button1->OnClick = [this](TObject*) { ++clicks; };
    }
    TButton* Button1;
    int clicks = 0;
};

class FormTest : public AppTest {
protected:
    // Destroys the application's forms before the base teardown, while the reference members they
    // were created into still exist.
    void TearDown() override {
        app_->DestroyForms();
        AppTest::TearDown();
    }
    // CreateForm keeps where the reference lives: these outlive the application's forms.
    MainForm* Form1 = nullptr;
    TForm* Form5 = nullptr;
    TForm* Other = nullptr;
};

TEST_F(FormTest, ShowHandlerRunsBeforeDisplayAtTheFirstShowingOnly) {
    app_->CreateForm(Form1);
    int shows = 0;
    // Starts true so the check below fails if the handler never runs.
    bool visibleDuringHandler = true;
    Form1->OnShow = [&](TObject*) {
        ++shows;
        visibleDuringHandler = Form1->Widget()->isVisible();
    };
    Form1->Show();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(visibleDuringHandler);
    EXPECT_TRUE(Form1->Widget()->isVisible());
    // Minimising and restoring, then hiding and showing again, do not run OnShow a second time.
    app_->Minimize();
    app_->Restore();
    Form1->Hide();
    Form1->Show();
    EXPECT_EQ(shows, 1);
}

TEST_F(FormTest, ShowHandlerErrorIsReportedAndTheWindowDisplayedAllTheSame) {
    app_->CreateForm(Form1);
    bool laterStep = false;
    Form1->OnShow = [&](TObject*) {
        throw EConvertError(QStringLiteral("'wenti_width' is not a valid integer value"));
        laterStep = true;
    };
    bool visibleAtBox = true;
    boxes_.during = [&](const MessageBoxRequest&) { visibleAtBox = Form1->Widget()->isVisible(); };
    Form1->Show();
    // The throw leaves laterStep false. The error shows in one box, with a full stop added to its
    // message and the application title as caption, while the form is still hidden; the form is
    // displayed after it.
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("'wenti_width' is not a valid integer value."));
    EXPECT_EQ(boxes_.boxes[0].caption, QStringLiteral("测试标题"));
    EXPECT_FALSE(visibleAtBox);
    EXPECT_FALSE(laterStep);
    EXPECT_TRUE(Form1->Widget()->isVisible());
}

TEST_F(FormTest, BorderlessMaximisedFormCoversTheScreenAndResizeFollows) {
    app_->CreateForm(Form1);
    std::vector<QSize> resizes;
    Form1->OnResize = [&](TObject*) { resizes.emplace_back(Form1->Width(), Form1->Height()); };
    Form1->Show();
    QCoreApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frameless window takes the primary screen's whole geometry, so with no border
    // ClientHeight equals the screen height; the last OnResize reports the screen size.
    EXPECT_TRUE(Form1->Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Form1->Widget()->geometry(), screen);
    EXPECT_EQ(Form1->Width(), screen.width());
    EXPECT_EQ(Form1->ClientHeight(), screen.height());
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.back(), screen.size());
    EXPECT_EQ(Form1->WindowState(), wsMaximized);
}

TEST_F(FormTest, StayOnTopAndOpacityByte) {
    app_->CreateForm(Form5);
    Form5->SetFormStyle(fsStayOnTop);
    Form5->SetAlphaBlend(true);
    // Every fifth value from 255 down to 0 reads back unchanged.
    for (int v = 255; v >= 0; v -= 5) {
        Form5->SetAlphaBlendValue(static_cast<std::uint8_t>(v));
        EXPECT_EQ(Form5->AlphaBlendValue(), v);
    }
    Form5->Show();
    EXPECT_TRUE(Form5->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(FormTest, CloseRequestsRunTheCloseHandlerTheMainFormEndsTheApplication) {
    app_->CreateForm(Form1);
    app_->CreateForm(Form5);
    Form1->Show();
    Form5->Show();
    // OnClose receives caHide each time. The first answer, caNone, keeps the main form open and
    // the application running; the second lets the window system's close end the application.
    std::vector<TCloseAction> answers = {caNone, caHide};
    int closes = 0;
    Form1->OnClose = [&](TObject*, TCloseAction& action) {
        EXPECT_EQ(action, caHide);
        action = answers[closes++];
    };
    Form1->Close();
    EXPECT_FALSE(app_->Terminated());
    EXPECT_TRUE(Form1->Widget()->isVisible());
    Form1->Widget()->close(); // the window system's close command (Alt+F4)
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(app_->Terminated());
    EXPECT_TRUE(Form1->Widget()->isVisible()); // ended by the loop, not closed by Qt
    // Another form's close hides it.
    Form5->Widget()->close();
    EXPECT_FALSE(Form5->Visible());
    EXPECT_FALSE(Form5->Widget()->isVisible());
}

TEST_F(FormTest, ModalShowingEndsByResultByCloseAndByTheEndOfTheApplication) {
    app_->CreateForm(Form1);
    app_->CreateForm(Other);
    TForm* dialog = Other;
    auto* ok = new TButton(dialog);
    ok->SetModalResult(mrOk);
    Form1->Show();

    // A zero timer fires inside ShowModal's loop. It checks that the dialog is the modal window,
    // clicks Form1's button, which must not count, and then clicks the button whose mrOk ends the
    // loop.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), dialog->Widget());
        // The other windows take no input meanwhile.
        QWidget* button = Form1->Button1->Widget();
        QTest::mouseClick(Form1->Widget()->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(Form1->Widget(), button->rect().center()));
        ok->Click();
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(Form1->clicks, 0);
    EXPECT_FALSE(dialog->Widget()->isVisible());

    // Closing the dialog window ends a modal showing with mrCancel.
    QTimer::singleShot(0, [&] { dialog->Widget()->close(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);

    int closeRuns = 0;
    dialog->OnClose = [&](TObject*, TCloseAction&) { ++closeRuns; };
    // Terminating the application during a modal showing ends it with mrCancel without running
    // OnClose, and RunInLoop reports that the outer loop ended.
    bool outerEnded = RunInLoop([&] {
        QTimer::singleShot(0, [&] { app_->Terminate(); });
        EXPECT_EQ(dialog->ShowModal(), mrCancel);
    });
    EXPECT_TRUE(outerEnded);
    EXPECT_EQ(closeRuns, 0);
    EXPECT_THROW(Form1->ShowModal(), EInvalidOperation); // already visible
}

TEST_F(FormTest, MinimiseTakesEveryWindowAndRestoreBringsThemBackAsTheyWere) {
    app_->CreateForm(Form1);
    app_->CreateForm(Form5);
    int shows = 0;
    Form1->OnShow = [&](TObject*) { ++shows; };
    Form1->Show();
    Form5->Show();
    QCoreApplication::processEvents();
    const QRect full = Form1->Widget()->geometry();
    EXPECT_EQ(full, QGuiApplication::primaryScreen()->geometry());
    app_->Minimize();
    EXPECT_TRUE(Form1->Widget()->isMinimized());
    EXPECT_TRUE(Form5->Widget()->isMinimized());
    // The window system restores the main window: the others follow.
    Form1->Widget()->setWindowState(Form1->Widget()->windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form5->Widget()->isMinimized());
    // Restored, the main form is full-screen again at its former geometry, and OnShow has not run
    // again.
    EXPECT_TRUE(Form1->Widget()->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(Form1->Widget()->geometry(), full);
    EXPECT_EQ(shows, 1);
    // A window hidden while minimised (the welcome screen's fade ends) stays hidden.
    app_->Minimize();
    Form5->Hide();
    app_->Restore();
    EXPECT_FALSE(Form5->Widget()->isVisible());
    EXPECT_FALSE(Form1->Widget()->isMinimized());
}

TEST_F(FormTest, SessionEndRunsNoCloseHandler) {
    app_->CreateForm(Form1);
    int closes = 0;
    Form1->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    Form1->Show();
    // A Quit event posted to the application is taken as the end of the session: it ends the loop
    // without running OnClose.
    EXPECT_TRUE(RunInLoop([] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); }));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(app_->SessionEnded());
}

TEST_F(FormTest, AlignedControlsStackAndOnlyTheClientOneFollowsAResize) {
    app_->CreateForm(Other);
    TForm* editor = Other;
    editor->SetBorderStyle(bsNone);
    editor->SetBounds(0, 0, 862, 562);
    auto* top = new TImage(editor);
    top->SetHeight(167);
    top->SetAlign(alTop);
    auto* client = new TImage(editor);
    client->SetAlign(alClient);
    auto* grid = new TImage(editor);
    grid->SetBounds(0, 431, 100, 131);
    grid->SetAlign(alBottom);
    auto* bar = new TImage(editor);
    bar->SetBounds(0, 385, 100, 46);
    bar->SetAlign(alBottom);
    // The top control takes rows 0-166. alBottom controls stack upwards in creation order, the
    // grid at 431-561 and the bar above it at 385-430, and the client one fills 167-384, 218 high.
    // At 1000x700 the grid moves to 569, and the client grows to 356 while the others keep their
    // heights.
    auto bounds = [](TControl* c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); };
    EXPECT_EQ(bounds(top), QRect(0, 0, 862, 167));
    EXPECT_EQ(bounds(grid), QRect(0, 431, 862, 131));
    EXPECT_EQ(bounds(bar), QRect(0, 385, 862, 46));
    EXPECT_EQ(bounds(client), QRect(0, 167, 862, 218));
    editor->SetBounds(0, 0, 1000, 700);
    EXPECT_EQ(bounds(top), QRect(0, 0, 1000, 167));
    EXPECT_EQ(bounds(grid), QRect(0, 569, 1000, 131));
    EXPECT_EQ(bounds(client), QRect(0, 167, 1000, 356));
}

// The window system's names: a title bar shows the caption; a main form without one is known by
// the application title, which also names the main form's icon; other forms keep their caption.
TEST_F(FormTest, WindowAndIconNamesOfTheMainFormAndTheOthers) {
    app_->CreateForm(Form1); // borderless: no title bar
    Form1->SetCaption(QStringLiteral("verederi"));
    app_->CreateForm(Form5);
    Form5->SetBorderStyle(bsNone);
    Form5->SetCaption(QStringLiteral("欢迎"));
    Form1->Show();
    Form5->Show();
    EXPECT_EQ(Form1->Caption(), QStringLiteral("verederi"));
    EXPECT_EQ(Form1->Widget()->windowTitle(), QStringLiteral("测试标题"));
    EXPECT_EQ(WindowIconName(Form1->Widget()), QStringLiteral("测试标题"));
    EXPECT_EQ(Form5->Widget()->windowTitle(), QStringLiteral("欢迎"));
    EXPECT_EQ(WindowIconName(Form5->Widget()), QString());

    // Changing the title renames both the borderless main window and its icon.
    app_->SetTitle(QStringLiteral("新标题"));
    EXPECT_EQ(Form1->Widget()->windowTitle(), QStringLiteral("新标题"));
    EXPECT_EQ(WindowIconName(Form1->Widget()), QStringLiteral("新标题"));
    // With a title bar the window is known by its caption; the icon name stays the title.
    Form1->SetBorderStyle(bsSizeable);
    EXPECT_EQ(Form1->Widget()->windowTitle(), QStringLiteral("verederi"));
    Form1->SetCaption(QStringLiteral("窗口"));
    EXPECT_EQ(Form1->Widget()->windowTitle(), QStringLiteral("窗口"));
    EXPECT_EQ(WindowIconName(Form1->Widget()), QStringLiteral("新标题"));
}

TEST_F(FormTest, ScreenCentredPlacementRaisedToZero) {
    app_->CreateForm(Other);
    TForm* editor = Other;
    editor->SetBounds(0, 0, 870, 589);
    editor->SetPosition(poScreenCenter);
    editor->Show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The centred position is floored at 0: a 1920-pixel-wide screen gives (1920 - 870) / 2 = 525,
    // and a screen narrower than 870 gives 0.
    EXPECT_EQ(editor->Left(), std::max(0, (screen.width() - 870) / 2));
    EXPECT_EQ(editor->Top(), std::max(0, (screen.height() - 589) / 2));
}

} // namespace
