// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk::about {

// The notices file of the native components, or why it could not be read.
struct NativeLicenseNotice {
    QString name;
    QString text;
    bool unavailable = false;
};

// One entry of the licence registry: the packages it names and its paragraphs.
struct LicenseRegistryEntry {
    QStringList packages;
    QStringList paragraphs;
};

// One row of the notices page.
class LicenseListEntry {
public:
    LicenseListEntry(QString name, QString text, bool unavailable);

    const QString& name() const noexcept { return _name; }
    const QString& text() const noexcept { return _text; }
    bool unavailable() const noexcept { return _unavailable; }
    // q is already trimmed and lower-cased; an empty q matches every entry.
    bool matches(const QString& q, const QString& unavailableText) const;

private:
    QString _name;
    QString _text;
    bool _unavailable;
    QString _searchable;  // name, "\n" and text, lower-cased once
};

struct LicenseCatalog {
    QList<LicenseListEntry> nativeNotices;
    QList<LicenseListEntry> packageNotices;

    // The entries whose name or text contains the trimmed query in any case, native notices
    // first; an unavailable entry matches its unavailable text as well.
    QList<LicenseListEntry> filtered(const QString& query, const QString& unavailableText) const;
};

// Reads the notices file built into the application. Never fails: a file that cannot be read
// gives one unavailable notice.
class AssetNativeLicenseRepository {
public:
    static inline const QString kName = QStringLiteral("THIRD_PARTY_NOTICES.md");
    static inline const QString kAsset = QStringLiteral(":/assets/licenses/THIRD_PARTY_NOTICES.md");

    explicit AssetNativeLicenseRepository(QString path = kAsset) : _path(std::move(path)) {}
    QList<NativeLicenseNotice> loadNotices() const;

private:
    QString _path;
};

// The licence texts of the application's libraries built into the application; empty when the
// registry cannot be read.
QList<LicenseRegistryEntry> bundledLicenseRegistry(
    const QString& path = QStringLiteral(":/licenses/registry.json"));

// One row per package the registry names, its entries' texts collected in registry order and
// the rows sorted by name in character-code order; the notices as native rows.
LicenseCatalog collectLicenses(const QList<NativeLicenseNotice>& notices,
                               const QList<LicenseRegistryEntry>& registry);

}  // namespace vesk::about
