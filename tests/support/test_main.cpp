// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Every test runs inside the real application object, on the offscreen platform unless the
// caller chose another one.
#include <cstdlib>
#include <gmock/gmock.h>

#include "platform/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleMock(&argc, argv);
    vesk::platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
