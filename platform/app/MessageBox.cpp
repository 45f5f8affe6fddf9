#include "platform/app/MessageBox.h"

#include "platform/app/Application.h"
#include "platform/app/WindowSystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace {

// How long a box waits for the window manager to say what frame it will get.
constexpr int kFrameWaitMs = 250;

// The frame of the last box shown: the guess for a box whose window manager does not say.
QMargins& LastBoxFrame() {
    static QMargins frame;
    return frame;
}

std::function<int(const MessageBoxRequest&)>& Responder() {
    static std::function<int(const MessageBoxRequest&)> responder;
    return responder;
}

// The window a box belongs to when the caller names none: an open modal window, else a shown
// stay-on-top window (so the box is never hidden behind it), else the active window, else the
// main form when it is shown.
QWidget* DefaultOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isMinimized() &&
            w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && w->property("quizForm").toBool())
            return w;
    }
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (Application && Application->MainWindow() && Application->MainWindow()->isVisible())
        return Application->MainWindow();
    return nullptr;
}

class QuizMessageBox : public QMessageBox {
public:
    QuizMessageBox(const MessageBoxRequest& r, QWidget* owner) : QMessageBox(owner), request_(r) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!request_.escapeAnswers && e->key() == Qt::Key_Escape &&
            e->modifiers() == Qt::NoModifier) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!request_.escapeAnswers) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
    bool event(QEvent* e) override {
        const bool result = QMessageBox::event(e);
        if (e->type() == QEvent::LayoutRequest) FitCaption(); // Qt has sized the box again
        return result;
    }
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e); // sizes the box to its text and buttons
        FitCaption();
        if (e->spontaneous()) return; // shown again by the window system: it keeps its place
        // Placed as a whole window before it is mapped, with the frame the window manager says
        // it will put around it, so that it shows where it stays.
        if (std::optional<QMargins> frame = RequestFrameExtents(this, kFrameWaitMs))
            LastBoxFrame() = *frame;
        frame_ = LastBoxFrame();
        Centre();
        if (QWindow* native = windowHandle()) native->installEventFilter(this);
    }
    // Once mapped the frame is known for certain: placed again if it differs from the one
    // assumed (a window manager that did not answer in time).
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && watched == windowHandle() && isVisible()) {
            if (std::optional<QMargins> frame = FrameExtents(this); frame && *frame != frame_) {
                frame_ = LastBoxFrame() = *frame;
                Centre();
            }
        }
        return QMessageBox::eventFilter(watched, e);
    }
    // The box has one size, fixed while it is shown. Under load a window manager can still
    // report the size the native window was created with (before Qt sized the box); Qt takes
    // that over and, its fixed size being unchanged, never sizes the box again, so the text
    // and buttons would be squeezed into it. Take the box's own size back, a few times at most,
    // so that a window manager that insists on another size is not fought without end.
    void resizeEvent(QResizeEvent* e) override {
        QMessageBox::resizeEvent(e);
        if (isVisible() && minimumSize() == maximumSize() && size() != minimumSize() &&
            sizeTakenBack_ < 3) {
            ++sizeTakenBack_;
            resize(minimumSize());
        }
    }

private:
    // Wide enough for the whole caption: Qt leaves room for the caption but not for the buttons
    // of the title bar, which then shortens the caption. Measured against the size Qt gave the
    // box for its contents (only once it is shown), never against the size last reported.
    void FitCaption() {
        if (!isVisible()) return;
        const int width = MessageBoxWidthForCaption(windowTitle(), style());
        if (minimumWidth() >= width) return;
        setFixedSize(width, layout() && layout()->hasHeightForWidth()
                                ? layout()->totalHeightForWidth(width)
                                : minimumHeight());
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
        Centre();
    }
    // The whole window, frame and title bar included, in the middle of the owner's screen, as
    // every box of the window system sits; never placed by the owner, whose place is not known
    // while it waits to be mapped (a full-screen window just shown).
    void Centre() {
        QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->geometry();
        const QSize whole = size().grownBy(frame_);
        const QPoint client(area.x() + (area.width() - whole.width()) / 2 + frame_.left(),
                            area.y() + (area.height() - whole.height()) / 2 + frame_.top());
        setGeometry(QRect(client, size())); // the client area: Qt may not know the frame yet
    }

    MessageBoxRequest request_;
    QMargins frame_;
    int sizeTakenBack_ = 0;
};

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int id;
};

