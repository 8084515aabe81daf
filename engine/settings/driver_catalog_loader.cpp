// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings/driver_catalog_loader.h"

#include <exception>

namespace vesk::engine {

// Reads the catalogue into a new shared object and turns any standard exception into text, so a
// reader still holding the pointer from catalog() keeps its old catalogue alive across a reload.
std::string DriverCatalogLoader::load() {
    std::shared_ptr<const DriverCatalog> loaded;
    std::string failure;
    try {
        loaded = std::make_shared<const DriverCatalog>(DriverCatalog::load(_file));
    } catch (const std::exception& error) {
        failure = "Driver catalogue could not be loaded: " + std::string(error.what());
    }
    // Locked only for the swap, so readers do not wait for the file and the two members change
    // together.
    std::lock_guard lock(_mutex);
    _catalog = std::move(loaded);
    _failure = failure;
    return failure;
}

std::shared_ptr<const DriverCatalog> DriverCatalogLoader::catalog() const {
    std::lock_guard lock(_mutex);
    return _catalog;
}

std::string DriverCatalogLoader::failure() const {
    std::lock_guard lock(_mutex);
    return _failure;
}

}  // namespace vesk::engine
