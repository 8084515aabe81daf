// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "setup_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vesk::test {

namespace {

// Answers the list, draft and printer-creation calls of the rip controller from a catalogue of
// drivers held in one SetupEngine. The constructor defines the entry points as plain functions,
// which find the instance through this pointer; the destructor clears it again. List calls load
// rows into the shared PresetEngine and forward to its list function, drafts are filled straight
// from a driver, and creations are recorded and numbered. An engine must exist before an entry
// point runs, and setDrivers must run before a driver can be found.
SetupEngine* g_current = nullptr;

SetupEngine& setup() {
    return SetupEngine::current();
}

// Cuts the 7 characters of the prefix, so "driver:driver-a" gives "driver-a". Null and references
// of another form give an empty id.
std::string driverIdOf(const char* ref) {
    const std::string text = ref ? ref : "";
    return text.rfind("driver:", 0) == 0 ? text.substr(7) : std::string();
}

// rfind with position 0 can only match at the very start, so "driver:" further along in a
// reference does not count. Anything with neither prefix gets 0.
int originOf(const std::string& ref) {
    return ref.rfind("user:", 0) == 0 ? 1 : ref.rfind("driver:", 0) == 0 ? 2 : 0;
}

std::vector<PresetRowSpec> rowsFor(std::int32_t kind, const char* owner) {
    // Qualities asked for as an ink prints them name the owner, "/" and the ink.
    const std::string text = owner ? owner : "";
    // Without a "/" find returns npos and substr keeps the whole text.
    const std::string printer = text.substr(0, text.find('/'));
    const SetupDriver* driver = setup().driver(driverIdOf(printer.c_str()));
    // Kind 0 and an owner that names no known driver, such as a "user:" reference, give an empty
    // list rather than an error.
    if (driver == nullptr || (kind != 1 && kind != 2)) {
        return {};
    }
    // A copy, so stamping the owner below leaves the catalogue untouched.
    std::vector<PresetRowSpec> rows = kind == 1 ? driver->inks : driver->qualities;
    for (PresetRowSpec& row : rows) {
        row.ownerRef = printer;
    }
    return rows;
}

void fillPrinterDraft(RipPresetEditorDraft& draft, const SetupDriver& driver) {
    draft.kind = 0;
    draft.ref = PresetEngine::text("driver:" + driver.id);
    draft.name = PresetEngine::text(driver.name);
    draft.origin = 2;
    draft.driverId = PresetEngine::text(driver.id);
    std::vector<Text> channels(driver.channels.begin(), driver.channels.end());
    draft.channelMapping = PresetEngine::texts(channels);
    draft.channelCount = std::int32_t(channels.size());
    // The extra element keeps the request above zero bytes for a driver with no editable channels.
    // The count set below leaves it out: five channels take six slots and report 5.
    draft.editableChannels = static_cast<std::int32_t*>(
        std::calloc(driver.editableChannels.size() + 1, sizeof(std::int32_t)));
    for (std::size_t i = 0; i < driver.editableChannels.size(); ++i) {
        draft.editableChannels[i] = driver.editableChannels[i];
    }
    draft.editableChannelCount = std::int32_t(driver.editableChannels.size());
    draft.defaultQualityId = PresetEngine::text(driver.defaultQualityId);
    draft.tcpHost = PresetEngine::text(driver.tcpHost);
    draft.tcpPort = driver.tcpPort;
}

}  // namespace

