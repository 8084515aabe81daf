// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/error_reporting_config.h"

#include <QRegularExpression>

namespace vesk::diagnostics {

// Derives the identity that error reports give for this build from its channel and build id.
// resolve() without arguments passes the values compiled in to the two-argument overload, which
// does all the checking.
QString toString(ErrorReportingBuildMode mode) {
    switch (mode) {
        case ErrorReportingBuildMode::release:
            break;
    }
    return QStringLiteral("ErrorReportingBuildMode.release");
}

ErrorReportingConfig ErrorReportingConfig::resolve(const QString& channel, const QString& buildId) {
    static const QRegularExpression revisionHash(QStringLiteral("^[0-9a-f]{40}$"));
    const bool hash = revisionHash.match(buildId).hasMatch();
    // A hash with an unlisted channel gives "development" and "local" but keeps the id. With
    // channel "direct" and id "abc" the result is the same two names and no id.
    const bool valid = hash && (channel == QLatin1String("direct") ||
                                channel == QLatin1String("microsoft_store") ||
                                channel == QLatin1String("app_store"));
    ErrorReportingConfig config;
    config.environment = valid ? QStringLiteral("production") : QStringLiteral("development");
    config.distributionChannel = valid ? channel : QStringLiteral("local");
    // Left unset otherwise, so that a malformed id never reaches the config.
    if (hash) {
        config.buildId = buildId;
    }
    return config;
}

ErrorReportingConfig ErrorReportingConfig::resolve() {
    return resolve(QStringLiteral(VESK_DISTRIBUTION_CHANNEL), QStringLiteral(VESK_BUILD_ID));
}

}  // namespace vesk::diagnostics
