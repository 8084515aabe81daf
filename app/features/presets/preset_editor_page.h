// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/task.h"
#include "features/presets/icc_profile_selector.h"
#include "features/presets/logic/preset_editor_view_model.h"

class QHBoxLayout;

namespace vesk::core {
class Scheduler;
}

namespace vesk::widgets {
class IconButton;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::presets {

class CategoryRail;
class ErrorBand;
class OriginChip;
class PresetEditorForm;

// The editor of one printer, ink or quality preset: a toolbar (Back, title, origin chip, Save,
// Save As, Delete and the error band) over a category rail and the form of the preset's kind.
// It shows the model it is given and never owns it; whoever shows the page creates, loads and
// disposes the model, and takes the page away on closeRequested() and deleted().
class PresetEditorPage : public QWidget {
    Q_OBJECT

public:
    explicit PresetEditorPage(core::Scheduler& scheduler, QWidget* parent = nullptr);
    ~PresetEditorPage() override;

    // Shows `model` (or nothing), rebuilding the body for a model other than the current one.
    void setModel(PresetEditorViewModel* model);
    PresetEditorViewModel* model() const { return _model; }
    // "metric" or "imperial", for the areas the printer form shows.
    void setUnitSystem(const QString& unitSystem);
    // How the ink form asks for an ICC file; the platform's open-file dialog by default.
    void setIccPicker(IccFilePicker picker);
    // Re-reads every text in the current language.
    void retranslate();

    PresetEditorForm* form() const { return _form; }

    // Before the window closes or the project is replaced: an unsaved draft gets Back's own
    // question, and Discard closes the editor as Back does. True when no unsaved draft is left;
    // false on Cancel, which keeps the editor and its draft. A clean editor stays open.
    QCoro::Task<bool> releaseDraft();

signals:
    // Back was pressed and any unsaved draft discarded.
    void closeRequested();
    // The preset was deleted.
    void deleted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct ToolbarState {
        bool canDelete;
        bool dirty;
        std::optional<PresetEditorError> error;
        bool importing;
        bool loaded;
        bool system;
        bool operator==(const ToolbarState&) const = default;
    };

    void sync();
    void syncToolbar();
    void syncBody();
    QCoro::Task<void> closeFlow();
    // Back's question for a dirty draft; true when the draft is clean or was discarded.
    QCoro::Task<bool> confirmDiscard();
    // Back's question, then closing on Discard. One question at a time: a close or quit that
    // comes while it is open takes the same answer.
    QCoro::Task<bool> discardAndClose();
    QCoro::Task<void> saveAsFlow();
    QCoro::Task<void> deleteFlow();
    // The page still shows `model` after a dialog.
    bool stillShows(const QPointer<PresetEditorViewModel>& model) const;

    core::Scheduler& _scheduler;
    QPointer<PresetEditorViewModel> _model;
    QMetaObject::Connection _modelChanged;
    QMetaObject::Connection _modelDestroyed;
    std::optional<ToolbarState> _toolbarState;
    QString _unitSystem = QStringLiteral("metric");
    IccFilePicker _picker;
    // The answer of the open discard question, for whoever asks again meanwhile.
    std::optional<core::Completer<bool>> _discardAnswer;

    widgets::IconButton* _back;
    widgets::ThemedLabel* _title;
    OriginChip* _chip;
    widgets::IconButton* _save;
    widgets::IconButton* _saveAs;
    widgets::IconButton* _delete;
    ErrorBand* _errorBand;
    QWidget* _body;
    QHBoxLayout* _bodyRow;
    CategoryRail* _rail;
    QWidget* _railDivider;
    PresetEditorForm* _form = nullptr;
};

}  // namespace vesk::presets
