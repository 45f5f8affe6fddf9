// Makes a question database: make_question_db <folder holding db.key> <new file> [--empty]
// The sample questions go in unless --empty is given. An existing file is never replaced.

#include "questiondb/QuestionDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--empty") != 0)) {
        std::fprintf(stderr, "usage: %s <folder holding db.key> <new file> [--empty]\n", argv[0]);
        return 2;
    }
    // The password reader wants the folder with its final "/".
    QString keyDir = QDir(QFile::decodeName(argv[1])).path();
    if (!keyDir.endsWith(QLatin1Char('/'))) keyDir += QLatin1Char('/');
    const QString out = QFile::decodeName(argv[2]);
    const QFileInfo target(out);
    if (target.exists() || target.isSymLink()) {
        std::fprintf(stderr, "%s already exists; it was left as it is.\n", argv[2]);
        return 1;
    }
    try {
        const QString password = questiondb::ReadDatabasePassword(keyDir);
        // Refuses a file that appeared meanwhile, and leaves nothing behind when it fails.
        questiondb::CreateQuestionDatabase(out, password,
                                           argc == 4 ? std::vector<questiondb::QuestionText>{}
                                                     : questiondb::SampleQuestions());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
