/*
 * Sets up the connection with the given password, binds the question query to it, then opens both.
 */
#include "presenter/Unit2.h"

#include "questiondb/QuestionDb.h"

TDataModule2* DataModule2 = nullptr;

TDataModule2::TDataModule2(const QString& databasePassword) {
    questiondb::SetupConnection(ADOConnection1, databasePassword);
    questiondb::SetupQuestionQuery(ADOQuery1, ADOConnection1);
    questiondb::OpenAtCreation(ADOConnection1, ADOQuery1);
}
