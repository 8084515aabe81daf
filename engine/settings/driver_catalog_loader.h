// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "settings/driver_catalog.h"

namespace vesk::engine {

// The controller's driver catalogue: read by the runtime's start-up on its own thread, read by
// every interface call from others. A reload replaces the catalogue as a whole.
class DriverCatalogLoader {
public:
    explicit DriverCatalogLoader(std::filesystem::path file) : _file(std::move(file)) {}

    // Reads the file again; "" on success, otherwise why it failed. A failure drops the earlier
    // catalogue, so nothing keeps serving what the file no longer says.
    std::string load();

    // Null until a load succeeded.
    std::shared_ptr<const DriverCatalog> catalog() const;
    // Why the last load failed; "" when it did not, or no load ran yet.
    std::string failure() const;

private:
    const std::filesystem::path _file;
    mutable std::mutex _mutex;
    std::shared_ptr<const DriverCatalog> _catalog;
    std::string _failure;
};

}  // namespace vesk::engine
