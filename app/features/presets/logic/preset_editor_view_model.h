// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoroTask>
#include <QList>
#include <QString>

#include "core/observable.h"
#include "records/preset_editor_draft.h"
#include "records/preset_models.h"
#include "records/preset_ref.h"

namespace vesk::models {
class PresetRepository;
}

namespace vesk::presets {

// The pages of the editor; which kind offers which is the screen's business.
enum class PresetEditorCategory { general = 0, hardware = 1, calibration = 2, quality = 3 };

// Why the editor shows its error band. The order is fixed: screens and tests index texts by it.
enum class PresetEditorErrorCode {
    loadFailed = 0,
    saveFailed,
    selectionFailed,
    deleteFailed,
    nameRequired,
    qualityOwnerImmutable,
    qualityOwnerMustBeUser,
    printerFieldsRequired,
    printerDefaultQualityInvalid,
    inkFieldsRequired,
    inkCalibrationIdentityRequired,
    inkDensityRange,
    inkCorrectionRange,
    inkRenderingIntentInvalid,
    qualityResolutionUnsupported,
    qualityFieldsRequired,
    qualityFeatherRange,
    invalidNumber,
    iccMustStayInUserProfiles,
    iccImportFailed,
    iccDeleteFailed,
    iccProfileInUse,
};

// `message` is the text form of the failure behind the error; "" for a refused edit or a
// validation failure.
struct PresetEditorError {
    PresetEditorErrorCode code = PresetEditorErrorCode::loadFailed;
    QString message{};

    bool operator==(const PresetEditorError&) const = default;
};

// The model behind the preset editor: one printer, ink or quality draft loaded from the
// repository with what the engine offers for it, the forms' changes applied under the rules
// that keep a draft consistent, validation, saving (optionally under a new name), deletion, and
// the ICC library of ink calibration rows. Every operation turns failures into `error`; none
// throws. Listeners hear changed() after each change of state, unless a member says otherwise.
class PresetEditorViewModel : public core::Observable {
    Q_OBJECT

public:
    using PrinterChange =
        std::function<records::PrinterPresetEditorDraft(const records::PrinterPresetEditorDraft&)>;
    using InkChange =
        std::function<records::InkPresetEditorDraft(const records::InkPresetEditorDraft&)>;
    using QualityChange =
        std::function<records::QualityPresetEditorDraft(const records::QualityPresetEditorDraft&)>;
    using SavedCallback = std::function<void(records::PresetKind, const records::PresetRef&)>;
    // Asks the operator for a file; none when they chose nothing.
    using IccPick = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Arguments {
        models::PresetRepository& repository;
        records::PresetKind kind;
        records::PresetRef ref;
        // An ink's calibration rows are shown for this printer's driver; a quality's owner.
        std::optional<records::PresetRef> printerRef{};
        // The resolution of the current print settings: its calibration row opens first.
        QString currentResolution{};
        // After every save that reached the engine, also when selecting it then failed.
        SavedCallback onSaved{};
    };

    explicit PresetEditorViewModel(Arguments arguments, QObject* parent = nullptr);

    // (Re)loads the draft and what the engine offers for it; a failure leaves `loaded` false
    // with a loadFailed error. Drops a running ICC import. Notifies.
    void load();
    // Notifies only when the category changes.
    void selectCategory(PresetEditorCategory category);

    // Each takes a function giving the changed copy of the current draft, or the changes, and is
    // ignored for a draft of another kind. Marks the draft dirty and notifies. The functions are
    // taken by template, so that a braced list of changes never reads as a function.
    template <std::invocable<const records::PrinterPresetEditorDraft&> Change>
    void updatePrinter(Change&& change) {
        changePrinter(PrinterChange(std::forward<Change>(change)));
    }
    void updatePrinter(const records::PrinterPresetEditorDraft::Changes& changes);
    template <std::invocable<const records::QualityPresetEditorDraft&> Change>
    void updateQuality(Change&& change) {
        changeQuality(QualityChange(std::forward<Change>(change)));
    }
    void updateQuality(const records::QualityPresetEditorDraft::Changes& changes);
    template <std::invocable<const records::InkPresetEditorDraft&> Change>
    void updateInk(Change&& change) {
        changeInk(InkChange(std::forward<Change>(change)));
    }
    void updateInk(const records::InkPresetEditorDraft::Changes& changes);
    // Puts `row` in place of the ink's row with its driver and resolution.
    void replaceInkCalibration(const records::InkCalibrationDraft& row);
    // Records (code given) or clears a form field's input error; notifies when that changed.
    void setFieldError(const QString& field, std::optional<PresetEditorErrorCode> code);

    // The library entry's path into the draft's row of `row`'s identity.
    void selectIccProfile(const records::IccProfileItem& item,
                          const records::InkCalibrationDraft& row);
    // Picks a file, imports it into the managed library and writes the copy's path into the
    // row of `row`'s identity as the draft holds it when the import ends. True when imported;
    // a result arriving after dispose(), load(), cancel() or another import changes nothing.
    QCoro::Task<bool> pickAndImportIccProfile(IccPick pick, records::InkCalibrationDraft row);
    bool canDeleteIccProfile(const records::IccProfileItem& item) const;
    bool deleteImportedIccProfile(const records::IccProfileItem& item);

