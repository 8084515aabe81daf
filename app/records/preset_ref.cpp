// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/preset_ref.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include "core/errors.h"

namespace vesk::records {

namespace {

// Reads the text form `origin:id` of a preset reference into a checked PresetRef and writes it
// back, and gives kinds and origins their names. Parsing splits at the first colon, matches the
// origin exactly and then checks the id; the first check that fails throws, with the whole input
// in the message. The public constructor checks nothing, so these rules hold for parsed references
// alone.
core::FormatException invalid(const char* what, const QString& text) {
    return core::FormatException(QLatin1String(what) + text);
}

bool isUuid(const QString& id) {
    // Anchored at both ends: nothing before or after, not even a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return pattern.match(id).hasMatch();
}

}  // namespace

QString presetKindName(PresetKind kind) {
    switch (kind) {
        case PresetKind::printer:
            return QStringLiteral("printer");
        case PresetKind::ink:
            return QStringLiteral("ink");
        case PresetKind::quality:
            return QStringLiteral("quality");
        case PresetKind::driver:
            return QStringLiteral("driver");
    }
    // A number cast into the enum without being one of its values comes out as its decimal digits:
    // 7 gives "7".
    return QString::number(static_cast<int>(kind));
}

QString presetOriginName(PresetOrigin origin) {
    switch (origin) {
        case PresetOrigin::system:
            return QStringLiteral("system");
        case PresetOrigin::user:
            return QStringLiteral("user");
        case PresetOrigin::driver:
            return QStringLiteral("driver");
    }
    return QString::number(static_cast<int>(origin));
}

PresetRef PresetRef::parse(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // No colon gives -1, which `<= 0` catches together with an empty origin. For "user:" the colon
    // is at 4 and the size is 5, so the id would be empty.
    if (colon <= 0 || colon == text.size() - 1) {
        throw invalid("Invalid preset reference: ", text);
    }
    const QStringView originName = QStringView(text).left(colon);
    PresetOrigin origin;
    if (originName == u"system") {
        origin = PresetOrigin::system;
    } else if (originName == u"user") {
        origin = PresetOrigin::user;
    } else if (originName == u"driver") {
        origin = PresetOrigin::driver;
    } else {
        throw invalid("Invalid preset reference origin: ", text);
    }
    // Later colons stay in the id: "driver:a:b" has the id "a:b".
    QString id = text.mid(colon + 1);
    if (id.contains(u'/') || id.contains(u'\\')) {
        throw invalid("Invalid preset reference id: ", text);
    }
    if (origin == PresetOrigin::user && !isUuid(id)) {
        throw invalid("Invalid user preset UUID: ", text);
    }
    return PresetRef(origin, std::move(id));
}

PresetRef PresetRef::driver(const QString& id) {
    // An empty id gives "driver:" and so throws.
    return parse(QStringLiteral("driver:") + id);
}

QString PresetRef::value() const {
    return presetOriginName(_origin) + u':' + _id;
}

size_t qHash(const PresetRef& ref, size_t seed) {
    // Hashes the same two fields that equality compares, so equal references hash alike.
    return qHashMulti(seed, static_cast<int>(ref.origin()), ref.id());
}

}  // namespace vesk::records
