// The hook library's output: the engine's strokes sent with SendInput, marked as the library's
// own (own_input_marker) so that its hook lets them through untouched.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "block/layout_block.h"
#include "engine/conversion_engine.h"

namespace hotaru {

enum class Delivery : std::uint8_t {
    sent,    // the system took the events (or there were none)
    refused, // the system took none of them, e.g. the focused program runs elevated
};

Delivery send_strokes(std::span<const Stroke> output);

} // namespace hotaru
