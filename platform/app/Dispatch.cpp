/*
 * Counts open NoBoxScope objects and hands errors caught by Dispatch to the application's handler,
 * or, with no application, to an untitled stop box.
 */
#include "platform/app/Dispatch.h"

#include "platform/app/Application.h"

namespace {
// One count per thread, so nested scopes add up and Active holds while any is open.
thread_local int g_noBoxDepth = 0;
}

NoBoxScope::NoBoxScope() noexcept {
    ++g_noBoxDepth;
}
NoBoxScope::~NoBoxScope() {
    --g_noBoxDepth;
}
bool NoBoxScope::Active() noexcept {
    return g_noBoxDepth > 0;
}

namespace quiz_detail {

void ReportException(const std::exception& e) noexcept {
    if (Application) {
        Application->HandleException(e);
        return;
    }
    // No application object (early start or a test without one): the same box, untitled.
    try {
        if (dynamic_cast<const EAbort*>(&e)) return;
        MessageBox(DefaultErrorText(ExceptionMessage(e)), QString(), MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
}

void ReportUnknownException() noexcept {
    try {
        ReportException(Exception(QStringLiteral("Unknown exception")));
    } catch (...) {
    }
}

} // namespace quiz_detail
