// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/app_delegate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "channel/channel_fixture.h"
#include "host/fake_file_access_system.h"

using namespace vesk;
using channel::MethodCall;
using channel::MethodReply;
using Kind = channel::MethodResponse::Kind;

namespace {

// The delegate with the user interface's end of the project channel, which records every call
// the host makes and keeps the replies so a test decides when the user interface answers.
class AppDelegateTest : public testing::Test {
protected:
    AppDelegateTest() : delegate(folder.filePath("user"), system) {
        delegate.attachProjectOpenChannel(&pair.host);
        pair.application.setMethodCallHandler([this](const MethodCall& call, const MethodReply& r) {
            toUi.append(call.method +
                        (call.arguments.isNull() ? "" : " " + call.arguments.toString()));
            pending.append(r);
        });
    }

    QString file(const QString& name) {
        QString path = folder.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    void answerUi() {
        for (const MethodReply& reply : std::exchange(pending, {})) {
            reply.success();
        }
        test::settle();
    }
    std::optional<channel::MethodResponse> fromUi(const QString& method,
                                                  const QVariant& arguments = {}) {
        return test::callAndSettle(pair.application, method, arguments);
    }

    QTemporaryDir folder;
    test::FakeFileAccessSystem system;
    test::ChannelPair pair{QStringLiteral("veskstudio/project_open")};
    host::AppDelegate delegate;
    QStringList toUi;
    QList<MethodReply> pending;
};

}  // namespace

TEST_F(AppDelegateTest, ProjectsWaitForReadyAndThenGoInOrderWithoutWaitingForAnswers) {
    const QString upper = folder.filePath("A.VESKSTUDIO");
    const QString missing = folder.filePath("missing.veskstudio");
    delegate.openDocuments({upper, folder.filePath("c.pdf"), "relative.veskstudio", missing});
    test::settle();
    EXPECT_TRUE(toUi.isEmpty());

    EXPECT_EQ(fromUi("ready")->kind, Kind::Success);
    EXPECT_EQ(toUi, (QStringList{"openProject " + upper, "openProject " + missing}));
    // The user interface queues them itself: one it never answers holds back no later launch.
    delegate.openDocuments({"/d.veskstudio"});
    test::settle();
    EXPECT_EQ(toUi, (QStringList{"openProject " + upper, "openProject " + missing,
                                 "openProject /d.veskstudio"}));
    answerUi();
    EXPECT_EQ(toUi.size(), 3);
}

TEST_F(AppDelegateTest, QuittingAsksTheUserInterfaceOnceAndEndsOnTerminate) {
    QSignalSpy approved(&delegate, &host::AppDelegate::quitApproved);
    QSignalSpy activated(&delegate, &host::AppDelegate::activationRequested);

    // Before the user interface is ready there is nobody to ask.
    delegate.requestQuit();
    EXPECT_EQ(approved.size(), 1);

    fromUi("ready");
    delegate.requestQuit();
    delegate.requestQuit();
    test::settle();
    EXPECT_EQ(toUi, QStringList{"requestExit"});
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(approved.size(), 1);

    // Answered (here: the operator cancelled); the next request asks again.
    answerUi();
    delegate.requestQuit();
    test::settle();
    EXPECT_EQ(toUi, (QStringList{"requestExit", "requestExit"}));

    EXPECT_EQ(fromUi("terminate")->kind, Kind::Success);
    EXPECT_EQ(approved.size(), 2);
    delegate.requestQuit();
    EXPECT_EQ(approved.size(), 3);
    EXPECT_EQ(toUi.size(), 2);
}

// What a later launch hears: take my projects, ask again once the operator has answered, or
// start by yourself because this one is ending.
TEST_F(AppDelegateTest, ForwardsAreTakenOnlyWhileTheInstanceIsNotEnding) {
    using host::Acceptance;
    EXPECT_EQ(delegate.forwardAcceptance(), Acceptance::Accept);  // held until "ready"
    fromUi("ready");
    EXPECT_EQ(delegate.forwardAcceptance(), Acceptance::Accept);
    delegate.requestQuit();
    test::settle();
    EXPECT_EQ(delegate.forwardAcceptance(), Acceptance::Busy);
    answerUi();  // the operator cancelled
    EXPECT_EQ(delegate.forwardAcceptance(), Acceptance::Accept);
    fromUi("terminate");
    EXPECT_EQ(delegate.forwardAcceptance(), Acceptance::Refuse);

    // Quitting before "ready", and the application ending by itself.
    for (const bool ready : {false, true}) {
        host::AppDelegate other(folder.filePath("other"), system);
        if (ready) {
            other.willTerminate();
        } else {
            other.requestQuit();
        }
        EXPECT_EQ(other.forwardAcceptance(), Acceptance::Refuse) << ready;
    }
}

// A start-up that fails after "ready" takes the main screen, and its close handling, away.
TEST_F(AppDelegateTest, QuittingEndsWhenTheUserInterfaceNoLongerHandlesIt) {
    QSignalSpy approved(&delegate, &host::AppDelegate::quitApproved);
    fromUi("ready");
    pair.application.setMethodCallHandler({});

    delegate.requestQuit();
    test::settle();
    EXPECT_EQ(approved.size(), 1);
}

TEST_F(AppDelegateTest, FileCallsAnswerWhatTheStoresSay) {
    const QString project = file("a.veskstudio");
    struct Case {
        const char* method;
        QVariant arguments;
        Kind kind;
        QVariant value;
        QString code;
        bool hasMessage;
    };
    const Case cases[] = {
        {"restoreProjectFile",
         "/never/remembered.veskstudio",
         Kind::Success,
         "/never/remembered.veskstudio",
         {},
         false},
        {"rememberProjectFile", project, Kind::Success, {}, {}, false},
        {"rememberProjectFile", 42, Kind::Error, {}, "project_file_access", false},
        {"restoreProjectFile", true, Kind::Error, {}, "project_file_access", false},
        {"rememberProjectFile", file("b.txt"), Kind::Error, {}, "project_file_access", true},
        {"rememberIccFile", file("p.icc"), Kind::Success, {}, {}, false},
        {"rememberIccFile", QVariant(), Kind::Error, {}, "icc_file_access", false},
        {"rememberIccFile", project, Kind::Error, {}, "icc_file_access", true},
        {"restoreIccFiles", {}, Kind::Success, QVariantList(), {}, false},
        {"openDocument", {}, Kind::NotImplemented, {}, {}, false},
    };
    for (const Case& c : cases) {
        const auto response = fromUi(c.method, c.arguments);
        ASSERT_TRUE(response) << c.method;
        EXPECT_EQ(response->kind, c.kind) << c.method;
        EXPECT_EQ(response->value, c.value) << c.method;
        EXPECT_EQ(response->error.code, c.code) << c.method;
        EXPECT_EQ(response->error.message.has_value(), c.hasMessage) << c.method;
    }

    // Renamed since it was remembered: the user interface learns where it is now.
    const QString moved = folder.filePath("moved.veskstudio");
    QFile::rename(project, moved);
    EXPECT_EQ(fromUi("restoreProjectFile", project)->value, moved);

    delegate.willTerminate();
    EXPECT_TRUE(system.unbalanced().isEmpty());
}

TEST_F(AppDelegateTest, AnUnreadableIccStoreAnswersItsOwnPath) {
    QDir().mkpath(folder.filePath("user"));
    QFile store(folder.filePath("user/icc-file-bookmarks.plist"));
    store.open(QIODevice::WriteOnly);
    store.write("garbage");
    store.close();
    EXPECT_EQ(fromUi("restoreIccFiles")->value, QVariantList{store.fileName()});
}
