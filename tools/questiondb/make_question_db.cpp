// Makes a question database: make_question_db <folder holding db.key> <file> [--empty]
// The file is replaced as a whole; the sample questions go in unless --empty is given.

#include "questiondb/QuestionDb.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--empty") != 0)) {
        std::fprintf(stderr, "usage: %s <folder holding db.key> <file> [--empty]\n", argv[0]);
        return 2;
    }
    const QString keyDir = QFile::decodeName(argv[1]);
    const QString out = QFile::decodeName(argv[2]);
    const QString temp = out + QStringLiteral(".new");
    try {
        const QString password = questiondb::ReadDatabasePassword(keyDir);
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        questiondb::CreateQuestionDatabase(temp, password,
                                           argc == 4 ? std::vector<questiondb::QuestionText>{}
                                                     : questiondb::SampleQuestions());
        QFile::remove(out);
        if (!QFile::rename(temp, out)) {
            QFile::remove(temp);
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
