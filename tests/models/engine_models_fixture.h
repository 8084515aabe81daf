// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The shared models over the built stand-in engine and real files. The engine works on its own
// threads in real time; the models' timers run on a fake clock moved along while waiting.

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "ffi/dynamic_library.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"

namespace vesk::test {

class EngineModelsTest : public testing::Test {
protected:
    static inline const QString kExecutable = QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-studio");
    static inline const QString kResourceRoot = QStringLiteral(VESK_BUILD_ROOT "/config");

    void SetUp() override { ASSERT_TRUE(waitFor(wrapper->initialize())); }

    void TearDown() override {
        for (auto& state : states) {
            state->dispose();
        }
    }

    // Runs until the condition holds, moving the fake clock 10 ms per turn of the event loop.
    bool waitUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(std::chrono::milliseconds(10));
                return condition();
            },
            30000);
    }

    // The task's value once it ended; none (and a failure) when it failed or never ended.
    template <typename T>
    std::optional<typename Outcome<T>::Value> valueOf(QCoro::Task<T> task) {
        const auto outcome = start(std::move(task));
        const bool ended = waitUntil([&] { return outcome->done; });
        EXPECT_TRUE(ended) << "still running";
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
        return ended && !outcome->error ? outcome->value : std::nullopt;
    }

    template <typename T>
    bool waitFor(QCoro::Task<T> task) {
        return valueOf(std::move(task)).has_value();
    }

    // An initialised state whose worker became ready.
    models::AppState& readyState(std::optional<QString> launchProject = std::nullopt) {
        states.push_back(
            std::make_unique<models::AppState>(scheduler, *wrapper, settings, launchProject));
        models::AppState& state = *states.back();
        EXPECT_TRUE(waitFor(state.initialize(kResourceRoot, roots.filePath("user"),
                                             roots.filePath("cache"), launchProject)));
        EXPECT_TRUE(
            waitUntil([&] { return state.runtimeReadiness() == ffi::RuntimeReadiness::ready; }));
        return state;
    }

    // Saved as a PNG beside the roots.
    QString saved(const QImage& image, const QString& name) {
        QString path = roots.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QString picture() {
        QImage image(120, 80, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        return saved(image, QStringLiteral("art.png"));
    }

    QTemporaryDir roots;
    FakeScheduler scheduler;
    std::unique_ptr<ffi::RipFfiWrapper> wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr,
        ffi::RipLibraryLoader{[] { return kExecutable; }, &ffi::openDynamicLibrary});
    models::FfiPresetRepository presets{models::RipPresetGateway(*wrapper), *wrapper};
    models::PrintSettingsModel settings{scheduler, *wrapper, presets};
    std::vector<std::unique_ptr<models::AppState>> states;
};

}  // namespace vesk::test
