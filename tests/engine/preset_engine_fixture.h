// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// A started controller of the built engine and the preset calls as the application makes them.

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include "engine_fixture.h"

namespace vesk::test {

// Wraps the engine's C calls for the tests: the wrappers pass texts from buffers of their own,
// copy the answers into Qt values and then release the engine's memory. PresetEngineTest keeps the
// controllers it starts in one list and destroys them together in TearDown, so a test can have two
// alive on the same roots. Drafts are not copied: EditedDraft holds the engine's block itself,
// loadDraft fills it, a test edits it, save hands it back and the destructor releases it. Refusals
// come back as the engine's own text, so tests can compare the wording.
inline constexpr std::int32_t kPrinterKind = 0;
inline constexpr std::int32_t kInkKind = 1;
inline constexpr std::int32_t kQualityKind = 2;
inline constexpr std::int32_t kDriverKind = 3;

// Holds copies, so a row stays valid after list() has released the engine's array.
struct PresetListRow {
    QString ref;
    QString name;
    QString ownerRef;
    std::int32_t origin = 0;
    bool compatible = false;
    QString reason;
};

// A draft the engine filled. Text slots may be pointed at other texts for a save; the engine's
// own are put back before the block is released.
class EditedDraft {
public:
    explicit EditedDraft(ffi::RipFfi& engine) : _engine(engine) {}
    // A copy would release the same block twice, and its recorded slot addresses would still point
    // into the first draft.
    EditedDraft(const EditedDraft&) = delete;
    EditedDraft& operator=(const EditedDraft&) = delete;
    ~EditedDraft() {
        // Backwards, because a slot may have been set twice. Set to "K" and then "C", it gets the
        // pointer to "K" back first and the engine's own pointer last; forwards, it would end on
        // "K".
        for (auto it = _replaced.rbegin(); it != _replaced.rend(); ++it) {
            *it->first = it->second;
        }
        // After a refused load there is nothing to release. The slots must hold the engine's
        // pointers again by now, since the engine would otherwise release memory owned by _texts.
        if (loaded) {
            _engine.freePresetEditorDraft(&block);
        }
    }

    // Takes the slot by reference because its address is recorded for the destructor; the slot has
    // to stay where it is for the life of the draft.
    void set(char*& slot, const QByteArray& text) {
        _replaced.emplace_back(&slot, slot);
        _texts.push_back(text);
        // data() on the stored array gives it a buffer of its own if it still shared one with the
        // caller's text, so the pointer does not depend on the caller's array.
        slot = _texts.back().data();
    }
    QString text(const char* slot) const { return QString::fromUtf8(slot); }

    RipPresetEditorDraft block{};
    bool loaded = false;
    QString error;

private:
    ffi::RipFfi& _engine;
    std::vector<std::pair<char**, char*>> _replaced;
    // A deque, because push_back leaves its elements in place: pointers handed to earlier slots
    // stay good while more texts are added.
    std::deque<QByteArray> _texts;
};

// What the printer setup hands in for a new printer; a TCP printer unless changed.
struct NewPrinter {
    QByteArray driverRef = "driver:vesk-film-a3-tcp";
    QByteArray name = "Film printer";
    QByteArray queueId;
    std::vector<QByteArray> mapping;
    QByteArray defaultQualityId;
    QByteArray tcpHost = "127.0.0.1";
    std::int32_t tcpPort = 9100;
};

// Tests reach the engine through the helpers below. Those that return a pair put success first,
// and the second value is then the reference or the refusal.
class PresetEngineTest : public EngineTest {
protected:
    static constexpr std::int32_t kReady = 3;

    void TearDown() override {
        for (RipController* controller : controllers) {
            // Also covers controllers a test made by hand, provided it added them to the list.
            engine().controllerDestroy(controller);
        }
    }

    // Returns a controller that has finished starting. Calling it again gives a second one beside
    // the first, which is how tests check what was written to disk.
    RipController* started() {
        environment.set("VESK_ENGINE_READINESS", "0");
        RipController* controller = createController();
        controllers.push_back(controller);
        engine().controllerInitialize(controller);
        EXPECT_TRUE(
            eventually([&] { return engine().controllerRuntimeReadiness(controller) >= kReady; }));
        // The wait also ends on a higher value such as 4, the degraded start. This check then
        // fails at once and prints the engine's reason, where waiting for exactly 3 would only
        // time out.
        EXPECT_EQ(engine().controllerRuntimeReadiness(controller), kReady)
            << takeText(engine().controllerRuntimeReadinessError(controller)).toStdString();
        return controller;
    }

