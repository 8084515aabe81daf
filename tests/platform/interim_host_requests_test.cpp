// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/interim_host_requests.h"

#include <gtest/gtest.h>

#include "channel/channel_fixture.h"

using namespace vesk;
using channel::MethodCall;
using channel::MethodReply;
using Kind = channel::MethodResponse::Kind;

// Runs InterimHostRequests against a fake host and follows the calls both ways. Creating it sends
// "ready"; a "requestExit" from the host succeeds and sends "terminate" back. The list of calls to
// the host grows through the whole test, so the order of the steps matters.
TEST(InterimHostRequestsTest, SaysReadyAndApprovesEveryQuit) {
    test::ChannelPair pair{QStringLiteral("veskstudio/project_open")};
    QStringList toHost;
    pair.host.setMethodCallHandler([&](const MethodCall& call, const MethodReply& reply) {
        toHost.append(call.method);
        reply.success();
    });

    auto requests = std::make_unique<platform::InterimHostRequests>(pair.application);
    test::settle();
    EXPECT_EQ(toHost, QStringList{"ready"});

    const auto exit = test::callAndSettle(pair.host, "requestExit");
    EXPECT_EQ(exit->kind, Kind::Success);
    EXPECT_EQ(toHost, (QStringList{"ready", "terminate"}));

    // Opening a project is accepted but sends the host nothing, and an unknown method is refused;
    // the count of 2 below confirms both.
    EXPECT_EQ(test::callAndSettle(pair.host, "openProject", "/p/a.veskstudio")->kind,
              Kind::Success);
    EXPECT_EQ(test::callAndSettle(pair.host, "somethingElse")->kind, Kind::NotImplemented);
    EXPECT_EQ(toHost.size(), 2);

    // Gone, it leaves the channel to whoever comes next.
    requests.reset();
    // With the object destroyed its handler is gone too, so a method that succeeded before is now
    // not implemented.
    EXPECT_EQ(test::callAndSettle(pair.host, "requestExit")->kind, Kind::NotImplemented);
}
