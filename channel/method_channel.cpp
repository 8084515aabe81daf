// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "channel/method_channel.h"

#include <exception>

#include <QCoreApplication>

#include "channel/standard_codec.h"

namespace vesk::channel {

namespace {

// Envelopes, encoded with the standard codec: a call is [method, arguments]; a response is
// [0, value], [1, code, message or null, details] or [2].
enum ResponseTag : int { kSuccess = 0, kError = 1, kNotImplemented = 2 };

// Throws CodecError when the value or the details hold a type the codec refuses; State::answer
// relies on that to replace the response. A success with the value 5 becomes the list [0, 5].
QByteArray encodeResponse(const MethodResponse& response) {
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return StandardCodec::encode(QVariantList{kSuccess, response.value});
        case MethodResponse::Kind::Error: {
            const PlatformError& e = response.error;
            return StandardCodec::encode(QVariantList{
                kError, e.code, e.message ? QVariant(*e.message) : QVariant(), e.details});
        }
        case MethodResponse::Kind::NotImplemented:
            break;
    }
    return StandardCodec::encode(QVariantList{kNotImplemented});
}

MethodResponse channelError(const QString& message) {
    return MethodResponse::failure({QString::fromLatin1(kChannelErrorCode), message, {}});
}

// Turns damaged bytes into a channel error instead of throwing, so the caller's callback still
// gets a response. A tag counts only together with its exact list size: [2] is accepted, [2, null]
// is not.
MethodResponse decodeResponse(const QByteArray& bytes) {
    try {
        const QVariantList list = StandardCodec::decode(bytes).toList();
        // An empty list has no first item to read, so it gets -1, which matches none of the tags.
        const int tag = list.isEmpty() ? -1 : list.at(0).toInt();
        if (tag == kSuccess && list.size() == 2) {
            return MethodResponse::success(list.at(1));
        }
        // The code must be text, while a null message becomes an absent one: [1, "busy", null,
        // null] gives the code "busy" with no message and null details.
        if (tag == kError && list.size() == 4 && list.at(1).typeId() == QMetaType::QString) {
            const QVariant& message = list.at(2);
            return MethodResponse::failure(
                {list.at(1).toString(),
                 message.isNull() ? std::nullopt : std::optional<QString>(message.toString()),
                 list.at(3)});
        }
        if (tag == kNotImplemented && list.size() == 1) {
            return MethodResponse::notImplemented();
        }
    } catch (const CodecError&) {
    }
    return channelError(QStringLiteral("The response could not be decoded."));
}

// Gives no value both for bytes the codec refuses and for a well-formed value of another shape.
// The list ["open", null] becomes a call of "open" whose arguments are an invalid QVariant.
std::optional<MethodCall> decodeCall(const QByteArray& bytes) {
    try {
        const QVariant decoded = StandardCodec::decode(bytes);
        const QVariantList list = decoded.toList();
        if (decoded.typeId() == QMetaType::QVariantList && list.size() == 2 &&
            list.at(0).typeId() == QMetaType::QString) {
            return MethodCall{list.at(0).toString(), list.at(1)};
        }
    } catch (const CodecError&) {
    }
    return std::nullopt;
}

}  // namespace

MethodResponse MethodResponse::success(QVariant value) {
    MethodResponse r;
    r.kind = Kind::Success;
    r.value = std::move(value);
    return r;
}

MethodResponse MethodResponse::failure(PlatformError error) {
    MethodResponse r;
    r.kind = Kind::Error;
    r.error = std::move(error);
    return r;
}

MethodResponse MethodResponse::notImplemented() {
    // A default-constructed response already has this kind.
    return {};
}

// The one answer shared by all copies of a MethodReply. An explicit answer, an exception in the
// handler and the destructor all end in answer(), and whichever comes first wins.
struct MethodReply::State {
    QString method;
    Messenger::ReplyFunction send;
    bool answered = false;

