// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/preset_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/task.h"
#include "features/workspace/logic/workspace_dock_view_model.h"
#include "features/workspace/preset_menu.h"
#include "features/workspace/settings_category_tabs.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/choice_dialog.h"
#include "widgets/glyphs.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;
using widgets::ColorRole;
using widgets::TextStyle;
using widgets::Theme;
using widgets::ThemedLabel;

namespace {

// A round icon button of the header: 34 px, with a smaller glyph than the kit's.
widgets::IconButton* headerIconButton(const QString& objectName, const QString& glyphName,
                                      int glyphSize, QWidget* parent) {
    auto* button = new widgets::IconButton(objectName, glyphName, QString(),
                                           widgets::ButtonStyle::text, parent);
    button->setGlyphSize(glyphSize);
    button->setFixedSize(34, 34);
    return button;
}

// The glyph points to a string literal, which lives as long as the program, so the struct can be
// returned and copied freely.
struct TargetLook {
    const char16_t* glyph;
    ColorRole role;
};

// The three kinds of target that lead somewhere get the primary colour. Whatever alternative
// remains falls to the last line and shows a broken link in the error colour.
TargetLook targetLook(const WorkspaceOutputTarget& target) {
    if (std::holds_alternative<TcpOutputTarget>(target)) {
        return {u"settings_ethernet", ColorRole::primary};
    }
    if (std::holds_alternative<QueueOutputTarget>(target)) {
        return {u"cable", ColorRole::primary};
    }
    if (std::holds_alternative<FileOutputTarget>(target)) {
        return {u"insert_drive_file", ColorRole::primary};
    }
    return {u"link_off", ColorRole::error};
}

// The text serves twice: WorkspacePresetRow::sync() uses it as the tooltip and as the accessible
// name of the glyph.
struct OriginLook {
    const char16_t* glyph;
    QString toolTip;
};

// The driver case leaves the switch to share the final return, which also gives the function a
// result for a value outside the enumeration.
OriginLook originLook(const std::optional<records::PresetItem>& selected,
                      const l10n::AppStrings& s) {
    if (!selected) {
        return {u"remove", s.noPresetSelected()};
    }
    switch (selected->ref.origin()) {
        case PresetOrigin::system:
            return {u"lock", s.systemPresets()};
        case PresetOrigin::user:
            return {u"person", s.userPresets()};
        case PresetOrigin::driver:
            break;
    }
    return {u"input", s.driverProfile()};
}

}  // namespace

// An empty function is the answer for "not editable", and the row disables its edit button on it.
// A printer must be the user's own: a selected system printer gives an empty function, a user
// printer a callable one. For an ink or a quality the origin is not looked at here.
std::function<void()> presetEditAction(const PresetHeaderActions& actions, PresetKind kind,
                                       const std::optional<PresetRef>& ref) {
    if (!ref || kind == PresetKind::driver ||
        (kind == PresetKind::printer && ref->origin() != PresetOrigin::user)) {
        return {};
    }
    // The callback and the reference are copied into the result, so it stays usable after the
    // actions and the selection it was built from have changed.
    return [onEdit = actions.onEditPreset, kind, ref = *ref] {
        if (onEdit) {
            onEdit(kind, ref);
        }
    };
}

