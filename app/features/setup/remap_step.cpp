// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/remap_step.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "features/setup/logic/printer_setup_view_model.h"
#include "l10n/app_strings.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// Shows a combo box for each channel, in which the user picks the channel's ink source, or a note
// when the mapping is empty. sync() reads the mapping and the locked channels from the model, has
// rebuildRows() recreate the rows if their number changed, and then fills in texts, current
// choices and enabled states. A choice goes straight back to the model. Channels count from 1 in
// object names, titles and the locked set, but from 0 in the mapping.
constexpr int kMenuWidth = 160;

}  // namespace

RemapStep::RemapStep(PrinterSetupViewModel& model, QWidget* parent) : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_remap_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    _title = new ThemedLabel(QStringLiteral("setup_remap_title"), TextStyle::titleMedium,
                             ColorRole::onSurface, this);
    _hint = new ThemedLabel(QStringLiteral("setup_remap_hint"), TextStyle::bodyMedium,
                            ColorRole::onSurfaceVariant, this);
    _hint->setWordWrap(true);
    column->addWidget(_title);
    column->addWidget(_hint);
    column->addSpacing(8);

    QScrollArea* scroll = makeRowScroll(QStringLiteral("setup_remap_scroll"), _rowLayout, this);
    _rows = scroll->widget();
    column->addWidget(scroll, 1);

    _unavailable = new ThemedLabel(QStringLiteral("setup_channel_mapping_unavailable"),
                                   TextStyle::bodyMedium, ColorRole::onSurfaceVariant, this);
    _unavailable->setWordWrap(true);
    column->addWidget(_unavailable);
}

// Creates the widgets only; titles and current choices stay unset until sync() fills them in right
// after this call.
void RemapStep::rebuildRows(qsizetype channels) {
    _rowCount = channels;
    clearRows(*_rowLayout);
    for (int n = 1; n <= channels; ++n) {
        auto* row = new QWidget(_rows);
        row->setObjectName(QStringLiteral("setup_channel_mapping_%1").arg(n));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto* title = new ThemedLabel(QStringLiteral("setup_channel_title"), TextStyle::bodyLarge,
                                      ColorRole::onSurface, row);
        auto* menu = new QComboBox(row);
        menu->setObjectName(QStringLiteral("setup_channel_mapping_select_%1").arg(n));
        menu->setFixedWidth(kMenuWidth);
        menu->setMinimumHeight(32);
        for (const QString& source : records::channelInkChoices()) {
            // The source is stored as data as well as text, because sync() replaces the text of
            // the last entry with a translation. The handler below reads the data and so passes on
            // the untranslated value.
            menu->addItem(source, source);
        }
        connect(menu, &QComboBox::activated, this, [this, menu, n](int index) {
            // Converts the channel number to a list index: the box of channel 3 writes entry 2.
            model().setChannelMapping(n - 1, menu->itemData(index).toString());
        });
        line->addWidget(title, 1);
        line->addWidget(menu);
        _rowLayout->insertWidget(n - 1, row);
    }
}

void RemapStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _title->setText(texts.selectRemapTitle());
    _hint->setText(texts.selectRemapHint());
    _unavailable->setText(texts.channelMappingUnavailable());
    const QStringList mapping = model().channelMapping();
    const std::set<int> locked = model().lockedChannels();
    // The count starts at -1, so the first sync() rebuilds even for an empty mapping.
    if (mapping.size() != _rowCount) {
        rebuildRows(mapping.size());
    }
    _unavailable->setVisible(mapping.isEmpty());
    for (int n = 1; n <= mapping.size(); ++n) {
        auto* row = _rows->findChild<QWidget*>(QStringLiteral("setup_channel_mapping_%1").arg(n));
        // Searching by type alone works because a row holds exactly one label and one combo box. A
        // second of either would need a lookup by name.
        row->findChild<ThemedLabel*>()->setText(texts.channelNumber(n));
        auto* menu = row->findChild<QComboBox*>();
        const QSignalBlocker blocker(menu);
        // Relies on the "off" choice being the last one in channelInkChoices().
        menu->setItemText(int(records::channelInkChoices().size()) - 1, texts.off());
        // A source that is not among the choices gives index -1, and the box then shows no entry.
        menu->setCurrentIndex(int(records::channelInkChoices().indexOf(mapping.at(n - 1))));
        menu->setEnabled(!locked.contains(n));
    }
}

}  // namespace vesk::setup
