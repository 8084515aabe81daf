// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "engine_knobs.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vesk::engine {

namespace {

// Reads the engine's reported ABI version, readiness outcome and delays from environment
// variables. Each public function looks its variable up again on every call, so nothing is cached
// here. Integers pass through one strict parse that takes a value only when the whole text is a
// number in range: "250" is taken, "250ms" and "" are not. On a refusal the caller falls back to
// kAbiVersion, to a zero delay, or to ignoring that token.
std::optional<long long> parseInteger(std::string_view text) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// An unset variable reads like an empty one. The view points into the environment's own storage,
// so use it before the environment changes.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

std::chrono::milliseconds nonNegativeMilliseconds(long long value) {
    return std::chrono::milliseconds(value < 0 ? 0 : value);
}

std::chrono::milliseconds delayKnob(const char* name) {
    const auto value = parseInteger(environment(name));
    return value ? nonNegativeMilliseconds(*value) : std::chrono::milliseconds(0);
}

}  // namespace

int32_t reportedAbiVersion() {
    const auto value = parseInteger(environment("VESK_ENGINE_ABI_VERSION"));
    return value ? static_cast<int32_t>(*value) : kAbiVersion;
}

ReadinessKnob readinessKnob() {
    ReadinessKnob knob;
    std::string_view rest = environment("VESK_ENGINE_READINESS");
    // Tokens apply from left to right and a later one overrides an earlier one of its kind:
    // "stuck,250" gives the stuck outcome with a 250 ms step, and "-5" a step of 0. Unknown tokens
    // are skipped.
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto token = rest.substr(0, comma);
        // Without a comma the token was the whole rest, so the rest is emptied to end the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (token == "degraded") {
            knob.outcome = ReadinessOutcome::degraded;
        } else if (token == "stuck") {
            knob.outcome = ReadinessOutcome::stuck;
        } else if (const auto delay = parseInteger(token)) {
            knob.stepDelay = nonNegativeMilliseconds(*delay);
        }
    }
    return knob;
}

std::chrono::milliseconds createDelay() {
    return delayKnob("VESK_ENGINE_CREATE_DELAY_MS");
}

std::chrono::milliseconds documentLoadDelay() {
    return delayKnob("VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS");
}

std::chrono::milliseconds outputDelay() {
    return delayKnob("VESK_ENGINE_OUTPUT_DELAY_MS");
}

}  // namespace vesk::engine
