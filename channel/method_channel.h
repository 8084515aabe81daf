// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "channel/channel_export.h"
#include "channel/messenger.h"

namespace vesk::channel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// An error answered by the other side: a code, an optional message and optional details.
struct PlatformError {
    QString code;
    std::optional<QString> message;
    QVariant details;

    bool operator==(const PlatformError&) const = default;
};

// What a call answered.
struct VESK_CHANNEL_EXPORT MethodResponse {
    // NotImplemented also stands for "the other side has no handler for this channel".
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;       // Success only
    PlatformError error;  // Error only

    static MethodResponse success(QVariant value);
    static MethodResponse failure(PlatformError error);
    static MethodResponse notImplemented();
};

// Code of the errors the channel answers by itself: a reply that could not be encoded, a
// handler that threw or ended without answering, a message that could not be decoded.
inline constexpr const char* kChannelErrorCode = "channel_error";

// Handed to a call handler: answers the call once. Copies share the one answer; if the last
// copy goes away unanswered, the caller gets a channel error rather than waiting forever.
class VESK_CHANNEL_EXPORT MethodReply {
public:
    void success(const QVariant& value = {}) const;
    void error(const QString& code, std::optional<QString> message = std::nullopt,
               const QVariant& details = {}) const;
    void notImplemented() const;

private:
    friend class MethodChannel;
    struct State;
    explicit MethodReply(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

// One side's end of a named channel of method calls with the standard codec. Arguments and
// results are encoded at every crossing; the two sides never share a live object.
class VESK_CHANNEL_EXPORT MethodChannel : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const MethodCall& call, const MethodReply& reply)>;
    using ResponseCallback = std::function<void(const MethodResponse& response)>;

    MethodChannel(QString name, Messenger& messenger, Messenger::Side side,
                  QObject* parent = nullptr);
    ~MethodChannel() override;

    const QString& name() const { return _name; }

    // Calls from the other side go to the handler; a null handler removes it, after which
    // calls are answered as not implemented. An exception escaping the handler is answered
    // as a channel error.
    void setMethodCallHandler(Handler handler);

    // Sends the call; the response arrives on a later turn of the event loop, also when this
    // channel object is gone by then. Throws CodecError when the arguments cannot be encoded.
    void invokeMethod(const QString& method, const QVariant& arguments = {},
                      ResponseCallback onResponse = {});

private:
    QString _name;
    QPointer<Messenger> _messenger;
    Messenger::Side _side;
    bool _hasHandler = false;
};

}  // namespace vesk::channel
