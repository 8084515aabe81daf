// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/quit_signals.h"

#include <csignal>
#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Raises each quit signal twice while a QuitSignals object lives, expects a single request
// carrying the signal's number, and checks that the handler installed before is back once the
// object is gone.
void ignoreSignal(int) {}

}  // namespace

TEST(QuitSignalsTest, EachQuitSignalBecomesOneRequestAndTheOldHandlersReturn) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction own {};
        own.sa_handler = ignoreSignal;
        sigemptyset(&own.sa_mask);
        ::sigaction(number, &own, nullptr);
        {
            vesk::host::QuitSignals quitSignals;
            QSignalSpy requested(&quitSignals, &vesk::host::QuitSignals::quitRequested);
            ::raise(number);
            ::raise(number);
            ASSERT_TRUE(requested.wait(60000)) << number;
            // Both raises come before the event loop runs, so they merge into one request.
            EXPECT_EQ(requested.size(), 1);
            EXPECT_EQ(requested.at(0).at(0).toInt(), number);
        }
        struct sigaction now {};
        ::sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &ignoreSignal) << number;
        ::signal(number, SIG_DFL);
    }
}
