// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/file_error_report_transport.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "diagnostics/state_folder.h"

namespace vesk::diagnostics {

// Keeps error reports in a local file. The constructor only stores the path; each submit() opens
// the file, appends and closes it again, so no handle stays open between reports.
FileErrorReportTransport::FileErrorReportTransport(QString path) : _path(std::move(path)) {}

QString FileErrorReportTransport::defaultPath() {
    return stateFolder() + QStringLiteral("/error-reports.jsonl");
}

void FileErrorReportTransport::submit(const QByteArray& report) {
    QFile file(_path);
    // The steps stop at the first failure. A report of 20 bytes must write 21 with its newline,
    // and the flush brings out errors that buffering would otherwise hide until the file closes.
    const bool written = QDir().mkpath(QFileInfo(_path).absolutePath()) &&
                         file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                         file.write(report + '\n') == report.size() + 1 && file.flush();
    if (!written) {
        throw std::runtime_error("error report file cannot be written: " + _path.toStdString());
    }
}

}  // namespace vesk::diagnostics
