// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "core/scheduler.h"

class QStackedWidget;

namespace vesk::models {
class AppState;
}
namespace vesk::widgets {
class ProgressSpinner;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

// A 12 × 12 ring filled to a fraction of its turn.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(QWidget* parent = nullptr);
    // 0..1.
    void setValue(double value);
    double value() const { return _value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _value = 0;
};

// The line at the foot of the workspace: the status the application state shows (or the poll's
// error in its place) and, while the engine works, its progress. Rebuilds only when what it shows
// changes.
class WorkspaceStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    WorkspaceStatusBar(core::Scheduler& scheduler, models::AppState& state,
                       QWidget* parent = nullptr);

    // Reads the application state; called on each of its notifications.
    void sync();
    void retranslate();

    // The indicator's fraction, or none while it runs indeterminate or is hidden.
    std::optional<double> shownProgress() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Selected {
        bool busy = false;
        std::optional<QString> pollError;
        double progress = 0;
        QString status;
        bool operator==(const Selected&) const = default;
    };

    void rebuild();

    models::AppState& _state;
    std::optional<Selected> _shown;
    widgets::ThemedLabel* _text;
    QWidget* _progressBox;
    QStackedWidget* _indicator;
    widgets::ProgressSpinner* _spinner;
    ProgressRing* _ring;
    widgets::ThemedLabel* _percent;
};

}  // namespace vesk::workspace
