// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

namespace vesk::screens {

// Stands where the real screens will be until the application shell exists.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderPage(QWidget* parent = nullptr);
};

}  // namespace vesk::screens
