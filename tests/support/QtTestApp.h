#pragma once
// The test program's Qt: one QApplication, on the offscreen platform unless QT_QPA_PLATFORM
// names another, in device pixels.

#include <QSize>
#include <QString>
#include <gtest/gtest.h>

class QApplication;

// Makes the QApplication; the caller owns it. With a screen size, the offscreen platform shows
// one screen of that size at 96 dpi, whatever QT_QPA_PLATFORM says.
QApplication* MakeTestQApplication(QSize screen = {});

// Registers an environment that makes the QApplication before the first test and destroys it
// after the last; with a title, also one application object with that title for the whole
// program. Call it from a namespace-scope initializer.
::testing::Environment* AddQtTestEnvironment(const QString& applicationTitle = {});

// After QCoreApplication::exit no event loop runs until QCoreApplication::exec starts again;
// a test that ended the application (or may have posted its end) resets that here.
void ResetQuitState();
