// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/release_abi_report.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::ffi {

namespace {

// Qt writes only whole documents; a one-element array gives its escaping for a single value.
QByteArray jsonText(const QJsonValue& value) {
    // The value 1 becomes "[1]", three bytes, and mid(1, 1) leaves "1"; a text keeps its quotes
    // and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

void ReleaseAbiReport::set(const QString& key, const QJsonValue& value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

QJsonValue ReleaseAbiReport::value(const QString& key) const {
    for (const auto& entry : _entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    // Undefined tells a key never set from one set to null, as "buildId" is for a build without an
    // id.
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray ReleaseAbiReport::toJson() const {
    QByteArray json = "{";
    for (const auto& [key, value] : _entries) {
        // Size 1 means only the opening brace is there, so the first entry gets no comma and an
        // empty report gives "{}".
        if (json.size() > 1) {
            json += ',';
        }
        json += jsonText(key) + ':' + jsonText(value);
    }
    return json + '}';
}

}  // namespace vesk::ffi
