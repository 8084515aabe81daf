// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QWidget>

#include "features/setup/logic/printer_setup_view_model.h"

namespace vesk::setup {

// One segment of the connection mode selector.
class ModeSegment : public QAbstractButton {
    Q_OBJECT

public:
    ModeSegment(const QString& objectName, bool leading, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _leading;
};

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
    ModeSegment* _system;
    ModeSegment* _direct;
};

}  // namespace vesk::setup