// The button never opens the popup itself. A click toggles the model's menu controller, and
// followController() opens or closes the popup to match, so code elsewhere can drive the menu
// through the same controller. The glyph given to the button is a placeholder until sync() at the
// end of the constructor.
WorkspaceConnectionMenu::WorkspaceConnectionMenu(WorkspaceDockViewModel& model, QWidget* parent)
    : QWidget(parent)
    , _model(&model)
    , _button(headerIconButton(QStringLiteral("preset_connection_menu_button"),
                               QStringLiteral("link_off"), 19, this)) {
    setObjectName(QStringLiteral("preset_connection_menu"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 0, 0, 0);
    line->addWidget(_button);
    // The click outside that closes the open menu must not reach the button and reopen it.
    _button->setAttribute(Qt::WA_NoMouseReplay);
    connect(_button, &QAbstractButton::clicked, this, [this] {
        if (_model) {
            _model->connectionMenuController().toggle();
        }
    });
    // Two signals with separate jobs: a change of the model refreshes the button and the entries,
    // a change of the controller decides whether the popup is shown.
    connect(&model, &core::Observable::changed, this, &WorkspaceConnectionMenu::sync);
    connect(&model.connectionMenuController(), &core::Observable::changed, this,
            &WorkspaceConnectionMenu::followController);
    sync();
}

// A popup that has been hidden can still exist for a while. Treating it as no menu keeps sync()
// from refilling it and lets followController() open a new one.
QMenu* WorkspaceConnectionMenu::menu() const {
    return _menu && _menu->isVisible() ? _menu.data() : nullptr;
}

// Affects the entries alone; whether the button can be pressed depends on the selected printer. An
// open menu is rebuilt at once through sync(), and an unchanged value costs nothing.
void WorkspaceConnectionMenu::setEntriesEnabled(bool enabled) {
    if (enabled != _entriesEnabled) {
        _entriesEnabled = enabled;
        sync();
    }
}

void WorkspaceConnectionMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        sync();
    }
    QWidget::changeEvent(event);
}

// Can run at any time and as often as needed: it reads everything afresh from the model. Without a
// selected printer there is no connection to choose, so the button is disabled.
void WorkspaceConnectionMenu::sync() {
    if (!_model) {
        return;
    }
    const TargetLook look = targetLook(_model->outputTarget());
    _button->setGlyph(QString::fromUtf16(look.glyph));
    _button->setGlyphRole(look.role);
    _button->setAccessibleLabel(l10n::AppStrings::current().connectionHelp());
    _button->setEnabled(_model->selectedPrinterRef().has_value());
    // An open menu is emptied and filled again in place, so it stays on screen while its texts,
    // check marks and enabled entries follow the model.
    if (QMenu* open = menu()) {
        open->clear();
        fillMenu(*open);
    }
}

// Brings the popup in line with the controller, whichever side changed first. Calls that find the
// two already in agreement do nothing.
void WorkspaceConnectionMenu::followController() {
    if (!_model) {
        return;
    }
    const bool wanted = _model->connectionMenuController().isOpen();
    if (!wanted) {
        if (QMenu* open = menu()) {
            // Closing emits aboutToHide, whose handler below calls the controller's close() again;
            // the controller already reports closed at that point.
            open->close();
        }
        return;
    }
    // The controller can signal while the popup is already up. Without this return a second popup
    // would be opened over the first.
    if (menu()) {
        return;
    }
    _menu = popUpMenuBelow(*this, *_button, QStringLiteral("preset_connection_menu_popup"),
                           [this](QMenu& menu) { fillMenu(menu); });
    // However the menu closes, the controller follows.
    connect(_menu, &QMenu::aboutToHide, this, [this] {
        // A click outside, Escape or a chosen entry closes the popup without asking the
        // controller. If the controller still said open, the next press of the button would toggle
        // it to closed and no menu would appear.
        if (_model) {
            _model->connectionMenuController().close();
        }
    });
}

