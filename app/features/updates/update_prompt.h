// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QObject>
#include <QUrl>

class QWidget;

namespace vesk::updates {

class UpdateService;

// Runs one update check at a time and tells the operator: a manual check always reports its
// outcome, an automatic one only an available update. An offered update opens its release page
// in the browser when the operator asks for it.
class UpdatePrompt : public QObject {
    Q_OBJECT

public:
    // Opens the page outside the application; answers whether that worked.
    using OpenUrl = std::function<bool(const QUrl&)>;

    explicit UpdatePrompt(UpdateService& service, OpenUrl openUrl = systemOpenUrl(),
                          QObject* parent = nullptr);

    // Does nothing while a check runs. `context` is the screen that asks: once it has gone,
    // nothing more is shown. Errors of the dialogs reach the caller after `checking` is reset.
    QCoro::Task<void> check(QWidget* context, bool automatic = false);
    bool checking() const noexcept { return _checking; }

    // The desktop's URL opener.
    static OpenUrl systemOpenUrl();

private:
    static QCoro::Task<void> run(QPointer<UpdatePrompt> self, QPointer<QWidget> context,
                                 bool automatic);

    UpdateService& _service;
    OpenUrl _openUrl;
    bool _checking = false;
};

}  // namespace vesk::updates
