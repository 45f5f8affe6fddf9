/*
 * Tests the window layer's application services under the offscreen platform. Most tests use
 * AppTest, which gives each test a fresh application titled 测试标题 and records every message box,
 * answering it by script. RealBoxTest instead clears the responder so that a real QMessageBox
 * runs; it drives the box with keys from a timer that fires inside the box's own modal loop. The
 * rest cover error texts, Dispatch, the last-resort handler, mapping of box flags, ending the
 * application, the executable folder and font substitution.
 */
#include "tests/app/TestSupport.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

namespace {

// ---- the default error handler's full stop ----------------------------------------------------

struct StopCase {
    const char16_t* message;
    const char16_t* shown;
};

// A full stop is added only when the last character's code is above '.' (0x2E). '/' (0x2F), '7'
// (0x37) and the full-width '！' (U+FF01) get one; ',', '-', '!', ' ' and ')' all sort below it and
// do not. '.' itself is not above, so a text already ending in a stop is unchanged. The empty text
// stays empty.
TEST(DefaultErrorText, FullStopOnlyAfterACharacterSortingAfterIt) {
    const StopCase cases[] = {
        {u"'wenti_width' is not a valid integer value",
         u"'wenti_width' is not a valid integer value."},
        {u"Unable to write to /x/opt.ini", u"Unable to write to /x/opt.ini."},
        {u"ends in a full stop.", u"ends in a full stop."},
        {u"comma,", u"comma,"},
        {u"hyphen-", u"hyphen-"},
        {u"bang!", u"bang!"},
        {u"blank ", u"blank "},
        {u"paren)", u"paren)"},
        {u"slash/", u"slash/."}, // "/" sorts after "."
        {u"digit 7", u"digit 7."},
        {u"对不起，题库中没有题目了！", u"对不起，题库中没有题目了！."},
        {u"", u""},
    };
    // The input is streamed into the failure message, so a failing case names itself.
    for (const StopCase& c : cases)
        EXPECT_EQ(DefaultErrorText(QString::fromUtf16(c.message)), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.message).toStdString();
}

// ---- dispatch and the default error handler ---------------------------------------------------

using DispatchTest = AppTest;

TEST_F(DispatchTest, AnExceptionBecomesOneStopBoxCaptionedWithTheTitle) {
    bool after = false;
    // Dispatch returns false when its body threw; after staying false shows that the throw ended
    // the body.
    const bool ok = Dispatch([&] {
        throw EConvertError(QStringLiteral("'abc' is not a valid integer value"));
        after = true;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(after);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    const MessageBoxRequest& box = boxes_.boxes[0];
    EXPECT_EQ(box.text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(box.caption, QStringLiteral("测试标题"));
    EXPECT_EQ(box.buttons, MB_OK);
    EXPECT_EQ(box.icon, TMsgIcon::Stop);
    EXPECT_EQ(box.defaultButton, IDOK);
}

TEST_F(DispatchTest, StandardAndUnknownExceptionsAreReportedAndAbortIsSilent) {
    // Four calls but only two boxes: a std exception and a thrown int are reported, EAbort is
    // swallowed silently, and a body that does not throw returns true.
    EXPECT_FALSE(Dispatch([] { throw std::runtime_error("plain failure"); }));
    EXPECT_FALSE(Dispatch([] { throw 42; }));
    EXPECT_FALSE(Dispatch([] { throw EAbort(QStringLiteral("silent")); }));
    EXPECT_TRUE(Dispatch([] {}));
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("plain failure."));
    EXPECT_EQ(boxes_.boxes[1].icon, TMsgIcon::Stop);
}

TEST_F(DispatchTest, NoBoxInsideAPaintTheErrorIsReportedAfterwards) {
    {
        // While the scope is alive, errors are queued instead of shown. Queued reports appear only
        // when events are processed, in the order they happened, with the usual stop and caption.
        NoBoxScope paint;
        EXPECT_FALSE(
            Dispatch([] { throw EDatabaseError(QStringLiteral("Field '编号' not found")); }));
        EXPECT_FALSE(DispatchNoBox([] { throw EDatabaseError(QStringLiteral("second")); }));
        EXPECT_TRUE(boxes_.boxes.empty());
    }
    EXPECT_TRUE(boxes_.boxes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("Field '编号' not found."));
    EXPECT_EQ(boxes_.boxes[0].caption, QStringLiteral("测试标题"));
    EXPECT_EQ(boxes_.boxes[1].text, QStringLiteral("second."));
}

// ---- the last-resort handler ---------------------------------------------------------------

TEST(LastResortErrorText, NamesTypeModuleAndAddressThenTheMessage) {
    // The module named in the text is the file name of the running test binary.
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    struct Case {
        std::function<QString()> make;
        QString type;
        QString tail;
    };
    const Case cases[] = {
        {[] {
             return LastResortErrorText(
                 EOleException(QStringLiteral("Could not find file 'db.DLL'")));
         },
         "EOleException", "Could not find file 'db.DLL'.\n"},
        {[] { return LastResortErrorText(EDatabaseError(QStringLiteral("Already ends."))); },
         "EDatabaseError", "Already ends.\n"},
        {[] { return LastResortErrorText(Exception(QString())); }, "Exception", "\n"},
        {[] { return LastResortErrorText(std::runtime_error("std failure")); },
         "std::runtime_error", "std failure.\n"},
    };
    for (const Case& c : cases) {
        const QString text = c.make();
        // The head names the exception type, the module and an address of exactly eight upper-case
        // hex digits. The tail is the message under the usual full-stop rule followed by '\n', and
        // an empty message leaves just "\n".
        const QRegularExpression head(
            QStringLiteral("^Exception %1 in module %2 at [0-9A-F]{8}\\.\n")
                .arg(QRegularExpression::escape(c.type), QRegularExpression::escape(module)));
        const auto match = head.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_EQ(text.mid(match.capturedLength()), c.tail) << text.toStdString();
    }
}

TEST_F(DispatchTest, LastResortBoxIsApplicationErrorOwnedByNoWindow) {
    // A visible, active window exists, yet the last-resort box still gets no owner.
    QWidget shown;
    shown.show();
    shown.activateWindow();
    ShowLastResortError(EOleException(QStringLiteral("no database")));
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(boxes_.boxes[0].icon, TMsgIcon::Stop);
    EXPECT_EQ(boxes_.boxes[0].buttons, MB_OK);
    EXPECT_EQ(boxes_.boxes[0].owner, nullptr);
    EXPECT_TRUE(boxes_.boxes[0].text.contains(QStringLiteral("\nno database.\n")));
}

// ---- message boxes -------------------------------------------------------------------------

TEST(MessageBoxRequest, FlagsGiveButtonsIconDefaultAndEscape) {
    struct Case {
        unsigned flags;
        unsigned buttons;
        TMsgIcon icon;
        int defaultButton;
        bool escapeAnswers;
        int escapeResult;
    };
    // Escape answers only where the box has a Cancel button or a lone OK; Yes/No and
    // Abort/Retry/Ignore boxes ignore it. A default button beyond the box's buttons, as with
    // DEFBUTTON3 on Yes/No, falls back to the first.
    const Case cases[] = {
        {MB_OK, MB_OK, TMsgIcon::None, IDOK, true, IDOK},
        {0x24, MB_YESNO, TMsgIcon::Question, IDYES, false, 0}, // the exit question
        {MB_YESNO | MB_DEFBUTTON2, MB_YESNO, TMsgIcon::None, IDNO, false, 0},
        {MB_OKCANCEL | MB_ICONQUESTION, MB_OKCANCEL, TMsgIcon::Question, IDOK, true, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, MB_OKCANCEL, TMsgIcon::None, IDCANCEL, true, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, MB_YESNOCANCEL, TMsgIcon::Warning,
         IDCANCEL, true, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, MB_YESNO, TMsgIcon::None, IDYES, false, 0}, // no third button
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP, MB_ABORTRETRYIGNORE, TMsgIcon::Stop, IDABORT, false, 0},
        {MB_OK | MB_ICONINFORMATION, MB_OK, TMsgIcon::Information, IDOK, true, IDOK},
    };
    for (const Case& c : cases) {
        const MessageBoxRequest r = MakeMessageBoxRequest("t", "c", c.flags, nullptr);
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.icon, c.icon);
        EXPECT_EQ(r.defaultButton, c.defaultButton);
        EXPECT_EQ(r.escapeAnswers, c.escapeAnswers);
        // escapeResult has no meaning when escape does not answer, so it is only compared then.
        if (c.escapeAnswers) {
            EXPECT_EQ(r.escapeResult, c.escapeResult);
        }
    }
}

using MessageBoxTest = AppTest;

TEST_F(MessageBoxTest, ResponderAnswersAndSeesEveryBox) {
    // Scripted answers are consumed in order of the boxes asked, whether the free function or the
    // application method asks.
    boxes_.answers = {IDNO, IDYES};
    EXPECT_EQ(MessageBox(QStringLiteral("q1"), QStringLiteral("提示"), 0x24), IDNO);
    EXPECT_EQ(app_->MessageBox(QStringLiteral("q2"), QStringLiteral("提示"), 0x24), IDYES);
    ShowMessage(QStringLiteral("保存成功，程序关闭后请重新打开！"));
    ASSERT_EQ(boxes_.boxes.size(), 3u);
    EXPECT_EQ(boxes_.boxes[1].text, QStringLiteral("q2"));
    const MessageBoxRequest& simple = boxes_.boxes[2];
    EXPECT_EQ(simple.caption, QStringLiteral("测试标题"));
    EXPECT_EQ(simple.buttons, MB_OK);
    EXPECT_EQ(simple.icon, TMsgIcon::None);
    EXPECT_EQ(simple.flags, MB_OK);
}

// A real box under the offscreen platform, answered with keys.
class RealBoxTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Clearing the responder makes MessageBox build and run a real box.
        SetMessageBoxResponder({});
    }
    // Runs act on the box from the box's own loop, as soon as one shows.
    void WhenBoxShows(std::function<void(QWidget*)> act) {
        act_ = std::move(act);
        poll_ = std::make_unique<QTimer>();
        // MessageBox blocks in the box's modal loop, so polling every 5 ms from a timer is how the
        // test reaches the box. The timer is stopped before act runs, so act runs once per box.
        QObject::connect(poll_.get(), &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isVisible()) return;
            poll_->stop();
            act_(box);
        });
        poll_->start(5);
    }
    // Sends keys to the open box once it shows.
    void Script(std::vector<int> keys, bool tryClose, bool* stillOpenAfterEscape) {
        WhenBoxShows([=](QWidget* box) {
            // Every key but the last is sent first. The last one is sent only if the box is still
            // the active modal widget, and it is meant to end the box.
            for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
                QTest::keyClick(box, static_cast<Qt::Key>(keys[i]));
                QCoreApplication::processEvents();
            }
            // A close event is delivered straight to the box to check that closing does not
            // dismiss it either.
            if (tryClose) {
                QCloseEvent close;
                QCoreApplication::sendEvent(box, &close);
                QCoreApplication::processEvents();
            }
            if (stillOpenAfterEscape)
                *stillOpenAfterEscape =
                    QApplication::activeModalWidget() == box && box->isVisible();
            if (QApplication::activeModalWidget() == box)
                QTest::keyClick(box, static_cast<Qt::Key>(keys.back()));
        });
    }

    std::unique_ptr<QTimer> poll_;
    std::function<void(QWidget*)> act_;
};

