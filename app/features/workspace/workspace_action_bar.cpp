// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_action_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "features/workspace/workspace_copies_input.h"
#include "features/workspace/workspace_preview_mode_bar.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/print_settings_model.h"
#include "widgets/button.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

// Lays out the row of controls, passes their signals on as its own and shows a snapshot of the
// model state. sync() reads both models and the printing flag into a Selected and compares it with
// the last one in _shown; only a difference leads to rebuild(), which pushes the values into the
// widgets. Operator input goes the other way: it leaves as a signal, no model is written here, and
// a new value shows only after a later sync(). The bar does not subscribe to the models, so its
// owner has to call sync(), and both models must outlive it because they are held by reference.
WorkspaceActionBar::WorkspaceActionBar(models::AppState& state,
                                       models::PrintSettingsModel& settings, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _settings(settings)
    , _import(new widgets::IconButton(QStringLiteral("workspace_import"),
                                      QStringLiteral("add_photo_alternate"), QString(),
                                      widgets::ButtonStyle::outlined))
    , _modes(new WorkspacePreviewModeBar)
    , _copiesLabel(new widgets::ThemedLabel(QStringLiteral("workspace_print_copies_label"),
                                            widgets::TextStyle::labelLarge,
                                            widgets::ColorRole::onSurfaceVariant))
    , _copies(new WorkspaceCopiesInput)
    , _print(new widgets::IconButton(QStringLiteral("workspace_print"), QStringLiteral("print"),
                                     QString(), widgets::ButtonStyle::filled)) {
    setObjectName(QStringLiteral("workspace_action_bar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    // The widgets were created without a parent; adding them to a layout installed on the bar
    // makes the bar their parent and owner.
    row->addWidget(_import);
    row->addSpacing(8);
    // The only item with a stretch factor, so spare width goes to the mode switch.
    row->addWidget(_modes, 1);
    row->addSpacing(8);
    row->addWidget(_copiesLabel);
    row->addWidget(_copies);
    row->addSpacing(8);
    row->addWidget(_print);

    connect(_import, &QPushButton::clicked, this, &WorkspaceActionBar::importRequested);
    connect(_print, &QPushButton::clicked, this, &WorkspaceActionBar::printRequested);
    connect(_modes, &WorkspacePreviewModeBar::changed, this,
            &WorkspaceActionBar::previewModeChosen);
    connect(_copies, &WorkspaceCopiesInput::committed, this, &WorkspaceActionBar::copiesCommitted);
    // Comes last because it touches the child widgets. _shown is still empty here, so this call
    // also takes the first snapshot.
    retranslate();
}

void WorkspaceActionBar::setPrinting(bool printing) {
    // Stored before sync(), which copies the flag into the snapshot it compares.
    _printing = printing;
    sync();
}

void WorkspaceActionBar::sync() {
    const Selected selected{PrintButtonState::read(_state, _settings),
                            _state.previewPlanes().previewMode(), _settings.printCopies(),
                            _printing};
    // An empty _shown is unequal to any snapshot, so the first call always rebuilds. After that a
    // change from 1 to 3 copies rebuilds, and a notification that alters none of the four fields
    // does nothing.
    if (selected != _shown) {
        _shown = selected;
        rebuild();
    }
}

// Needs a filled _shown: sync() stores the snapshot before calling, and retranslate() checks for
// it.
void WorkspaceActionBar::rebuild() {
    const Selected& shown = *_shown;
    const bool remap = shown.print.presetRemapRequired;
    _modes->setMode(shown.mode);
    _modes->setChoiceEnabled(!remap);
    // The field keeps its text while it has the focus, so a rebuild in the middle of typing does
    // not overwrite the digits.
    _copies->setValue(shown.copies);
    _copies->setCommitEnabled(!remap);
    _print->setEnabled(shown.print.enabled() && !shown.printing);
    _print->setAccessibleLabel(shown.print.tooltip(l10n::AppStrings::current()));
}

void WorkspaceActionBar::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _import->setAccessibleLabel(texts.import());
    _copiesLabel->setText(texts.copies());
    _copiesLabel->setToolTip(texts.copiesHelp());
    _copies->setToolTip(texts.copiesHelp());
    // The language is not part of the snapshot, so sync() would find nothing changed and leave the
    // Print label in the old language. With a snapshot at hand the rebuild is therefore called
    // directly.
    if (_shown) {
        rebuild();
    } else {
        sync();
    }
}

void WorkspaceActionBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WorkspaceActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const widgets::Theme& theme = widgets::Theme::current();
    painter.fillRect(rect(), theme.color(widgets::ColorRole::surface));
    painter.setPen(theme.color(widgets::ColorRole::outlineVariant));
    // The hairline lies on the last pixel row inside the bar: y = 55 at the fixed height of 56.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace vesk::workspace