// Runs when the popup opens and again from sync() while it is open. Callers must have checked
// _model, which is dereferenced here without a test.
void WorkspaceConnectionMenu::fillMenu(QMenu& menu) {
    const l10n::AppStrings s = l10n::AppStrings::current();
    WorkspaceDockViewModel& model = *_model;
    const WorkspaceOutputTarget& target = model.outputTarget();
    // Only the entry of the current target gets a name for its check mark, such as
    // "connection_tcp_selected"; the others pass an empty one.
    const auto checkName = [](bool current, const QString& name) {
        return current ? name + QStringLiteral("_selected") : QString();
    };
    const QPointer<WorkspaceDockViewModel> guarded = _model;
    // Turns a member function of the model into an entry's handler. The handler holds a guarded
    // pointer, because the model can be destroyed while the menu still shows.
    const auto call = [guarded](void (WorkspaceDockViewModel::*operation)()) {
        return [guarded, operation] {
            if (guarded) {
                (guarded.data()->*operation)();
            }
        };
    };
    // The physical queue and the TCP endpoint exclude each other: a printer on a Windows queue
    // shows the first, any other the second. Printing to a file is offered in both cases.
    if (model.usesWindowsQueue()) {
        addMenuRow(
            menu, {.objectName = QStringLiteral("connection_physical"),
                   .leadingGlyph = QStringLiteral("print"),
                   .text = s.printerQueue(),
                   .enabled = _entriesEnabled && model.physicalOutputEnabled(),
                   .trailingCheckName = checkName(std::holds_alternative<QueueOutputTarget>(target),
                                                  QStringLiteral("connection_physical")),
                   .onChosen = call(&WorkspaceDockViewModel::selectPhysicalQueue)});
    } else {
        addMenuRow(menu,
                   {.objectName = QStringLiteral("connection_tcp"),
                    .leadingGlyph = QStringLiteral("settings_ethernet"),
                    .text = s.tcpHost() + QLatin1Char(' ') + model.tcpHost() + QLatin1Char(':') +
                            QString::number(model.tcpPort()),
                    .enabled = _entriesEnabled,
                    .trailingCheckName = checkName(std::holds_alternative<TcpOutputTarget>(target),
                                                   QStringLiteral("connection_tcp")),
                    .onChosen = call(&WorkspaceDockViewModel::selectTcpEndpoint)});
        if (model.canEditTcpEndpoint()) {
            // The handler needs this widget only to find the dialog's parent window, so the widget
            // is guarded separately from the model.
            const QPointer<WorkspaceConnectionMenu> self(this);
            addMenuRow(menu, {.objectName = QStringLiteral("connection_edit_tcp"),
                              .leadingGlyph = QStringLiteral("edit"),
                              .text = s.editTcpEndpoint(),
                              .enabled = _entriesEnabled,
                              .onChosen = [self, guarded] {
                                  if (self && guarded) {
                                      // The dialog outlasts this handler, so the coroutine is
                                      // spawned to run on by itself and gets the guarded pointer
                                      // rather than a reference.
                                      core::spawn(editTcpEndpoint(self->window(), guarded));
                                  }
                              }});
        }
    }
    addMenuRow(menu,
               {.objectName = QStringLiteral("connection_print_to_file"),
                .leadingGlyph = QStringLiteral("insert_drive_file"),
                .text = s.printToFile(),
                .enabled = _entriesEnabled,
                .trailingCheckName = checkName(std::holds_alternative<FileOutputTarget>(target),
                                               QStringLiteral("connection_print_to_file")),
                .onChosen = call(&WorkspaceDockViewModel::selectPrintToFile)});
}

