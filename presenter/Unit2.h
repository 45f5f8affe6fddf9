#pragma once
// The data module: the connection to the question database and the question table query.

#include "platform/db/ADODB.h"

#include <QString>

class TDataModule2 {
public:
    // Both open while the module is created: the connection reports its own failure, then the
    // query tries the connection once more and a second failure leaves this constructor.
    explicit TDataModule2(const QString& databasePassword);
    TDataModule2(const TDataModule2&) = delete;
    TDataModule2& operator=(const TDataModule2&) = delete;

    TADOConnection ADOConnection1{QStringLiteral("ADOConnection1")};
    TADOQuery ADOQuery1{QStringLiteral("ADOQuery1")};
};

extern TDataModule2* DataModule2;