    // The rows, or the engine's refusal.
    std::pair<std::vector<PresetListRow>, QString> list(RipController* controller,
                                                        std::int32_t kind,
                                                        const char* owner = nullptr) {
        // A null owner becomes an empty array here, so the call below tests the original pointer
        // to keep "no owner" apart from an empty one.
        QByteArray ownerText(owner);
        RipPresetItem* items = nullptr;
        std::int32_t count = 0;
        char* error = nullptr;
        const std::int32_t status = engine().controllerGetPresets(
            controller, kind, owner == nullptr ? nullptr : ownerText.data(), &items, &count,
            &error);
        std::vector<PresetListRow> rows;
        // A negative count would turn into a huge size in the cast; clamped to 0 it reserves
        // nothing, and the loop does not run either.
        rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (std::int32_t i = 0; i < count; ++i) {
            rows.push_back({QString::fromUtf8(items[i].ref), QString::fromUtf8(items[i].name),
                            QString::fromUtf8(items[i].ownerRef), items[i].origin,
                            items[i].compatible, QString::fromUtf8(items[i].reason)});
        }
        engine().freePresetItems(items, count);
        const QString why = takeText(error);
        // Status 0 and an error text exclude each other: success must come without a text and a
        // refusal must give one.
        EXPECT_EQ(status == 0, why.isEmpty()) << why.toStdString();
        return {rows, why};
    }

    // Drops the refusal, so a refused list looks like an empty one; use list() where the
    // difference matters.
    std::vector<QString> refs(RipController* controller, std::int32_t kind,
                              const char* owner = nullptr) {
        std::vector<QString> result;
        for (const PresetListRow& row : list(controller, kind, owner).first) {
            result.push_back(row.ref);
        }
        return result;
    }

    // Use a fresh draft for each load: the block and the loaded flag are overwritten, and a block
    // already held would not be released.
    void loadDraft(RipController* controller, EditedDraft& draft, std::int32_t kind,
                   const QByteArray& ref, const char* owner = nullptr) {
        // The C function takes plain char pointers, so it gets local copies and not the caller's
        // constant data.
        QByteArray refText(ref), ownerText(owner);
        char* error = nullptr;
        draft.loaded = engine().controllerGetPresetEditorDraft(
            controller, kind, refText.data(), owner == nullptr ? nullptr : ownerText.data(),
            &draft.block, &error);
        draft.error = takeText(error);
    }

    // The saved reference, or the refusal.
    std::pair<bool, QString> save(RipController* controller, EditedDraft& draft, bool saveAs) {
        char* savedRef = nullptr;
        char* error = nullptr;
        const bool ok = engine().controllerSavePresetEditorDraft(controller, &draft.block, saveAs,
                                                                 &savedRef, &error);
        // Both texts are taken whatever the outcome, so neither is left unreleased.
        const QString ref = takeText(savedRef);
        const QString why = takeText(error);
        return {ok, ok ? ref : why};
    }

    // Returns an empty text on success and the refusal otherwise, the reverse of the pairs
    // returned by save() and create().
    QString remove(RipController* controller, std::int32_t kind, const QByteArray& ref) {
        QByteArray text(ref);
        char* error = nullptr;
        const bool ok = engine().controllerDeleteUserPreset(controller, kind, text.data(), &error);
        const QString why = takeText(error);
        EXPECT_EQ(ok, why.isEmpty()) << why.toStdString();
        return ok ? QString() : why;
    }

    bool select(RipController* controller, std::int32_t kind, const QString& ref) {
        QByteArray text = ref.toUtf8();
        return engine().controllerSelectPreset(controller, kind, text.data());
    }

    // The new printer's reference, or the refusal.
    std::pair<bool, QString> create(RipController* controller, NewPrinter printer) {
        // These pointers lead into printer.mapping. The printer is taken by value, so its arrays
        // can be used as mutable buffers and live until the call has returned.
        std::vector<char*> mapping;
        for (QByteArray& ink : printer.mapping) {
            mapping.push_back(ink.data());
        }
        RipPrinterCreateDraft draft{};
        draft.driverRef = printer.driverRef.data();
        draft.name = printer.name.data();
        // An unset text goes in as an empty string, not as null; only an empty mapping becomes
        // null, with a count of 0.
        draft.queueId = printer.queueId.data();
        draft.channelMapping = mapping.empty() ? nullptr : mapping.data();
        draft.channelMappingCount = static_cast<std::int32_t>(mapping.size());
        draft.defaultQualityId = printer.defaultQualityId.data();
        draft.tcpHost = printer.tcpHost.data();
        draft.tcpPort = printer.tcpPort;
        char* ref = nullptr;
        char* error = nullptr;
        const bool ok = engine().controllerCreateUserPrinter(controller, &draft, &ref, &error);
        const QString created = takeText(ref);
        const QString why = takeText(error);
        return {ok, ok ? created : why};
    }

