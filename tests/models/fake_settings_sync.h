// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "models/settings_sync.h"

namespace vesk::test {

// Print settings whose push the test answers: pending while a refusal is set.
class FakeSettingsSync final : public models::SettingsSync {
public:
    bool runtimeSettingsPending() const override { return refusal.has_value(); }
    std::optional<QString> pushRuntimeSettings() override {
        ++pushes;
        return refusal;
    }
    void discardRuntimeSettings() override { refusal.reset(); }

    std::optional<QString> refusal;
    int pushes = 0;
};

}  // namespace vesk::test
