// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

#include <QImage>
#include <QSignalSpy>

#include "core/errors.h"
#include "fake_engine.h"
#include "ffi/rip_ffi_wrapper.h"
#include "l10n/qstring_printer.h"
#include "model_engine.h"
#include "models/app_state.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

namespace vesk::test {

// The repository reads the print settings model makes, answered as a test sets them up; every
// call is counted by name. The rest of the repository is not the models' business here.
class FakePresetRepository : public models::PresetRepository {
public:
    records::WorkspacePresetLocalState local;
    std::map<QString, QList<records::PresetItem>> inkRows;      // by printer ref value
    std::map<QString, QList<records::PresetItem>> qualityRows;  // by printer ref value
    std::map<QString, QString> qualityResolutions;  // by quality ref value; absent fails
    std::optional<records::PrintEngineOptionCapabilities> options;
    QString optionsFailure = QStringLiteral("no options");
    std::map<QString, int> calls;
    // The answer to accepting the open project's preset remap; unset, the test never asks.
    std::function<void()> acceptRemap;

    QList<records::PresetItem> inks(const records::PresetRef& printerRef) override {
        ++calls["inks"];
        return inkRows[printerRef.value()];
    }
    QList<records::PresetItem> qualities(const records::PresetRef& printerRef) override {
        ++calls["qualities"];
        return qualityRows[printerRef.value()];
    }
    records::PresetEditorDraft editorDraft(
        records::PresetKind, const records::PresetRef& ref,
        const std::optional<records::PresetRef>& printerRef) override {
        ++calls["editorDraft"];
        const auto it = qualityResolutions.find(ref.value());
        if (it == qualityResolutions.end() || !printerRef) {
            throw core::PresetRepositoryException(QStringLiteral("load quality editor"),
                                                  QStringLiteral("gone"));
        }
        records::QualityPresetEditorDraft draft{.ref = ref, .printerRef = *printerRef};
        draft.resolution = it->second;
        return draft;
    }
    records::PrintEngineOptionCapabilities engineOptions(const records::PresetRef&,
                                                         const QString&) override {
        ++calls["engineOptions"];
        if (!options) {
            throw core::PresetRepositoryException(QStringLiteral("load print engine options"),
                                                  optionsFailure);
        }
        return *options;
    }
    records::WorkspacePresetLocalState workspaceLocalState() override {
        ++calls["workspaceLocalState"];
        return local;
    }

    [[noreturn]] static void unused() {
        throw core::UnsupportedError(QStringLiteral("not used by the models under test"));
    }
    QList<records::PresetItem> printers() override { unused(); }
    records::PresetRef saveEditorDraft(const records::PresetEditorDraft&, bool) override {
        unused();
    }
    void deletePreset(records::PresetKind, const records::PresetRef&) override { unused(); }
    void select(records::PresetKind, const records::PresetRef&) override { unused(); }
    QList<records::IccProfileItem> iccProfiles() override { unused(); }
    QCoro::Task<records::IccProfileItem> importIccProfile(QString) override { unused(); }
    void deleteImportedIccProfile(const QString&) override { unused(); }
    QList<records::DriverProfile> drivers() override { unused(); }
    QList<records::SupportedPrinterQueue> supportedPrinterQueues() override { unused(); }
    bool printerQueueLoading() override { unused(); }
    void refreshSupportedPrinterQueues() override { unused(); }
    records::PresetRef createPrinter(const records::PrinterCreateDraft&) override { unused(); }
    void saveWorkspaceLocalSettings(bool, double) override { unused(); }
    void selectOutputTarget(const records::PresetRef&, records::PresetOutputTarget) override {
        unused();
    }
    QList<records::RecentProjectItem> recentProjects() override { unused(); }
    void clearRecentProjects() override { unused(); }
    void removeRecentProject(const QString&) override { unused(); }
    void acceptCurrentProjectRemap() override {
        if (!acceptRemap) {
            unused();
        }
        acceptRemap();
    }
};

// The engine's soft proof of a plane that shows `image`.
inline ModelEngine::Proof proofOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    ModelEngine::Proof proof;
    proof.width = rgba.width();
    proof.height = rgba.height();
    proof.rgba.clear();
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        proof.rgba.insert(proof.rgba.end(), row, row + std::ptrdiff_t(rgba.width()) * 4);
    }
    return proof;
}

// The wrapper, bound to the fake engine with the model functions, over a fake clock, and the
// print settings the application state is built with. Every text the engine handed out must
// have been released by the end of the test.
class ModelsTest : public testing::Test {
protected:
    void SetUp() override {
        const auto loaded = drive(scheduler, wrapper->initialize());
        ASSERT_FALSE(loaded->error) << loaded->errorText().toStdString();
    }

    void TearDown() override {
        if (state) {
            state->dispose();
            state.reset();
        }
        settings.reset();
        wrapper.reset();
        EXPECT_EQ(engine.outstandingTexts(), 0u) << "engine texts never released";
        EXPECT_EQ(engine.badFrees, 0) << "texts released twice or never handed out";
    }

    // An AppState whose controller exists, after the first readiness check.
    void initializeState(std::optional<QString> launchProject = std::nullopt) {
        state = makeState(launchProject);
        const auto done =
            drive(scheduler, state->initialize(QStringLiteral("/res"), QStringLiteral("/user"),
                                               QStringLiteral("/cache"), launchProject));
        ASSERT_TRUE(done->done);
        ASSERT_FALSE(done->error) << done->errorText().toStdString();
    }

    // An AppState over the fixture's print settings, without a controller.
    std::unique_ptr<models::AppState> makeState(std::optional<QString> launchProject = {}) {
        return std::make_unique<models::AppState>(scheduler, *wrapper, *settings, launchProject,
                                                  &clock);
    }

    // Moves the fake clock in small steps, running queued work in between.
    void advance(core::Duration total, core::Duration step = core::Duration(10)) {
        for (core::Duration passed{0}; passed < total; passed += step) {
            QCoreApplication::processEvents();
            scheduler.advance(std::min(step, total - passed));
        }
        QCoreApplication::processEvents();
        scheduler.flush();
    }

    int calls(const char* name) { return engine.calls[name]; }

    FakeEngine engine;
    ModelEngine model{engine};
    FakeScheduler scheduler;
    FixedWallClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    std::unique_ptr<ffi::RipFfiWrapper> wrapper =
        std::make_unique<ffi::RipFfiWrapper>(scheduler, nullptr, engine.loader());
    FakePresetRepository presets;
    std::unique_ptr<models::PrintSettingsModel> settings =
        std::make_unique<models::PrintSettingsModel>(scheduler, *wrapper, presets);
    std::unique_ptr<models::AppState> state;
};

}  // namespace vesk::test
