#pragma once
// The question database: its connection settings, the password setting, the table layout, the
// statements both programs send, and the making of a new database.

#include "platform/db/ADODB.h"

#include <QString>

#include <utility>
#include <vector>

namespace questiondb {

// The table and its columns.
inline const QString kTable = QStringLiteral("题");
inline const QString kNumber = QStringLiteral("编号");   // integer, given by the database
inline const QString kQuestion = QStringLiteral("题目"); // long text
inline const QString kAnswer = QStringLiteral("答案");   // long text

inline const QString kDatabaseFile = QStringLiteral("db.DLL"); // by bare name: working dir
inline const QString kPasswordFile = QStringLiteral("db.key"); // in the executable's folder

// The three statements.
QString SelectAllStatement();                          // "select *  from 题"
QString FetchByNumberStatement(const QString& number); // "SELECT * from 题 where 编号=" + number
QString DeleteAllStatement();                          // "Delete * from 题"

// Page size and key derivation of our banks.
TCipherSettings CipherSettings();

// The 19-parameter connection string with the given database password.
QString BuildConnectionString(const QString& password);

// The password from "db.key" in exeDir (which ends in "/"): one line, without its final LF or
// CR LF. EPasswordSetting naming the file when it is missing, unreadable or not one line.
QString ReadDatabasePassword(const QString& exeDir);

// Gives ADOConnection1 and ADOQuery1 the settings both programs use.
void SetupConnection(TADOConnection& connection, const QString& password);
void SetupQuestionQuery(TADOQuery& query, TADOConnection& connection);
// Opens them as their owner is created: the connection reports its own failure through its
// error handler, then the query's opening tries once more and lets that failure propagate.
void OpenAtCreation(TADOConnection& connection, TADOQuery& query);

using QuestionText = std::pair<QString, QString>; // question, answer
// About thirty general-knowledge questions in Chinese, some over several lines.
const std::vector<QuestionText>& SampleQuestions();

// Creates a new database file at path with the table and the given records. Fails (Exception)
// when the file already exists or cannot be made, with the system's reason where it gave one
// ("Cannot create "<path>": Permission denied."); never leaves a half-made file or its journal.
void CreateQuestionDatabase(const QString& path, const QString& password,
                            const std::vector<QuestionText>& records = {});

} // namespace questiondb
