/*
 * Both key tables derive from scan_to_key_table, and the layout path is read within its field.
 */
#include "block/layout_block.h"

namespace hotaru {

RowKeys row_keys(const RowTable& rows) {
    RowKeys keys{};
    std::size_t position = 0;
    for (const auto& row : rows) {
        for (std::uint8_t scan : row) {
            // Row 1 item 0, scan 0x10, puts key 12 at position 13; filler scan 0x00 gives no_key.
            keys[position++] = static_cast<std::uint8_t>(scan_to_key_table[scan]);
        }
    }
    return keys;
}

void fill_scan_to_key(LayoutBlock& block) {
    for (std::size_t scan = 0; scan < scan_to_key_table.size(); ++scan) {
        block.scan_to_key[scan] = scan_to_key_table[scan];
    }
}

std::u16string_view layout_text(const LayoutBlock& block) {
    const std::u16string_view field(block.layout, layout_units);
    // Without a terminator, find returns npos and substr keeps all 260 units.
    return field.substr(0, field.find(u'\0'));
}

} // namespace hotaru
