// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/observable.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QStringList>

using vesk::core::Observable;

// Exercises Observable when its listeners interfere with the round that is calling them: they
// notify again, disconnect each other, dispose or delete the model, or throw. Qt calls listeners
// in the order they were connected, and the tests rely on that. Notifying during a round does not
// nest; it asks for one more full round afterwards, however often it is asked.
TEST(ObservableTest, ReentrantNotificationRunsAnotherRoundInsteadOfRecursing) {
    Observable model;
    QStringList calls;
    int depth = 0;
    int maxDepth = 0;
    QObject::connect(&model, &Observable::changed, [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        calls << "a";
        // Only the very first call notifies again; if each call did, every round would ask for
        // another and the test would not end.
        if (calls.size() == 1) {
            model.notifyListeners();
            model.notifyListeners();  // coalesced with the one above
        }
        --depth;
    });
    QObject::connect(&model, &Observable::changed, [&] { calls << "b"; });

    model.notifyListeners();

    EXPECT_EQ(calls, (QStringList{"a", "b", "a", "b"}));
    EXPECT_EQ(maxDepth, 1);
}

TEST(ObservableTest, ListenerDisconnectedWhileNotifyingIsNotCalled) {
    Observable model;
    int secondCalls = 0;
    // Declared ahead of the first listener, which captures it by reference and reads it only once
    // the second connection has been stored.
    QMetaObject::Connection second;
    QObject::connect(&model, &Observable::changed, [&] { QObject::disconnect(second); });
    second = QObject::connect(&model, &Observable::changed, [&] { ++secondCalls; });

    model.notifyListeners();
    model.notifyListeners();

    EXPECT_EQ(secondCalls, 0);
}

TEST(ObservableTest, DisposeStopsNotificationEvenMidRound) {
    Observable model;
    int later = 0;
    QObject::connect(&model, &Observable::changed, [&] {
        model.dispose();
        model.notifyListeners();
    });
    QObject::connect(&model, &Observable::changed, [&] { ++later; });

    model.notifyListeners();
    model.notifyListeners();

    EXPECT_TRUE(model.isDisposed());
    EXPECT_EQ(later, 0);
}

TEST(ObservableTest, ListenerMayDeleteTheModel) {
    auto* model = new Observable;
    bool deleted = false;
    QObject::connect(model, &QObject::destroyed, [&] { deleted = true; });
    QObject::connect(model, &Observable::changed, [&] {
        // This asks for another round and the next line destroys the model, so the outer
        // notifyListeners, still on the stack, must drop that round without touching the object.
        model->notifyListeners();
        delete model;
    });
    model->notifyListeners();
    EXPECT_TRUE(deleted);
}

TEST(ObservableTest, ListenerThatThrowsDoesNotSilenceTheModel) {
    Observable model;
    int calls = 0;
    QObject::connect(&model, &Observable::changed, [&] {
        if (++calls == 1) {
            throw std::runtime_error("listener failed");
        }
    });

    EXPECT_THROW(model.notifyListeners(), std::runtime_error);
    // The exception left the first round halfway. If the model still counted itself as notifying,
    // this call would only be queued and calls would stay at 1.
    model.notifyListeners();

    EXPECT_EQ(calls, 2);
}
