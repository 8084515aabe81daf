// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/queue_step.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/numbers.h"
#include "features/setup/connection_mode_selector.h"
#include "features/setup/logic/printer_setup_texts.h"
#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/setup_row.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/glyphs.h"
#include "widgets/progress_spinner.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// Builds the page for choosing printers and keeps it in step with the view model. The constructor
// creates the fixed widgets once and wires user input to model calls; its handlers change only the
// model, not the widgets. sync() goes the other way and copies the model's state into the widgets,
// with syncList() choosing the page of the stacked area and syncFields() refilling the edits. List
// rows are rebuilt only when their signature changes; otherwise the existing rows just take a new
// selected and enabled state.
constexpr int kPortFieldWidth = 120;

// A queue that is not the default passes an empty second part. rebuildRows() creates no subtitle
// label when the result is empty.
QString queueSubtitle(const records::SupportedPrinterQueue& queue, const l10n::AppStrings& texts) {
    return joinedNonEmpty({queue.detail, queue.isDefault ? texts.defaultQueueMarker() : QString()});
}

// A label above a line edit.
QWidget* labelledField(const QString& name, ThemedLabel*& label, QLineEdit*& edit,
                       QWidget* parent) {
    // The returned box owns both widgets, and the label and edit come back through the reference
    // parameters. This lets the caller show or hide a field as a whole, as syncFields() does with
    // host and port.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label = new ThemedLabel(name + QStringLiteral("_label"), TextStyle::labelMedium,
                            ColorRole::onSurfaceVariant, box);
    edit = new QLineEdit(box);
    edit->setObjectName(name);
    edit->setMinimumHeight(36);
    edit->setTextMargins(6, 0, 6, 0);
    column->addWidget(label);
    column->addWidget(edit);
    return box;
}

