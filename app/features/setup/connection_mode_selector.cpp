// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/connection_mode_selector.h"

#include <QHBoxLayout>

#include "widgets/segment_button.h"

namespace vesk::setup {

// Shows the two connection modes as halves of one pill and reports clicks without settling the
// selection itself. A click leaves both segments as they were and emits chosen(); what is shown
// changes through setSelected().
ConnectionModeSelector::ConnectionModeSelector(QWidget* parent)
    : QWidget(parent)
    , _system(widgets::SegmentButton::pillHalf(QStringLiteral("setup_system_queue"),
                                               widgets::SegmentEdge::first, this))
    , _direct(widgets::SegmentButton::pillHalf(QStringLiteral("setup_direct"),
                                               widgets::SegmentEdge::last, this)) {
    setObjectName(QStringLiteral("setup_connection_mode"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_system);
    layout->addWidget(_direct);
    connect(_system, &QAbstractButton::clicked, this, [this] {
        // Qt flips a checkable button before it emits clicked, so a second flip restores the
        // earlier state. This must come before chosen(), or it would undo a setSelected() called
        // from a connected slot.
        _system->setChecked(!_system->isChecked());  // the model decides what is shown
        emit chosen(PrinterConnectionMode::systemQueue);
    });
    connect(_direct, &QAbstractButton::clicked, this, [this] {
        _direct->setChecked(!_direct->isChecked());
        emit chosen(PrinterConnectionMode::direct);
    });
}

void ConnectionModeSelector::setSelected(std::optional<PrinterConnectionMode> mode) {
    // An empty optional equals neither mode, so both segments end up unchecked.
    _system->setChecked(mode == PrinterConnectionMode::systemQueue);
    _direct->setChecked(mode == PrinterConnectionMode::direct);
}

void ConnectionModeSelector::setTexts(const QString& systemQueue, const QString& direct) {
    _system->setText(systemQueue);
    _direct->setText(direct);
}

}  // namespace vesk::setup
