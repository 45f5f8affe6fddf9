// The end of the desktop session: SIGTERM and SIGHUP end the program through the event loop
// (a self-pipe read by a socket notifier), with exit code 0 and without any close handler.

#include "platform/app/Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &c, 1);
    errno = saved;
}

} // namespace

void InstallSessionEndHandlers() {
    if (g_pipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[64];
        while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        Dispatch([] {
            if (Application)
                Application->EndSession();
            else
                QCoreApplication::exit(0);
        });
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