ThemedLabel* centredMessage(const QString& name, QWidget* parent) {
    auto* label = new ThemedLabel(name, TextStyle::bodyMedium, ColorRole::onSurfaceVariant, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// Surrounding blanks are dropped before parsing: " 9100 " gives 9100, while "" and "abc" give 0.
// No port range is applied here.
std::int64_t portFromText(const QString& text) {
    return core::parseInt(text.trimmed()).value_or(0);
}

// The parameter hides the inherited model() accessor, which is why the lambdas write
// this->model(). Translated texts are not set here, so labels and buttons stay without them until
// the first sync().
QueueStep::QueueStep(PrinterSetupViewModel& model, core::Scheduler& scheduler, QWidget* parent)
    : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_queue_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    _title = new ThemedLabel(QStringLiteral("setup_queue_title"), TextStyle::titleMedium,
                             ColorRole::onSurface, this);
    column->addWidget(_title);

    _mode = new ConnectionModeSelector(this);
    connect(_mode, &ConnectionModeSelector::chosen, this,
            [this](PrinterConnectionMode mode) { this->model().setConnectionMode(mode); });
    column->addWidget(_mode);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("setup_search"));
    _search->setMinimumHeight(36);
    _search->addAction(widgets::glyphIcon(u"search", ColorRole::onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    // The query is copied into the edit only here. sync() changes just the placeholder, so it
    // cannot disturb what the user is typing.
    _search->setText(model.searchQuery());
    // textEdited() fires for user edits but not for setText(), so filling an edit from the model
    // does not write back to the model. The name, host and port edits rely on the same rule.
    connect(_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->model().setSearchQuery(text); });
    column->addWidget(_search);

    // The list area: the custom printer, discovery under way, the queues, or why there are none.
    _area = new QStackedWidget(this);
    _area->setObjectName(QStringLiteral("setup_queue_area"));
    _area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    _customPage = new QWidget(_area);
    auto* customColumn = new QVBoxLayout(_customPage);
    customColumn->addStretch(1);
    _driverLabel =
        new ThemedLabel(QStringLiteral("setup_custom_driver_label"), TextStyle::labelMedium,
                        ColorRole::onSurfaceVariant, _customPage);
    _driverLabel->setAlignment(Qt::AlignCenter);
    _driver = new QComboBox(_customPage);
    _driver->setObjectName(QStringLiteral("setup_custom_driver"));
    _driver->setMinimumWidth(280);
    _driver->setMinimumHeight(32);
    // activated() comes only from a choice by the user, so the refill in syncList() does not reach
    // this handler. The item data is the preset reference as a string, stored there by syncList().
    connect(_driver, &QComboBox::activated, this, [this](int index) {
        const QString ref = _driver->itemData(index).toString();
        try {
            this->model().selectCustomPrinter(records::PresetRef::parse(ref));
        } catch (const core::Error&) {
            // Entries come from the model's own driver list; a malformed one chooses nothing.
        }
    });
    _customText = centredMessage(QStringLiteral("setup_custom_description"), _customPage);
    customColumn->addWidget(_driverLabel);
    customColumn->addWidget(_driver, 0, Qt::AlignHCenter);
    customColumn->addSpacing(8);
    customColumn->addWidget(_customText);
    customColumn->addStretch(1);
    _area->addWidget(_customPage);

    _loadingPage = new QWidget(_area);
    auto* loadingColumn = new QVBoxLayout(_loadingPage);
    auto* spinner = new widgets::ProgressSpinner(scheduler, _loadingPage);
    spinner->setObjectName(QStringLiteral("setup_queue_spinner"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _area->addWidget(_loadingPage);

    // makeRowScroll() also sets _listLayout, the layout that rebuildRows() fills. The pages are
    // later chosen by widget pointer, so the order in which they are added has no effect.
    _listScroll = makeRowScroll(QStringLiteral("setup_queue_list"), _listLayout, _area);
    _area->addWidget(_listScroll);

    _empty = centredMessage(QStringLiteral("setup_queue_empty"), _area);
    _area->addWidget(_empty);
    // The stretch of 1 gives the list area the spare height, so the controls below it stay at the
    // bottom.
    column->addWidget(_area, 1);

    _note = new ThemedLabel(QStringLiteral("setup_queue_already_added_note"), TextStyle::bodySmall,
                            ColorRole::onSurfaceVariant, this);
    _note->setWordWrap(true);
    column->addWidget(_note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _refresh =
        new widgets::IconButton(QStringLiteral("setup_refresh_queues"), QStringLiteral("refresh"),
                                QString(), widgets::ButtonStyle::outlined, this);
    _refresh->setAutoDefault(false);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { this->model().refreshQueues(); });
    // The spinner is a child of the button and sits at a fixed place on it, outside any layout.
    // sync() removes the refresh glyph while the spinner is visible so that the two do not
    // overlap.
    _refreshSpinner = new widgets::ProgressSpinner(scheduler, _refresh);
    _refreshSpinner->setObjectName(QStringLiteral("setup_refresh_spinner"));
    _refreshSpinner->setGeometry(10, 10, 20, 20);
    _refreshSpinner->hide();
    _custom = new widgets::Button(QStringLiteral("setup_custom_tcp"),
                                  widgets::ButtonStyle::outlined, QString(), this);
    _custom->setGlyph(QStringLiteral("lan"));
    _custom->setAutoDefault(false);
    // No driver is passed here, unlike in the combo box handler, which names the one the user
    // picked.
    connect(_custom, &QAbstractButton::clicked, this,
            [this] { this->model().selectCustomPrinter(); });
    buttons->addWidget(_refresh);
    buttons->addWidget(_custom);
    buttons->addStretch(1);
    column->addLayout(buttons);

    _fields = new QWidget(this);
    auto* fieldRow = new QHBoxLayout(_fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(12);
    // Name and host share the stretch equally, and the port keeps its fixed width. Hidden boxes
    // take no room, so without host and port the name fills the row.
    fieldRow->addWidget(
        labelledField(QStringLiteral("setup_instance_name"), _nameLabel, _name, _fields), 2);
    _hostBox = labelledField(QStringLiteral("setup_tcp_host"), _hostLabel, _host, _fields);
    fieldRow->addWidget(_hostBox, 2);
    _portBox = labelledField(QStringLiteral("setup_tcp_port"), _portLabel, _port, _fields);
    _portBox->setFixedWidth(kPortFieldWidth);
    // This is only a hint to input methods such as on-screen keyboards. Letters can still be typed
    // or pasted, so portFromText() has to cope with them.
    _port->setInputMethodHints(Qt::ImhDigitsOnly);
    fieldRow->addWidget(_portBox);
    connect(_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->model().setInstanceName(text); });
    connect(_host, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->model().setTcpHost(text); });
    connect(_port, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->model().setTcpPort(portFromText(text)); });
    column->addWidget(_fields);

    _error = makeErrorLine(this);
    column->addWidget(_error);

    // The fields start from the model's values.
    _name->setText(model.instanceName());
    _host->setText(model.tcpHost());
    _port->setText(QString::number(model.tcpPort()));
}

// Rereads everything from the model, so it can be called after any change and repeated without
// harm. Texts are fetched anew each time, which also picks up a changed language.
void QueueStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    PrinterSetupViewModel& vm = model();
    const bool custom = vm.customDriverRef().has_value();
    _title->setText(texts.supportedQueuesTitle());
    _mode->setTexts(texts.systemPrinterQueue(), texts.directPrinterConnection());
    // While the custom printer is chosen, no connection mode is passed as the selected one.
    _mode->setSelected(custom ? std::nullopt : std::optional(vm.connectionMode()));
    _mode->setEnabled(vm.canChangeConnectionMode());
    _search->setPlaceholderText(texts.searchPrinters());
    _driverLabel->setText(texts.driverProfile());
    _customText->setText(texts.customTcpDescription());
    _nameLabel->setText(texts.instanceName());
    _hostLabel->setText(texts.tcpHost());
    _portLabel->setText(texts.tcpPort());
    _custom->setText(texts.customTcp());
    _note->setText(texts.matchingPrintersAlreadyAdded());

    syncList();

    const bool loading = vm.queueLoading();
    const QList<records::SupportedPrinterQueue> visible = vm.visibleQueues();
    // Explains a list that holds nothing but disabled rows. With no visible queue and two bound
    // matches the note shows; with no bound match either, syncList() shows the empty message
    // instead and the note stays hidden.
    _note->setVisible(!custom && !loading && visible.isEmpty() &&
                      !vm.matchingBoundQueues().isEmpty());
    _refresh->setEnabled(!loading);
    _refresh->setGlyph(loading ? QString() : QStringLiteral("refresh"));
    _refresh->setAccessibleLabel(loading ? texts.refreshingPrinterQueues()
                                         : texts.refreshPrinterQueues());
    _refreshSpinner->setVisible(loading);
    // Without a custom driver there is nothing the button could select, so it is hidden rather
    // than disabled.
    _custom->setVisible(!vm.customDrivers().isEmpty());
    _custom->setEnabled(vm.canChangePrinterSelection());
    syncFields();
    syncErrorLine(*_error);
}