// Throws before anything is defined, so a second engine leaves the first one current and its entry
// points in place.
SetupEngine::SetupEngine(FakeEngine& engine, PresetEngine& presetEngine) : presets(presetEngine) {
    if (g_current != nullptr) {
        throw std::logic_error("one setup engine at a time");
    }
    g_current = this;
    engine.define({
        // The preset engine's own list function, over the rows of the driver asked for; its
        // release function frees them, since the rows stay put until then.
        {"rip_controller_get_presets",
         symbolAddress(+[](RipController* controller, std::int32_t kind, char* owner,
                           RipPresetItem** items, std::int32_t* count, char** error) {
             SetupEngine& e = setup();
             const bool refused = e.refusedLists.contains(kind);
             // Rows, status and error are set afresh on each call, so a refusal of one kind does
             // not linger into the next list.
             e.presets.presetRows = refused ? std::vector<PresetRowSpec>() : rowsFor(kind, owner);
             e.presets.presetStatus = refused ? 1 : 0;
             e.presets.presetError = refused ? Text("list refused") : std::nullopt;
             using List = std::int32_t (*)(RipController*, std::int32_t, char*, RipPresetItem**,
                                           std::int32_t*, char**);
             const auto list =
                 reinterpret_cast<List>(presetSymbols().at("rip_controller_get_presets"));
             return list(controller, kind, owner, items, count, error);
         })},
        {"rip_controller_get_preset_editor_draft",
         symbolAddress(+[](RipController*, std::int32_t kind, char* ref, char* owner,
                           RipPresetEditorDraft* draft, char** error) {
             // Logged before the lookup, so a request that ends in an error is in the call list
             // too.
             setup().presets.calls.push_back("get_draft " + std::to_string(kind) + " " +
                                             shown(ref) + " " + shown(owner));
             *error = nullptr;
             // A printer draft is found by its own reference; the other kinds look the driver up
             // by owner.
             if (kind == 0) {
                 const SetupDriver* driver = setup().driver(driverIdOf(ref));
                 if (driver != nullptr) {
                     fillPrinterDraft(*draft, *driver);
                     return true;
                 }
             } else if (const SetupDriver* driver = setup().driver(driverIdOf(owner));
                        kind == 2 && driver != nullptr && driver->resolutions.contains(ref)) {
                 // Only a quality listed in the driver's resolutions gets here. Ink drafts and
                 // unknown qualities fall through to the error.
                 draft->kind = 2;
                 draft->ref = PresetEngine::text(std::string(ref));
                 draft->ownerRef = PresetEngine::text(std::string(owner));
                 draft->origin = originOf(ref);
                 draft->resolution = PresetEngine::text(driver->resolutions.at(ref));
                 return true;
             }
             *error = FakeEngine::current().handOut(std::string("no such draft"));
             return false;
         })},
        {"rip_controller_create_user_printer",
         symbolAddress(+[](RipController*, RipPrinterCreateDraft* draft, char** ref, char** error) {
             SetupEngine& e = setup();
             std::string joined;
             for (std::int32_t i = 0; i < draft->channelMappingCount; ++i) {
                 joined += (i == 0 ? "" : " ") + std::string(draft->channelMapping[i]);
             }
             // Recorded before the limit is checked, so a refused creation adds to created but not
             // to createdRefs.
             e.created.push_back({{"driverRef", shown(draft->driverRef)},
                                  {"name", shown(draft->name)},
                                  {"queueId", shown(draft->queueId)},
                                  {"channelMapping", joined},
                                  {"defaultQualityId", shown(draft->defaultQualityId)},
                                  {"tcpHost", shown(draft->tcpHost)},
                                  {"tcpPort", std::to_string(draft->tcpPort)}});
             *ref = nullptr;
             *error = nullptr;
             // With creationsAllowed at 1, the first call sees 0 references and passes, the second
             // sees 1 and is refused.
             if (int(e.createdRefs.size()) >= e.creationsAllowed) {
                 *error = FakeEngine::current().handOut(std::string("disk full"));
                 return false;
             }
             char made[64];
             // The last group counts up from a1 in hex: the first printer ends in 0000000000a1,
             // the second in 0000000000a2.
             std::snprintf(made, sizeof made, "user:00000000-0000-0000-0000-%012zx",
                           e.createdRefs.size() + 0xa1);
             e.createdRefs.emplace_back(made);
             *ref = FakeEngine::current().handOut(std::string(made));
             return true;
         })},
    });
}

// Makes room for the next engine; entry points called after this throw from current().
SetupEngine::~SetupEngine() {
    g_current = nullptr;
}

SetupEngine& SetupEngine::current() {
    if (g_current == nullptr) {
        throw std::logic_error("no setup engine");
    }
    return *g_current;
}

// Replaces the whole catalogue, so pointers obtained from driver() before this call must not be
// used afterwards.
void SetupEngine::setDrivers(std::vector<SetupDriver> list) {
    drivers = std::move(list);
    presets.drivers.clear();
    for (const SetupDriver& d : drivers) {
        presets.drivers.push_back({d.id, d.name, d.printerClass, {}});
    }
}

// The first match wins when ids repeat. The pointer refers into drivers and lasts only until that
// list changes.
const SetupDriver* SetupEngine::driver(const std::string& id) const {
    for (const SetupDriver& d : drivers) {
        if (d.id == id) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace vesk::test