TEST_F(RealBoxTest, YesNoBoxIgnoresEscapeAndCloseAndEnterAnswersTheDefault) {
    bool stillOpen = false;
    // Escape and the close event must both leave the Yes/No box open; Return then picks the
    // default, Yes.
    Script({Qt::Key_Escape, Qt::Key_Return}, true, &stillOpen);
    const int answer =
        MessageBox(QStringLiteral("程序即将关闭退出！"), QStringLiteral("提示"), 0x24);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(answer, IDYES);
}

TEST_F(RealBoxTest, DefaultButtonTwoAnswersNo) {
    Script({Qt::Key_Return}, false, nullptr);
    EXPECT_EQ(MessageBox(QStringLiteral("q"), QStringLiteral("c"), MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST_F(RealBoxTest, EscapeAnswersOkAndCancelWhereWindowsDoes) {
    Script({Qt::Key_Escape}, false, nullptr);
    EXPECT_EQ(MessageBox(QStringLiteral("m"), QStringLiteral("c"), MB_OK | MB_ICONSTOP), IDOK);
    Script({Qt::Key_Escape}, false, nullptr);
    EXPECT_EQ(MessageBox(QStringLiteral("m"), QStringLiteral("c"), MB_OKCANCEL), IDCANCEL);
}

TEST_F(RealBoxTest, BoxShowsTextCaptionAndIsTransientForItsOwner) {
    QWidget owner;
    owner.show();
    QString caption, text;
    QWidget* parent = nullptr;
    WhenBoxShows([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        parent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBox(QStringLiteral("正文"), QStringLiteral("标题"), MB_OK, &owner), IDOK);
    EXPECT_EQ(caption, QStringLiteral("标题"));
    EXPECT_EQ(text, QStringLiteral("正文"));
    EXPECT_EQ(parent, &owner);
}

// Every box: the whole caption fits its title bar beside the title bar's buttons, and the box
// sits in the middle of the screen, also when its owner is a small window in a corner (a
// full-screen window not yet mapped by the window manager).
TEST_F(RealBoxTest, BoxIsWideEnoughForItsCaptionAndCentredOnTheScreen) {
    struct Case {
        const char16_t* text;
        const char16_t* caption;
        unsigned flags;
    };
    const Case cases[] = {
        {u"信息修改成功！", u"蓝湾题库制作", MB_OK},
        {u"x", u"蓝湾晚会出题系统", MB_OK | MB_ICONSTOP},
        {u"ok", u"A caption far longer than the text of the box and its one button", MB_OK},
        {u"程序即将关闭退出！", u"提示", MB_YESNO | MB_ICONQUESTION},
    };
    QWidget owner;
    // A small owner in the top-left corner checks that the box centres on the screen, not on its
    // owner.
    owner.setGeometry(0, 0, 320, 240);
    owner.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const Case& c : cases) {
        const QString caption = QString::fromUtf16(c.caption);
        QRect frame;
        int needed = 0;
        WhenBoxShows([&](QWidget* box) {
            frame = box->frameGeometry();
            QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
            titleFont.setBold(true);
            needed = QFontMetrics(titleFont).horizontalAdvance(caption) +
                     3 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            QTest::keyClick(box, Qt::Key_Return);
        });
        MessageBox(QString::fromUtf16(c.text), caption, c.flags, &owner);
        EXPECT_GE(frame.width(), needed) << caption.toStdString();
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1)
            << caption.toStdString() << ": box at " << frame.x() << "," << frame.y() << " "
            << frame.width() << "x" << frame.height() << " on a screen of " << screen.width() << "x"
            << screen.height();
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1)
            << caption.toStdString() << ": box at " << frame.x() << "," << frame.y();
    }
}

// A window manager under load can report, after the box was shown and sized, the size its
// native window was created with (a new widget's 100 x 30). The box goes back to its own size
// and its text and buttons keep their room, with a short caption as with a long one.
TEST_F(RealBoxTest, BoxKeepsItsSizeWhenTheWindowSystemReportsAnother) {
    const char16_t* captions[] = {u"提示", u"A caption far longer than the text of the box"};
    const QSize stale(100, 30);
    for (const char16_t* c : captions) {
        const QString caption = QString::fromUtf16(c);
        QSize own, reported, window, widget;
        WhenBoxShows([&](QWidget* box) {
            own = box->size();
            // As the window system reports it, whatever the box asked of it.
            QWindow* native = box->windowHandle();
            // The minimum is lowered so that resize really reaches 100 x 30 instead of being
            // clamped to the box's minimum size.
            native->setMinimumSize(QSize(1, 1));
            native->resize(stale);
            reported = native->size();
            QDeadlineTimer limit(30000);
            // Events are processed in 20 ms slices for up to 30 s, until both the native window
            // and the widget are back at the box's own size.
            while (!(native->size() == own && box->size() == own) && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            window = native->size();
            widget = box->size();
            QTest::keyClick(box, Qt::Key_Return);
        });
        MessageBox(QStringLiteral("程序即将关闭退出！点\"是\"退出程序，点\"否\"返回程序！"), caption,
                   MB_YESNO | MB_ICONQUESTION);
        // If the stale size never took effect, the rest of the case would prove nothing, so this
        // assertion ends the case early.
        ASSERT_EQ(reported, stale) << caption.toStdString();
        EXPECT_EQ(window, own) << caption.toStdString() << ": the native window";
        EXPECT_EQ(widget, own) << caption.toStdString() << ": the box";
        EXPECT_GT(own.width(), stale.width()) << caption.toStdString();
    }
}

TEST(QtTranslations, ChineseDesktopGetsChineseButtonWords) {
    // LoadQtTranslations reports whether a translation was loaded; under a Chinese locale the Yes
    // and No words must contain 是 and 否.
    ASSERT_TRUE(LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    const QString no = QCoreApplication::translate("QPlatformTheme", "&No");
    EXPECT_TRUE(yes.contains(QStringLiteral("是"))) << yes.toStdString();
    EXPECT_TRUE(no.contains(QStringLiteral("否"))) << no.toStdString();
    // Switching back to English keeps the Chinese words from leaking into later tests.
    LoadQtTranslations(QLocale(QLocale::English));
    EXPECT_FALSE(
        QCoreApplication::translate("QPlatformTheme", "&Yes").contains(QStringLiteral("是")));
}

// ---- ending the application ------------------------------------------------------------------

class CloseCounter : public QWidget {
public:
    // Closes are counted and ignored, so any attempt to end the program by closing windows would
    // both show up in the count and fail to end it.
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        e->ignore();
    }
};

using EndTest = AppTest;

TEST_F(EndTest, TerminateIsPostedTheHandlerRunsOnAndEveryLoopEnds) {
    CloseCounter window;
    window.show();
    bool handlerFinished = false;
    bool innerEnded = false;
    const bool ended = RunInLoop([&] {
        // The inner loop stands for a modal loop. Terminate only posts the request, so the lambda
        // runs to its end, and then both the inner and the outer loop must exit without a timeout
        // and without a close event.
        QEventLoop inner; // a modal loop, as a dialog or box runs
        QTimer::singleShot(0, &inner, [&] {
            app_->Terminate();
            handlerFinished = true; // the handler that asked runs to its end
        });
        inner.exec();
        innerEnded = true;
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(innerEnded);
    EXPECT_TRUE(handlerFinished);
    EXPECT_TRUE(app_->Terminated());
    EXPECT_EQ(window.closes, 0);
}

TEST_F(EndTest, SessionManagerQuitEndsWithoutCloseEvents) {
    CloseCounter window;
    window.show();
    // A posted Quit event arrives as it does when the session ends; the application must end every
    // loop and record the session's end, again without close events.
    const bool ended =
        RunInLoop([] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(app_->SessionEnded());
    EXPECT_EQ(window.closes, 0);
    // After the session's end no box is shown any more: it could hold the program alive.
    SetMessageBoxResponder({});
    // With the session ended, MessageBox returns 0 at once instead of showing a real box.
    EXPECT_EQ(MessageBox(QStringLiteral("late"), QStringLiteral("c"), MB_OK), 0);
}

TEST_F(EndTest, RunReturnsAtOnceWhenAlreadyEnded) {
    app_->Terminate();
    // Terminate has already set the ended state, so Run must return at once instead of running the
    // loop.
    app_->Run(); // would block if it ran the loop
    SUCCEED();
}

TEST(ExecutableFolder, RealFolderWithFinalSlashAndTestOverride) {
    const QString folder = ExecutableFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    // The folder is the canonical path of the test binary with a final '/'. An override gets the
    // slash added, and an empty override restores the real folder.
    EXPECT_EQ(folder, QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath() +
                          QLatin1Char('/'));
    SetExecutableFolderForTesting(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(ExecutableFolder(), QStringLiteral("/tmp/somewhere/"));
    SetExecutableFolderForTesting(QString());
    EXPECT_EQ(ExecutableFolder(), folder);
}

TEST(FontSubstitution, DesignFamiliesMapToInstalledFonts) {
    // 黑体 has to resolve to WenQuanYi Zen Hei and MS Sans Serif to DejaVu Sans, so the test expects
    // both fonts to be installed.
    InstallFontSubstitutions();
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("黑体"))
                    .contains(QStringLiteral("WenQuanYi Zen Hei"), Qt::CaseInsensitive));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("黑体"))).family(),
              QStringLiteral("WenQuanYi Zen Hei"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("MS Sans Serif"))).family(),
              QStringLiteral("DejaVu Sans"));
}

} // namespace
