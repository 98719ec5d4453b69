/*
 * Reads and writes single fields of a layout block as the rows of the settings table describe
 * them: the row's offset finds the field, and its kind decides how many bytes are touched. The
 * checked read and the defaults go through the same two accessors, so a path row yields 0 and is
 * never written.
 */
#include "settings/settings_keys.h"

#include <cstring>

namespace hotaru {

std::int32_t setting_value(const LayoutBlock& block, const SettingKey& key) {
    const auto* field = reinterpret_cast<const unsigned char*>(&block) + key.block_offset;
    switch (key.kind) {
    case SettingKind::flag:
        return *field;
    case SettingKind::number: {
        std::int32_t value = 0;
        // The field is reached through a byte pointer, so its bytes are copied instead of read
        // through a cast pointer.
        std::memcpy(&value, field, sizeof value);
        return value;
    }
    case SettingKind::path:
        break;
    }
    return 0;
}

void store_setting(LayoutBlock& block, const SettingKey& key, std::int32_t value) {
    auto* field = reinterpret_cast<unsigned char*>(&block) + key.block_offset;
    switch (key.kind) {
    case SettingKind::flag:
        *field = value != 0 ? 1 : 0;
        break;
    case SettingKind::number:
        std::memcpy(field, &value, sizeof value);
        break;
    case SettingKind::path:
        break;
    }
}

std::int32_t checked_setting_value(const LayoutBlock& block, const SettingKey& key) {
    const std::int32_t value = setting_value(block, key);
    if (key.kind == SettingKind::flag) {
        return value != 0 ? 1 : 0;
    }
    // Both bounds are allowed: for thumb_shift_range (0 to 100, default 50) a stored 100 stays
    // 100, while 250 gives 50.
    return value >= key.lowest && value <= key.highest ? value : key.default_value;
}

void store_setting_defaults(LayoutBlock& block) {
    for (const SettingKey& key : setting_keys) {
        store_setting(block, key, key.default_value);
    }
}

} // namespace hotaru
