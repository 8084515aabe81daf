// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "channel/method_channel.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QDateTime>

#include "channel/channel_fixture.h"
#include "channel/standard_codec.h"

using namespace vesk::channel;
using vesk::test::callAndSettle;
using vesk::test::ChannelPair;
using vesk::test::settle;
using Kind = MethodResponse::Kind;

// A call is delivered in two queued steps, the request to the handler and then the answer to the
// caller. The test stops between them to show that neither step happens early.
TEST(MethodChannelTest, CallsCrossEncodedAndAnswersComeBackLater) {
    ChannelPair pair;
    QList<MethodCall> received;
    pair.host.setMethodCallHandler([&](const MethodCall& call, const MethodReply& reply) {
        received.append(call);
        reply.success(QVariantList{call.method, call.arguments});
    });

    std::optional<MethodResponse> response;
    pair.application.invokeMethod("restoreProjectFile", 7,
                                  [&](const MethodResponse& r) { response = r; });
    // Neither the handler nor the answer runs inside the call.
    EXPECT_TRUE(received.isEmpty());
    // One pass of the event loop delivers the request only. The answer the handler gives during
    // that pass is queued in its turn, so the response must still be empty here, and settle() then
    // brings it.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_FALSE(response);
    settle();

    // The handler saw a decoded copy: an int crosses as the codec's one integer type.
    EXPECT_EQ(received.at(0).method, "restoreProjectFile");
    EXPECT_EQ(received.at(0).arguments.typeId(), QMetaType::LongLong);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->kind, Kind::Success);
    // The handler echoes the method and its argument, so the int 7 sent by the application comes
    // back as qlonglong(7) after crossing the codec.
    EXPECT_EQ(response->value, (QVariantList{"restoreProjectFile", qlonglong(7)}));
}

TEST(MethodChannelTest, EachSideReachesOnlyTheOther) {
    ChannelPair pair;
    // This pair has its own messenger as well as another name, so a call on the first pair must
    // never put "other-host" in the log.
    ChannelPair other(QStringLiteral("test/other"));
    QStringList log;
    // The name is captured by value because the returned handler outlives this call's parameter,
    // while the log is shared by reference so that one list shows the order across the handlers.
    const auto handlerNamed = [&log](QString who) {
        return [&log, who](const MethodCall& call, const MethodReply& reply) {
            log.append(who + ":" + call.method);
            reply.success();
        };
    };
    pair.host.setMethodCallHandler(handlerNamed("host"));
    pair.application.setMethodCallHandler(handlerNamed("app"));
    other.host.setMethodCallHandler(handlerNamed("other-host"));

    callAndSettle(pair.application, "ready");
    callAndSettle(pair.host, "openProject");
    EXPECT_EQ(log, (QStringList{"host:ready", "app:openProject"}));
}

TEST(MethodChannelTest, ErrorsCarryCodeMessageAndDetails) {
    ChannelPair pair;
    pair.host.setMethodCallHandler([](const MethodCall& call, const MethodReply& reply) {
        if (call.method == "withMessage") {
            reply.error("invalid_menu", QStringLiteral("Invalid project menu configuration"),
                        QVariantMap{{"field", "items"}});
        } else {
            // With the code alone, the message arrives as nullopt rather than as an empty string,
            // and the details as an invalid QVariant.
            reply.error("project_file_access");
        }
    });

    const auto full = callAndSettle(pair.application, "withMessage");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, Kind::Error);
    EXPECT_EQ(full->error, (PlatformError{"invalid_menu", "Invalid project menu configuration",
                                          QVariantMap{{"field", "items"}}}));

    const auto bare = callAndSettle(pair.application, "bare");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->error, (PlatformError{"project_file_access", std::nullopt, {}}));
}

