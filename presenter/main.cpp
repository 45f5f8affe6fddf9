#include "platform/app/Application.h"
#include "presenter/Presenter.h"

int main(int argc, char** argv) {
    return ApplicationMain(argc, argv, PresenterProgram);
}
