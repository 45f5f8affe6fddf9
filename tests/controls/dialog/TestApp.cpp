/*
 * Registers the binary's Qt test environment once, and builds the shown, active top-level host
 * panel that the dialog tests put controls on.
 */
#include "TestApp.h"

#include "tests/support/QtTestApp.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
const auto* const kEnvironment = AddQtTestEnvironment();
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
