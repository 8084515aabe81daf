// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <utility>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace vesk::ffi {

// The release self-check's report: a JSON object whose keys stay in the order they were first
// set (QJsonObject sorts them), so readers can rely on where "ok" stands.
class ReleaseAbiReport {
public:
    // Setting a key again replaces its value and keeps its place.
    void set(const QString& key, const QJsonValue& value);
    // Undefined for a key never set.
    QJsonValue value(const QString& key) const;
    // Compact: no spaces or line breaks.
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QJsonValue>> _entries;
};

}  // namespace vesk::ffi
