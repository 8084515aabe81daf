// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QApplication>

namespace vesk::platform {

// The one application object. Exceptions thrown by event handlers are reported here instead
// of unwinding through Qt's event delivery, which is not exception-safe.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vesk::platform
