// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>
#include <QPointer>

namespace vesk::channel {
class MethodChannel;
}

namespace vesk::platform {

// Answers the host's requests on "veskstudio/project_open" until the main screen takes them
// over: a quit request is approved at once ("terminate"), and a project the host asks to
// open is only logged. Sends "ready" so the host starts forwarding.
class InterimHostRequests : public QObject {
    Q_OBJECT

public:
    explicit InterimHostRequests(channel::MethodChannel& projectOpen, QObject* parent = nullptr);
    ~InterimHostRequests() override;

private:
    QPointer<channel::MethodChannel> _channel;
};

}  // namespace vesk::platform
