#include "block/layout_block.h"

namespace hotaru {

RowTable row_table = initial_row_table;

void adjust_row_table(RowTable& rows, int keyboard_type, int keyboard_subtype) {
    if (keyboard_type == japanese_keyboard_type && keyboard_subtype == 1) {
        rows[0][12] = 0x2B;
        rows[2][11] = 0x7D;
    }
}

void fill_scan_to_key(LayoutBlock& block) {
    for (auto& key : block.scan_to_key) {
        key = no_key;
    }
    struct Run {
        int first_scan;
        int last_scan;
        int first_key;
    };
    constexpr Run runs[] = {{0x02, 0x0D, 0}, {0x10, 0x1B, 12}, {0x1E, 0x29, 24}, {0x2B, 0x35, 36}};
    for (const Run& run : runs) {
        for (int scan = run.first_scan; scan <= run.last_scan; ++scan) {
            block.scan_to_key[scan] = run.first_key + (scan - run.first_scan);
        }
    }
    block.scan_to_key[0x56] = 47;
    block.scan_to_key[0x73] = 47;
    block.scan_to_key[0x7D] = 35;
}

void initialise_key_tables(LayoutBlock& block, RowTable& rows, int keyboard_type,
                           int keyboard_subtype) {
    adjust_row_table(rows, keyboard_type, keyboard_subtype);
    fill_scan_to_key(block);
}

} // namespace hotaru
