// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "project/page_settings_bridge.h"

namespace vesk::engine {

class DriverCatalogLoader;
class SettingsStore;

// The controller's print settings as the project store sees them: the current record goes into
// the active page's table and comes back out of it. A page saved for a printer the catalogue no
// longer has needs a remap onto the catalogue's default printer.
class SettingsStoreBridge : public PageSettingsBridge {
public:
    SettingsStoreBridge(SettingsStore& settings, const DriverCatalogLoader& catalog)
        : _settings(settings), _catalog(catalog) {}

    toml::table capture() const override;
    void restore(const toml::table& settings) override;
    std::uint64_t revision() const override;
    std::string invalidReason(const toml::table& settings) const override;
    toml::table settingsForArtwork(const ArtworkInfo& artwork) const override;
    std::string presetRemapReason(const toml::table& settings) const override;
    toml::table remapPresets(const toml::table& settings) const override;

private:
    SettingsStore& _settings;
    const DriverCatalogLoader& _catalog;
};

}  // namespace vesk::engine
