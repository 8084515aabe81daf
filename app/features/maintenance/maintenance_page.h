// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include "core/scheduler.h"
#include "features/maintenance/logic/maintenance_view_model.h"

class QStackedWidget;
class QVBoxLayout;

namespace vesk::widgets {
class Button;
class PanelNumberField;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::maintenance {

class DelayedToolTip;

// The Maintenance destination: a risk gate until the visit is unlocked (a click or a press held
// for 500 ms), then one button per action the engine offers and the two automatic-cleaning
// fields. Engine answers appear in the window's snack bar, translated.
class MaintenancePage : public QWidget {
    Q_OBJECT

public:
    static constexpr core::Duration kLongPress{500};
    static constexpr int kGateWidth = 480;
    static constexpr int kActionsWidth = 520;

    // Either model may be missing.
    MaintenancePage(core::Scheduler& scheduler, models::MaintenanceLock& lock,
                    models::PrintSettingsModel* printSettings, models::AppState* appState,
                    QWidget* parent = nullptr);

    void retranslate();
    MaintenanceViewModel& model() noexcept { return _model; }
    // Where the power-cleaning question goes; the warning dialog unless a test says otherwise.
    void setConfirmation(MaintenanceViewModel::Confirmation confirm) {
        _confirm = std::move(confirm);
    }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuildActions(const QList<MaintenanceAction>& actions);
    QCoro::Task<void> runAction(QString actionId);
    void showAnswer(const QString& answer);

    core::Scheduler& _scheduler;
    MaintenanceViewModel _model;
    MaintenanceViewModel::Confirmation _confirm;
    QStackedWidget* _stack;
    QWidget* _gatePage;
    QWidget* _actionsPage;
    widgets::ThemedLabel* _gateTitle;
    widgets::ThemedLabel* _gateMessage;
    widgets::Button* _unlock;
    core::TimerHandle _longPress;
    widgets::ThemedLabel* _actionsTitle;
    QVBoxLayout* _buttonColumn;
    QList<MaintenanceAction> _shownActions;
    QWidget* _areaHint;
    QWidget* _hoursHint;
    DelayedToolTip* _areaTip;
    DelayedToolTip* _hoursTip;
    widgets::PanelNumberField* _area;
    widgets::PanelNumberField* _hours;
};

}  // namespace vesk::maintenance
