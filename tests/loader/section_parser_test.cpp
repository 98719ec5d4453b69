/*
 * Checks how the lines of one layout section become output codes in the cells of a LayoutBlock.
 * The fixture builds the section in memory, decodes it, splits it into lines and hands them to
 * parse_section; the tests then compare cells by key index and look at the highest layer returned.
 * The parser appends to what a cell already holds, so a loop over cases gives each case a new,
 * prepared block. The tables cover where items land, keys shared by two positions, the limit of 50
 * codes and numbers as layer references.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"
#include "loader/section_parser.h"
#include "loader/utf8.h"

namespace hotaru {
namespace {

using Codes = std::vector<std::uint8_t>;

// A file whose section [s] holds the lines, one a line, as UTF-16 with a byte-order mark: the
// reader hands them out as they are (none starts or ends with a blank, holds '=' or starts with
// ';').
SectionFile file_with_section(const std::vector<std::u16string>& lines) {
    std::u16string text = u"\uFEFF[s]\n";
    for (const std::u16string& line : lines) {
        text += line + u"\n";
    }
    std::vector<unsigned char> bytes;
    // Low byte first: the leading U+FEFF becomes FF FE, the mark of little-endian UTF-16, and あ
    // (U+3042) becomes 42 30.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return decode_section_file(bytes);
}

// One item per character: "あいう" becomes "あ,い,う".
std::u16string items(std::u16string_view characters) {
    std::u16string line;
    // The comma goes in front of each character but the first, so 13 characters give 12 commas. A
    // trailing comma would open one more item; the cases that want one add it themselves.
    for (char16_t character : characters) {
        if (!line.empty()) {
            line += u',';
        }
        line += character;
    }
    return line;
}

std::u16string repeated(std::u16string_view text, int times) {
    std::u16string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// Characters without a code are left out, so a space in a Placement or a 無 adds nothing to the
// expected codes.
Codes codes_of(std::u16string_view characters) {
    Codes codes;
    for (char16_t character : characters) {
        if (const OutputCode code = output_code_for(character); code != no_code) {
            codes.push_back(code);
        }
    }
    return codes;
}

Codes operator+(Codes left, const Codes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Codes repeated_code(std::uint8_t code, int times) {
    // Parentheses pick the constructor that takes a count and a value; braces would mean a list of
    // two codes.
    return Codes(times, code);
}

// The key index of every position of the row table as stored, before any exchange.
constexpr int key_of_position[4][13] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 35},
    {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 36},
    {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 48},
    {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 48},
};

// Holds the block the parser fills and the row table it reads keys from. SetUp runs once per test
// and not once per case, so a test that loops replaces and prepares block_ itself.
class SectionParser : public testing::Test {
  protected:
    void SetUp() override { fill_scan_to_key(*block_); }

    // Returns the highest layer the section refers to.
    int parse(const std::vector<std::u16string>& lines, int layer = 0, int mode = 0) {
        // The section is named s whatever the layer and mode: these two choose the table of the
        // block that is filled, not the text that is read.
        const SectionFile file = file_with_section(lines);
        SectionLines section = section_lines(file, u"s", section_buffer_units);
        return parse_section(section, *block_, {layer, mode}, row_keys(rows_));
    }

    // Copies as many codes as the cell's count says, so it suits cells whose count is at most 50.
    // The test that sets a count of 0xFFFFFFFF looks at the count itself instead.
    Codes cell_codes(int key, int layer = 0, int mode = 0) const {
        const KeyEntry& entry = cell(*block_, layer, mode, key);
        return Codes(entry.codes, entry.codes + entry.count);
    }

    std::unique_ptr<LayoutBlock> block_ = std::make_unique<LayoutBlock>();
    // A test of another keyboard sets this before it calls parse.
    RowTable rows_ = initial_row_table;
};

TEST_F(SectionParser, WorkedExampleInAnyLayerAndMode) {
    struct Table {
        int layer;
        int mode;
    };
    for (const Table table : {Table{0, 0}, Table{7, 4}, Table{50, 11}}) {
        SCOPED_TRACE(testing::Message() << "layer " << table.layer << " mode " << table.mode);
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);

        // The 3 is a reference to layer 3, stored as 0xBF + 3 = 0xC2, and か follows it in the same
        // cell as 0x16. The result is the layer referred to, 3, even when the table being filled
        // belongs to layer 7 or 50.
        const int highest = parse({u"あ,い,3か"}, table.layer, table.mode);

        EXPECT_EQ(cell_codes(0, table.layer, table.mode), (Codes{0x11}));
        EXPECT_EQ(cell_codes(1, table.layer, table.mode), (Codes{0x12}));
        EXPECT_EQ(cell_codes(2, table.layer, table.mode), (Codes{0xC2, 0x16}));
        EXPECT_EQ(highest, 3);
        EXPECT_EQ(block_->load_key, 2);
        // Nothing else in the block holds a code.
        int filled = 0;
        // Goes through the tables of all layers and modes: codes written a second time into a
        // wrong table would pass the checks above, but would raise the count beyond the three
        // cells of the three items.
        for (int layer = 0; layer < layer_count; ++layer) {
            for (int mode = 0; mode < mode_count; ++mode) {
                for (int key = 0; key < key_count; ++key) {
                    filled += cell(*block_, layer, mode, key).count != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(filled, 3);
    }
}

// Where the items of the lines land: each placement lays its characters on consecutive
// positions of a row, a space standing for a position that receives nothing.
struct Placement {
    int row;
    std::u16string characters;
};

struct RowCase {
    const char* rule;
    std::vector<std::u16string> lines;
    std::vector<Placement> placements;
};

// Thirteen characters a row and none used twice among the four rows, so an item that lands on a
// wrong key shows. They stand before row_cases because objects of one file are initialized in the
// order of their definitions, and the table is built from them.
const std::u16string row0 = u"あいうえおかきくけこさしす";
const std::u16string row1 = u"せそたちつてとなにぬねのは";
const std::u16string row2 = u"ひふへほまみむめもやゆよら";
const std::u16string row3 = u"りるれろわんがぎぐげござじ";

// A line starts one row below the row in which the line before it ended, and a comma opens the
// next position at once, even with nothing behind it. Thirteen items and a trailing comma
// therefore end at position 0 of row 1, and the next line starts row 2. After two such lines the
// next row would be the fifth, which does not exist.
const RowCase row_cases[] = {
    {"fewer than 13 items: the next line starts the next row",
     {u"あ,い", u"う"},
     {{0, u"あい"}, {1, u"う"}}},
    {"empty items start their positions and receive nothing",
     {u",,,,", u",あ,,い", u"う,"},
     {{1, u" あ い"}, {2, u"う"}}},
    {"exactly 13 items fill the row", {items(row0), u"ん"}, {{0, row0}, {1, u"ん"}}},
    {"the 14th item goes to the next row, the next line one further",
     {items(row0) + u",ん", u"ぱ"},
     {{0, row0}, {1, u"ん"}, {2, u"ぱ"}}},
    {"the 27th item goes two rows down",
     {items(row0 + row1) + u",ん", u"ぱ"},
     {{0, row0}, {1, row1}, {2, u"ん"}, {3, u"ぱ"}}},
    {"13 items and a trailing comma: the next line lands two rows down",
     {items(row0) + u",", u"ん"},
     {{0, row0}, {2, u"ん"}}},
    {"two lines of 13 items and a trailing comma: a third line is not read",
     {items(row0) + u",", items(row2) + u",", u"ん"},
     {{0, row0}, {2, row2}}},
    {"a fifth line is ignored",
     {u"あ", u"い", u"う", u"え", u"お"},
     {{0, u"あ"}, {1, u"い"}, {2, u"う"}, {3, u"え"}}},
    {"four full rows: shared keys 36 and 48 collect in row order",
     {items(row0), items(row1), items(row2), items(row3), u"ん"},
     {{0, row0}, {1, row1}, {2, row2}, {3, row3}}},
    {"one line of 53 items: the item after the fourth row is dropped",
     {items(row0 + row1 + row2 + row3 + u"ん")},
     {{0, row0}, {1, row1}, {2, row2}, {3, row3}}},
};

TEST_F(SectionParser, LinesFillRowsAndItemsFillPositions) {
    for (const RowCase& row_case : row_cases) {
        SCOPED_TRACE(row_case.rule);
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);
        parse(row_case.lines);

        std::map<int, Codes> expected;
        for (const Placement& placement : row_case.placements) {
            for (std::size_t position = 0; position < placement.characters.size(); ++position) {
                // Appends, because positions can share a key. With four full rows key 36 expects は
                // (row 1, position 12) and then よ (row 2, position 11), and key 48 expects ら, ざ
                // and じ.
                Codes& codes = expected[key_of_position[placement.row][position]];
                codes = codes + codes_of(placement.characters.substr(position, 1));
            }
        }
        // Walks the keys and not the map, so cells that no placement names are checked to be empty
        // too.
        for (int key = 0; key < key_count; ++key) {
            const auto found = expected.find(key);
            EXPECT_EQ(cell_codes(key), found == expected.end() ? Codes{} : found->second)
                << "key index " << key;
        }
    }
}

// Row 1 item 12 always names scan 0x2B; row 0 item 12 and row 2 item 11 trade places on a
// Japanese keyboard of subtype 1.
TEST_F(SectionParser, SharedKeyFollowsTheRowTable) {
    // The marked items are あ at row 0 position 12, い at row 1 position 12 and う at row 2 position
    // 11; the others only fill the positions before them.
    const std::vector<std::u16string> lines = {items(u"１２３４５６７８９０－＾あ"),
                                               items(u"ＱＷＥＲＴＹＵＩＯＰ＠［い"),
                                               items(u"ＡＳＤＦＧＨＪＫＬ；：う")};
    struct Keyboard {
        int type;
        int subtype;
        Codes key35;
        Codes key36;
    };
    const Keyboard keyboards[] = {
        {7, 0, codes_of(u"あ"), codes_of(u"いう")},
        {4, 1, codes_of(u"あ"), codes_of(u"いう")},
        {7, 1, codes_of(u"う"), codes_of(u"あい")},
    };
    for (const Keyboard& keyboard : keyboards) {
        SCOPED_TRACE(testing::Message()
                     << "keyboard type " << keyboard.type << " subtype " << keyboard.subtype);
        // With type 7 and subtype 1, row 0 position 12 leads to key 36 and row 2 position 11 to
        // key 35. Key 36 then collects あ before い, since row 0 is parsed first, and う is left
        // alone on key 35.
        rows_ = row_table_for(keyboard.type, keyboard.subtype);
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);
        parse(lines);
        EXPECT_EQ(cell_codes(35), keyboard.key35);
        EXPECT_EQ(cell_codes(36), keyboard.key36);
    }
}

struct CapCase {
    const char* rule;
    std::vector<std::u16string> lines;
    int key;
    Codes codes;
    int highest;
};

const std::u16string fifty_kana = repeated(u"あ", 50);
const std::u16string forty_nine_kana = repeated(u"あ", 49);

// A character with a code that fills the cell, or finds it full, ends the item: after 50 kana the
// 7 is not even counted. A layer reference does not end it: in "5 6" after 49 kana the 5 becomes
// the 50th code, 0xC4, and the 6 is not stored but still raises the highest layer to 6.
const CapCase cap_cases[] = {
    {"60 codes in one item: 50 stored, the rest of the item skipped",
     {repeated(u"あ", 60) + u",い"},
     0,
     repeated_code(0x11, 50),
     0},
    {"the next item is parsed normally after a full cell",
     {repeated(u"あ", 60) + u",い"},
     1,
     codes_of(u"い"),
     0},
    {"a number after 50 codes in the same item is skipped",
     {fifty_kana + u"7"},
     0,
     repeated_code(0x11, 50),
     0},
    {"50 layer references and a 51st: the counter still rises",
     {repeated(u"1 ", 50) + u"7"},
     0,
     repeated_code(0xC0, 50),
     7},
    {"a reference as the 50th code does not skip the rest of the item",
     {forty_nine_kana + u"5 6"},
     0,
     repeated_code(0x11, 49) + Codes{0xC4},
     6},
    {"a character dropped from a full cell skips the rest of the item",
     {forty_nine_kana + u"5い6"},
     0,
     repeated_code(0x11, 49) + Codes{0xC4},
     5},
    {"a code-0 character never starts the skip",
     {forty_nine_kana + u"5無6"},
     0,
     repeated_code(0x11, 49) + Codes{0xC4},
     6},
    {"two positions of key 36 share its 50 codes, row 1 first",
     {u"無無", u",,,,,,,,,,,," + repeated(u"い", 30), u",,,,,,,,,,," + repeated(u"う", 30)},
     36,
     repeated_code(0x12, 30) + repeated_code(0x13, 20),
     0},
};

TEST_F(SectionParser, CellsHoldAtMostFiftyCodes) {
    for (const CapCase& cap_case : cap_cases) {
        SCOPED_TRACE(cap_case.rule);
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);
        const int highest = parse(cap_case.lines);
        EXPECT_EQ(cell_codes(cap_case.key), cap_case.codes);
        EXPECT_EQ(highest, cap_case.highest);
    }
}

TEST_F(SectionParser, CodesAreAppendedAfterTheOnesACellHolds) {
    // Stays valid through the parse, which fills the same block. Ten codes meet a cell that holds
    // 45, so five are stored and the marker at index 44 must survive.
    KeyEntry& entry = cell(*block_, 0, 0, 0);
    entry.count = 45;
    entry.codes[44] = 0x77;
    parse({repeated(u"い", 10)});
    EXPECT_EQ(entry.count, 50u);
    EXPECT_EQ(entry.codes[44], 0x77);
    EXPECT_EQ(Codes(entry.codes + 45, entry.codes + 50), repeated_code(0x12, 5));
}

struct NumberCase {
    std::u16string item;
    Codes codes;
    int highest; // the highest layer the section refers to
};

// A reference to layer n is stored as 0xBF + n, so 50 gives 0xF1; a value above 50 gives no code
// and leaves the highest layer alone. The value counts, not the number of digits: 050 is 50, and a
// long run of zeros before a 9 is 9. The runs around 2147483647 and beyond must not wrap into a
// valid layer. Full-width digits are characters with codes of their own.
const NumberCase number_cases[] = {
    {u"0", {0xBF}, 0},
    {u"50", {0xF1}, 50},
    {u"51", {}, 0},
    {u"051", {}, 0},
    {u"050", {0xF1}, 50},
    {u"007", {0xC6}, 7},
    {u"12", {0xCB}, 12},
    {u"1 2", {0xC0, 0xC1}, 2},
    {u"3か5", {0xC2, 0x16, 0xC4}, 5},
    {u"3", {0xC2}, 3},
    {u"5 3", {0xC4, 0xC2}, 5},
    {u"2147483647", {}, 0},
    {u"2147483648", {}, 0},
    {u"9999999999あ", {0x11}, 0},
    {u"99999999999999999999999999999999い4", {0x12, 0xC3}, 4},
    {u"00000000000000000000000000000009", {0xC8}, 9},
    {u"１２", {0x6A, 0x6B}, 0},
};

TEST_F(SectionParser, DigitRunsAreLayerReferences) {
    for (const NumberCase& number : number_cases) {
        SCOPED_TRACE(encode_utf8(number.item, LoneSurrogate::kept));
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);
        // 無 has no code, so item 0 stays empty and the number is read as the second item, on key
        // 1.
        const int highest = parse({u"無無," + number.item});
        EXPECT_EQ(cell_codes(1), number.codes);
        EXPECT_EQ(highest, number.highest);
    }
}

TEST_F(SectionParser, CharactersWithoutCodeAddNothing) {
    // 無, kana without a code, half-width letters and katakana, both spaces, full-width
    // katakana other than ・ ー ヴ, kanji other than the four special keys.
    const std::u16string no_code_characters = u"無ゎゐゑAzｶ 　カア漢";
    for (char16_t character : no_code_characters) {
        SCOPED_TRACE(encode_utf8(std::u16string(1, character), LoneSurrogate::kept));
        block_ = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block_);
        // The character stands between two kana because a blank at the end of a line would be
        // trimmed by the reader before the parser saw it.
        EXPECT_EQ(parse({std::u16string(u"あ") + character + u"い"}), 0);
        EXPECT_EQ(cell_codes(0), (Codes{0x11, 0x12}));
    }
}

// Any program of the user's session can write the block: the working fields and the tables the
// parser could read back from it may hold anything. The table filled is the one the loader
// names, keys come from the program's own table, and a count beyond 50 takes no code.
TEST_F(SectionParser, WorkingFieldsAndTablesInTheBlockAreNotTrusted) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    block_->load_layer = highest;
    block_->load_mode = lowest;
    for (std::int32_t& key : block_->scan_to_key) {
        // Used as an index, this value would lead far outside the table, so the right cells below
        // show that it was not used.
        key = highest;
    }
    block_->load_key = lowest;
    KeyEntry& third = cell(*block_, 0, 0, 2);
    // Read as a signed number this would be -1, which passes a check for less than 50 and then
    // indexes in front of the codes. The comparison has to be unsigned.
    third.count = 0xFFFFFFFFu;
    const int referenced = parse({u"あ,い,3か"});
    EXPECT_EQ(cell_codes(0), (Codes{0x11})) << "keys from the program's own table";
    EXPECT_EQ(cell_codes(1), (Codes{0x12}));
    EXPECT_EQ(third.count, 0xFFFFFFFFu) << "a count beyond 50 takes no code";
    EXPECT_EQ(block_->load_key, 2) << "load_key still shows the last item's key";
    EXPECT_EQ(block_->load_layer, highest) << "the working fields are not the parser's";
    EXPECT_EQ(block_->load_mode, lowest);
    // The reference counts toward the highest layer even though its cell took no code.
    EXPECT_EQ(referenced, 3);
}

} // namespace
} // namespace hotaru
