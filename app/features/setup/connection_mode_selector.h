// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QWidget>

#include "features/setup/logic/printer_setup_view_model.h"

namespace vesk::widgets {
class SegmentButton;
}

namespace vesk::setup {

// Two segments, system queue and direct connection. None is shown selected while the custom
// printer is chosen; the selected one carries no check mark.
class ConnectionModeSelector : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionModeSelector(QWidget* parent = nullptr);

    void setSelected(std::optional<PrinterConnectionMode> mode);
    void setTexts(const QString& systemQueue, const QString& direct);

signals:
    // Only from a click on a segment.
    void chosen(PrinterConnectionMode mode);

private:
    widgets::SegmentButton* _system;
    widgets::SegmentButton* _direct;
};

}  // namespace vesk::setup
