// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vesk::records {

class LayoutSnapshot;

// How each named field is typed, and how the engine bridge carries it. Param is the type of the
// constructor argument, Record the type of the stored field.
namespace print_setting {

template <typename T>
struct Plain {
    using Param = T;
    using Record = T;
};

struct Text : Plain<QString> {};
struct Flag : Plain<bool> {};
struct Integer : Plain<qint64> {};
struct Real : Plain<double> {};
// A flag the engine carries as "Bidirectional" / "Unidirectional".
struct Direction : Plain<bool> {};
// Channel names in order; the engine carries them joined with ",".
struct Channels : Plain<QStringList> {};
// The mirror actually applied: the engine decides it, and a record built without one follows
// the user's mirror choice.
struct Mirror {
    using Param = std::optional<bool>;
    using Record = bool;
};

}  // namespace print_setting

// The constructor's named arguments, each with its default. Build with designated initializers:
// PrintSettings({.inputSlot = "Front", .imageMirrorHorizontal = true}).
struct PrintSettingsParams {
#define VESK_PRINT_SETTING(kind, name, init) print_setting::kind::Param name = init;
#include "records/print_settings_fields.inc"
#undef VESK_PRINT_SETTING
};

// The print settings of the current page as the application holds them: a plain mutable record.
class PrintSettings {
public:
    using Params = PrintSettingsParams;

    explicit PrintSettings(const Params& params = {});

    // Equal field by field, driverProfileId included.
    PrintSettings copy() const;
    LayoutSnapshot layoutSnapshot() const;

    bool operator==(const PrintSettings&) const = default;

    // Set by the engine bridge from the engine's copy; never sent back to the engine.
    QString driverProfileId;

#define VESK_PRINT_SETTING(kind, name, init) print_setting::kind::Record name{};
#include "records/print_settings_fields.inc"
#undef VESK_PRINT_SETTING

private:
    template <typename T>
    static const T& fromParam(const T& value) {
        return value;
    }
    // Only the effective mirror is optional; it depends on the user's mirror assigned before it.
    bool fromParam(const std::optional<bool>& value) const {
        return value.value_or(imageMirrorHorizontal);
    }
};

}  // namespace vesk::records
