// The record shared with the hook library through the section "KeyboardLayoutEmulatorHotaru",
// and the two tables of the executable that give its key positions and settings their meaning.
// Platform-free: no Win32 header, so the conversion engine and the native tests use the same
// layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace hotaru {

inline constexpr int layer_count = 51; // layers 0..50
inline constexpr int max_layer = 50;
inline constexpr int mode_count = 12;     // ShiftMode 0..11
inline constexpr int modes_per_group = 4; // no shift, left thumb, right thumb, little finger
inline constexpr int key_count = 49;      // key indexes 0..48
inline constexpr int no_key = 48;         // the key index of "no key"
inline constexpr int max_codes = 50;      // codes a cell holds at most
inline constexpr int layout_units = 260;  // UTF-16 units of the layout path, terminator included
inline constexpr int mode_defined_count = 9;

inline constexpr char16_t section_name[] = u"KeyboardLayoutEmulatorHotaru";

// The extra information (dwExtraInfo) the hook library's own injected input carries: its hook
// lets that input through untouched, and other programs of the family (hotaru-tune's recorder)
// tell it from the user's keys by it.
inline constexpr std::uintptr_t own_input_marker = 0x48544B59;

// One conversion cell: the output codes of one key in one layer and shift mode.
struct KeyEntry {
    std::uint8_t codes[52]; // only the first `count` bytes mean anything; 50 and 51 never written
    std::uint32_t count;    // 0..50
};

struct LayoutBlock {
    KeyEntry entries[layer_count][mode_count][key_count];
    std::int32_t scan_to_key[256];
    std::int32_t load_layer;
    std::int32_t load_mode;
    std::int32_t load_key;
    std::uint8_t hook_enabled;
    std::uint8_t reserved_after_hook_enabled[3];
    std::uint8_t mode_defined[mode_defined_count];
    std::uint8_t reserved_after_mode_defined;
    char16_t layout[layout_units];
    std::uint8_t key_repeat;
    std::uint8_t alphabet_kana;
    std::int32_t left_thumb_shift;
    std::int32_t right_thumb_shift;
    std::uint8_t left_continuation;
    std::uint8_t right_continuation;
    std::uint8_t left_on;
    std::uint8_t right_on;
    std::uint8_t left_repeat;
    std::uint8_t right_repeat;
    std::uint8_t zero_delay; // 1: a character key types at its press, replaced if shifted later
    std::uint8_t reserved_after_zero_delay;
    std::int32_t thumb_shift_range;
};

static_assert(sizeof(KeyEntry) == 56);
static_assert(offsetof(KeyEntry, codes) == 0);
static_assert(offsetof(KeyEntry, count) == 52);
static_assert(offsetof(LayoutBlock, entries) == 0);
static_assert(offsetof(LayoutBlock, scan_to_key) == 0x199FE0);
static_assert(offsetof(LayoutBlock, load_layer) == 0x19A3E0);
static_assert(offsetof(LayoutBlock, load_mode) == 0x19A3E4);
static_assert(offsetof(LayoutBlock, load_key) == 0x19A3E8);
static_assert(offsetof(LayoutBlock, hook_enabled) == 0x19A3EC);
static_assert(offsetof(LayoutBlock, mode_defined) == 0x19A3F0);
static_assert(offsetof(LayoutBlock, layout) == 0x19A3FA);
static_assert(offsetof(LayoutBlock, key_repeat) == 0x19A602);
static_assert(offsetof(LayoutBlock, alphabet_kana) == 0x19A603);
static_assert(offsetof(LayoutBlock, left_thumb_shift) == 0x19A604);
static_assert(offsetof(LayoutBlock, right_thumb_shift) == 0x19A608);
static_assert(offsetof(LayoutBlock, left_continuation) == 0x19A60C);
static_assert(offsetof(LayoutBlock, right_continuation) == 0x19A60D);
static_assert(offsetof(LayoutBlock, left_on) == 0x19A60E);
static_assert(offsetof(LayoutBlock, right_on) == 0x19A60F);
static_assert(offsetof(LayoutBlock, left_repeat) == 0x19A610);
static_assert(offsetof(LayoutBlock, right_repeat) == 0x19A611);
static_assert(offsetof(LayoutBlock, zero_delay) == 0x19A612);
static_assert(offsetof(LayoutBlock, thumb_shift_range) == 0x19A614);
static_assert(sizeof(LayoutBlock) == 1'680'920);

