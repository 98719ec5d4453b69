// The keys of hotaru.ini's [parameter] section that the block holds: one row each, read by the
// settings store, the settings dialog and the tests alike, so that a key's name, field, default
// and range are written down once. Platform-free and in this header alone, so that every test
// fixture takes the defaults from here.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "block/layout_block.h"

namespace hotaru {

enum class SettingKind : std::uint8_t {
    path,   // UTF-16 text of layout_units units with its terminator
    flag,   // u8: any non-zero value read stores 1
    number, // i32: stored as read; a save writes a value outside [lowest, highest] as the default
};

struct SettingKey {
    std::u16string_view name;
    SettingKind kind;
    std::size_t block_offset; // where the field lies in LayoutBlock
    std::int32_t default_value;
    std::int32_t lowest; // the values the settings dialog offers
    std::int32_t highest;
};

// In file order: a key the file lacks is added in this order.
inline constexpr std::array setting_keys{
    SettingKey{u"layout", SettingKind::path, offsetof(LayoutBlock, layout), 0, 0, 0},
    SettingKey{u"key_repeat", SettingKind::flag, offsetof(LayoutBlock, key_repeat), 1, 0, 1},
    SettingKey{u"alphabet_kana", SettingKind::flag, offsetof(LayoutBlock, alphabet_kana), 0, 0, 1},
    SettingKey{u"left_thumb_shift", SettingKind::number, offsetof(LayoutBlock, left_thumb_shift), 2,
               0, thumb_shift_key_count - 1},
    SettingKey{u"right_thumb_shift", SettingKind::number, offsetof(LayoutBlock, right_thumb_shift),
               3, 0, thumb_shift_key_count - 1},
    SettingKey{u"left_continuation", SettingKind::flag, offsetof(LayoutBlock, left_continuation), 1,
               0, 1},
    SettingKey{u"right_continuation", SettingKind::flag, offsetof(LayoutBlock, right_continuation),
               1, 0, 1},
    SettingKey{u"left_on", SettingKind::flag, offsetof(LayoutBlock, left_on), 1, 0, 1},
    SettingKey{u"right_on", SettingKind::flag, offsetof(LayoutBlock, right_on), 1, 0, 1},
    SettingKey{u"left_repeat", SettingKind::flag, offsetof(LayoutBlock, left_repeat), 1, 0, 1},
    SettingKey{u"right_repeat", SettingKind::flag, offsetof(LayoutBlock, right_repeat), 1, 0, 1},
    SettingKey{u"thumb_shift_range", SettingKind::number, offsetof(LayoutBlock, thumb_shift_range),
               50, 0, 100},
    SettingKey{u"zero_delay", SettingKind::flag, offsetof(LayoutBlock, zero_delay), 0, 0, 1},
};

inline constexpr std::size_t setting_count = setting_keys.size();

// Never defined: a key name that is not in the table fails to compile (setting_row).
void key_not_in_the_settings_table();

// The row of a key by its name.
consteval std::size_t setting_row(std::u16string_view name) {
    for (std::size_t n = 0; n < setting_count; ++n) {
        if (setting_keys[n].name == name) {
            return n;
        }
    }
    key_not_in_the_settings_table();
    return setting_count;
}

// Some keys of the table, by row: the ones a save writes.
using SettingSet = std::bitset<setting_count>;

// The value of a flag or number field (a path gives 0).
inline std::int32_t setting_value(const LayoutBlock& block, const SettingKey& key) {
    const auto* field = reinterpret_cast<const unsigned char*>(&block) + key.block_offset;
    std::int32_t value = 0;
    if (key.kind == SettingKind::flag) {
        value = *field;
    } else if (key.kind == SettingKind::number) {
        std::memcpy(&value, field, sizeof value);
    }
    return value;
}

// Stores a value read for a flag or number key as its kind says (a path is left alone).
inline void store_setting(LayoutBlock& block, const SettingKey& key, std::int32_t value) {
    auto* field = reinterpret_cast<unsigned char*>(&block) + key.block_offset;
    if (key.kind == SettingKind::flag) {
        *field = value != 0 ? 1 : 0;
    } else if (key.kind == SettingKind::number) {
        std::memcpy(field, &value, sizeof value);
    }
}

// The value a save writes for a flag or number field: a flag as 0 or 1, a number outside the
// dialog's range as the key's default (another program can write anything into the block).
inline std::int32_t checked_setting_value(const LayoutBlock& block, const SettingKey& key) {
    const std::int32_t value = setting_value(block, key);
    if (key.kind == SettingKind::flag) {
        return value != 0 ? 1 : 0;
    }
    return value >= key.lowest && value <= key.highest ? value : key.default_value;
}

// Every flag and number key at its default; the path is left alone.
inline void store_setting_defaults(LayoutBlock& block) {
    for (const SettingKey& key : setting_keys) {
        store_setting(block, key, key.default_value);
    }
}

} // namespace hotaru
