#pragma once
// Shared by the window-layer tests: one QApplication for the test program (offscreen), a fresh
// application object per test with every box recorded and answered by script.

#include "platform/app/Application.h"
#include "tests/support/BoxLog.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline ::testing::Environment* const kQtEnvironment = AddQtTestEnvironment();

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
