// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace vesk::startup {

// The light colour roles of the seed 0xFF075985 (tonal-spot scheme), kept as data.
// Shown when the application cannot start: an error icon, a title and an explanation, centred
// and at most 520 px wide, in the interface language. It has no control and nothing retries.
class StartupFailurePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxContentWidth = 520;

    explicit StartupFailurePage(QWidget* parent = nullptr);

    void retranslate();

private:
    QLabel* _title = nullptr;
    QLabel* _body = nullptr;
};

}  // namespace vesk::startup
