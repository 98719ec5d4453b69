// A key event's two codes as a keyboard's events carry them: injected events may carry only one,
// and the system's keyboard layout gives the other.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/conversion_engine.h"

namespace hotaru {

inline void complete_key_codes(KeyEvent& key) {
    if (key.virtual_key == 0) {
        key.virtual_key = static_cast<std::uint16_t>(
            MapVirtualKeyW(key.scan_code | (key.extended ? 0xE000u : 0u), MAPVK_VSC_TO_VK_EX));
    } else if (key.scan_code == 0) {
        key.scan_code =
            static_cast<std::uint16_t>(MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC));
    }
}

} // namespace hotaru
