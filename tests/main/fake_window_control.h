// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// A window control that writes down each operation and either answers at once or never, until
// the test lets the held operations answer late.

#include <vector>

#include <QStringList>

#include "core/task.h"
#include "platform/window_control.h"

namespace vesk::test {

// Turns each window command into one line of text in calls, so a test can compare a whole sequence
// as a list of strings. The commands go through _op, which records first and then returns a
// finished task or the future of a stored completer. The three state queries bypass it: they
// answer at once from the public flags and leave no record. No command changes those flags, so
// they keep what the test set.
class FakeWindowControl final : public platform::WindowControl {
public:
    // Read at the moment an operation is called. Setting it back to true does not release
    // operations already held; answerLate does that.
    bool answers = true;
    bool fullScreen = false, maximized = false, minimized = false;
    QStringList calls;

    // Lets every held operation end, as a window system answering long after it was asked.
    void answerLate() {
        // The list is emptied before anything is completed. A resumed caller may ask for another
        // operation, and adding it to the vector being looped over would invalidate the loop.
        for (auto& held : std::exchange(_held, {})) {
            held.complete();
        }
    }

    QCoro::Task<void> ensureInitialized() override { return _op("initialize"); }
    QCoro::Task<void> waitUntilReadyToShow() override { return _op("waitUntilReadyToShow"); }
    QCoro::Task<void> setTitleBarStyle(platform::TitleBarStyle style, bool buttons) override {
        return _op(QStringLiteral("setTitleBarStyle(%1,%2)")
                       .arg(style == platform::TitleBarStyle::hidden ? "hidden" : "normal")
                       .arg(buttons ? "buttons" : "no buttons"));
    }
    QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
    QCoro::Task<void> leaveFullScreen() override { return _op("leaveFullScreen"); }
    QCoro::Task<bool> isMaximized() override { co_return maximized; }
    QCoro::Task<void> unmaximize() override { return _op("unmaximize"); }
    QCoro::Task<bool> isMinimized() override { co_return minimized; }
    QCoro::Task<void> restore() override { return _op("restore"); }
    QCoro::Task<void> setSize(QSize s) override {
        return _op(QStringLiteral("setSize(%1x%2)").arg(s.width()).arg(s.height()));
    }
    QCoro::Task<void> center() override { return _op("center"); }
    QCoro::Task<void> setMinimumSize(QSize s) override {
        return _op(QStringLiteral("setMinimumSize(%1x%2)").arg(s.width()).arg(s.height()));
    }
    QCoro::Task<void> setBackgroundColor(QColor c) override {
        // HexArgb writes alpha first, so the opaque colour F7 F9 FC is recorded as #fff7f9fc.
        return _op("setBackgroundColor(" + c.name(QColor::HexArgb) + ")");
    }
    QCoro::Task<void> setSkipTaskbar(bool skip) override {
        // A bool is formatted as a number here: false is recorded as setSkipTaskbar(0).
        return _op(QStringLiteral("setSkipTaskbar(%1)").arg(skip));
    }
    QCoro::Task<void> setTitle(QString title) override { return _op("setTitle(" + title + ")"); }
    QCoro::Task<void> show() override { return _op("show"); }
    QCoro::Task<void> focus() override { return _op("focus"); }

private:
    QCoro::Task<void> _op(QString call) {
        calls << call;
        if (answers) {
            return done();
        }
        _held.emplace_back();
        return _held.back().future();
    }
    // A coroutine of its own, because _op uses plain return and so cannot also co_return.
    static QCoro::Task<void> done() { co_return; }

    std::vector<core::Completer<void>> _held;
};

}  // namespace vesk::test
