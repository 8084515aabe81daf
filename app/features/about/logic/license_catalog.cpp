// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/about/logic/license_catalog.h"

#include <map>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::about {

// Reads licence notices from two sources and turns them into searchable rows. The native notices
// file and the JSON registry are each parsed into plain records, collectLicenses makes those into
// a catalogue, and filtered picks matching rows from it without changing it. Each row lower-cases
// its search text once, when it is built, from the members already moved into place, so
// _searchable has to stay declared after _name and _text.
LicenseListEntry::LicenseListEntry(QString name, QString text, bool unavailable)
    : _name(std::move(name))
    , _text(std::move(text))
    , _unavailable(unavailable)
    , _searchable((_name + QLatin1Char('\n') + _text).toLower()) {}

bool LicenseListEntry::matches(const QString& q, const QString& unavailableText) const {
    if (q.isEmpty() || _searchable.contains(q)) {
        return true;
    }
    // The wording arrives with each call, so it cannot be part of the stored search text and is
    // lower-cased on every search.
    return _unavailable && (QLatin1Char('\n') + unavailableText).toLower().contains(q);
}

QList<LicenseListEntry> LicenseCatalog::filtered(const QString& query,
                                                 const QString& unavailableText) const {
    const QString q = query.trimmed().toLower();
    QList<LicenseListEntry> result;
    for (const QList<LicenseListEntry>* list : {&nativeNotices, &packageNotices}) {
        for (const LicenseListEntry& entry : *list) {
            if (entry.matches(q, unavailableText)) {
                result.append(entry);
            }
        }
    }
    return result;
}

QList<NativeLicenseNotice> AssetNativeLicenseRepository::loadNotices() const {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The flag marks the failure, not the empty text: a readable but empty file gives the same
        // text with false.
        return {{kName, QString(), true}};
    }
    return {{kName, QString::fromUtf8(file.readAll()), false}};
}

QList<LicenseRegistryEntry> bundledLicenseRegistry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Malformed JSON, or a top level that is not an array, leaves nothing to loop over and gives
    // an empty list, as an unreadable file does.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QList<LicenseRegistryEntry> entries;
    for (const QJsonValue value : document.array()) {
        const QJsonObject entry = value.toObject();
        LicenseRegistryEntry read;
        for (const QJsonValue package : entry.value(QLatin1String("packages")).toArray()) {
            read.packages.append(package.toString());
        }
        for (const QJsonValue paragraph : entry.value(QLatin1String("paragraphs")).toArray()) {
            read.paragraphs.append(paragraph.toString());
        }
        entries.append(read);
    }
    return entries;
}

LicenseCatalog collectLicenses(const QList<NativeLicenseNotice>& notices,
                               const QList<LicenseRegistryEntry>& registry) {
    // std::map on QString orders by UTF-16 code units: capitals before small letters.
    std::map<QString, QString> collected;
    for (const LicenseRegistryEntry& entry : registry) {
        const QString text = entry.paragraphs.join(QStringLiteral("\n\n"));
        for (const QString& package : entry.packages) {
            // A package met for the first time starts from an empty string. One named by two
            // entries with texts A and B ends up with "A\nB\n".
            collected[package] += text + QLatin1Char('\n');
        }
    }
    LicenseCatalog catalog;
    for (const auto& [name, text] : collected) {
        catalog.packageNotices.append(LicenseListEntry(name, text, false));
    }
    for (const NativeLicenseNotice& notice : notices) {
        catalog.nativeNotices.append(
            LicenseListEntry(AssetNativeLicenseRepository::kName, notice.text, notice.unavailable));
    }
    return catalog;
}

}  // namespace vesk::about
