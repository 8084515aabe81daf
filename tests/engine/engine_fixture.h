// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The built stand-in engine, opened by its full path and called through the binding table.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include "diagnostics/trace_log.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_bindings.h"

namespace vesk::test {

class EngineTest : public testing::Test {
protected:
    static ffi::RipFfi& engine() {
        static ffi::RipFfi table(ffi::openDynamicLibrary(QStringLiteral(VESK_ENGINE_LIBRARY)));
        return table;
    }

    // Engine threads run on their own: wait on the real clock for what they do. The limit is
    // only the net under a hang, wide enough for a busy machine.
    template <typename Predicate>
    static bool eventually(Predicate predicate, int milliseconds = 60000) {
        return QTest::qWaitFor(predicate, milliseconds);
    }

    RipController* createController() {
        RipController* controller =
            engine().controllerCreateWithRoots(resource.data(), user.data(), cache.data());
        EXPECT_NE(controller, nullptr);
        return controller;
    }

    QString takeText(char* text) {
        QString result = QString::fromUtf8(text);
        engine().freeString(text);
        return result;
    }

    QTemporaryDir roots;
    // The build's resource root, with the catalogue the runtime loads.
    QByteArray resource = QByteArrayLiteral(VESK_RESOURCE_ROOT);
    QByteArray user = roots.path().toUtf8() + "/user";
    QByteArray cache = roots.path().toUtf8() + "/cache";
    ScopedEnvironment environment;
};

}  // namespace vesk::test