// The guarded pointer is a parameter by value, so the coroutine keeps its own copy across the
// wait. It is tested at the start and again after the dialog, since the model can go in between.
QCoro::Task<void> editTcpEndpoint(QWidget* parent, QPointer<WorkspaceDockViewModel> model) {
    if (!model) {
        co_return;
    }
    const l10n::AppStrings s = l10n::AppStrings::current();
    // Closing through the controller takes the popup away before the dialog appears and keeps the
    // two in step.
    model->connectionMenuController().close();
    // The order of the choices matters: Cancel is 0 and Save is 1, and the test after the wait
    // compares with 1. Another button placed ahead of Save would change what counts as saving.
    auto* dialog = new widgets::ChoiceDialog(
        parent,
        {s.editTcpEndpoint(),
         {},
         QStringLiteral("connection_tcp_dialog"),
         widgets::DismissPolicy::outsideClick},
        {{s.cancel(), QStringLiteral("connection_tcp_cancel")},
         {s.save(), QStringLiteral("connection_tcp_save"), widgets::ChoiceEmphasis::filled}});
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Captures by reference, which holds because both calls come before the coroutine first
    // suspends. The caption's object name is derived from the field's, such as
    // "connection_tcp_port_field_label".
    const auto field = [&](const QString& name, const QString& label, const QString& value) {
        auto* caption = new ThemedLabel(name + QStringLiteral("_label"), TextStyle::labelMedium,
                                        ColorRole::onSurfaceVariant, content);
        caption->setText(label);
        auto* edit = new QLineEdit(value, content);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setMinimumHeight(36);
        edit->setMinimumWidth(280);
        edit->setTextMargins(6, 0, 6, 0);
        column->addWidget(caption);
        column->addWidget(edit);
        return edit;
    };
    QLineEdit* host =
        field(QStringLiteral("connection_tcp_host_field"), s.tcpHost(), model->tcpHost());
    // The layout adds its own spacing of 4 as well, so 12 - 4 = 8 extra pixels make a gap of 12
    // between the host and port groups.
    column->addSpacing(12 - column->spacing());
    QLineEdit* port = field(QStringLiteral("connection_tcp_port_field"), s.tcpPort(),
                            QString::number(model->tcpPort()));
    // This is a hint for on-screen keyboards and does not stop other characters from being typed;
    // the text is parsed after the dialog.
    port->setInputMethodHints(Qt::ImhDigitsOnly);
    dialog->setContent(content);
    host->setFocus();
    // Read when the dialog ends, before it is deleted.
    auto typed = std::make_shared<std::pair<QString, QString>>(host->text(), port->text());
    // The pair starts with the texts the fields opened with, so saving without typing still yields
    // both values. It is shared between the handlers and this coroutine, so it remains readable
    // when the fields are gone.
    QObject::connect(host, &QLineEdit::textChanged, dialog,
                     [typed](const QString& text) { typed->first = text; });
    QObject::connect(port, &QLineEdit::textChanged, dialog,
                     [typed](const QString& text) { typed->second = text; });
    QCoro::Task<std::optional<int>> asking = widgets::runChoiceDialog(dialog);
    // Everything from here on may run much later. A dismissed dialog gives no number and Cancel
    // gives 0; neither changes the endpoint.
    const std::optional<int> chosen = co_await std::move(asking);
    // The dock may have gone while the dialog was open.
    if (chosen != 1 || !model || model->isDisposed()) {
        co_return;
    }
    // Spaces around the number are accepted: " 80 " gives 80. A port that is not a number drops
    // the whole edit, the host included, so the endpoint is never changed by half.
    const std::optional<std::int64_t> portNumber = core::parseInt(typed->second.trimmed());
    if (!portNumber) {
        co_return;
    }
    model->updateTcpEndpoint(typed->first, *portNumber);
}

