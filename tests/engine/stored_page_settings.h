// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <mutex>

#include "project/page_settings_bridge.h"
#include "project/stored_settings_toml.h"

namespace vesk::test {

// Page settings kept as the table they are saved as: the project store's tests stand them in for
// the controller's print settings.
class StoredPageSettings : public engine::PageSettingsBridge {
public:
    engine::StoredSettings capture() const override {
        std::lock_guard lock(_mutex);
        return engine::storedSettings(_settings);
    }
    void restore(const engine::StoredSettings& settings) override { set(engine::tomlOf(settings)); }
    std::uint64_t revision() const override { return _revision.load(); }

    // Stands for an edit of the current settings.
    void set(const toml::table& settings) {
        std::lock_guard lock(_mutex);
        _settings = settings;
        ++_revision;
    }

private:
    mutable std::mutex _mutex;
    toml::table _settings;
    std::atomic<std::uint64_t> _revision{0};
};

}  // namespace vesk::test
