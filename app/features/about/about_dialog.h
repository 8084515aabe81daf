// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QDialog>

#include "core/scheduler.h"
#include "features/about/logic/about_click_sequence.h"

class QLabel;

namespace vesk::updates {
class UpdatePrompt;
}

namespace vesk::widgets {
class Button;
}

namespace vesk::about {

// The product's name, description, version and publisher, with a manual update check and the
// open-source notices. Ten quick taps on the logo close it and ask for the drop-size fine scan.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 380;

    AboutDialog(core::Scheduler& scheduler, updates::UpdatePrompt& prompt,
                QWidget* parent = nullptr);

    // Whether the dialog closed for the fine scan.
    bool fineScanRequested() const noexcept { return _fineScan; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();
    void logoTapped();
    void openNotices();

    core::Scheduler& _scheduler;
    updates::UpdatePrompt& _prompt;
    AboutClickSequence _taps;
    bool _fineScan = false;
    QLabel* _logo = nullptr;
    QLabel* _title = nullptr;
    QLabel* _name = nullptr;
    QLabel* _description = nullptr;
    QWidget* _divider = nullptr;
    QLabel* _versionLabel = nullptr;
    QLabel* _version = nullptr;
    QLabel* _publisherLabel = nullptr;
    QLabel* _publisher = nullptr;
    QLabel* _notice = nullptr;
    widgets::Button* _checkForUpdates = nullptr;
    widgets::Button* _licenses = nullptr;
    widgets::Button* _close = nullptr;
};

// Opens the About dialog over parent's window and completes when it has closed; then, when the
// logo asked for it, runs onFineScan.
QCoro::Task<void> showAboutDialog(QWidget* parent, core::Scheduler& scheduler,
                                  updates::UpdatePrompt& prompt, std::function<void()> onFineScan);

}  // namespace vesk::about