// The cases are tried in a fixed order: custom printer, loading, nothing to list, rows. The early
// returns leave the built rows and their signature alone, so coming back to an unchanged list
// reuses the same widgets.
void QueueStep::syncList() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    PrinterSetupViewModel& vm = model();
    if (vm.customDriverRef()) {
        const QList<records::DriverProfile> drivers = vm.customDrivers();
        {
            // Clearing and refilling emits currentIndexChanged() along the way; the blocker keeps
            // these passing states from being announced.
            const QSignalBlocker blocker(_driver);
            _driver->clear();
            for (const records::DriverProfile& driver : drivers) {
                _driver->addItem(
                    driver.name,
                    records::PresetRef(records::PresetOrigin::driver, driver.id).value());
            }
            const std::optional<records::PresetRef> current = vm.selectedDriverRef();
            // findData() returns -1 for a reference that is not in the list, the same index used
            // when there is no reference. Either way the box shows no entry.
            _driver->setCurrentIndex(current ? _driver->findData(current->value()) : -1);
        }
        _driver->setEnabled(vm.canChangePrinterSelection());
        // With one driver there is nothing to choose, so label and box are hidden and only the
        // description remains. They appear from two drivers on.
        _driverLabel->setVisible(drivers.size() > 1);
        _driver->setVisible(drivers.size() > 1);
        _area->setCurrentWidget(_customPage);
        return;
    }
    // Loading comes before the lists are read, so a refresh hides queues that are already known
    // until it ends.
    if (vm.queueLoading()) {
        _area->setCurrentWidget(_loadingPage);
        return;
    }
    const QList<records::SupportedPrinterQueue> visible = vm.visibleQueues();
    const QList<records::SupportedPrinterQueue> bound = vm.matchingBoundQueues();
    if (visible.isEmpty() && bound.isEmpty()) {
        // A search text takes precedence over the connection mode in choosing the message. A query
        // of blanks only counts as no search.
        _empty->setText(!vm.searchQuery().trimmed().isEmpty() ? texts.noMatchingPrinters()
                        : vm.connectionMode() == PrinterConnectionMode::systemQueue
                            ? texts.noSupportedSystemQueues()
                            : texts.noSupportedDirectPrinters());
        _area->setCurrentWidget(_empty);
        return;
    }
    // Holds one string per row with all the text the row displays, so a changed title, detail or
    // translation forces a rebuild. The "bound" prefix makes a queue that moves from selectable to
    // bound count as a change. Selection is left out on purpose of reuse: toggling a row must not
    // delete the widget whose click is being handled. Text newly shown in a row has to be added
    // here too, or it will go stale.
    QStringList signature;
    for (const auto& queue : visible) {
        signature << queue.id + u'\n' + queueTitle(queue) + u'\n' + queueSubtitle(queue, texts);
    }
    for (const auto& queue : bound) {
        signature << QStringLiteral("bound\n") + queue.id + u'\n' + queueTitle(queue) + u'\n' +
                         queueSubtitle(queue, texts) + u'\n' + texts.alreadyAdded();
    }
    // At least one queue exists at this point, so the signature is not empty and differs from the
    // initial empty one. The first list is therefore always built.
    if (signature != _rowSignature) {
        rebuildRows(signature);
    }
    const bool open = vm.canChangePrinterSelection();
    for (const auto& queue : visible) {
        const bool selected = vm.selectedQueueNames().contains(queue.id);
        // Rows are found by object name, so the prefixes and the id must match those in
        // rebuildRows(). Bound rows are not visited and keep the disabled state they were built
        // with.
        if (auto* row = findChild<SetupRow*>(QStringLiteral("setup_queue_") + queue.id)) {
            row->setSelected(selected);
            row->setEnabled(open);
        }
        if (auto* check = findChild<QCheckBox*>(QStringLiteral("setup_queue_check_") + queue.id)) {
            // A click has already flipped the box by itself; setting it again makes it agree with
            // the model even if the model did not accept the toggle. The blocker suppresses the
            // toggled() signal of this correction.
            const QSignalBlocker blocker(check);
            check->setChecked(selected);
        }
    }
    _area->setCurrentWidget(_listScroll);
}

