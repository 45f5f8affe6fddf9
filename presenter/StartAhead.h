#pragma once
// Work of the start done ahead, on one worker thread, while the main thread sets up the
// application and creates the windows: decoding the built-in background, opening the question
// database (its key derivation) and decoding bg.jpg. The start takes each result only where it
// is what the usual step would produce at that moment; every other case, and every error,
// goes the usual way at its usual place.

#include <thread>

class StartAhead {
public:
    StartAhead();
    // Waits for the thread and frees what the start did not take.
    ~StartAhead();
    StartAhead(const StartAhead&) = delete;
    StartAhead& operator=(const StartAhead&) = delete;

private:
    std::thread worker_;
};
