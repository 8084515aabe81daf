// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vesk::test {

// The debug output written while it lives, one entry per message.
class ConsoleCapture {
public:
    // The handler is installed before s_lines is set; handle drops whatever arrives in between.
    ConsoleCapture() : _previous(qInstallMessageHandler(&ConsoleCapture::handle)) {
        s_lines = &lines;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ~ConsoleCapture() {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
    }

    QStringList lines;

private:
    // Qt takes a plain function here, so the list is reached through s_lines. Warnings and other
    // types are dropped, not passed on to _previous.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtDebugMsg && s_lines != nullptr) {
            s_lines->append(message);
        }
    }

    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous;
};

}  // namespace vesk::test