// The codes of a cell that mean anything: the first `count`, at most 50 whatever `count` says.
inline std::span<const std::uint8_t> valid_codes(const KeyEntry& entry) {
    return {entry.codes, entry.count < max_codes ? entry.count : std::uint32_t{max_codes}};
}

// The cell at position ((layer * 12) + mode) * 49 + key of `entries`. No range check: callers
// keep layer, mode and key in range.
inline KeyEntry& cell(LayoutBlock& block, int layer, int mode, int key) {
    return block.entries[layer][mode][key];
}
inline const KeyEntry& cell(const LayoutBlock& block, int layer, int mode, int key) {
    return block.entries[layer][mode][key];
}

// Four keyboard rows of thirteen scan codes: item i of line r of a section lands on the key that
// scan_to_key gives for item i of row r of the keyboard's table (row_table_for).
using RowTable = std::array<std::array<std::uint8_t, 13>, 4>;

inline constexpr RowTable initial_row_table{{
    {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x7D},
    {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x2B},
    {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2B, 0x00},
    {0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x73, 0x00, 0x00},
}};

inline constexpr int japanese_keyboard_type = 7;

// The row table of a keyboard: initial_row_table, with row 0 item 12 and row 2 item 11
// exchanged on a Japanese keyboard (type 7) of subtype 1.
constexpr RowTable row_table_for(int keyboard_type, int keyboard_subtype) {
    RowTable rows = initial_row_table;
    if (keyboard_type == japanese_keyboard_type && keyboard_subtype == 1) {
        rows[0][12] = 0x2B;
        rows[2][11] = 0x7D;
    }
    return rows;
}

// The key index of every scan code, independent of the keyboard: what scan_to_key holds once
// filled. The program's own copy, so that nothing it computes depends on the shared block, which
// any program of the user's session can write to.
using ScanToKey = std::array<std::int32_t, 256>;

constexpr ScanToKey make_scan_to_key() {
    ScanToKey keys{};
    for (auto& key : keys) {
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
            keys[scan] = run.first_key + (scan - run.first_scan);
        }
    }
    keys[0x56] = 47;
    keys[0x73] = 47;
    keys[0x7D] = 35;
    return keys;
}

inline constexpr ScanToKey scan_to_key_table = make_scan_to_key();

// The key of every row position under a row table: the thirteen positions of each of the four
// rows one after the other, each the key scan_to_key_table gives for its scan code. Made once per
// load, so the row parser finds an item's cell with one lookup.
inline constexpr int row_position_count = 4 * 13;
using RowKeys = std::array<std::uint8_t, row_position_count>;
RowKeys row_keys(const RowTable& rows);

// Sets all 256 entries of scan_to_key from scan_to_key_table.
void fill_scan_to_key(LayoutBlock& block);

// The block's layout path up to its terminator, never beyond the field: another program may
// have left it without one.
std::u16string_view layout_text(const LayoutBlock& block);

// The seven keys that can serve as a thumb-shift key; left/right_thumb_shift index this list.
struct ThumbShiftKey {
    const char16_t* name;
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    std::uint16_t second_scan_code;
};

inline constexpr int thumb_shift_key_count = 7;

inline constexpr std::array<ThumbShiftKey, thumb_shift_key_count> thumb_shift_keys{{
    {u"エスケープ", 0x1B, 0x01, 0x01},
    {u"タブ", 0x09, 0x0F, 0x0F},
    {u"無変換", 0x1D, 0x7B, 0x5A},
    {u"スペース", 0x20, 0x39, 0x39},
    {u"変換", 0x1C, 0x79, 0x5B},
    {u"エンター", 0x0D, 0x1C, 0x1C},
    {u"バックスペース", 0x08, 0x0E, 0x0E},
}};

// mode_defined flag indexes of the three section groups.
inline constexpr int kana_group_flag = 0;
inline constexpr int romaji_group_flag = 3;
inline constexpr int alphanumeric_group_flag = 6;

} // namespace hotaru
