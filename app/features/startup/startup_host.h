// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/scheduler.h"
#include "core/task.h"

class QStackedLayout;

namespace vesk::startup {

// The window's first content: a spinner on 0xFFF7F9FC until start-up has its result, then that
// result, which is either the application's root or the startup-failure page. The first result
// is final; later ones are dropped.
class StartupHost : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = 0xFFF7F9FC;

    explicit StartupHost(core::Scheduler& scheduler, QWidget* parent = nullptr);
    // A first frame still awaited fails.
    ~StartupHost() override;

    bool isCompleted() const noexcept { return _result != nullptr; }
    // The root or failure page shown, or null while the spinner is.
    QWidget* result() const noexcept { return _result; }

    // Shows the root, taking it over. Deleted instead when a result is shown already.
    void complete(QWidget* root);
    void completeWithFailure();

    // Ends once the host has been laid out and painted into an exposed window (at once when that
    // has happened already); fails when the host goes first.
    QCoro::Task<void> firstFrame() const { return _firstFrame.future(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _show(QWidget* result);

    QStackedLayout* _stack = nullptr;
    QWidget* _result = nullptr;
    core::Completer<void> _firstFrame;
};

}  // namespace vesk::startup
