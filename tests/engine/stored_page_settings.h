// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <mutex>

#include "project/page_settings_bridge.h"

namespace vesk::test {

// Page settings kept as the table they are saved as: the project store's tests stand them in for
// the controller's print settings.
class StoredPageSettings : public engine::PageSettingsBridge {
public:
    toml::table capture() const override {
        std::lock_guard lock(_mutex);
        return _settings;
    }
    void restore(const toml::table& settings) override { set(settings); }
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