    // For tests that need a printer and do not examine its creation. The check is not fatal: after
    // a refusal the test goes on with the refusal text in place of a reference.
    QString createdPrinter(RipController* controller, NewPrinter printer = {}) {
        const auto [ok, answer] = create(controller, std::move(printer));
        EXPECT_TRUE(ok) << answer.toStdString();
        return answer;
    }

    struct LocalState {
        QString printerRef, inkRef, qualityRef, queueName;
        std::int32_t outputTarget = -1;
        bool queueBound = false;
        bool localSettingsSaved = false;
        double dockWidth = 0;
    };

    LocalState localState(RipController* controller) {
        RipWorkspaceLocalState block{};
        EXPECT_TRUE(engine().controllerGetWorkspaceLocalState(controller, &block));
        // Filled by position. The first four members are all QString, so a changed order would
        // still compile and swap the references.
        LocalState state{QString::fromUtf8(block.printerRef),
                         QString::fromUtf8(block.inkRef),
                         QString::fromUtf8(block.qualityRef),
                         QString::fromUtf8(block.queueName),
                         block.outputTarget,
                         block.queueBound,
                         block.localSettingsSaved,
                         block.dockWidth};
        engine().freeWorkspaceLocalState(&block);
        return state;
    }

    // Every text slot of RipPrintSettings.
    static constexpr std::size_t kSettingsTexts[] = {
        offsetof(RipPrintSettings, printerDriver),
        offsetof(RipPrintSettings, pageSize),
        offsetof(RipPrintSettings, inputSlot),
        offsetof(RipPrintSettings, mediaType),
        offsetof(RipPrintSettings, resolution),
        offsetof(RipPrintSettings, quality),
        offsetof(RipPrintSettings, inputImageType),
        offsetof(RipPrintSettings, inkType),
        offsetof(RipPrintSettings, ditherAlgorithm),
        offsetof(RipPrintSettings, channelBitDepth),
        offsetof(RipPrintSettings, bidirectionalPrinting),
        offsetof(RipPrintSettings, weave),
        offsetof(RipPrintSettings, whitePlateMode),
        offsetof(RipPrintSettings, renderingIntent),
        offsetof(RipPrintSettings, cmykProfilePath),
        offsetof(RipPrintSettings, effectiveCmykProfilePath),
        offsetof(RipPrintSettings, unitSystem),
        offsetof(RipPrintSettings, layoutRepeatMode),
        offsetof(RipPrintSettings, previewPlane),
        offsetof(RipPrintSettings, effectiveLayerOrder),
        offsetof(RipPrintSettings, layerOrder),
        offsetof(RipPrintSettings, printContentMode),
        offsetof(RipPrintSettings, driverProfileId),
        offsetof(RipPrintSettings, printerQueue),
        offsetof(RipPrintSettings, channelMapping),
        offsetof(RipPrintSettings, channelMappingWarning),
    };

    // Returns the slot itself, not its value, so callers can read, replace or clear it. The offset
    // must be that of a char pointer member, as those in kSettingsTexts are.
    static char*& settingsText(RipPrintSettings& block, std::size_t offset) {
        return *reinterpret_cast<char**>(reinterpret_cast<char*>(&block) + offset);
    }

    // The settings' texts by slot offset and their numbers, every engine text released.
    struct Settings {
        RipPrintSettings numbers{};
        QMap<std::size_t, QString> texts;
    };

    Settings settings(RipController* controller) {
        RipPrintSettings block{};
        engine().controllerGetSettings(controller, &block);
        Settings result;
        for (std::size_t offset : kSettingsTexts) {
            result.texts[offset] = takeText(settingsText(block, offset));
            // Cleared once released, so the copy of the block in numbers keeps no dangling
            // pointers from these slots.
            settingsText(block, offset) = nullptr;
        }
        result.numbers = block;
        return result;
    }

    // Empty when the selected presets fit together, otherwise the first thing to tell the user.
    QString compatibilityError(RipController* controller) {
        return takeText(engine().controllerPresetCompatibilityError(controller));
    }

    QString userPath() const { return QString::fromUtf8(user); }

    // Every file below the temporary folder with its bytes, to show that nothing changed.
    QMap<QString, QByteArray> filesBelowRoots() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(roots.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file that cannot be opened is recorded with no bytes, so its path still counts in
            // a comparison. Folders themselves are not recorded.
            files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return files;
    }

    std::vector<RipController*> controllers;
};

}  // namespace vesk::test
