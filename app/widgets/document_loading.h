// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <type_traits>
#include <utility>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include "core/scheduler.h"

namespace vesk::widgets {

// The 96 × 96 dialog with a 32 × 32 spinner shown while a document is created, opened, saved,
// imported or closed. Neither Escape nor a close request removes it; finish() does.
//
// It is not modal to the toolkit: a modal window keeps the window system's close request from
// the window below it, and an import may take minutes. A barrier over that window swallows the
// pointer and the keys instead, and lets its close request through, so a close or a quit
// pressed meanwhile runs the window's close sequence.
class DocumentLoadingDialog : public QDialog {
    Q_OBJECT

public:
    DocumentLoadingDialog(core::Scheduler& scheduler, QWidget* parent);

    void finish();
    void reject() override {}

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Shows a DocumentLoadingDialog over parent's window for as long as it lives.
class DocumentLoading {
public:
    DocumentLoading(core::Scheduler& scheduler, QWidget* parent);
    ~DocumentLoading();
    DocumentLoading(const DocumentLoading&) = delete;
    DocumentLoading& operator=(const DocumentLoading&) = delete;

    DocumentLoadingDialog* dialog() const { return _dialog; }
    // Whether a loading dialog is up: the shell takes no commands meanwhile.
    static bool active();

private:
    QPointer<DocumentLoadingDialog> _dialog;
    QPointer<QWidget> _barrier;
};

// Runs operation() under the loading dialog and answers its result or passes its failure on.
// The dialog is up before the operation starts and before anything suspends, so a second
// click that lands while the operation runs hits the dialog, not the control that started it,
// and dialogs the operation opens stack above it. It goes away when the operation ends either
// way.
template <typename Operation>
auto withDocumentLoading(core::Scheduler& scheduler, QWidget* parent, Operation operation)
    -> QCoro::Task<typename std::invoke_result_t<Operation&>::value_type> {
    using Result = typename std::invoke_result_t<Operation&>::value_type;
    const DocumentLoading loading(scheduler, parent);
    if constexpr (std::is_void_v<Result>) {
        co_await operation();
    } else {
        co_return co_await operation();
    }
}

}  // namespace vesk::widgets
