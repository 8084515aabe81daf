// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>

#include <QString>

namespace vesk::records {

// The engine code of each value is its position, counted from 0; the name is what the text form
// of a reference uses.
enum class PresetKind { printer = 0, ink = 1, quality = 2, driver = 3 };
enum class PresetOrigin { system = 0, user = 1, driver = 2 };
enum class PresetOutputTarget { physicalQueue = 0, printToFile = 1 };

QString presetKindName(PresetKind kind);
QString presetOriginName(PresetOrigin origin);

// A preset: where it comes from and its id there. A user preset's id is a UUID. Every engine
// call, stored selection and control key holds a reference in its text form `origin:id`.
class PresetRef {
public:
    PresetRef(PresetOrigin origin, QString id) : _origin(origin), _id(std::move(id)) {}

    // FormatException, with the whole input after each message:
    //   "Invalid preset reference: "        no ":", or it is the first or the last character
    //   "Invalid preset reference origin: " not exactly "system", "user" or "driver"
    //   "Invalid preset reference id: "     the id (all after the first ":") holds a slash or
    //   backslash "Invalid user preset UUID: "        a user id that is not 8-4-4-4-12 hexadecimal
    //   digits
    static PresetRef parse(const QString& text);
    // The reference of a driver profile, checked like any parsed one.
    static PresetRef driver(const QString& id);

    PresetOrigin origin() const noexcept { return _origin; }
    const QString& id() const noexcept { return _id; }
    QString value() const;

    bool operator==(const PresetRef&) const = default;

private:
    PresetOrigin _origin;
    QString _id;
};

size_t qHash(const PresetRef& ref, size_t seed = 0);

}  // namespace vesk::records
