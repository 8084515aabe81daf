// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as stored settings: a project's description (project.toml), a
// recovery package's (state.toml), and the print settings of its pages and of the settings file
// the engine starts from. Refusals are EngineError, and a damaged settings file reads as none;
// anything else is a finding.
#include <cstdlib>

#include "base/engine_error.h"
#include "fuzz_files.h"
#include "project/project_manifest.h"
#include "project/stored_settings_toml.h"
#include "settings/page_settings_toml.h"
#include "settings/settings_store.h"

using namespace vesk::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProjectLimits limits;
    try {
        const toml::table manifest = ProjectManifest::parse(text);
        ProjectManifest::packedThumbnails(manifest);
        ProjectManifest::fromToml(manifest, "pages", limits);
        for (const ProjectPage& page :
             ProjectManifest::fromToml(manifest, "artwork", limits).pages) {
            try {
                invalidReason(pageSettingsFromToml(tomlOf(page.settings)));
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const EngineError&) {
    }
    SettingsStore store(vesk::fuzz::inputFile({data, size}, "settings.toml"));
    store.current();
    return 0;
}
