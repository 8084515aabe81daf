// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "project/page_settings_bridge.h"

namespace vesk::engine {

class DriverCatalogLoader;
class SettingsStore;
class WorkspaceSelection;
struct PageSettings;

// The controller's print settings as the project store sees them: the current record goes into
// the active page's table and comes back out of it. A page saved for a printer the catalogue no
// longer has needs a remap onto the catalogue's default printer. Pages are laid out on the
// selected printer's default page: a new page takes it and its artwork at the artwork's own size,
// a page read back takes them only where its file left them 0.
class SettingsStoreBridge : public PageSettingsBridge {
public:
    SettingsStoreBridge(SettingsStore& settings, const DriverCatalogLoader& catalog,
                        const WorkspaceSelection& selection)
        : _settings(settings), _catalog(catalog), _selection(selection) {}

    StoredSettings capture() const override;
    void restore(const StoredSettings& settings) override;
    std::uint64_t revision() const override;
    std::string invalidReason(const StoredSettings& settings) const override;
    StoredSettings settingsForArtwork(const ArtworkExtent& artwork,
                                      NewPageLayout layout) const override;
    StoredSettings completedSettings(const StoredSettings& settings,
                                     const ArtworkExtent& artwork) const override;
    std::string presetRemapReason(const StoredSettings& settings) const override;
    StoredSettings remapPresets(const StoredSettings& settings) const override;
    StoredSettings selectionOverCurrent() const override;
    StoredSettings followSelection(const StoredSettings& settings,
                                   const StoredSettings& before) const override;
    void takeSelection() override;

private:
    // The selected printer's default page, else its driver's, the width within the widest page;
    // without a printer that of the driver the settings name. Before the catalogue is read, or
    // where no page is known, the page stays as it is.
    void takeDefaultPage(PageSettings& settings) const;

    SettingsStore& _settings;
    const DriverCatalogLoader& _catalog;
    const WorkspaceSelection& _selection;
};

}  // namespace vesk::engine
