#include "TestApp.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dialog_controls_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace

std::unique_ptr<TPanel> MakeShownHost(int width, int height) {
    auto host = std::make_unique<TPanel>(nullptr);
    host->SetBounds(0, 0, width, height);
    QWidget* w = host->Widget();
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return host;
}
