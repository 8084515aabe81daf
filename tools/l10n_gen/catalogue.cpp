// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace vesk::tools {

namespace {

// Loads a folder of translations into one flat list of texts per locale, collecting problems in an
// error list so that one run can report many. load reads the keys first, then walks the locales in
// table order, and sourceFor decides for each key whether the text comes from the locale's own
// file or is copied from the en or zh list. Those two lists must therefore exist before a locale
// borrows from them. Texts follow key order in each list, and textsOf and coverage match lists to
// locales by position.
const QString kPrefix = QStringLiteral("prefix");
const QString kSuffix = QStringLiteral("suffix");

// Checks only that the file opens and parses. The top-level shape is left to the callers:
// parseKeys needs an array, load an object.
bool readJson(const QString& path, QJsonDocument& document, QStringList& errors) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errors << QStringLiteral("%1: invalid JSON at offset %2: %3")
                      .arg(path)
                      .arg(parseError.offset)
                      .arg(parseError.errorString());
        return false;
    }
    return true;
}

// Line breaks are the only control characters a text may hold.
bool hasForbiddenControl(const QString& text) {
    // Tabs and carriage returns are control characters too, so a text with Windows line ends is
    // refused for its carriage return.
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control && c != u'\n') {
            return true;
        }
    }
    return false;
}

// A key with an invalid or repeated name is dropped. Other faults are reported but the key is
// kept, so that load can still check the locale files against it.
QList<CatalogueKey> parseKeys(const QJsonDocument& document, const QString& path,
                              QStringList& errors) {
    QList<CatalogueKey> keys;
    if (!document.isArray()) {
        errors << QStringLiteral("%1: expected an array of keys").arg(path);
        return keys;
    }
    static const QRegularExpression identifier(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    QSet<QString> seen;
    for (const QJsonValue value : document.array()) {
        const QJsonObject object = value.toObject();
        CatalogueKey key;
        key.name = object.value(QStringLiteral("key")).toString();
        // An entry that is not an object, or has no key field, arrives here with an empty name and
        // fails the pattern as well.
        if (!identifier.match(key.name).hasMatch()) {
            errors << QStringLiteral("%1: invalid key name \"%2\"").arg(path, key.name);
            continue;
        }
        if (seen.contains(key.name)) {
            errors << QStringLiteral("%1: key %2 is listed twice").arg(path, key.name);
            continue;
        }
        seen.insert(key.name);
        for (auto it = object.begin(); it != object.end(); ++it) {
            static const QStringList known{QStringLiteral("key"), QStringLiteral("argument"),
                                           QStringLiteral("type"), QStringLiteral("inherit")};
            if (!known.contains(it.key())) {
                errors << QStringLiteral("%1: key %2 has unknown field \"%3\"")
                              .arg(path, key.name, it.key());
            }
        }
        if (object.contains(QStringLiteral("argument"))) {
            key.argument = object.value(QStringLiteral("argument")).toString();
            const QString type = object.value(QStringLiteral("type")).toString();
            if (!identifier.match(key.argument).hasMatch()) {
                errors << QStringLiteral("%1: key %2 has an invalid argument name")
                              .arg(path, key.name);
            }
            if (type != QLatin1String("int") && type != QLatin1String("text")) {
                errors << QStringLiteral("%1: key %2: argument type must be \"int\" or \"text\"")
                              .arg(path, key.name);
            }
            // A wrong type has been reported above; the key then goes on as one with a text
            // argument.
            key.integerArgument = type == QLatin1String("int");
        } else if (object.contains(QStringLiteral("type"))) {
            errors << QStringLiteral("%1: key %2 has a type but no argument").arg(path, key.name);
        }
        for (const QJsonValue marker : object.value(QStringLiteral("inherit")).toArray()) {
            const QString m = marker.toString();
            if (m == QLatin1String("englishInDeRu")) {
                key.englishInDeRu = true;
            } else if (m == QLatin1String("zhTwShowsZh")) {
                key.zhTwShowsZh = true;
            } else if (m == QLatin1String("sameInAll")) {
                key.sameInAll = true;
            } else if (m == QLatin1String("sameInAllButZhTw")) {
                key.sameInAllButZhTw = true;
            } else {
                errors << QStringLiteral("%1: key %2 has unknown marker \"%3\"")
                              .arg(path, key.name, m);
            }
        }
        // englishInDeRu and zhTwShowsZh count as one group because they affect different locales
        // and may be combined. Both together give 1, which is allowed; sameInAll with zhTwShowsZh
        // gives 2, which is an error.
        const int exclusive = int(key.sameInAll) + int(key.sameInAllButZhTw) +
                              int(key.englishInDeRu || key.zhTwShowsZh);
        if (exclusive > 1) {
            errors << QStringLiteral("%1: key %2 combines markers that exclude each other")
                          .arg(path, key.name);
        }
        keys << key;
    }
    return keys;
}

// The localeTexts of one entry of a locale file, or an empty list (with an error) when it is
// malformed.
QStringList parseEntry(const CatalogueKey& key, const QJsonValue& value, const QString& where,
                       QStringList& errors) {
    QStringList pieces;
    if (!key.hasArgument()) {
        if (!value.isString()) {
            errors << QStringLiteral("%1: %2 must be a text").arg(where, key.name);
            return {};
        }
        pieces << value.toString();
    } else {
        const QJsonObject object = value.toObject();
        // Exactly two fields, both of them texts, leaves no room for a misspelt or extra field.
        if (!value.isObject() || object.size() != 2 || !object.value(kPrefix).isString() ||
            !object.value(kSuffix).isString()) {
            errors << QStringLiteral(
                          "%1: %2 takes an argument and must be {\"prefix\": text, "
                          "\"suffix\": text}")
                          .arg(where, key.name);
            return {};
        }
        pieces << object.value(kPrefix).toString() << object.value(kSuffix).toString();
    }
    // Only the joined text must not be empty: an empty prefix with the suffix " files" passes,
    // while two empty pieces fail.
    if (pieces.join(QString()).isEmpty()) {
        errors << QStringLiteral("%1: empty text for %2").arg(where, key.name);
        return {};
    }
    for (const QString& piece : pieces) {
        if (hasForbiddenControl(piece)) {
            errors << QStringLiteral("%1: %2 holds a control character").arg(where, key.name);
            return {};
        }
    }
    return pieces;
}

// The result serves both as the locale name that load looks up and as the name shown in its error
// message. Own would come out as zh, so call this only for a borrowed text.
QString sourceName(TextSource source) {
    return source == TextSource::English ? QStringLiteral("en") : QStringLiteral("zh");
}

}  // namespace

