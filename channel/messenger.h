// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "channel/channel_export.h"

namespace vesk::channel {

// Carries encoded messages between the host program and the application library, which share
// one process and one main thread. Each side registers a handler per channel name; a message
// sent from one side reaches the other side's handler for that name. Delivery and replies
// always happen on a later turn of the event loop, never inside the call that sent them.
class VESK_CHANNEL_EXPORT Messenger : public QObject {
    Q_OBJECT

public:
    enum class Side { Host, Application };

    using ReplyFunction = std::function<void(QByteArray reply)>;
    using MessageHandler = std::function<void(const QByteArray& message, ReplyFunction reply)>;
    // No value: the other side has no handler for the channel.
    using ReplyCallback = std::function<void(std::optional<QByteArray> reply)>;

    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // A null handler removes the side's handler for the channel.
    void setMessageHandler(Side side, const QString& channel, MessageHandler handler);

    // The reply function handed to the handler answers at most once; later calls do nothing.
    void send(Side from, const QString& channel, QByteArray message, ReplyCallback onReply);

private:
    void deliver(Side to, const QString& channel, const QByteArray& message,
                 const ReplyCallback& onReply);
    void post(std::function<void()> fn);

    QHash<QString, MessageHandler> _handlers[2];
};

}  // namespace vesk::channel
