#pragma once
// Where the presenter keeps its settings: section "canshu" of opt.ini, in the program's folder.

#include "platform/app/Application.h"

#include <QString>

inline const QString kSettingsSection = QStringLiteral("canshu");

inline QString SettingsPath() {
    return ExecutableFolder() + QStringLiteral("opt.ini");
}
