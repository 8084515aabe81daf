// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <functional>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "channel/channel_fixture.h"
#include "platform/icc_file_access.h"
#include "platform/project_file_access.h"
#include "support/coro_test.h"

using namespace vesk;
using channel::MethodCall;
using channel::MethodReply;

namespace {

using Answer = std::function<void(const MethodReply&)>;

// The host's end, answering every call the same way and keeping what it was asked.
struct FakeHost {
    // The code under test gets the application end; the handler sits on the host end.
    test::ChannelPair pair{QStringLiteral("veskstudio/project_open")};
    // In order of arrival, so at(0) is the first call and last() the one being answered.
    QList<MethodCall> calls;

    void answer(Answer answer) {
        // The handler holds this, so the host has to stay where it is while calls can still
        // arrive. The answer is held by copy.
        pair.host.setMethodCallHandler(
            [this, answer](const MethodCall& call, const MethodReply& r) {
                // Recorded before answering, so an answer can look up its own call through
                // calls.last().
                calls.append(call);
                answer(r);
            });
    }

    template <typename T>
    std::shared_ptr<test::Outcome<T>> run(QCoro::Task<T> task) {
        // Starting and settling in one step lets a test read the outcome straight away. Tests
        // still check done where an unfinished task would otherwise look like an empty value.
        auto outcome = test::start(std::move(task));
        test::settle();
        return outcome;
    }
};

Answer success(QVariant value) {
    // The value is captured by copy, so one Answer can reply to any number of calls.
    return [value](const MethodReply& r) { r.success(value); };
}

// An empty function, which tests as false. The restore test then leaves the channel without a
// handler.
const Answer kNoHandler;
const QString kAsked = QStringLiteral("/projects/a.veskstudio");

}  // namespace

// A text from the host replaces the asked path and null keeps it; everything else must end as an
// error with an exact text. Each case gets a fresh host, so calls from one cannot be counted in
// the next.
TEST(HostFileAccessTest, RestoreAnswersTheHostsPathOrTheAskedOne) {
    struct Case {
        const char* name;
        Answer answer;
        QString path;       // on success
        QString errorText;  // otherwise
    };
    const Case cases[] = {
        {"moved", success("/projects/b.veskstudio"), "/projects/b.veskstudio", {}},
        {"nothing remembered", success(QVariant()), kAsked, {}},
        {"host error",
         [](const MethodReply& r) { r.error("project_file_access", QStringLiteral("gone")); },
         {},
         "PlatformException(project_file_access, gone)"},
        {"no message",
         [](const MethodReply& r) { r.error("project_file_access"); },
         {},
         "PlatformException(project_file_access, )"},
        {"no handler",
         kNoHandler,
         {},
         "MissingPluginError: no handler for \"restoreProjectFile\" on "
         "\"veskstudio/project_open\""},
        {"not a text", success(3), {}, "FormatException: restoreProjectFile answered a non-text"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // Installing the empty answer would give the channel a handler, and the missing-plugin
        // error would not come up.
        if (c.answer) {
            host.answer(c.answer);
        }
        // The temporary access object lives to the end of this statement, thus through the
        // settling inside run.
        const auto outcome =
            host.run(platform::ProjectFileAccess(host.pair.application).restore(kAsked));
        ASSERT_TRUE(outcome->done) << c.name;
        // A failed case has no value and expects an empty path, so one comparison serves both
        // kinds.
        EXPECT_EQ(outcome->value.value_or(QString()), c.path) << c.name;
        EXPECT_EQ(outcome->errorText(), c.errorText) << c.name;
        if (c.answer) {
            // Asserted, since at(0) below needs an entry.
            ASSERT_EQ(host.calls.size(), 1) << c.name;
            EXPECT_EQ(host.calls.at(0).arguments, kAsked) << c.name;
        }
    }
}

TEST(HostFileAccessTest, RememberAndExistsGoThroughTheHost) {
    QTemporaryDir folder;
    const QString present = folder.filePath("present.veskstudio");
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(present).open(QIODevice::WriteOnly);

    FakeHost host;
    host.answer([&](const MethodReply& r) {
        // Already appended by FakeHost::answer, so this is the call being answered.
        const MethodCall& call = host.calls.last();
        if (call.method == "rememberProjectFile") {
            r.error("project_file_access", QStringLiteral("read-only folder"));
        } else {
            // The file is reachable under another name now.
            r.success(call.arguments == kAsked ? present : QString("/nowhere.veskstudio"));
        }
    });
    const platform::ProjectFileAccess access(host.pair.application);

    // An error from the host must reach the caller of remember, not be swallowed.
    const auto remembered = host.run(access.remember(kAsked));
    EXPECT_EQ(remembered->errorText(), "PlatformException(project_file_access, read-only folder)");
    EXPECT_EQ(host.calls.at(0).method, "rememberProjectFile");
    EXPECT_EQ(host.calls.at(0).arguments, kAsked);

    // The file is looked for at the path the host answers, not at the asked one: kAsked leads to
    // the file made above, so the result is true. The next path leads to a name where nothing is,
    // and false comes back as a value, not as an error.
    EXPECT_EQ(host.run(access.exists(kAsked))->value, true);
    EXPECT_EQ(host.run(access.exists("/elsewhere.veskstudio"))->value, false);
}

TEST(HostFileAccessTest, IccRestoreAnswersTheFailedPaths) {
    struct Case {
        const char* name;
        Answer answer;
        QStringList failed;
        QString errorText;
    };
    // Null and an empty list both mean that no path failed. One number among the texts spoils the
    // whole answer; the valid path beside it is not passed on.
    const Case cases[] = {
        {"some failed",
         success(QStringList{"/icc/a.icc", "/icc/b.icm"}),
         {"/icc/a.icc", "/icc/b.icm"},
         {}},
        {"none failed", success(QVariantList()), {}, {}},
        {"null", success(QVariant()), {}, {}},
        {"not texts",
         success(QVariantList{"/icc/a.icc", 1}),
         {},
         "FormatException: restoreIccFiles answered a non-list of texts"},
        {"not a list",
         success("/icc/a.icc"),
         {},
         "FormatException: restoreIccFiles answered a non-list of texts"},
        {"host error",
         [](const MethodReply& r) { r.error("icc_file_access"); },
         {},
         "PlatformException(icc_file_access, )"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.answer(c.answer);
        const auto outcome =
            host.run(platform::IccFileAccess(host.pair.application).restoreRememberedAccess());
        ASSERT_TRUE(outcome->done) << c.name;
        // Error cases carry no value and compare as an empty list, so the error text below is what
        // tells them from success.
        EXPECT_EQ(outcome->value.value_or(QStringList()), c.failed) << c.name;
        EXPECT_EQ(outcome->errorText(), c.errorText) << c.name;
        EXPECT_EQ(host.calls.at(0).method, "restoreIccFiles") << c.name;
    }
}
