// A tiny program on the application object, run by the tests out of process.
//   wait       shows a form and waits (for a signal)
//   box        the same, with a message box open
//   terminate  ends itself through Terminate
//   fail       fails while creating its form (last-resort handler, exit code 1)
//   folder     prints the executable's folder
#include "platform/app/Application.h"
#include "platform/controls/Forms.h"

#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char* g_mode = "wait";

class ProbeForm : public TForm {
public:
    ProbeForm() {
        if (std::strcmp(g_mode, "fail") == 0)
            throw EOleException(QStringLiteral("Could not find file 'db.DLL'"));
        SetBorderStyle(bsNone);
        OnClose = [](TObject*, TCloseAction&) {
            std::puts("close-handler");
            std::fflush(stdout);
        };
    }
};

ProbeForm* Form1 = nullptr;

void Ready() {
    std::puts("ready");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_mode = argv[1];
    const int code = ApplicationMain(argc, argv, [] {
        SetMessageBoxResponder([](const MessageBoxRequest& r) {
            if (std::strcmp(g_mode, "box") == 0) {
                SetMessageBoxResponder({});
                Ready();
                return MessageBox(r.text, r.caption, r.flags, r.owner); // a real one
            }
            std::printf("box[%s]{%s}\n", r.caption.toUtf8().constData(),
                        r.text.toUtf8().constData());
            std::fflush(stdout);
            return IDOK;
        });
        Application->Initialize();
        Application->SetTitle(QStringLiteral("probe"));
        Application->CreateForm(Form1);
        if (std::strcmp(g_mode, "folder") == 0) {
            std::printf("folder{%s}\n", ExecutableFolder().toUtf8().constData());
            return;
        }
        QTimer::singleShot(0, [] {
            if (std::strcmp(g_mode, "box") == 0)
                MessageBox(QStringLiteral("open"), QStringLiteral("c"), MB_YESNO);
            else if (std::strcmp(g_mode, "terminate") == 0)
                Application->Terminate();
            else
                Ready();
        });
        Application->Run();
    });
    std::printf("exit-code %d\n", code);
    return code;
}
