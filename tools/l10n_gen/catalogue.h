// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk::tools {

// One key of the message catalogue as the key list declares it.
struct CatalogueKey {
    QString name;
    // Empty for a plain text; otherwise the one argument's name.
    QString argument;
    bool integerArgument = false;
    bool englishInDeRu = false;     // de, es, fr, it, ja, ko, pt, ru show the English text
    bool zhTwShowsZh = false;       // zh_TW shows the Simplified Chinese text
    bool sameInAll = false;         // one text, the English one, in every locale
    bool sameInAllButZhTw = false;  // the English text everywhere except zh_TW

    bool hasArgument() const { return !argument.isEmpty(); }
    // Plain texts fill one slot, argument messages two (the text before and after the argument).
    int slotCount() const { return hasArgument() ? 2 : 1; }
};

// One locale class of the catalogue.
struct CatalogueLocale {
    QString name;         // the catalogue's localeName, also the JSON file's base name
    QString className;    // AppLocalizationsDe, ...
    QString baseClass;    // AppLocalizations, or AppLocalizationsZh for the two Chinese regions
    bool hasFile = true;  // zh_CN has no texts of its own
};

// Where a locale takes the text of a key from.
enum class TextSource { Own, English, SimplifiedChinese };

// The key list and every locale's texts, checked and resolved: each locale has a text for every
// slot, taken from its own file or inherited as the key's markers say.
class Catalogue {
public:
    // Reads keys.json and <locale>.json from the folder. Every fault found is appended to errors
    // (the catalogue is unusable when any was).
    static Catalogue load(const QString& folder, QStringList& errors);

    static const QList<CatalogueLocale>& locales();
    static TextSource sourceFor(const CatalogueKey& key, const QString& locale);

    const QList<CatalogueKey>& keys() const { return _keys; }
    int slotCount() const;
    // The locale's resolved texts, one per slot in key order.
    const QStringList& textsOf(const QString& locale) const;
    // One line per locale: its own texts and the inherited ones.
    QStringList coverage() const;

private:
    struct Coverage {
        int own = 0;
        int fromEnglish = 0;
        int fromChinese = 0;
    };

    QList<CatalogueKey> _keys;
    QList<QStringList> _slots;  // by locale index
    QList<Coverage> _coverage;  // by locale index
};

}  // namespace vesk::tools
