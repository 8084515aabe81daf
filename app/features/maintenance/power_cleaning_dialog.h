// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QDialog>

namespace vesk::maintenance {

// The warning before a power cleaning: white text on dark red, Cancel and Clean. It finishes
// Accepted only through Clean; Escape or closing it counts as Cancel.
class PowerCleaningDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = 0xFFB71C1C;
    static constexpr int kContentWidth = 520;

    explicit PowerCleaningDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// Asks over parent's window; true only for Clean. The dialog is gone afterwards.
QCoro::Task<bool> confirmPowerCleaning(QWidget* parent);

}  // namespace vesk::maintenance
