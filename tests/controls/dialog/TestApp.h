#pragma once
// A Qt application for the whole test binary, and a top-level container to put controls on.

#include "platform/controls/StdCtrls.h"

#include <memory>

// A shown, active top-level panel; controls made on it are destroyed with it.
std::unique_ptr<TPanel> MakeShownHost(int width = 700, int height = 300);
