// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/runtime_readiness_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "core/task.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"

namespace vesk::screens {

// Turns the readiness reported by an AppState into a warning strip. Every changed signal runs
// sync(), which takes a snapshot of readiness and error and compares it with _shown; a difference
// leads to rebuild(), which writes the text and sets the visibility. Retry goes the other way,
// straight to the state.
RuntimeReadinessBanner::RuntimeReadinessBanner(QWidget* parent)
    : QWidget(parent)
    , _icon(new QLabel(this))
    , _message(new QLabel(this))
    , _retry(new QPushButton(this)) {
    setObjectName(QStringLiteral("runtime_readiness_banner"));
    _icon->setObjectName(QStringLiteral("runtime_readiness_icon"));
    _message->setObjectName(QStringLiteral("runtime_readiness_message"));
    _retry->setObjectName(QStringLiteral("runtime_readiness_retry"));
    _icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    // The error text is the engine's.
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _retry->setFlat(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addWidget(_message, 1);
    layout->addWidget(_retry, 0, Qt::AlignVCenter);

    // _state is a QPointer and becomes null when the model is destroyed, so a later click does
    // nothing.
    connect(_retry, &QPushButton::clicked, this, [this] {
        core::runGuarded([this] {
            if (_state) {
                _state->retryRuntimeInitialization();
            }
        });
    });
    retranslate();
    setVisible(false);
}

void RuntimeReadinessBanner::setModel(models::AppState* state) {
    // Without this, a replaced model would go on triggering sync().
    disconnect(_connection);
    _state = state;
    _shown.reset();
    if (state != nullptr) {
        _connection = connect(state, &models::AppState::changed, this, [this] { sync(); });
    }
    sync();
}

void RuntimeReadinessBanner::retranslate() {
    _retry->setText(l10n::AppStrings::current().retry());
    // Called directly because sync() would return early: a language change leaves readiness and
    // error as they were.
    rebuild();
}

void RuntimeReadinessBanner::sync() {
    std::optional<Shown> selected;
    if (_state) {
        selected = Shown{_state->runtimeReadiness(), _state->runtimeReadinessError()};
    }
    if (selected == _shown) {
        return;
    }
    _shown = selected;
    rebuild();
}

void RuntimeReadinessBanner::rebuild() {
    // An empty _shown, as before the first setModel(), counts as not degraded.
    const bool degraded = _shown && _shown->readiness == ffi::RuntimeReadiness::degraded;
    if (degraded) {
        QString text = l10n::AppStrings::current().runtimeDegradedMessage();
        if (!_shown->error.isEmpty()) {
            text += u'\n' + _shown->error;
        }
        _message->setText(text);
    }
    setVisible(degraded);
}

}  // namespace vesk::screens