    void answer(const MethodResponse& response) {
        if (answered) {
            return;
        }
        // Set before encoding and sending, so that if either throws, the destructor does not try a
        // second time.
        answered = true;
        QByteArray bytes;
        try {
            bytes = encodeResponse(response);
        } catch (const CodecError& e) {
            // The value could not be encoded, so the caller gets an error made only of text and a
            // null, which the codec does accept.
            bytes = encodeResponse(
                channelError(QStringLiteral("The result of \"%1\" could not be encoded: %2")
                                 .arg(method, QString::fromUtf8(e.what()))));
        }
        send(std::move(bytes));
    }

    // Runs when the last copy of the reply goes away, which may be long after the handler returned
    // if it kept a copy to answer later. After a normal answer this does nothing.
    ~State() {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        try {
            answer(channelError(
                QStringLiteral("The handler of \"%1\" ended without answering.").arg(method)));
        } catch (...) {
            // Nothing can be answered any more; the caller's callback is dropped.
        }
    }
};

void MethodReply::success(const QVariant& value) const {
    _state->answer(MethodResponse::success(value));
}

void MethodReply::error(const QString& code, std::optional<QString> message,
                        const QVariant& details) const {
    _state->answer(MethodResponse::failure({code, std::move(message), details}));
}

void MethodReply::notImplemented() const {
    _state->answer(MethodResponse::notImplemented());
}

MethodChannel::MethodChannel(QString name, Messenger& messenger, Messenger::Side side,
                             QObject* parent)
    : QObject(parent), _name(std::move(name)), _messenger(&messenger), _side(side) {}

MethodChannel::~MethodChannel() {
    // A channel that only makes calls must not remove a handler that another channel object
    // registered under the same side and name. The messenger pointer is null if the messenger was
    // destroyed first.
    if (_hasHandler && _messenger) {
        _messenger->setMessageHandler(_side, _name, {});
    }
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!_messenger) {
        return;
    }
    // Has to be read before the handler is moved into the closure below.
    _hasHandler = static_cast<bool>(handler);
    if (!handler) {
        _messenger->setMessageHandler(_side, _name, {});
        return;
    }
    // The closure holds the handler itself and not this channel, so a call being handled does not
    // depend on the channel object staying alive.
    _messenger->setMessageHandler(
        _side, _name,
        [handler = std::move(handler)](const QByteArray& message, Messenger::ReplyFunction send) {
            const std::optional<MethodCall> call = decodeCall(message);
            // Created before the call is checked, so a message that could not be decoded is
            // answered through the same path, with an empty method name.
            auto state = std::make_shared<MethodReply::State>();
            state->method = call ? call->method : QString();
            state->send = std::move(send);
            const MethodReply reply(state);
            if (!call) {
                state->answer(channelError(QStringLiteral("The call could not be decoded.")));
                return;
            }
            // Exceptions stop here instead of travelling into the event loop. If the handler had
            // already answered before it threw, the error is ignored because the answer is taken.
            try {
                handler(*call, reply);
            } catch (const std::exception& e) {
                state->answer(channelError(QString::fromUtf8(e.what())));
            } catch (...) {
                state->answer(channelError(
                    QStringLiteral("The handler of \"%1\" failed.").arg(call->method)));
            }
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 ResponseCallback onResponse) {
    // Encoded before the messenger is checked, so unsuitable arguments throw to the caller even
    // when the messenger is gone.
    QByteArray message = StandardCodec::encode(QVariantList{method, arguments});
    if (!_messenger) {
        if (onResponse) {
            // Without a messenger there is nothing to queue on, so the application object carries
            // the callback and it still runs on a later turn.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [onResponse] { onResponse(MethodResponse::notImplemented()); },
                Qt::QueuedConnection);
        }
        return;
    }
    // The callback is captured without this, which is what lets the response arrive after the
    // channel object is destroyed.
    _messenger->send(
        _side, _name, std::move(message),
        [onResponse = std::move(onResponse)](std::optional<QByteArray> reply) {
            if (onResponse) {
                // An absent reply means no handler was registered, which is different from reply
                // bytes that fail to decode: those become a channel error.
                onResponse(reply ? decodeResponse(*reply) : MethodResponse::notImplemented());
            }
        });
}

}  // namespace vesk::channel
