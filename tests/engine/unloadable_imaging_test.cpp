// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Run only by its own CTest entry, with a libvips the loader cannot load first in its search
// path: the engine binds its imaging libraries on first use, and one that cannot be loaded must
// fail imaging with why, as a library that does not start, and leave the rest of the engine up.
#include <QFile>

#include "engine_fixture.h"

namespace vesk::test {
namespace {

constexpr std::int32_t kReady = 3;

// A 1 × 1 PNG.
const QByteArray kPixel = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg"
    "==");

TEST_F(EngineTest, WhenTheImagingLibrariesCannotBeLoadedImportsFailAndTheEngineRuns) {
    RipController* controller = createController();
    ASSERT_NE(controller, nullptr);
    engine().controllerInitialize(controller);
    EXPECT_TRUE(
        eventually([&] { return engine().controllerRuntimeReadiness(controller) == kReady; }));

    const QString artwork = roots.filePath("pixel.png");
    QFile file(artwork);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPixel);
    file.close();
    EXPECT_EQ(takeText(engine().projectNew(controller, QByteArray("Poster").data())), "");
    EXPECT_EQ(takeText(engine().controllerImportFile(controller, artwork.toUtf8().data())),
              "error: The image library could not be started.");
    EXPECT_EQ(takeText(engine().projectName(controller)), "Poster");
    engine().controllerDestroy(controller);
}

}  // namespace
}  // namespace vesk::test
