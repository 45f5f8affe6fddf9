#include "platform/app/Application.h"
#include "presenter/Presenter.h"
#include "presenter/StartAhead.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    // Qt fakes bold only below 64 pixels; "黑体" has no bold face and the titles are bigger.
    qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
    const StartAhead ahead;
    return ApplicationMain(argc, argv, PresenterProgram);
}
