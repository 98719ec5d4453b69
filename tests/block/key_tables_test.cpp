/*
 * Checks the fixed tables behind a layout block: scan code to key position, keyboard type to row
 * table, the list of thumb-shift keys, and the byte offset of each sampled cell. Expected values
 * are written out here as ranges and literals, so a changed table entry shows up as a mismatch.
 * The row table tests depend on the scan code map, since they look up the row table's scan codes
 * in a block that fill_scan_to_key has filled first.
 */
#include <gtest/gtest.h>

#include <memory>

#include "block/layout_block.h"

namespace hotaru {
namespace {

// On the heap because the cells alone take more than 1.6 MB, too much for a default stack on
// Windows.
std::unique_ptr<LayoutBlock> make_block() {
    return std::make_unique<LayoutBlock>();
}

TEST(ScanToKey, MapsEveryScanCodeAsTheKeyTableSays) {
    auto block = make_block();
    fill_scan_to_key(*block);
    for (int scan = 0; scan < 256; ++scan) {
        int expected = no_key;
        if (scan >= 0x02 && scan <= 0x0D) {
            expected = scan - 0x02;
        } else if (scan >= 0x10 && scan <= 0x1B) {
            expected = scan - 0x10 + 12;
        } else if (scan >= 0x1E && scan <= 0x29) {
            expected = scan - 0x1E + 24;
        } else if (scan >= 0x2B && scan <= 0x35) {
            expected = scan - 0x2B + 36;
        } else if (scan == 0x56 || scan == 0x73) {
            // Two scan codes share position 47, so the map cannot be inverted; 0x7D likewise
            // shares 35 with 0x29 (0x29 - 0x1E + 24 = 35).
            expected = 47;
        } else if (scan == 0x7D) {
            expected = 35;
        }
        EXPECT_EQ(block->scan_to_key[scan], expected) << "scan code " << scan;
    }
}

TEST(ScanToKey, OverwritesOldContents) {
    auto block = make_block();
    for (auto& key : block->scan_to_key) {
        // -7 lies outside the positions 0..47, so an entry that the fill skipped would keep it and
        // fail below.
        key = -7;
    }
    fill_scan_to_key(*block);
    EXPECT_EQ(block->scan_to_key[0x00], no_key);
    EXPECT_EQ(block->scan_to_key[0x01], no_key);
    EXPECT_EQ(block->scan_to_key[0x39], no_key);
    EXPECT_EQ(block->scan_to_key[0xFF], no_key);
}

struct KeyboardCase {
    int type;
    int subtype;
    bool exchanged;
};

class RowTableExchange : public testing::TestWithParam<KeyboardCase> {};

TEST_P(RowTableExchange, MovesRowZeroItemTwelveAndRowTwoItemElevenOnlyForJapaneseSubtypeOne) {
    const KeyboardCase keyboard = GetParam();
    auto block = make_block();
    fill_scan_to_key(*block);
    const RowTable rows = row_table_for(keyboard.type, keyboard.subtype);

    // Row table items are scan codes, used here as indexes into the map.
    const int key_of_row0_item12 = block->scan_to_key[rows[0][12]];
    const int key_of_row2_item11 = block->scan_to_key[rows[2][11]];
    if (keyboard.exchanged) {
        EXPECT_EQ(rows[0][12], 0x2B);
        EXPECT_EQ(rows[2][11], 0x7D);
        EXPECT_EQ(key_of_row0_item12, 36);
        EXPECT_EQ(key_of_row2_item11, 35);
    } else {
        EXPECT_EQ(rows, initial_row_table);
        EXPECT_EQ(key_of_row0_item12, 35);
        EXPECT_EQ(key_of_row2_item11, 36);
    }
    // Everything else in the table stays as it was.
    RowTable others = rows;
    RowTable initial_others = initial_row_table;
    // Blanking the two exchanged items in both copies lets one comparison cover the rest.
    others[0][12] = initial_others[0][12] = 0;
    others[2][11] = initial_others[2][11] = 0;
    EXPECT_EQ(others, initial_others);
}

// Type 4 with subtype 1 and type 7 with other subtypes show that neither number alone causes the
// exchange.
INSTANTIATE_TEST_SUITE_P(Keyboards, RowTableExchange,
                         testing::Values(KeyboardCase{7, 1, true}, KeyboardCase{7, 2, false},
                                         KeyboardCase{7, 0, false}, KeyboardCase{4, 1, false},
                                         KeyboardCase{0, 0, false}));

// Order matters: a special key's output code is the first such code plus its index here, so Space
// at index 3 has 0xBB.
TEST(ThumbShiftKeyList, HoldsTheSevenKeysInOrder) {
    struct Expected {
        std::u16string_view name;
        int virtual_key, scan_code, second_scan_code;
    };
    const Expected expected[] = {
        {u"エスケープ", 0x1B, 0x01, 0x01},     {u"タブ", 0x09, 0x0F, 0x0F},
        {u"無変換", 0x1D, 0x7B, 0x5A},         {u"スペース", 0x20, 0x39, 0x39},
        {u"変換", 0x1C, 0x79, 0x5B},           {u"エンター", 0x0D, 0x1C, 0x1C},
        {u"バックスペース", 0x08, 0x0E, 0x0E},
    };
    // Stops the test on a size mismatch, before the loop can index past the list's end.
    ASSERT_EQ(thumb_shift_keys.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(thumb_shift_keys[i].name == expected[i].name) << i;
        EXPECT_EQ(thumb_shift_keys[i].virtual_key, expected[i].virtual_key) << i;
        EXPECT_EQ(thumb_shift_keys[i].scan_code, expected[i].scan_code) << i;
        EXPECT_EQ(thumb_shift_keys[i].second_scan_code, expected[i].second_scan_code) << i;
    }
}

TEST(Cell, AddressesPositionLayerModeKeyTimes56) {
    auto block = make_block();
    const auto* base = reinterpret_cast<const unsigned char*>(block.get());
    struct Case {
        int layer, mode, key;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 0, 48}, Case{0, 11, 0}, Case{1, 0, 0},
                         Case{12, 3, 36}, Case{50, 11, 48}}) {
        const auto* at =
            reinterpret_cast<const unsigned char*>(&cell(*block, c.layer, c.mode, c.key));
        // For layer 1, mode 0, key 0 this is 12 * 49 * 56 = 32928 bytes.
        EXPECT_EQ(at - base, ((c.layer * 12 + c.mode) * 49 + c.key) * 56);
    }
    // One past the last cell gives the size of all cells: 51 layers * 12 modes * 49 keys * 56
    // bytes.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&cell(*block, 50, 11, 48) + 1) - base,
              1'679'328);
}

} // namespace
} // namespace hotaru
