#include "questiondb/QuestionDb.h"

namespace questiondb {
QString SelectAllStatement() {
    return QStringLiteral("select *  from 题");
}
QString FetchByNumberStatement(const QString& n) {
    return QStringLiteral("SELECT * from 题 where 编号=") + n;
}
QString DeleteAllStatement() {
    return QStringLiteral("Delete * from 题");
}
TCipherSettings CipherSettings() {
    return {4096, 64000};
}
QString BuildConnectionString(const QString&) {
    return {};
}
QString ReadDatabasePassword(const QString&) {
    return {};
}
void SetupConnection(TADOConnection&, const QString&) {}
void SetupQuestionQuery(TADOQuery&, TADOConnection&) {}
void OpenAtCreation(TADOConnection&, TADOQuery&) {}
const std::vector<QuestionText>& SampleQuestions() {
    static std::vector<QuestionText> v;
    return v;
}
void CreateQuestionDatabase(const QString&, const QString&, const std::vector<QuestionText>&) {}
} // namespace questiondb
