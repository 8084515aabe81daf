// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <vector>

#include <QString>

namespace vesk::core {

// Root of every error the application raises itself. Each carries its message, the call stack
// where it was made, and the text form shown to operators and written to logs.
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString& message() const noexcept { return _message; }
    // Symbolised lazily: capturing is cheap, naming the frames is not.
    QString stackTrace() const;
    virtual QString text() const = 0;
    const char* what() const noexcept override;

private:
    QString _message;
    std::vector<void*> _frames;
    mutable QByteArray _what;
};

// An engine call failed through a status code, an error text or a missing result.
class FfiException : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("FfiException: ") + message(); }
};

// An engine operation answered false; callers show the message as it is.
class RipNativeOperationException : public Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

class StateError : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("Bad state: ") + message(); }
};

class UnsupportedError : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("Unsupported operation: ") + message(); }
};

class FormatException : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("FormatException: ") + message(); }
};

class TimeoutException : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("TimeoutException: ") + message(); }
};

class RangeError : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("RangeError: ") + message(); }
};

class PresetRepositoryException : public Error {
public:
    PresetRepositoryException(QString operation, QString message);
    const QString& operation() const noexcept { return _operation; }
    QString text() const override { return _operation + QStringLiteral(": ") + message(); }

private:
    QString _operation;
};

// An error answered over a host channel.
class PlatformException : public Error {
public:
    PlatformException(QString code, QString message);
    const QString& code() const noexcept { return _code; }
    QString text() const override;

private:
    QString _code;
};

// The dynamic loader's own words (dlopen/dlsym), passed on unchanged.
class NativeLibraryError : public Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

// The text form of anything caught: our errors by their text(), other exceptions by what().
QString errorText(std::exception_ptr error);
// The stack trace of our errors; empty for everything else.
QString errorStackTrace(std::exception_ptr error);

}  // namespace vesk::core
