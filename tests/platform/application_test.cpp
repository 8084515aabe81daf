// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "core/errors.h"
#include "core/task.h"

namespace {

// Checks that an exception thrown by an event handler ends up as text in the unhandled error sink
// while events queued behind it still arrive. The receiver throws on QEvent::User and passes other
// events to QObject, which runs the queued lambdas. The running instance must be vesk's
// Application.
class ThrowingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw vesk::core::StateError(QStringLiteral("handler failed"));
        }
        return QObject::event(event);
    }
};

}  // namespace

TEST(ApplicationTest, ExceptionFromAnEventHandlerIsReportedAndDeliveryGoesOn) {
    ASSERT_NE(qobject_cast<vesk::platform::Application*>(QCoreApplication::instance()), nullptr);
    QStringList reported;
    const auto previous = vesk::core::setUnhandledErrorSink(
        [&](std::exception_ptr e) { reported << vesk::core::errorText(e); });
    ThrowingReceiver receiver;
    int delivered = 0;
    QMetaObject::invokeMethod(
        &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
    // Queued between two calls, so a count of 2 needs the one behind it too.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QMetaObject::invokeMethod(
        &receiver, [&] { ++delivered; }, Qt::QueuedConnection);

    QCoreApplication::processEvents();

    // Put back first, because the lambda refers to the local list.
    vesk::core::setUnhandledErrorSink(previous);
    EXPECT_EQ(reported, QStringList{"Bad state: handler failed"});
    EXPECT_EQ(delivered, 2);
}
