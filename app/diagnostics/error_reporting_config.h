// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

namespace vesk::diagnostics {

enum class ErrorReportingBuildMode { release };

// "ErrorReportingBuildMode.release".
QString toString(ErrorReportingBuildMode mode);

// The build's identity in error reports, made from the distribution channel and the build id
// that are fixed when the application is built.
struct ErrorReportingConfig {
    QString environment;          // "production" for a valid distribution build, else "development"
    QString distributionChannel;  // the build's channel when valid, else "local"
    ErrorReportingBuildMode buildMode = ErrorReportingBuildMode::release;
    std::optional<QString> buildId;  // present when it has the form of a revision hash

    // A build is valid when its id is 40 lower-case hexadecimal digits and its channel one of
    // "direct", "microsoft_store" and "app_store"; the id is kept on the first condition alone.
    static ErrorReportingConfig resolve(const QString& channel, const QString& buildId);
    // From this build's settings.
    static ErrorReportingConfig resolve();

    bool operator==(const ErrorReportingConfig&) const = default;
};

}  // namespace vesk::diagnostics
