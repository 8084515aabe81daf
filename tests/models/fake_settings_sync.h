// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "models/settings_sync.h"

namespace vesk::test {

// Print settings whose pushes are counted: each goes through, or is refused while `refusal` is
// set, the edits then staying pending.
class FakeSettingsSync final : public models::SettingsSync {
public:
    bool runtimeSettingsPending() const override { return refusal.has_value(); }
    std::optional<QString> pushRuntimeSettings() override {
        ++pushes;
        return refusal;
    }
    void discardRuntimeSettings() override {}

    int pushes = 0;
    std::optional<QString> refusal;
};

}  // namespace vesk::test