    // Saves a dirty user preset under its reference; false for a system one, which only Save As
    // stores.
    bool save();
    // Saves as a new user preset named `name` (trimmed).
    bool saveAs(const QString& name);
    // Deletes the preset; on success listeners are not notified (the screen closes).
    bool deletePreset();
    // Back to the draft last loaded or saved; drops a running ICC import.
    void cancel();
    // Nothing is notified afterwards; pending work ends without touching the model.
    void dispose() override;

    records::PresetKind kind() const { return _kind; }
    const records::PresetRef& ref() const { return _ref; }
    const std::optional<records::PresetRef>& printerRef() const { return _printerRef; }
    const QString& currentResolution() const { return _currentResolution; }

    // Unset until the first load succeeded.
    const std::optional<records::PresetEditorDraft>& draft() const { return _draft; }
    // The draft's name; "" before the first load.
    QString draftName() const;
    const records::PrinterPresetEditorDraft* printerDraft() const;
    const records::InkPresetEditorDraft* inkDraft() const;
    const records::QualityPresetEditorDraft* qualityDraft() const;

    PresetEditorCategory category() const { return _category; }
    const std::optional<records::PresetRef>& savedRef() const { return _savedRef; }
    // The loaded or last saved preset, else the one asked for.
    const records::PresetRef& effectiveRef() const { return _savedRef ? *_savedRef : _ref; }
    const std::optional<PresetEditorError>& error() const { return _error; }
    bool disposed() const { return isDisposed(); }
    int generation() const { return _generation; }
    bool importingIcc() const { return _importingIcc; }
    const QList<records::IccProfileItem>& iccProfiles() const { return _iccProfiles; }
    bool loaded() const { return _loaded; }
    bool dirty() const { return _dirty; }
    const std::optional<QString>& inkDriverId() const { return _inkDriverId; }
    // The name of that driver as the operator knows it; its id when the engine gave none.
    const QString& inkDriverName() const { return _inkDriverName; }
    const QString& ownerPrinterClass() const { return _ownerPrinterClass; }
    // In the order the fields first reported them.
    const std::vector<std::pair<QString, PresetEditorErrorCode>>& fieldErrors() const {
        return _fieldErrors;
    }
    const records::PrintEngineOptionCapabilities& options() const { return _options; }

    // The printer draft's class, else the quality owner's.
    QString printerClass() const;
    bool isSystem() const;
    bool isReadOnlyDriver() const;
    bool canDelete() const;
    // The ink's rows for the printer's driver, in draft order.
    QList<records::InkCalibrationDraft> visibleInkCalibrations() const;
    std::optional<QString> initiallyExpandedInkResolution() const;
    // A custom printer whose draft still names an input slot its engine has none of.
    bool canClearCustomInputSlot() const;

private:
    void changePrinter(const PrinterChange& change);
    void changeQuality(const QualityChange& change);
    void changeInk(const InkChange& change);
    void setDraft(records::PresetEditorDraft draft);
    std::optional<PresetEditorError> firstFieldError() const;
    void refreshPrinterOptions(const records::PrinterPresetEditorDraft& draft);
    // The draft normalised against the options at its resolution; unchanged on failure.
    records::QualityPresetEditorDraft refreshQualityOptions(
        const records::QualityPresetEditorDraft& draft);
    // The first failure, or none when the draft may be saved.
    std::optional<PresetEditorErrorCode> validationFailure() const;
    bool validate();
    bool saveDraft(bool asNew);
    // The draft's row of `identity`'s driver and resolution with the path, when there is one.
    bool listsIccProfile(const QString& path) const;
    bool writeIccPath(const records::InkCalibrationDraft& identity, const QString& path);
    void fail(PresetEditorErrorCode code, QString message = {});

    models::PresetRepository& _repository;
    const records::PresetKind _kind;
    const records::PresetRef _ref;
    const std::optional<records::PresetRef> _printerRef;
    const QString _currentResolution;
    const SavedCallback _onSaved;

    std::optional<records::PresetEditorDraft> _original;
    std::optional<records::PresetEditorDraft> _draft;
    PresetEditorCategory _category;
    std::optional<records::PresetRef> _savedRef;
    std::optional<PresetEditorError> _error;
    int _generation = 0;
    bool _importingIcc = false;
    QList<records::IccProfileItem> _iccProfiles;
    bool _loaded = false;
    bool _dirty = false;
    std::optional<QString> _inkDriverId;
    QString _inkDriverName;
    QString _ownerPrinterClass;
    std::vector<std::pair<QString, PresetEditorErrorCode>> _fieldErrors;
    records::PrintEngineOptionCapabilities _options;
};

}  // namespace vesk::presets
