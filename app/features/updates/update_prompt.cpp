// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/updates/update_prompt.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

#include "features/updates/logic/update_service.h"
#include "l10n/app_strings.h"
#include "widgets/choice_dialog.h"
#include "widgets/snack_bar_host.h"

namespace vesk::updates {

namespace {

// Runs one update check for a screen and turns its result into dialogs. The public coroutine holds
// the busy flag around the private one, which awaits the service and then either reports the
// outcome in a one-button dialog or offers the release page and passes its URL to the injected
// opener. Both sides are tracked by weak pointers, since the prompt or the screen may be destroyed
// while a request or dialog is pending.
QString resultText(const l10n::AppStrings& strings, UpdateStatus status) {
    switch (status) {
        case UpdateStatus::current:
            return strings.updateCurrent();
        case UpdateStatus::unavailable:
            return strings.updateUnavailable();
        case UpdateStatus::available:
        case UpdateStatus::failed:
            break;
    }
    return strings.updateFailed();
}

// An empty opener, an invalid URL and an opener that throws all count as "not opened", so run has
// a single failure to show.
bool opened(const UpdatePrompt::OpenUrl& openUrl, const QUrl& url) {
    if (!openUrl || !url.isValid()) {
        return false;
    }
    try {
        return openUrl(url);
    } catch (...) {
        return false;
    }
}

}  // namespace

UpdatePrompt::UpdatePrompt(UpdateService& service, OpenUrl openUrl, QObject* parent)
    : QObject(parent), _service(service), _openUrl(std::move(openUrl)) {}

UpdatePrompt::OpenUrl UpdatePrompt::systemOpenUrl() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<void> UpdatePrompt::check(QWidget* context, bool automatic) {
    if (_checking) {
        co_return;
    }
    // Set before the first suspension, so a second call made while the request or its dialog is
    // pending returns at once.
    _checking = true;
    QPointer<UpdatePrompt> self(this);
    try {
        co_await run(self, QPointer<QWidget>(context), automatic);
    } catch (...) {
        // The prompt may have been destroyed while run was suspended, so the flag is reset only
        // through the weak pointer.
        if (self) {
            self->_checking = false;
        }
        throw;
    }
    if (self) {
        self->_checking = false;
    }
}

QCoro::Task<void> UpdatePrompt::run(QPointer<UpdatePrompt> self, QPointer<QWidget> context,
                                    bool automatic) {
    // Copied before the await: self may be null afterwards, and from there on run works with its
    // locals alone.
    const OpenUrl openUrl = self->_openUrl;
    const UpdateResult result = co_await self->_service.check();
    // A null context given to check also ends here, after the request has been made.
    if (!context) {
        co_return;
    }
    const l10n::AppStrings strings = l10n::AppStrings::current();
    if (result.status != UpdateStatus::available) {
        if (!automatic) {
            std::vector<widgets::Choice<bool>> close{
                {true, strings.close(), QStringLiteral("update-result-close")}};
            widgets::ChoiceRequest request{strings.checkForUpdates(),
                                           resultText(strings, result.status),
                                           QStringLiteral("update-result-dialog")};
            co_await widgets::askChoice(context.data(), std::move(request), std::move(close));
        }
        co_return;
    }

    std::vector<widgets::Choice<bool>> choices{
        {false, strings.updateLater(), QStringLiteral("update-later")},
        {true, strings.updateOpen(), QStringLiteral("update-open"),
         widgets::ChoiceEmphasis::filled},
    };
    widgets::ChoiceRequest request{strings.updateAvailable(),
                                   strings.updateAvailableMessage(result.version),
                                   QStringLiteral("update-available-dialog")};
    const std::optional<bool> answer =
        co_await widgets::askChoice(context.data(), std::move(request), std::move(choices));
    // A dialog that yields no answer counts as "later". The screen is tested again because it may
    // have closed while the dialog was open.
    if (!answer.value_or(false) || !context) {
        co_return;
    }
    if (!opened(openUrl, result.url) && context) {
        widgets::SnackBarHost::show(context, strings.updateOpenFailed(),
                                    widgets::SnackBarKind::failure);
    }
}

}  // namespace vesk::updates
