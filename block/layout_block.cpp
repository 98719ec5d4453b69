#include "block/layout_block.h"

namespace hotaru {

RowTable row_table = initial_row_table;

void adjust_row_table(RowTable& rows, int keyboard_type, int keyboard_subtype) {
    if (keyboard_type == japanese_keyboard_type && keyboard_subtype == 1) {
        rows[0][12] = 0x2B;
        rows[2][11] = 0x7D;
    }
}

RowKeys row_keys(const RowTable& rows) {
    RowKeys keys{};
    std::size_t position = 0;
    for (const auto& row : rows) {
        for (std::uint8_t scan : row) {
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
    return field.substr(0, field.find(u'\0'));
}

void initialise_key_tables(LayoutBlock& block, RowTable& rows, int keyboard_type,
                           int keyboard_subtype) {
    adjust_row_table(rows, keyboard_type, keyboard_subtype);
    fill_scan_to_key(block);
}

} // namespace hotaru
