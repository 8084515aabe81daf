// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

namespace vesk::host {

// A failure of the remembered-file stores. The description is what the user interface gets as
// the message of its channel error.
class FileAccessError : public std::exception {
public:
    enum class Kind {
        UnsupportedFile,  // not absolute, another extension, or not a regular file
        NoPermission,     // the file was found but this process may not use it
        NotFound,         // a remembered file that is gone
        System,           // the file system's own failure, or a damaged store
    };

    FileAccessError(Kind kind, QString description)
        : _kind(kind), _description(std::move(description)), _what(_description.toUtf8()) {}

    static FileAccessError unsupportedFile() {
        return {Kind::UnsupportedFile,
                QStringLiteral("The file could not be used because its location or type is not "
                               "supported.")};
    }

    Kind kind() const noexcept { return _kind; }
    const QString& description() const noexcept { return _description; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    Kind _kind;
    QString _description;
    QByteArray _what;
};

// "<action> "<path>": <strerror(errnum)>", as a System error.
FileAccessError systemError(const QString& action, const QString& path, int errnum);

}  // namespace vesk::host
