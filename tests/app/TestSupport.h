#pragma once
// Shared by the window-layer tests: one QApplication for the test program (offscreen), a fresh
// application object per test, and a scripted message-box responder that records every box.

#include "platform/app/Application.h"

#include <QApplication>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quiz_test";
        static char* argv[] = {name, nullptr};
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Records each box; answers from the queue, then with defaultAnswer. `during` runs while the
// box is "open" (for checks of what happens under a box).
struct BoxLog {
    std::vector<MessageBoxRequest> boxes;
    std::deque<int> answers;
    int defaultAnswer = IDOK;
    std::function<void(const MessageBoxRequest&)> during;
    void Install() {
        SetMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            if (during) during(r);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return defaultAnswer;
        });
    }
};

// After QCoreApplication::exit no event loop runs until QCoreApplication::exec starts again;
// tests that ended the application reset that here.
inline void ResetQuitState() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<TApplication>();
        app_->SetTitle(QStringLiteral("测试标题"));
        boxes_.Install();
    }
    void TearDown() override {
        QCoreApplication::processEvents();
        ResetQuitState();
        SetMessageBoxResponder({});
        app_.reset();
        SetExecutableFolderForTesting(QString());
    }
    BoxLog boxes_;
    std::unique_ptr<TApplication> app_;
};

// Runs `body` from inside a running event loop and returns when that loop has ended; the loop
// ends by itself (Terminate, a quit) or after `timeoutMs` (then timedOut is set).
inline bool RunInLoop(const std::function<void()>& body, int timeoutMs = 30000) {
    bool timedOut = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, body);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.exit(99);
    });
    guard.start(timeoutMs);
    loop.exec();
    return !timedOut;
}