TEST(MethodChannelTest, NobodyToAnswerIsNotImplemented) {
    ChannelPair pair;
    EXPECT_EQ(callAndSettle(pair.application, "ready")->kind, Kind::NotImplemented);

    pair.host.setMethodCallHandler(
        [](const MethodCall&, const MethodReply& reply) { reply.notImplemented(); });
    EXPECT_EQ(callAndSettle(pair.application, "ready")->kind, Kind::NotImplemented);

    pair.host.setMethodCallHandler([](const MethodCall&, const MethodReply& r) { r.success(); });
    // An empty handler takes the previous one away, so the caller gets NotImplemented again and
    // not the success set just before.
    pair.host.setMethodCallHandler({});
    EXPECT_EQ(callAndSettle(pair.application, "ready")->kind, Kind::NotImplemented);

    // A handler goes with its channel object.
    auto end =
        std::make_unique<MethodChannel>("test/channel", pair.messenger, Messenger::Side::Host);
    // This second host end uses the pair's messenger and channel name, so its handler would answer
    // the application's calls until reset() destroys it.
    end->setMethodCallHandler([](const MethodCall&, const MethodReply& r) { r.success(); });
    end.reset();
    EXPECT_EQ(callAndSettle(pair.application, "ready")->kind, Kind::NotImplemented);
}

TEST(MethodChannelTest, HandlerFaultsBecomeChannelErrors) {
    ChannelPair pair;
    // Holds a copy of the reply beyond the handler's return. That copy keeps the call open,
    // whereas "silent" lets its reply go unused and the caller gets a channel error.
    std::optional<MethodReply> kept;
    pair.host.setMethodCallHandler([&](const MethodCall& call, const MethodReply& reply) {
        if (call.method == "throws") {
            throw std::runtime_error("store exploded");
        } else if (call.method == "twice") {
            // The first answer wins: the caller sees 1, and the second success and the late error
            // are dropped without a throw.
            reply.success(1);
            reply.success(2);
            reply.error("late");
        } else if (call.method == "unencodable") {
            // The codec has no encoding for a QDateTime, so the failure arises while the answer is
            // encoded and reaches the caller as a channel error.
            reply.success(QDateTime::currentDateTime());
        } else if (call.method == "later") {
            kept = reply;
        }
        // "silent" drops its reply
    });

    const auto thrown = callAndSettle(pair.application, "throws");
    EXPECT_EQ(thrown->error.code, kChannelErrorCode);
    EXPECT_EQ(thrown->error.message, "store exploded");

    int answers = 0;
    // Counts the callbacks itself, since callAndSettle keeps just the last response and would hide
    // a second one.
    pair.application.invokeMethod("twice", {}, [&](const MethodResponse& r) {
        ++answers;
        EXPECT_EQ(r.value, qlonglong(1));
    });
    settle();
    EXPECT_EQ(answers, 1);

    EXPECT_EQ(callAndSettle(pair.application, "unencodable")->error.code, kChannelErrorCode);
    EXPECT_EQ(callAndSettle(pair.application, "silent")->error.code, kChannelErrorCode);

    // A reply kept for later answers when it is used, not when the handler returns.
    std::optional<MethodResponse> later;
    pair.application.invokeMethod("later", {}, [&](const MethodResponse& r) { later = r; });
    settle();
    EXPECT_FALSE(later);
    kept->success("done");
    settle();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->value, "done");
}

TEST(MethodChannelTest, UnencodableArgumentsFailAtTheCall) {
    ChannelPair pair;
    int handled = 0;
    pair.host.setMethodCallHandler([&](const MethodCall&, const MethodReply& reply) {
        ++handled;
        reply.success();
    });
    // Arguments are encoded inside invokeMethod, so the exception reaches the caller directly and
    // nothing is queued. The handler count stays 0 even after the event loop has run.
    EXPECT_THROW(pair.application.invokeMethod("configure", QDateTime::currentDateTime()),
                 CodecError);
    settle();
    EXPECT_EQ(handled, 0);
}
