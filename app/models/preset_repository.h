// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QList>
#include <QString>

// The part of the preset repository and its records that the print settings model reads.

namespace vesk::records {

enum class PresetKind { printer = 0, ink = 1, quality = 2, driver = 3 };
enum class PresetOrigin { system = 0, user = 1, driver = 2 };

// A preset: where it comes from and its id there; `value()` is the text form `origin:id`.
class PresetRef {
public:
    PresetRef(PresetOrigin origin, QString id) : _origin(origin), _id(std::move(id)) {}

    PresetOrigin origin() const noexcept { return _origin; }
    const QString& id() const noexcept { return _id; }
    QString value() const {
        static const char* const names[] = {"system", "user", "driver"};
        return QLatin1String(names[int(_origin)]) + u':' + _id;
    }

    bool operator==(const PresetRef&) const = default;

private:
    PresetOrigin _origin;
    QString _id;
};

struct PresetItem {
    PresetKind kind = PresetKind::printer;
    PresetRef ref;
    QString name;
    QString detail;
    bool compatible = false;
    QString reason;

    bool operator==(const PresetItem&) const = default;
};

struct PrintEngineOption {
    QString value;
    QString label;
    double maxPageWidthMm = 0;

    bool operator==(const PrintEngineOption&) const = default;
};

struct PrintEngineOptionCapabilities {
    QList<PrintEngineOption> inputSlots;
    QList<PrintEngineOption> dithers;
    QList<PrintEngineOption> weaves;
    QList<PrintEngineOption> directions;
    bool featherSupported = false;

    bool operator==(const PrintEngineOptionCapabilities&) const = default;
};

struct WorkspacePresetLocalState {
    std::optional<PresetRef> printerRef;
    std::optional<PresetRef> inkRef;
    std::optional<PresetRef> qualityRef;

    bool operator==(const WorkspacePresetLocalState&) const = default;
};

struct QualityPresetEditorDraft {
    QString resolution;

    bool operator==(const QualityPresetEditorDraft&) const = default;
};

using PresetEditorDraft = std::variant<std::monostate, QualityPresetEditorDraft>;

}  // namespace vesk::records

namespace vesk::models {

// Reads what the engine stores about printer configuration. Failures are
// core::PresetRepositoryException naming the operation.
class PresetRepository {
public:
    PresetRepository() = default;
    PresetRepository(const PresetRepository&) = delete;
    PresetRepository& operator=(const PresetRepository&) = delete;
    virtual ~PresetRepository() = default;

    virtual QList<records::PresetItem> inks(const records::PresetRef& printerRef) = 0;
    virtual QList<records::PresetItem> qualities(const records::PresetRef& printerRef) = 0;
    virtual records::PresetEditorDraft editorDraft(
        records::PresetKind kind, const records::PresetRef& ref,
        const std::optional<records::PresetRef>& printerRef = std::nullopt) = 0;
    // The message says "not ready" while the driver data loads.
    virtual records::PrintEngineOptionCapabilities engineOptions(
        const records::PresetRef& printerRef, const QString& resolution) = 0;
    virtual records::WorkspacePresetLocalState workspaceLocalState() = 0;
};

}  // namespace vesk::models
