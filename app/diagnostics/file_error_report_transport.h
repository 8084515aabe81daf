// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "diagnostics/error_reporting_client.h"

namespace vesk::diagnostics {

// Appends each report as one line to a file, for builds without a reporting service.
class FileErrorReportTransport final : public ErrorReportTransport {
public:
    explicit FileErrorReportTransport(QString path);

    // <state folder>/error-reports.jsonl
    static QString defaultPath();

    void submit(const QByteArray& report) override;

private:
    QString _path;
};

}  // namespace vesk::diagnostics