// The order matters: en stands first and zh before zh_CN and zh_TW, because load copies texts from
// lists it has already built. Positions here are also the indexes into _slots and _coverage. zh_CN
// is marked as having no file, since sourceFor takes all of its texts from zh.
const QList<CatalogueLocale>& Catalogue::locales() {
    static const QList<CatalogueLocale> list{
        {QStringLiteral("en"), QStringLiteral("AppLocalizationsEn"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("de"), QStringLiteral("AppLocalizationsDe"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("es"), QStringLiteral("AppLocalizationsEs"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("fr"), QStringLiteral("AppLocalizationsFr"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("it"), QStringLiteral("AppLocalizationsIt"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("ja"), QStringLiteral("AppLocalizationsJa"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("ko"), QStringLiteral("AppLocalizationsKo"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("pt"), QStringLiteral("AppLocalizationsPt"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("ru"), QStringLiteral("AppLocalizationsRu"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("zh"), QStringLiteral("AppLocalizationsZh"),
         QStringLiteral("AppLocalizations"), true},
        {QStringLiteral("zh_CN"), QStringLiteral("AppLocalizationsZhCn"),
         QStringLiteral("AppLocalizationsZh"), false},
        {QStringLiteral("zh_TW"), QStringLiteral("AppLocalizationsZhTw"),
         QStringLiteral("AppLocalizationsZh"), true},
    };
    return list;
}

// The first matching rule wins, so the order of the checks is part of the result.
TextSource Catalogue::sourceFor(const CatalogueKey& key, const QString& locale) {
    if (locale == QLatin1String("en")) {
        return TextSource::Own;
    }
    // Decided before the markers are looked at. For a sameInAll key this still ends in the English
    // text, because the zh list it copies from took that text from en.
    if (locale == QLatin1String("zh_CN")) {
        return TextSource::SimplifiedChinese;
    }
    if (key.sameInAll) {
        return TextSource::English;
    }
    if (locale == QLatin1String("zh_TW")) {
        return key.zhTwShowsZh ? TextSource::SimplifiedChinese : TextSource::Own;
    }
    // zh_TW has been answered above, so this covers the remaining locales, zh included.
    if (key.sameInAllButZhTw) {
        return TextSource::English;
    }
    if (locale == QLatin1String("zh")) {
        return TextSource::Own;
    }
    // Every locale not settled above gets here, so the marker gives the English text in es or ja
    // just as in de and ru.
    return key.englishInDeRu ? TextSource::English : TextSource::Own;
}

// Always returns a catalogue, so the caller must look at errors to learn whether it is usable. If
// the keys cannot be read or none remain, it comes back without any texts.
Catalogue Catalogue::load(const QString& folder, QStringList& errors) {
    Catalogue catalogue;
    const QString keysPath = folder + QStringLiteral("/keys.json");
    QJsonDocument keysDocument;
    if (!readJson(keysPath, keysDocument, errors)) {
        return catalogue;
    }
    catalogue._keys = parseKeys(keysDocument, keysPath, errors);
    if (catalogue._keys.isEmpty()) {
        errors << QStringLiteral("%1: no keys").arg(keysPath);
        return catalogue;
    }

    QSet<QString> known;
    for (const CatalogueKey& key : catalogue._keys) {
        known.insert(key.name);
    }
    QHash<QString, int> localeIndex;
    for (const CatalogueLocale& locale : locales()) {
        const QString where = locale.name + QStringLiteral(".json");
        QJsonObject entries;
        if (locale.hasFile) {
            QJsonDocument document;
            // When this fails the entries stay empty, so each key that needs its own text is
            // reported as missing too.
            if (readJson(folder + u'/' + where, document, errors)) {
                if (!document.isObject()) {
                    errors << QStringLiteral("%1: expected one object of key to text").arg(where);
                }
                entries = document.object();
            }
        }
        // An unknown key is only reported; the loop below goes by the key list and never picks it
        // up.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!known.contains(it.key())) {
                errors << QStringLiteral("%1: unknown key %2").arg(where, it.key());
            }
        }

        QStringList localeTexts;
        Coverage coverage;
        for (const CatalogueKey& key : catalogue._keys) {
            const TextSource source = sourceFor(key, locale.name);
            // The slot where this key's texts start. It is the same in each locale, because each
            // list takes the keys in the same order with the same number of slots: after keys of 1
            // and 2 slots, the third key starts at 3.
            const qsizetype first = localeTexts.size();
            if (source != TextSource::Own) {
                // A text of its own would be ignored for a borrowed key, so it is reported
                // instead.
                if (entries.contains(key.name)) {
                    errors << QStringLiteral("%1: %2 must show the %3 text; remove it")
                                  .arg(where, key.name, sourceName(source));
                }
                // A source that is not loaded yet would fall back to index 0, the en list, without
                // an error, which is why the locale order must hold. value returns a copy, and the
                // const reference keeps it alive for the loop.
                const QStringList& inherited =
                    catalogue._slots.value(localeIndex.value(sourceName(source)));
                for (int i = 0; i < key.slotCount(); ++i) {
                    localeTexts << inherited.value(first + i);
                }
                ++(source == TextSource::English ? coverage.fromEnglish : coverage.fromChinese);
                continue;
            }
            QStringList pieces;
            if (!entries.contains(key.name)) {
                errors << QStringLiteral("%1: missing text for %2").arg(where, key.name);
            } else {
                pieces = parseEntry(key, entries.value(key.name), where, errors);
            }
            // A missing or malformed entry still takes up its full number of slots, filled with
            // empty texts. Without them the later keys of this locale would shift, and so would
            // the texts that other locales copy from it.
            while (pieces.size() < key.slotCount()) {
                pieces << QString();
            }
            localeTexts << pieces;
            // Coverage counts keys, not slots, so a key with a prefix and a suffix adds one.
            ++coverage.own;
        }
        // The index is taken before the list is appended, when the size is still the position the
        // list is about to get.
        localeIndex.insert(locale.name, int(catalogue._slots.size()));
        catalogue._slots << localeTexts;
        catalogue._coverage << coverage;
    }
    return catalogue;
}

// The length of each locale's list, as load builds it.
int Catalogue::slotCount() const {
    int count = 0;
    for (const CatalogueKey& key : _keys) {
        count += key.slotCount();
    }
    return count;
}

const QStringList& Catalogue::textsOf(const QString& locale) const {
    static const QStringList none;
    const QList<CatalogueLocale>& all = locales();
    // Bounded by both sizes, because a load that stopped at the keys leaves _slots empty while the
    // locale table is full. In that case, as for an unknown locale, the caller gets the shared
    // empty list.
    for (qsizetype i = 0; i < all.size() && i < _slots.size(); ++i) {
        if (all[i].name == locale) {
            return _slots[i];
        }
    }
    return none;
}

// One line per loaded locale. The closing word is fixed text, so the lines hold only for a
// catalogue that loaded without errors.
QStringList Catalogue::coverage() const {
    QStringList lines;
    const QList<CatalogueLocale>& all = locales();
    for (qsizetype i = 0; i < all.size() && i < _coverage.size(); ++i) {
        const Coverage& c = _coverage[i];
        // Five characters fit the longest names, zh_CN and zh_TW, and the counts are padded to
        // three, so the columns line up.
        lines << QStringLiteral("%1 %2 own, %3 from en, %4 from zh: complete")
                     .arg(all[i].name.leftJustified(5))
                     .arg(c.own, 3)
                     .arg(c.fromEnglish, 3)
                     .arg(c.fromChinese, 3);
    }
    return lines;
}

}  // namespace vesk::tools