// Deletes the old rows and builds new ones from the model, selectable queues first and bound ones
// after them, in the order of the signature. The new rows are not yet marked or checked:
// syncList() does that right afterwards.
void QueueStep::rebuildRows(const QStringList& signature) {
    _rowSignature = signature;
    clearRows(*_listLayout);
    const l10n::AppStrings texts = l10n::AppStrings::current();
    QWidget* list = _listScroll->widget();
    // Counts rows and dividers together. Three queues take positions 0, 2 and 4 with dividers at 1
    // and 3, and the layout's closing stretch stays behind them.
    int position = 0;
    const auto add = [&](const records::SupportedPrinterQueue& queue, bool bound) {
        if (position > 0) {
            _listLayout->insertWidget(position++, new widgets::Divider(list));
        }
        auto* row = new SetupRow(QStringLiteral("setup_queue_") + queue.id, list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 16, 8);
        line->setSpacing(12);
        if (bound) {
            line->addWidget(ThemedLabel::glyph(QStringLiteral("setup_queue_bound_mark"),
                                               QStringLiteral("check_circle"), 20,
                                               ColorRole::primary, row));
        } else {
            auto* check = new QCheckBox(row);
            check->setObjectName(QStringLiteral("setup_queue_check_") + queue.id);
            // A click the box takes does not go on to the row, so box and row can both toggle
            // without one click counting twice. The id is captured by value because the queue
            // belongs to a temporary list that is gone after the rebuild.
            connect(check, &QCheckBox::clicked, this,
                    [this, id = queue.id] { model().toggleQueue(id); });
            line->addWidget(check);
        }
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = new ThemedLabel(QStringLiteral("setup_queue_name"), TextStyle::bodyLarge,
                                      ColorRole::onSurface, row);
        title->setText(queueTitle(queue));
        words->addWidget(title);
        const QString subtitleText = queueSubtitle(queue, texts);
        if (!subtitleText.isEmpty()) {
            auto* subtitle =
                new ThemedLabel(QStringLiteral("setup_queue_detail"), TextStyle::bodySmall,
                                ColorRole::onSurfaceVariant, row);
            // One line, cut with an ellipsis to the row's width.
            subtitle->setText(subtitleText);
            // The label may be cut short, so the tooltip carries the full text.
            subtitle->setToolTip(subtitleText);
            subtitle->setElided(true);
            words->addWidget(subtitle);
        }
        line->addLayout(words, 1);
        if (bound) {
            auto* added = new ThemedLabel(QStringLiteral("setup_queue_already_added"),
                                          TextStyle::labelMedium, ColorRole::onSurfaceVariant, row);
            added->setText(texts.alreadyAdded());
            line->addWidget(added);
            // A disabled row receives no mouse or key input, so a bound queue cannot be toggled;
            // it has no click handler either.
            row->setEnabled(false);
        } else {
            connect(row, &SetupRow::clicked, this,
                    [this, id = queue.id] { model().toggleQueue(id); });
        }
        _listLayout->insertWidget(position++, row);
    };
    for (const auto& queue : model().visibleQueues()) {
        add(queue, false);
    }
    for (const auto& queue : model().matchingBoundQueues()) {
        add(queue, true);
    }
}

void QueueStep::syncFields() {
    PrinterSetupViewModel& vm = model();
    const bool custom = vm.customDriverRef().has_value();
    // A name and an endpoint belong to a single printer, so the fields are hidden with no
    // selection and also with two or more.
    _fields->setVisible(vm.selectionKeys().size() == 1);
    _hostBox->setVisible(custom);
    _portBox->setVisible(custom);
    // A change of selection or mode refills the fields; the echo of typing changes nothing.
    if (_name->text() != vm.instanceName()) {
        _name->setText(vm.instanceName());
    }
    // setText() moves the cursor to the end, so it must not run when the text already matches, or
    // typing in the middle would be disturbed.
    if (_host->text() != vm.tcpHost()) {
        _host->setText(vm.tcpHost());
    }
    // Compared as numbers, not as text. If the user empties the field and the model holds 0, both
    // sides are 0 and the field stays empty instead of being filled with "0".
    if (portFromText(_port->text()) != vm.tcpPort()) {
        _port->setText(QString::number(vm.tcpPort()));
    }
}

}  // namespace vesk::setup
