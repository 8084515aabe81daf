// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The one GoogleTest main, built once per kind of application object (VESK_TEST_APPLICATION):
// 0 a QCoreApplication, 1 a QGuiApplication, 2 the product's own application object. The GUI
// kinds run on the offscreen platform unless the caller chose another one.
#include <gmock/gmock.h>

#if VESK_TEST_APPLICATION == 0
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif VESK_TEST_APPLICATION == 1
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include "platform/application.h"
using TestApplication = vesk::platform::Application;
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleMock(&argc, argv);
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
