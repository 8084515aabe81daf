// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/task.h"
#include "features/presets/preset_editor_page.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_dock.h"
#include "features/workspace/workspace_pane.h"
#include "features/workspace/workspace_settings_panel.h"
#include "features/workspace/workspace_status_bar.h"
#include "l10n/app_strings.h"
#include "models/app_context.h"
#include "models/app_state.h"
#include "models/preset_repository.h"
#include "widgets/button.h"
#include "widgets/choice_dialog.h"
#include "widgets/glyphs.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

namespace vesk::workspace {

using records::PresetKind;
using records::PresetRef;

// Creates the controller first, because the panel, the pane and the dock are wired to its dock
// model, and then builds the widgets, connects them and fills in the present state. The models,
// scheduler, maintenance lock and replacement services are dereferenced unchecked and must be set;
// openPickedProject and addPrinter may be empty. The services are moved into _services before the
// body runs, so the body reads only the member.
WorkspacePage::WorkspacePage(Services services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
    setObjectName(QStringLiteral("workspace-page"));
    models::AppContext& context = *_services.models;
    models::AppState& appState = context.appState();
    _controller = new WorkspacePageController(
        {*_services.scheduler, appState, context.printSettingsModel(), context.jobModel(),
         context.presetRepository(), *_services.maintenanceLock, *_services.replacement},
        this);
    WorkspaceDockViewModel& dockModel = _controller->dock();

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("mounted_workspace_content"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    _banner = new QFrame;
    _banner->setObjectName(QStringLiteral("queue_binding_banner"));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(16, 8, 8, 8);
    bannerRow->setSpacing(12);
    auto* bannerIcon = new QLabel(widgets::glyphText(u"print_disabled"));
    bannerIcon->setFont(widgets::glyphFont(20));
    _bannerText = new QLabel;
    _bannerText->setWordWrap(true);
    _rebind = new widgets::Button(QStringLiteral("queue_rebind_button"), widgets::ButtonStyle::text,
                                  QString());
    connect(_rebind, &QPushButton::clicked, this,
            [this] { _controller->dock().openConnectionMenu(); });
    bannerRow->addWidget(bannerIcon);
    bannerRow->addWidget(_bannerText, 1);
    bannerRow->addWidget(_rebind);
    // Sits above the dock and is shown or hidden by _sync(); while hidden it takes no height.
    columnLayout->addWidget(_banner);

    _panel = new WorkspaceSettingsPanel(
        *_services.scheduler,
        {context.printSettingsModel(), appState, context.presetRepository(), &context.jobModel()});
    // The callback holds a guarded pointer, so a call that comes after the dock model is gone does
    // nothing.
    _panel->setOnReloadForProjectReplacement([model = QPointer(&dockModel)] {
        if (model) {
            model->reloadForProjectReplacement();
        }
    });
    _pane = new WorkspacePane(*_services.scheduler, appState, context.printSettingsModel(),
                              context.jobModel());
    // Captures a copy of the service function instead of the page, so the callback does not depend
    // on the page's lifetime.
    _pane->setOnOpenPickedProject([open = _services.openPickedProject](const QString& path) {
        if (open) {
            open(path);
        }
    });
    _pane->setOutputTargetSource([model = QPointer(&dockModel)] {
        // Asks the model at the moment of the call, so the pane gets the current target, or none
        // once the model is gone.
        return model ? std::optional(model->outputTarget()) : std::nullopt;
    });
    _dock = new WorkspaceDock(dockModel, &appState, _panel, _pane);
    _dock->onAddPrinter = [this] {
        if (_services.addPrinter) {
            // The click handler cannot wait, so the task is spawned and runs on by itself.
            core::spawn(_services.addPrinter());
        }
    };
    _dock->onRemovePrinter = [this](const PresetRef& ref) { core::spawn(_removePrinter(ref)); };
    _dock->onEditPreset = [this](PresetKind kind, const PresetRef& ref) {
        _controller->openPresetEditor(kind, ref);
    };
    columnLayout->addWidget(_dock, 1);

    // Both children stay built; the editor only covers the workspace.
    auto* switcher = new QWidget;
    switcher->setObjectName(QStringLiteral("workspace_preset_editor_stack"));
    _switcher = new QStackedLayout(switcher);
    // The order matters: _showEditor() picks by index, 0 for this column and 1 for the editor
    // page.
    _switcher->addWidget(column);
    _editorPage = new presets::PresetEditorPage(*_services.scheduler);
    _switcher->addWidget(_editorPage);
    // Closing and deleting go to the controller, not to the stack. The page changes what it shows
    // only when the controller emits editorChanged.
    connect(_editorPage, &presets::PresetEditorPage::closeRequested, _controller,
            &WorkspacePageController::closePresetEditor);
    connect(_editorPage, &presets::PresetEditorPage::deleted, _controller,
            &WorkspacePageController::deletePresetAndClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(switcher);

    connect(_controller, &WorkspacePageController::editorChanged, this, [this] { _showEditor(); });
    const auto tell = [this](const QString& text) {
        widgets::SnackBarHost::show(this, text, widgets::SnackBarKind::standard);
    };
    connect(_controller, &WorkspacePageController::configurationError, this, tell);
    connect(_controller, &WorkspacePageController::pageValuesChanged, this, tell);
    connect(&appState, &models::AppState::changed, this, [this] { _sync(); });
    // The panel does not read the dock model itself; the selected printer and the category are
    // handed to it here. No selected printer is passed on as an empty string.
    connect(&dockModel, &WorkspaceDockViewModel::changed, this, [this] {
        const std::optional<PresetRef>& printer = _controller->dock().selectedPrinterRef();
        _panel->setSelectedPrinterText(printer ? printer->value() : QString());
        _panel->setCategory(_controller->dock().category());
    });
    // The connections above report only later changes, so the texts, the banner and the visible
    // child are set once by hand.
    retranslate();
    _sync();
    _showEditor();
}

WorkspacePage::~WorkspacePage() {
    // The editor page shows the controller's model; it goes before the model does.
    _editorPage->setModel(nullptr);
    // The controller is a child of the page and is deleted only by the base class destructor,
    // after this body. dispose() therefore runs while the page's other widgets still exist.
    _controller->dispose();
}

void WorkspacePage::rotatePage(int degrees) {
    _controller->rotatePage(degrees);
}

QCoro::Task<void> WorkspacePage::importArtwork() {
    // Not a coroutine itself: it hands on the pane's task, so completion and any exception reach
    // the caller unchanged.
    return _pane->importArtworkFile();
}

QCoro::Task<void> WorkspacePage::importArtworkPath(QString path) {
    return _pane->importArtworkPath(std::move(path));
}

void WorkspacePage::refreshPrinterPresets() {
    _controller->refreshPrinterPresets();
}

void WorkspacePage::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    _bannerText->setText(strings.queueBindingRequired());
    _rebind->setText(strings.rebind());
    _dock->retranslate();
    _panel->retranslate();
    _editorPage->retranslate();
    // The pane's parts follow the language as Qt tells widgets of it.
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers before it returns, so an event on the stack is enough; a posted event
    // would have to be on the heap.
    QCoreApplication::sendEvent(_pane, &change);
}

// Runs on every change of the app state, whatever changed, so each step here has to bear being
// repeated with the same values.
void WorkspacePage::_sync() {
    _banner->setVisible(_controller->queueRebindRequired());
    _editorPage->setUnitSystem(_services.models->appState().unitSystem());
    _controller->syncInitialized();
}

void WorkspacePage::_showEditor() {
    presets::PresetEditorViewModel* editor = _controller->editor();
    // The model is set before the switch, so the editor page already shows the right preset when
    // it comes to the front. A null editor clears the page and brings the workspace back.
    _editorPage->setModel(editor);
    _switcher->setCurrentIndex(editor != nullptr ? 1 : 0);
}

// Asks for confirmation before removing. The reference is taken by value because the caller's may
// be gone by the time the operator answers, while a parameter lives in the coroutine's frame until
// the end.
QCoro::Task<void> WorkspacePage::_removePrinter(PresetRef ref) {
    // The page can be destroyed while the dialog is open. After the co_await only this guarded
    // pointer may be used to reach members, not `this`.
    const QPointer<WorkspacePage> self(this);
    const l10n::AppStrings strings = l10n::AppStrings::current();
    auto ask = widgets::askChoice<bool>(
        this,
        {.title = strings.deletePresetTitle(),
         .message = strings.deletePresetMessage(),
         .objectName = QStringLiteral("remove_printer_dialog"),
         .policy = widgets::DismissPolicy::outsideClick},
        {{false, strings.cancel(), QStringLiteral("remove_printer_cancel")},
         {true, strings.removePrinter(), QStringLiteral("remove_printer_confirm"),
          widgets::ChoiceEmphasis::destructive}});
    const std::optional<bool> confirmed = co_await std::move(ask);
    // The dialog can also end without a choice, by a click outside it; an empty answer counts as
    // cancel.
    if (self && confirmed.value_or(false)) {
        self->_controller->removePrinter(ref);
    }
}

}  // namespace vesk::workspace