std::vector<ButtonSpec> ButtonsOf(unsigned buttons) {
    switch (buttons) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT},
                {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

// The window library's words, the same in every language.
QString FixedWord(int id) {
    switch (id) {
    case IDCANCEL:
        return QStringLiteral("Cancel");
    case IDABORT:
        return QStringLiteral("&Abort");
    case IDRETRY:
        return QStringLiteral("&Retry");
    case IDIGNORE:
        return QStringLiteral("&Ignore");
    case IDYES:
        return QStringLiteral("&Yes");
    case IDNO:
        return QStringLiteral("&No");
    default:
        return QStringLiteral("OK");
    }
}

int ShowRequest(const MessageBoxRequest& r) {
    if (auto responder = Responder()) // a copy: the responder may replace itself
        return responder(r);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    if (Application && Application->SessionEnded()) return 0;

    QuizMessageBox box(r, r.owner ? r.owner->window() : nullptr);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    box.setTextFormat(Qt::PlainText);
    switch (r.icon) {
    case TMsgIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    std::vector<ButtonSpec> specs = ButtonsOf(r.buttons);
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const ButtonSpec& s : specs) {
        QPushButton* b = box.addButton(s.button);
        if (r.fixedWords) b->setText(FixedWord(s.id));
        ids.emplace_back(b, s.id);
        if (s.id == r.defaultButton) box.setDefaultButton(b);
        if (r.escapeAnswers && s.id == r.escapeResult) box.setEscapeButton(b);
    }
    if (!r.escapeAnswers) box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (r.flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : ids)
        if (button == clicked) return id;
    return 0;
}

} // namespace

int MessageBoxWidthForCaption(const QString& caption, const QStyle* style) {
    // The caption in a title bar's font (bold, as title bars draw it), with room for the title
    // bar's icon and three buttons and a margin.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int bar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 20;
    return QFontMetrics(font).horizontalAdvance(caption) + 4 * bar + bar / 2;
}

MessageBoxRequest MakeMessageBoxRequest(const QString& text, const QString& caption, unsigned flags,
                                        QWidget* owner) {
    MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.flags = flags;
    r.buttons = flags & MB_TYPEMASK;
    if (r.buttons > MB_RETRYCANCEL) r.buttons = MB_OK;
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        r.icon = TMsgIcon::Stop;
        break;
    case MB_ICONQUESTION:
        r.icon = TMsgIcon::Question;
        break;
    case MB_ICONEXCLAMATION:
        r.icon = TMsgIcon::Warning;
        break;
    case MB_ICONASTERISK:
        r.icon = TMsgIcon::Information;
        break;
    default:
        r.icon = TMsgIcon::None;
        break;
    }
    std::vector<ButtonSpec> specs = ButtonsOf(r.buttons);
    std::size_t def = 0;
    if ((flags & MB_DEFMASK) == MB_DEFBUTTON2)
        def = 1;
    else if ((flags & MB_DEFMASK) == MB_DEFBUTTON3)
        def = 2;
    if (def >= specs.size()) def = 0;
    r.defaultButton = specs[def].id;
    switch (r.buttons) {
    case MB_OK:
        r.escapeResult = IDOK;
        break;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        r.escapeResult = IDCANCEL;
        break;
    default:
        r.escapeAnswers = false;
        r.escapeResult = 0;
        break;
    }
    r.owner = owner;
    return r;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags, QWidget* owner) {
    if (!owner) owner = DefaultOwner();
    return ShowRequest(MakeMessageBoxRequest(text, caption, flags, owner));
}

int MessageBoxFixedWords(const QString& text, const QString& caption, unsigned flags,
                         QWidget* owner) {
    if (!owner) owner = DefaultOwner();
    MessageBoxRequest r = MakeMessageBoxRequest(text, caption, flags, owner);
    r.fixedWords = true;
    return ShowRequest(r);
}

int MessageBoxUnowned(const QString& text, const QString& caption, unsigned flags) {
    return ShowRequest(MakeMessageBoxRequest(text, caption, flags, nullptr));
}

void ShowMessage(const QString& text) {
    ShowRequest(MakeMessageBoxRequest(text, Application ? Application->Title() : QString(), MB_OK,
                                      DefaultOwner()));
}

void SetMessageBoxResponder(std::function<int(const MessageBoxRequest&)> responder) {
    Responder() = std::move(responder);
}
