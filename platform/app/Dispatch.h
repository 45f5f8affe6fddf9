#pragma once
// The one way into program code from the event loop. Every handler that Qt calls (click, mouse,
// key, timer, show, close, resize, menu, queued call, a model's callback) runs through Dispatch:
// an exception never crosses the event loop, it goes to the application's default error handler
// and the event is abandoned.
//
// Inside a paint or a model's data() no box may open: wrap such code in a NoBoxScope (or use
// DispatchNoBox); an error raised there is kept and reported once control is back in the loop.

#include <exception>
#include <utility>

namespace quiz_detail {
void ReportException(const std::exception& e) noexcept;
void ReportUnknownException() noexcept;
} // namespace quiz_detail

// Runs f; returns false when it raised (the error has been reported or queued for reporting).
template <class F> bool Dispatch(F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        quiz_detail::ReportException(e);
    } catch (...) {
        quiz_detail::ReportUnknownException();
    }
    return false;
}

// While one exists, errors handed to the default error handler are queued, not shown; they are
// reported from the event loop right after.
class NoBoxScope {
public:
    NoBoxScope() noexcept;
    ~NoBoxScope();
    NoBoxScope(const NoBoxScope&) = delete;
    NoBoxScope& operator=(const NoBoxScope&) = delete;
    static bool Active() noexcept;
};

template <class F> bool DispatchNoBox(F&& f) noexcept {
    NoBoxScope scope;
    return Dispatch(std::forward<F>(f));
}