// Lays out one line: icon, preset menu, the optional connection menu, origin glyph and edit
// button. Object names are built from the kind's name, so the three rows of the header stay
// distinguishable. The row knows no model; its contents arrive through sync() and through the
// preset menu's own setters.
WorkspacePresetRow::WorkspacePresetRow(PresetKind kind, const QString& glyphName,
                                       WorkspaceConnectionMenu* connectionMenu, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
    , _icon(ThemedLabel::glyph(records::presetKindName(kind) + QStringLiteral("_preset_icon"),
                               glyphName, 20, ColorRole::onSurfaceVariant, this))
    , _menu(new PresetMenu(kind, this))
    , _origin(ThemedLabel::glyph(records::presetKindName(kind) + QStringLiteral("_preset_origin"),
                                 QStringLiteral("remove"), 16, ColorRole::onSurfaceVariant, this))
    , _edit(headerIconButton(records::presetKindName(kind) + QStringLiteral("_preset_edit"),
                             QStringLiteral("edit"), 18, this)) {
    setObjectName(QStringLiteral("preset_") + records::presetKindName(kind) +
                  QStringLiteral("_row"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(0);
    line->addWidget(_icon);
    line->addSpacing(8);
    // The stretch factor gives the menu all the width the fixed parts leave over.
    line->addWidget(_menu, 1);
    // The connection menu is created without a parent, and from here on this row owns it. Rows
    // without a connection pass null.
    if (connectionMenu) {
        connectionMenu->setParent(this);
        line->addWidget(connectionMenu);
    }
    line->addSpacing(8 - 2);  // the glyph label carries 2 px of its own on each side
    line->addWidget(_origin);
    // As before the glyph: 6 here and the label's own 2 make 8.
    line->addSpacing(8 - 2);
    line->addWidget(_edit);
    // The action is looked up at the click rather than bound here, so the button runs whatever the
    // latest sync() stored.
    connect(_edit, &QAbstractButton::clicked, this, [this] {
        if (_onEdit) {
            // A copy: what it runs may rebuild this row.
            const std::function<void()> onEdit = _onEdit;
            onEdit();
        }
    });
}

// The selection may be none, which shows the "no preset" glyph and tooltip. An empty onEdit turns
// the edit button off.
void WorkspacePresetRow::sync(const QString& label,
                              const std::optional<records::PresetItem>& selected,
                              std::function<void()> onEdit) {
    const l10n::AppStrings s = l10n::AppStrings::current();
    _icon->setToolTip(label);
    const OriginLook look = originLook(selected, s);
    _origin->setText(widgets::glyphText(look.glyph));
    _origin->setToolTip(look.toolTip);
    _origin->setAccessibleName(look.toolTip);
    _onEdit = std::move(onEdit);
    // The member is tested and not the parameter, which was moved from on the line above and no
    // longer tells whether there is an action.
    _edit->setEnabled(static_cast<bool>(_onEdit));
    _edit->setAccessibleLabel(s.editPreset());
}

// _connection is handed to the printer row's constructor, so it must be initialized before
// _printer. Members are initialized in the order the class declares them, whatever the order of
// this list, so moving the declarations could pass an uninitialized pointer.
WorkspacePresetHeader::WorkspacePresetHeader(WorkspaceDockViewModel& model,
                                             PresetHeaderActions actions, QWidget* parent)
    : QWidget(parent)
    , _model(&model)
    , _actions(std::move(actions))
    , _connection(new WorkspaceConnectionMenu(model))
    , _printerSection(new WorkspaceSettingsSection(QStringLiteral("section_printer"),
                                                   QStringLiteral("print"), this))
    , _inkSection(new WorkspaceSettingsSection(QStringLiteral("section_ink"),
                                               QStringLiteral("water_drop"), this))
    , _qualitySection(new WorkspaceSettingsSection(QStringLiteral("section_quality"),
                                                   QStringLiteral("layers"), this))
    , _printer(new WorkspacePresetRow(PresetKind::printer, QStringLiteral("print"), _connection))
    , _ink(new WorkspacePresetRow(PresetKind::ink, QStringLiteral("water_drop"), nullptr))
    , _quality(new WorkspacePresetRow(PresetKind::quality, QStringLiteral("tune"), nullptr)) {
    setObjectName(QStringLiteral("workspace_preset_header"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 4);
    column->setSpacing(0);
    // The rows are created without a parent and handed to their sections here.
    _printerSection->addChild(_printer);
    _inkSection->addChild(_ink);
    _qualitySection->addChild(_quality);
    column->addWidget(_printerSection);
    column->addWidget(_inkSection);
    column->addWidget(_qualitySection);

    const QPointer<WorkspaceDockViewModel> guarded = _model;
    // A choice goes to the model alone. The rows are not touched here; they are brought up to date
    // by sync() when the model reports a change.
    _printer->menu()->setOnSelected([guarded](const PresetRef& ref) {
        if (guarded) {
            guarded->selectPrinter(ref);
        }
    });
    _ink->menu()->setOnSelected([guarded](const PresetRef& ref) {
        if (guarded) {
            guarded->selectInk(ref);
        }
    });
    _quality->menu()->setOnSelected([guarded](const PresetRef& ref) {
        if (guarded) {
            guarded->selectQuality(ref);
        }
    });
    connect(&model, &core::Observable::changed, this, &WorkspacePresetHeader::sync);
    // Also does the first fill, because it ends in sync(); until then the rows have neither items
    // nor edit actions.
    retranslate();
}

void WorkspacePresetHeader::setConnectionEnabled(bool enabled) {
    _connection->setEntriesEnabled(enabled);
}

void WorkspacePresetHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Sets the texts that depend on the language alone, then calls sync() for those built together
// with the model's values, such as the menu's add and remove entries and the tooltips.
void WorkspacePresetHeader::retranslate() {
    const l10n::AppStrings s = l10n::AppStrings::current();
    _printerSection->header()->setTexts(s.printer());
    _inkSection->header()->setTexts(s.ink());
    _qualitySection->header()->setTexts(s.quality(), s.qualityHelp());
    for (WorkspacePresetRow* row : {_printer, _ink, _quality}) {
        row->menu()->retranslate();
    }
    sync();
}

// Rebuilds all three rows from the model on every change instead of tracking what changed, so it
// can be called repeatedly and in any state. It does nothing once the model is gone.
void WorkspacePresetHeader::sync() {
    if (!_model) {
        return;
    }
    const l10n::AppStrings s = l10n::AppStrings::current();
    const WorkspaceDockViewModel& model = *_model;
    // Read once, so the marked item, the remove entry and the edit action of this pass all mean
    // the same printer.
    const std::optional<PresetRef> printerRef = model.selectedPrinterRef();

    // The remove entry acts on the printer selected when the menu was built.
    const PresetHeaderActions actions = _actions;
    // The entries are replaced at each sync because the remove handler holds the printer by value;
    // entries left from before would still name the former selection.
    _printer->menu()->setTrailingEntries({{.objectName = QStringLiteral("printer_menu_add"),
                                           .leadingGlyph = QStringLiteral("add"),
                                           .text = s.addPrinter(),
                                           .onChosen =
                                               [actions] {
                                                   // An unset callback leaves the entry in the menu,
                                                   // and choosing it does nothing.
                                                   if (actions.onAddPrinter) {
                                                       actions.onAddPrinter();
                                                   }
                                               }},
                                          {.objectName = QStringLiteral("printer_menu_remove"),
                                           .leadingGlyph = QStringLiteral("remove_circle_outline"),
                                           .text = s.removePrinter(),
                                           .enabled = printerRef.has_value(),
                                           .onChosen = [actions, printerRef] {
                                               // The entry is disabled without a printer, but the
                                               // reference is tested again because dereferencing an
                                               // empty optional is undefined.
                                               if (actions.onRemovePrinter && printerRef) {
                                                   actions.onRemovePrinter(*printerRef);
                                               }
                                           }}});
    _printer->menu()->setItems(model.printers(), printerRef);
    // The edit action is worked out anew each time. Going from a user printer to a system one
    // makes presetEditAction() return an empty function, and the row turns its edit button off in
    // the same pass.
    _printer->sync(s.printer(), model.selectedPrinter(),
                   presetEditAction(_actions, PresetKind::printer, printerRef));
    // Inks and qualities follow the printer's pattern without entries of their own at the end of
    // the menu. With nothing selected the reference is none, so the edit action is empty as well.
    _ink->menu()->setItems(model.inks(), model.selectedInkRef());
    _ink->sync(s.ink(), model.selectedInk(),
               presetEditAction(_actions, PresetKind::ink, model.selectedInkRef()));
    _quality->menu()->setItems(model.qualities(), model.selectedQualityRef());
    _quality->sync(s.quality(), model.selectedQuality(),
                   presetEditAction(_actions, PresetKind::quality, model.selectedQualityRef()));
}

}  // namespace vesk::workspace
