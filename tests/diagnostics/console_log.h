// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Collects the application's console lines (Qt's message output) for the life of a test.

#include <QStringList>
#include <QtGlobal>

namespace vesk::test {

class ConsoleLog {
public:
    ConsoleLog() : _previous(qInstallMessageHandler(&ConsoleLog::collect)) { active() = this; }
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;
    ~ConsoleLog() {
        qInstallMessageHandler(_previous);
        active() = nullptr;
    }

    const QStringList& lines() const { return _lines; }
    // The lines that begin with `prefix`.
    QStringList starting(const QString& prefix) const {
        QStringList found;
        for (const QString& line : _lines) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }

private:
    static ConsoleLog*& active() {
        static ConsoleLog* log = nullptr;
        return log;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (active() != nullptr) {
            active()->_lines << message;
        }
    }

    QtMessageHandler _previous;
    QStringList _lines;
};

}  // namespace vesk::test
