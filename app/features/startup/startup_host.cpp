// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/startup/startup_host.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include "core/errors.h"
#include "features/startup/startup_failure_page.h"
#include "widgets/progress_spinner.h"

namespace vesk::startup {

// Holds a stack with the spinner page first and adds the start-up result when it comes. A non-null
// `_result` marks the host as done, so the first call of `complete` or `completeWithFailure`
// decides. Apart from that, `paintEvent` fulfils the first-frame promise, which may happen with
// the spinner still showing.
StartupHost::StartupHost(core::Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("startup-host"));
    // The spinner page is see-through, so the host's own paint (its background) is the frame.
    auto* spinnerPage = new QWidget(this);
    spinnerPage->setObjectName(QStringLiteral("startup-spinner-page"));
    auto* spinner = new widgets::ProgressSpinner(scheduler, spinnerPage);
    spinner->setObjectName(QStringLiteral("startup-spinner"));
    spinner->setFixedSize(48, 48);
    auto* centre = new QVBoxLayout(spinnerPage);
    centre->addWidget(spinner, 0, Qt::AlignCenter);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(spinnerPage);
}

StartupHost::~StartupHost() {
    _firstFrame.completeError(
        std::make_exception_ptr(core::StateError(QStringLiteral("the start-up host has gone"))));
}

void StartupHost::complete(QWidget* root) {
    if (isCompleted()) {
        // Ownership came with the call, so a root that arrives after the failure page is deleted
        // here and not leaked.
        delete root;
        return;
    }
    _show(root);
}

void StartupHost::completeWithFailure() {
    if (!isCompleted()) {
        _show(new StartupFailurePage);
    }
}

void StartupHost::_show(QWidget* result) {
    _result = result;
    // Adding it to the layout makes it a child of the host and ties its lifetime to it. The
    // spinner page stays in the stack, hidden.
    _stack->addWidget(result);
    _stack->setCurrentWidget(result);
}

void StartupHost::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(kBackground));
    // `this->` is needed because the new local hides the member function. The handle is null while
    // the top-level widget has no native window, and a paint then does not count as the first
    // frame.
    const QWindow* window = this->window()->windowHandle();
    if (!_firstFrame.isCompleted() && window != nullptr && window->isExposed()) {
        _firstFrame.complete();
    }
}

}  // namespace vesk::startup
