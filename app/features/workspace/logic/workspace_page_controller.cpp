// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/workspace_page_controller.h"

#include <type_traits>
#include <variant>

#include "core/errors.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/maintenance_lock.h"
#include "models/preset_repository.h"
#include "models/preview_planes.h"
#include "models/print_settings_model.h"

namespace vesk::workspace {

namespace {

// The labels of the page's own values (those the operator sets in the dock, which a preset
// only proposes) that differ between `before` and `after`.
QStringList changedPageValues(const records::PrintSettings& before,
                              const records::PrintSettings& after, const l10n::AppStrings& texts) {
    QStringList changed;
    // Labels are appended in the order of the calls below, so the operator's message keeps one
    // fixed order. If only whiteChokeMM and inputSlot differ, the result is the white choke label
    // followed by the input slot label.
    const auto note = [&](bool differs, const QString& label) {
        if (differs) {
            changed << label;
        }
    };
    note(before.printContentMode != after.printContentMode, texts.printContent());
    note(before.whitePlateMode != after.whitePlateMode, texts.whiteMode());
    note(before.removeWhiteBackground != after.removeWhiteBackground,
         texts.removeWhiteBackground());
    note(before.whiteBackgroundThreshold != after.whiteBackgroundThreshold,
         texts.whiteBackgroundThreshold());
    note(before.whiteChokeMM != after.whiteChokeMM, texts.whiteChoke());
    note(before.layerOrder != after.layerOrder, texts.layerOrder());
    note(before.autoMirrorByLayerOrder != after.autoMirrorByLayerOrder,
         texts.autoMirrorByLayerOrder());
    note(before.inputSlot != after.inputSlot, texts.inputSlot());
    return changed;
}

}  // namespace

using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;

namespace {

// An editor's model goes once the events already queued for it are handled.
void discard(presets::PresetEditorViewModel* editor) {
    // dispose() stops the model at once, but its memory stays until control returns to the event
    // loop. An editor can therefore be discarded from within one of its own callbacks and still be
    // returned through.
    editor->dispose();
    editor->deleteLater();
}

// The selected printer and where it prints, as one text.
QString outputKey(const WorkspaceDockViewModel& dock) {
    const std::optional<records::PresetRef>& printer = dock.selectedPrinterRef();
    const QString target = std::visit(
        [](const auto& chosen) {
            using Target = std::decay_t<decltype(chosen)>;
            if constexpr (std::is_same_v<Target, FileOutputTarget>) {
                return QStringLiteral("file");
            } else if constexpr (std::is_same_v<Target, TcpOutputTarget>) {
                return QStringLiteral("tcp ") + chosen.host + u':' + QString::number(chosen.port);
            } else {
                // Every alternative other than file and TCP is compiled through this branch, so
                // each must have a queueName; a new target type without one fails to build until
                // it gets its own case.
                return QStringLiteral("queue ") + chosen.queueName;
            }
        },
        dock.outputTarget());
    // Without a selected printer the key starts with the line break, so it still differs between
    // targets.
    return (printer ? printer->value() : QString()) + u'\n' + target;
}

}  // namespace

WorkspacePageController::WorkspacePageController(Services services, QObject* parent)
    : QObject(parent), _services(services) {
    const QPointer<WorkspacePageController> self(this);
    // Both callbacks hold a plain `this`. That holds up because the controller owns the dock and
    // disposes it in dispose(), after which the dock calls nothing back.
    _dock = std::make_unique<WorkspaceDockViewModel>(
        _services.repository, _services.scheduler, [this] { _onConfigurationChanged(); },
        [this] { return _saveSettings(); });
    // Runs on each notification of the dock, whatever its reason, so both calls get the current
    // state rather than a description of what changed.
    connect(_dock.get(), &WorkspaceDockViewModel::changed, this, [this] {
        _syncMaintenanceAccess();
        // The last run's word is about the printer and where it printed.
        _services.appState.noteOutputChanged(outputKey(*_dock));
    });
    // A project made for a printer this workspace lacks takes the printer chosen for it.
    _dock->setProjectMismatch(
        [&settings = _services.settings] { return !settings.presetSelectionCompatible(); });

    _replacementBinding = std::make_unique<projects::WorkspaceReplacementReloadBinding>(
        _services.replacement,
        [self] {
            // The reload can run a frame after it was asked for, so the controller may be
            // destroyed or merely disposed by then; the two tests cover one case each.
            if (self && !self->_disposed) {
                self->_dock->reloadForProjectReplacement();
            }
        },
        [self](std::function<void()> action) {
            if (self) {
                core::afterFrame(self->_services.scheduler, self, std::move(action));
            }
        });

    // Recorded before connecting, so the first change signal is compared with the real starting
    // value and not taken for the end of a queue reload.
    _lastQueueLoading = _services.settings.printerQueueLoading();
    connect(&_services.settings, &models::PrintSettingsModel::changed, this,
            [this] { _onSettingsChanged(); });
}

WorkspacePageController::~WorkspacePageController() {
    // Repeats nothing if the owner has already called dispose(), which returns early the second
    // time.
    dispose();
}

bool WorkspacePageController::queueRebindRequired() const {
    return _services.appState.needsQueueBinding();
}

void WorkspacePageController::syncInitialized() {
    // May be called any number of times. The scheduled flag stops a second request before the
    // frame is over, and the done flag stops one after the load, so the dock's first read happens
    // once.
    if (_disposed || !_services.appState.isInitialized() || _initialLoadScheduled ||
        _initialLoadDone) {
        return;
    }
    _initialLoadScheduled = true;
    const QPointer<WorkspacePageController> self(this);
    core::afterFrame(_services.scheduler, this, [self] {
        if (!self) {
            return;
        }
        self->_initialLoadScheduled = false;
        if (self->_disposed || self->_initialLoadDone) {
            return;
        }
        // Set before load(), because load() notifies listeners, and a call of syncInitialized()
        // from one of them must not schedule another load.
        self->_initialLoadDone = true;
        self->_dock->load();
        self->_syncMaintenanceAccess();
    });
}

// The engine reloads its printer queues in the background; once that ends, the printer list
// is read again after the next frame, unless the flag flipped back before it.
void WorkspacePageController::_onSettingsChanged() {
    // The settings model signals changes of many kinds, so only a flip of the loading flag since
    // the last signal counts here.
    const bool loading = _services.settings.printerQueueLoading();
    if (_disposed || loading == _lastQueueLoading) {
        return;
    }
    _lastQueueLoading = loading;
    // Raised on each flip, even those that schedule nothing, so that a read scheduled earlier
    // becomes void. If loading ends with token 5 and starts again with token 6 before the frame is
    // over, the read holding 5 does nothing; the next end gets token 7 and reads.
    const int token = ++_observationToken;
    // Before the initial load no refresh is needed, as load() reads the lists in full.
    if (loading || !_initialLoadDone) {
        return;
    }
    const QPointer<WorkspacePageController> self(this);
    core::afterFrame(_services.scheduler, this, [self, token] {
        if (!self || self->_disposed || self->_observationToken != token ||
            self->_services.settings.printerQueueLoading()) {
            return;
        }
        self->_dock->refreshPresetKind(PresetKind::printer);
    });
}

void WorkspacePageController::rotatePage(int degrees) {
    if (_disposed) {
        return;
    }
    models::PrintSettingsModel& settings = _services.settings;
    // The argument is a step added to the stored rotation: 90 stored and 90 given pass 180 on. The
    // sum is not wrapped here, so 270 and 90 reach the setter as 360. The setter runs before the
    // preview, which is rendered from the stored settings.
    settings.setImageRotationDegrees(settings.settings().imageRotationDegrees + degrees);
    _services.appState.previewPlanes().generatePreview(settings.settings());
}

void WorkspacePageController::refreshPrinterPresets() {
    if (!_disposed) {
        _dock->refreshPresetKind(PresetKind::printer);
    }
}

void WorkspacePageController::openPresetEditor(PresetKind kind, const PresetRef& ref) {
    if (_disposed || kind == PresetKind::driver) {
        return;
    }
    const std::optional<PresetRef>& printer = _dock->selectedPrinterRef();
    // A printer can be edited only if it is a user one. Any other kind needs a reference that does
    // not come from a driver, and a selected user printer, because the editor is given that
    // printer as its context.
    if (kind == PresetKind::printer) {
        if (ref.origin() != PresetOrigin::user) {
            return;
        }
    } else if (ref.origin() == PresetOrigin::driver || !printer ||
               printer->origin() != PresetOrigin::user) {
        return;
    }
    // The editor works on the configuration the engine holds, which refused edits would leave
    // behind what the operator sees.
    try {
        _services.repository.pushPendingEdits();
    } catch (...) {
        // A refused push opens nothing, and an editor that is already open stays as it is.
        _showConfigurationError(core::errorText(std::current_exception()));
        return;
    }
    const QPointer<WorkspacePageController> self(this);
    // printerRef stays empty when the printer itself is edited. onSaved goes through the guarded
    // pointer, so a save reported after the controller is gone is ignored.
    presets::PresetEditorViewModel::Arguments arguments{
        .repository = _services.repository,
        .kind = kind,
        .ref = ref,
        .printerRef = kind == PresetKind::printer ? std::nullopt : printer,
        .currentResolution = _services.settings.settings().resolution,
        .onSaved =
            [self](PresetKind saved, const PresetRef&) {
                if (self) {
                    self->_refreshAfterPresetChange(saved);
                }
            },
    };
    auto* editor = new presets::PresetEditorViewModel(std::move(arguments), this);
    editor->load();
    // An editor opened earlier is replaced, not stacked. Listeners get a single editorChanged(),
    // sent once the new model is in place.
    if (_editor) {
        discard(_editor);
    }
    _editor = editor;
    emit editorChanged();
}

void WorkspacePageController::closePresetEditor() {
    if (!_editor) {
        return;
    }
    // The field is cleared and listeners are told before the model is disposed, so views let go of
    // it while it is still usable.
    presets::PresetEditorViewModel* closed = _editor;
    _editor = nullptr;
    emit editorChanged();
    discard(closed);
}

void WorkspacePageController::deletePresetAndClose() {
    if (!_editor) {
        return;
    }
    // Deletes no preset itself; it makes the dock read the lists of that kind again. The kind has
    // to be taken from the editor before closing clears it.
    _refreshAfterPresetChange(_editor->kind());
    closePresetEditor();
}

void WorkspacePageController::removePrinter(const PresetRef& ref) {
    if (_disposed) {
        return;
    }
    try {
        // A failed deletion throws, which shows the error and skips the refresh, so the lists stay
        // as they were.
        _services.repository.deletePreset(PresetKind::printer, ref);
    } catch (...) {
        _showConfigurationError(core::errorText(std::current_exception()));
        return;
    }
    _refreshAfterPresetChange(PresetKind::printer);
}

void WorkspacePageController::dispose() {
    if (_disposed) {
        return;
    }
    // Set first, so that calls arriving during the teardown below return early. Raising the token
    // also voids a printer read still waiting for its frame.
    _disposed = true;
    ++_observationToken;
    disconnect(&_services.settings, nullptr, this, nullptr);
    _replacementBinding->dispose();
    if (_editor) {
        discard(_editor);
        _editor = nullptr;
    }
    // The dock is disconnected before it is disposed, so nothing it emits on the way out reaches
    // the maintenance lock or the app state.
    disconnect(_dock.get(), nullptr, this, nullptr);
    _dock->dispose();
}

void WorkspacePageController::_refreshAfterPresetChange(PresetKind kind) {
    if (_disposed) {
        return;
    }
    // Passing true makes the dock call back into _onConfigurationChanged() after its read. The
    // dock catches its own failures instead of throwing, so its error() is checked straight
    // afterwards.
    _dock->refreshPresetKind(kind, true);
    if (const std::optional<QString>& error = _dock->error()) {
        _showConfigurationError(*error);
    }
}

void WorkspacePageController::_showConfigurationError(const QString& failureText) {
    emit configurationError(l10n::AppStrings::current().workspaceSettingsError(failureText));
}

void WorkspacePageController::_onConfigurationChanged() {
    if (_disposed) {
        return;
    }
    models::PrintSettingsModel& settings = _services.settings;
    // A copy, since the reload on the next line replaces the values that the comparison needs.
    const records::PrintSettings before = settings.settings();
    if (!settings.reloadAfterProfileChange()) {
        return;
    }
    // The engine keeps the page's values through a change of presets, but for those a preset
    // of the new selection brings differently: the operator learns which.
    const l10n::AppStrings texts = l10n::AppStrings::current();
    // With two changed values the message reads as the introductory text, a colon, and both labels
    // joined by a comma. No message is sent when nothing differs, yet the project is still noted
    // as changed.
    if (const QStringList changed = changedPageValues(before, settings.settings(), texts);
        !changed.isEmpty()) {
        emit pageValuesChanged(texts.selectionChangedValues() + QStringLiteral(": ") +
                               changed.join(QStringLiteral(", ")));
    }
    _services.appState.noteProjectChanged();
    // A project without pages has nothing to render.
    if (!_services.jobs.jobs().isEmpty()) {
        _services.appState.previewPlanes().generatePreview(settings.settings());
    }
}

bool WorkspacePageController::_saveSettings() {
    // The dock calls this when it saves. After disposal it answers false without touching the
    // settings, which the dock takes as not saved.
    return !_disposed && _services.settings.saveSettings();
}

void WorkspacePageController::_syncMaintenanceAccess() {
    if (_disposed) {
        return;
    }
    // Runs on every dock notification and once more after the initial load. Without a selected
    // printer the lock receives an empty reference text, so it is told of a cleared selection too.
    const std::optional<PresetRef>& printer = _dock->selectedPrinterRef();
    _services.maintenanceLock.syncPrinter(
        _services.settings.maintenanceActions(), printer ? printer->value() : QString(),
        models::workspacePrinterClass(_services.repository, printer));
}

}  // namespace vesk::workspace
