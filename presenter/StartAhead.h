#pragma once
// Work of the start done ahead, on two worker threads, while the main thread sets up the
// application and creates the windows: one opens the question database (deriving its key) and
// reads the question table as the data module's query will, the other sets up fontconfig and
// decodes the built-in background and then bg.jpg. The start takes each result only where it is
// what the usual step would produce at that moment; every other case, and every error, goes the
// usual way at its usual place.

#include <thread>

class StartAhead {
public:
    StartAhead();
    // Waits for the threads and frees what the start did not take.
    ~StartAhead();
    StartAhead(const StartAhead&) = delete;
    StartAhead& operator=(const StartAhead&) = delete;

private:
    std::thread database_;
    std::thread pictures_;
};
