// A narrow look into the conversion engine, for the tests and the fuzz target that check its
// rules from outside: what it waits for, what its output holds down, and whether its output ever
// overflowed. The hook library never needs it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/conversion_engine.h"

namespace hotaru {

struct EngineInspection {
    // The character key waiting for its decision: the time of its press, and how many
    // milliseconds after it the decision is due at the latest.
    struct PendingCharacter {
        std::uint32_t down_time = 0;
        std::uint32_t deadline = 0;
    };
    std::optional<PendingCharacter> pending;
    // The keys the output holds down in the application, one entry per thumb key (left, right):
    // its own key while it auto-repeats.
    std::array<std::optional<OutputKey>, 2> held_output{};
    std::uint64_t dropped_strokes = 0; // strokes that did not fit the output buffer
};

EngineInspection inspect_engine(const ConversionEngine& engine);

} // namespace hotaru
