// bank_editor: the question-bank editor.

#include "editor/Unit1.h"
#include "platform/app/Application.h"
#include "questiondb/QuestionDb.h"

// Sets the title and reads the database password from the executable's folder before creating the
// form, whose constructor opens the database; then runs the loop.
int main(int argc, char** argv) {
    return ApplicationMain(argc, argv, [] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("蓝湾题库制作"));
        DatabasePassword = questiondb::ReadDatabasePassword(ExecutableFolder());
        Application->CreateForm(Form1);
        Application->Run();
    });
}
