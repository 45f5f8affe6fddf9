#pragma once
// The exception classes of the platform layer. Every failure the programs report is one of these;
// the class name is what the last-resort handler prints.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

#define QUIZ_DECLARE_EXCEPTION(Name, Base)                                                         \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    };

QUIZ_DECLARE_EXCEPTION(EConvertError, Exception)     // strict whole-number conversion
QUIZ_DECLARE_EXCEPTION(EIniFileException, Exception) // "Unable to write to %s"
QUIZ_DECLARE_EXCEPTION(EDatabaseError, Exception)    // dataset errors: field not found, state
QUIZ_DECLARE_EXCEPTION(EOleException, Exception)     // errors of the database engine itself
QUIZ_DECLARE_EXCEPTION(EFOpenError, Exception)       // "Cannot open file "%s". %s"
QUIZ_DECLARE_EXCEPTION(EInvalidGraphic, Exception)   // a picture of an unknown kind
QUIZ_DECLARE_EXCEPTION(EJPEG, Exception)             // libjpeg's own messages
QUIZ_DECLARE_EXCEPTION(EPNGError, Exception)         // libpng's own messages
QUIZ_DECLARE_EXCEPTION(EPasswordSetting, Exception)  // the database password setting is unusable
QUIZ_DECLARE_EXCEPTION(EAbort, Exception) // a silent abort: the error handler shows nothing
QUIZ_DECLARE_EXCEPTION(EInvalidOperation, Exception) // a control used in a way it does not allow
