// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings_store_bridge.h"

#include <exception>

#include "driver_catalog_loader.h"
#include "page_settings.h"
#include "settings_store.h"

namespace vesk::engine {

toml::table SettingsStoreBridge::capture() const {
    return toToml(_settings.current());
}

void SettingsStoreBridge::restore(const toml::table& settings) {
    // The project store has checked the table with invalidReason before it gets here.
    _settings.setCurrent(
        withEngineFields(pageSettingsFromToml(settings), _catalog.catalog().get()));
}

std::uint64_t SettingsStoreBridge::revision() const {
    return _settings.revision();
}

std::string SettingsStoreBridge::invalidReason(const toml::table& settings) const {
    try {
        return vesk::engine::invalidReason(pageSettingsFromToml(settings));
    } catch (const std::exception& error) {
        return error.what();
    }
}

toml::table SettingsStoreBridge::settingsForArtwork(const ArtworkInfo& artwork) const {
    PageSettings settings = _settings.current();
    if (artwork.width > 0 && artwork.height > 0) {
        settings.imageSourceAspectRatio = static_cast<double>(artwork.width) / artwork.height;
    }
    return toToml(settings);
}

std::string SettingsStoreBridge::presetRemapReason(const toml::table& settings) const {
    const auto catalog = _catalog.catalog();
    const PageSettings page = pageSettingsFromToml(settings);
    if (catalog == nullptr || page.printerDriver.empty() ||
        catalog->profile(page.printerDriver) != nullptr) {
        return {};
    }
    return "The project was set up for the printer \"" + page.printerDriver +
           "\", which is not available; its pages will use \"" + catalog->defaultProfile().name +
           "\".";
}

toml::table SettingsStoreBridge::remapPresets(const toml::table& settings) const {
    const auto catalog = _catalog.catalog();
    PageSettings page = pageSettingsFromToml(settings);
    if (catalog != nullptr && catalog->profile(page.printerDriver) == nullptr) {
        page.printerDriver = catalog->defaultProfile().id;
        page = withEngineFields(std::move(page), catalog.get());
    }
    return toToml(page);
}

}  // namespace vesk::engine
