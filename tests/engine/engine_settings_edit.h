// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "ffi/rip_ffi_bindings.h"
#include "settings/page_settings.h"

namespace vesk::test {

namespace detail {
// Overload resolution sorts the fields: a char* field fits this more specialised template and
// reaches the visitor.
template <typename Visit>
void visitSlot(char*& text, Visit& visit) {
    visit(text);
}
// Fields of other types land here and are passed over.
template <typename T, typename Visit>
void visitSlot(T&, Visit&) {}
}  // namespace detail

// The macro turns each line of the included field list into one visitSlot call. Visitors get a
// reference to the pointer itself.
template <typename Visit>
void forEachText(RipPrintSettings& block, Visit visit) {
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    detail::visitSlot(block.name, visit);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}

// The engine's settings with a change, handed back as the application does; "" when the engine
// took them, else its reason.
inline std::string editSettings(ffi::RipFfi& engine, RipController* controller,
                                const std::function<void(engine::PageSettings&)>& change) {
    // The texts have two owners: those the engine filled in go back through freeString, those
    // written into the new block through free.
    RipPrintSettings current{};
    engine.controllerGetSettings(controller, &current);
    engine::PageSettings settings = engine::readPageSettings(current);
    forEachText(current, [&](char*& text) { engine.freeString(text); });
    change(settings);
    RipPrintSettings block{};
    engine::writePageSettings(settings, block);
    char* error = nullptr;
    const int rc = engine.controllerSetSettings(controller, &block, &error);
    forEachText(block, [](char*& text) { std::free(text); });
    // The reason is copied before its text is freed. A refusal without a text still gives a
    // nonempty answer, so it cannot pass for success.
    std::string why = rc == 0 ? std::string() : error != nullptr ? error : "(no reason)";
    if (error != nullptr) {
        engine.freeString(error);
    }
    return why;
}

}  // namespace vesk::test
