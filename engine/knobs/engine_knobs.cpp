// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "knobs/engine_knobs.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vesk::engine {

namespace {

// Turns environment variables into typed overrides. Each public function reads its own variable
// through environment, and all but the thread-start switch, which compares text, go through
// parseInteger and then apply a range rule. Nothing is cached, so a call sees the environment as
// it stands. Only text that is wholly a decimal number in range counts: "12ms", " 12" and an empty
// string all give nullopt, the same as an unset variable.
std::optional<long long> parseInteger(std::string_view text) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // view.
    return value == nullptr ? std::string_view() : std::string_view(value);
}

std::optional<long long> integerKnob(const char* name) {
    return parseInteger(environment(name));
}

std::optional<std::uint64_t> positiveKnob(const char* name) {
    const auto value = integerKnob(name);
    return value && *value > 0 ? std::optional(static_cast<std::uint64_t>(*value)) : std::nullopt;
}

std::chrono::milliseconds millisecondsKnob(const char* name) {
    const auto value = integerKnob(name);
    // Unset, malformed, zero and negative values all mean no delay.
    return std::chrono::milliseconds(value && *value > 0 ? *value : 0);
}

}  // namespace

std::optional<int32_t> reportedAbiVersion() {
    const auto value = integerKnob("VESK_ENGINE_ABI_VERSION");
    return value ? std::optional<int32_t>(static_cast<int32_t>(*value)) : std::nullopt;
}

std::optional<int32_t> misreportedStructIndex(int32_t count) {
    const auto value = parseInteger(environment("VESK_ENGINE_MISREPORT_STRUCT_SIZE"));
    // The range check comes before the narrowing cast, so the index always fits; with a count of 3
    // only 0, 1 and 2 pass.
    if (!value || *value < 0 || *value >= count) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

ReadinessKnob readinessKnob() {
    ReadinessKnob knob;
    std::string_view rest = environment("VESK_ENGINE_READINESS");
    // Takes one token per turn, and the last one of a kind wins: "5,degraded" gives 5 ms steps and
    // a degraded outcome. Unknown or empty tokens change nothing.
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto token = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (token == "degraded") {
            knob.outcome = ReadinessOutcome::degraded;
        } else if (token == "stuck") {
            knob.outcome = ReadinessOutcome::stuck;
        } else if (const auto delay = parseInteger(token)) {
            // A negative delay becomes 0, while no number at all leaves the default step.
            knob.stepDelay = std::chrono::milliseconds(*delay < 0 ? 0 : *delay);
        }
    }
    return knob;
}

std::chrono::milliseconds createDelay() {
    return millisecondsKnob("VESK_ENGINE_CREATE_DELAY_MS");
}

std::chrono::milliseconds documentLoadDelay() {
    return millisecondsKnob("VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS");
}

std::chrono::milliseconds outputDelay() {
    return millisecondsKnob("VESK_ENGINE_OUTPUT_DELAY_MS");
}

std::optional<std::uint64_t> maxProjectPages() {
    return positiveKnob("VESK_ENGINE_MAX_PROJECT_PAGES");
}

std::optional<std::uint64_t> maxArtworkPixels() {
    return positiveKnob("VESK_ENGINE_MAX_ARTWORK_PIXELS");
}

std::optional<std::uint64_t> maxProjectBytes() {
    return positiveKnob("VESK_ENGINE_MAX_PROJECT_BYTES");
}

std::optional<std::uint64_t> freeSpaceBytes() {
    return positiveKnob("VESK_ENGINE_FREE_SPACE_BYTES");
}

bool threadStartFails() {
    return environment("VESK_ENGINE_THREAD_START") == "fail";
}

}  // namespace vesk::engine
