// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "abi/rip_setting_choices.h"

namespace vesk::records {

class LayoutSnapshot;

// How each field of the one field list (abi/rip_print_settings_fields.inc) is typed here. Param is
// the type of the constructor argument, Record the type of the stored field; fromDefault turns
// the list's default, written as the engine's slot holds it, into the Param's.
namespace print_setting {

template <typename T>
struct Plain {
    using Param = T;
    using Record = T;
    template <typename Default>
    static T fromDefault(const Default& init) {
        return T(init);
    }
};

struct Text : Plain<QString> {};
struct Flag : Plain<bool> {};
struct Integer : Plain<qint64> {};
struct Real : Plain<double> {};
// A flag the engine carries as "Bidirectional" / "Unidirectional". Only the exact word turns the
// direction off, so an empty or unknown text reads as bidirectional.
struct Direction : Plain<bool> {
    static bool fromEngineText(const QString& text) { return text != rip_choice::kUnidirectional; }
    static QString toEngineText(bool bidirectional) {
        return QString::fromLatin1(rip_choice::printDirection(bidirectional));
    }
    static bool fromDefault(const char* init) { return fromEngineText(QString::fromUtf8(init)); }
};
// Channel names in order; the engine carries them joined with "," without escaping, so an
// empty name leaves two adjacent commas on the way out and is dropped on the way in.
struct Channels : Plain<QStringList> {
    static QStringList fromEngineText(const QString& text) {
        return text.split(u',', Qt::SkipEmptyParts);
    }
    static QString toEngineText(const QStringList& names) { return names.join(u','); }
    static QStringList fromDefault(const char* init) {
        return fromEngineText(QString::fromUtf8(init));
    }
};
// The mirror actually applied: the engine decides it, and a record built without one follows
// the user's mirror choice.
struct Mirror {
    using Param = std::optional<bool>;
    using Record = bool;
    static Param fromDefault(bool) { return std::nullopt; }
};
// Filled in by the engine and never sent back: no constructor argument, only the stored text.
struct EngineText {
    struct Param {};
    using Record = QString;
    static Param fromDefault(const char*) { return {}; }
};

}  // namespace print_setting

// The constructor's named arguments, each with its default. Build with designated initializers:
// PrintSettings({.inputSlot = "Front", .imageMirrorHorizontal = true}).
struct PrintSettingsParams {
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    print_setting::app::Param name = print_setting::app::fromDefault(init);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
};

// The print settings of the current page as the application holds them: a plain mutable record.
class PrintSettings {
public:
    using Params = PrintSettingsParams;

    explicit PrintSettings(const Params& params = {});

    // Equal field by field, the engine's own texts included.
    PrintSettings copy() const;
    LayoutSnapshot layoutSnapshot() const;

    bool operator==(const PrintSettings&) const = default;

#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    print_setting::app::Record name{};
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING

private:
    template <typename T>
    static void assign(T& field, const T& value) {
        field = value;
    }
    // Only the effective mirror is optional; it depends on the user's mirror assigned before it.
    void assign(bool& field, const std::optional<bool>& value) const {
        field = value.value_or(imageMirrorHorizontal);
    }
    // The engine's own texts are set by the bridge, never by the constructor.
    static void assign(QString&, print_setting::EngineText::Param) {}
};

}  // namespace vesk::records
