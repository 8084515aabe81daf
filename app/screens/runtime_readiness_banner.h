// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "ffi/runtime_readiness.h"

class QLabel;
class QPushButton;

namespace vesk::models {
class AppState;
}

namespace vesk::screens {

// The banner above the shell while the engine runs degraded: a warning, the localized message
// with the engine's error text on a second line, and Retry. Hidden, taking no space, in every
// other readiness. Rebuilds only when the readiness or its error text changes.
class RuntimeReadinessBanner : public QWidget {
    Q_OBJECT

public:
    explicit RuntimeReadinessBanner(QWidget* parent = nullptr);

    void setModel(models::AppState* state);
    void retranslate();

private:
    struct Shown {
        ffi::RuntimeReadiness readiness;
        QString error;
        bool operator==(const Shown&) const = default;
    };

    void sync();
    void rebuild();

    QPointer<models::AppState> _state;
    QMetaObject::Connection _connection;
    std::optional<Shown> _shown;
    QLabel* _icon;
    QLabel* _message;
    QPushButton* _retry;
};

}  // namespace vesk::screens
