// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <mutex>

#include "project/page_settings_bridge.h"

namespace vesk::engine {

// Page settings kept as the table they are saved as, for a controller whose print settings do
// not take part in projects.
class StoredPageSettings : public PageSettingsBridge {
public:
    toml::table capture() const override;
    void restore(const toml::table& settings) override;
    std::uint64_t revision() const override { return _revision.load(); }

    // Stands for an edit of the current settings.
    void set(const toml::table& settings);

private:
    mutable std::mutex _mutex;
    toml::table _settings;
    std::atomic<std::uint64_t> _revision{0};
};

}  // namespace vesk::engine
