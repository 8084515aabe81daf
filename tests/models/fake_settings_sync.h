// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "models/settings_sync.h"

namespace vesk::test {

// Print settings the engine always holds: nothing is pending and every push goes through.
class FakeSettingsSync final : public models::SettingsSync {
public:
    bool runtimeSettingsPending() const override { return false; }
    std::optional<QString> pushRuntimeSettings() override { return std::nullopt; }
    void discardRuntimeSettings() override {}
};

}  // namespace vesk::test
