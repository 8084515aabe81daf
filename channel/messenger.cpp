// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "channel/messenger.h"

#include <memory>

#include <QPointer>

namespace vesk::channel {

namespace {

// Routes messages between two sides of one process by queueing closures on the messenger's event
// loop. A send queues a delivery to the opposite side; the handler is looked up only when that
// turn comes, and its answer is queued once more before the sender's callback runs. Handlers are
// kept in one hash per side, so both sides can register the same channel name.
int indexOf(Messenger::Side side) {
    return side == Messenger::Side::Host ? 0 : 1;
}

Messenger::Side otherSide(Messenger::Side side) {
    return side == Messenger::Side::Host ? Messenger::Side::Application : Messenger::Side::Host;
}

}  // namespace

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() = default;

void Messenger::setMessageHandler(Side side, const QString& channel, MessageHandler handler) {
    if (handler) {
        _handlers[indexOf(side)].insert(channel, handler);
    } else {
        _handlers[indexOf(side)].remove(channel);
    }
}

void Messenger::send(Side from, const QString& channel, QByteArray message, ReplyCallback onReply) {
    post([this, to = otherSide(from), channel, message = std::move(message),
          onReply = std::move(onReply)] { deliver(to, channel, message, onReply); });
}

void Messenger::deliver(Side to, const QString& channel, const QByteArray& message,
                        const ReplyCallback& onReply) {
    // A copy: the handler may replace or remove itself while it runs.
    const MessageHandler handler = _handlers[indexOf(to)].value(channel);
    if (!handler) {
        if (onReply) {
            // This already runs on a later turn than send, so the callback can be called directly.
            onReply(std::nullopt);
        }
        return;
    }
    auto answered = std::make_shared<bool>(false);
    // A handler may keep the reply function longer than the messenger lives; the guarded pointer
    // turns such a late reply into nothing.
    QPointer<Messenger> self(this);
    handler(message, [self, answered, onReply](QByteArray reply) {
        if (*answered || !self) {
            return;
        }
        *answered = true;
        if (onReply) {
            // Queued again because a handler may reply before it returns.
            self->post([onReply, reply = std::move(reply)] { onReply(reply); });
        }
    });
}

void Messenger::post(std::function<void()> fn) {
    // With this as the context object, calls still queued when the messenger is destroyed are
    // dropped.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

}  // namespace vesk::channel
