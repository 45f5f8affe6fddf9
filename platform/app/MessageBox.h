#pragma once
// Message boxes, the Windows way: MessageBox(text, caption, flags) returns IDOK, IDYES, ...
// Every box of the programs goes through here. Tests install a responder that sees each request
// and answers it instead of a real box.

#include <QString>
#include <functional>

class QStyle;
class QWidget;

// Buttons (low nibble).
constexpr unsigned MB_OK = 0x00000000;
constexpr unsigned MB_OKCANCEL = 0x00000001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002;
constexpr unsigned MB_YESNOCANCEL = 0x00000003;
constexpr unsigned MB_YESNO = 0x00000004;
constexpr unsigned MB_RETRYCANCEL = 0x00000005;
constexpr unsigned MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr unsigned MB_ICONHAND = 0x00000010;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x00000020;
constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x00000040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x000000F0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x00000000;
constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
constexpr unsigned MB_DEFBUTTON3 = 0x00000200;
constexpr unsigned MB_DEFMASK = 0x00000F00;
// Modality and placement (accepted; every box is application-modal and stays above its owner).
constexpr unsigned MB_APPLMODAL = 0x00000000;
constexpr unsigned MB_SYSTEMMODAL = 0x00001000;
constexpr unsigned MB_TASKMODAL = 0x00002000;
constexpr unsigned MB_SETFOREGROUND = 0x00010000;
constexpr unsigned MB_TOPMOST = 0x00040000;

// Answers. 0 means the box could not be shown.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class TMsgIcon { None, Stop, Question, Warning, Information };

struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned flags = 0;
    unsigned buttons = MB_OK;       // flags & MB_TYPEMASK
    TMsgIcon icon = TMsgIcon::None; // from flags & MB_ICONMASK
    int defaultButton = IDOK;       // the ID of the button that Enter answers
    bool escapeAnswers = true; // false for Yes/No and Abort/Retry/Ignore: Esc and close do nothing
    int escapeResult = IDOK;   // what Esc and the close button answer when they answer
    QWidget* owner = nullptr;  // the window the box is transient for; null = owned by none
    // The window library's own box: its buttons say "OK", "Cancel", ... in every language,
    // where the system's boxes take the desktop's words.
    bool fixedWords = false;
};

// Shows a box owned by `owner`, or by the application's active window when owner is null.
int MessageBox(const QString& text, const QString& caption, unsigned flags,
               QWidget* owner = nullptr);

// A box of the window library itself (a grid's confirmation): as MessageBox, with the library's
// fixed English button words.
int MessageBoxFixedWords(const QString& text, const QString& caption, unsigned flags,
                         QWidget* owner = nullptr);

// A box owned by no window (the last-resort handler's).
int MessageBoxUnowned(const QString& text, const QString& caption, unsigned flags);

// The simple box: text, one OK, no icon, centred on the screen, the application title as caption.
void ShowMessage(const QString& text);

// Test seam: while set, every box is handed to the responder instead of being shown; its answer
// is the box's result. Pass an empty function to show real boxes again.
void SetMessageBoxResponder(std::function<int(const MessageBoxRequest&)> responder);

// The width a box needs for its whole caption in the title bar, with the title bar's buttons.
int MessageBoxWidthForCaption(const QString& caption, const QStyle* style);

// Builds the request that a call would show (used by the real box and by the seam).
MessageBoxRequest MakeMessageBoxRequest(const QString& text, const QString& caption, unsigned flags,
                                        QWidget* owner);
