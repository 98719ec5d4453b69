// The shipped NICOLA layout, read section by section and laid on the keys by the row parser:
// one keyboard row of every section against the NICOLA arrangement.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

SectionFile read_nicola() {
    std::ifstream in(HOTARU_LAYOUTS_DIR "/nicola.hot", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    return decode_section_file(bytes);
}

std::vector<std::uint8_t> codes_of(std::u16string_view characters) {
    std::vector<std::uint8_t> codes;
    for (char16_t character : characters) {
        if (const OutputCode code = output_code_for(character); code != no_code) {
            codes.push_back(code);
        }
    }
    return codes;
}

struct SectionRow {
    const char16_t* section;
    int mode;
    int first_key;
    std::vector<std::u16string> cells; // from the row's first key on; 無 gives nothing
};

// Number row keys 0..11 and 35, upper row 12..23, home row 24..34 and 36, lower row 37..47.
// The upper rows run to the [ key (key 23), which carries the sound marks: ゛ alone, ゜ with the
// right thumb. ゐ (right thumb + Q), ゑ (right thumb + Z) and ゎ (left thumb + /) have no code,
// so those cells stay empty.
const SectionRow section_rows[] = {
    {u"シフト無し",
     0,
     12,
     {u"。", u"か", u"た", u"こ", u"さ", u"ら", u"ち", u"く", u"つ", u"，", u"、", u"゛"}},
    {u"左親指シフト",
     1,
     12,
     {u"ぁ", u"え", u"り", u"ゃ", u"れ", u"ぱ", u"ぢ", u"ぐ", u"づ", u"ぴ", u"無", u"［"}},
    {u"左親指シフト",
     1,
     24,
     {u"を", u"あ", u"な", u"ゅ", u"も", u"ば", u"ど", u"ぎ", u"ぽ", u"無"}},
    {u"左親指シフト",
     1,
     37,
     {u"ぅ", u"ー", u"ろ", u"や", u"ぃ", u"ぷ", u"ぞ", u"ぺ", u"ぼ", u"無"}},
    {u"右親指シフト",
     2,
     12,
     {u"無", u"が", u"だ", u"ご", u"ざ", u"よ", u"に", u"る", u"ま", u"ぇ", u"無", u"゜"}},
    {u"右親指シフト",
     2,
     37,
     {u"無", u"び", u"ず", u"ぶ", u"べ", u"ぬ", u"ゆ", u"む", u"わ", u"ぉ"}},
    {u"小指シフト", 3, 12, {u"Ｑ", u"Ｗ", u"Ｅ", u"Ｒ", u"Ｔ", u"Ｙ", u"Ｕ", u"Ｉ", u"Ｏ", u"Ｐ"}},
    {u"ローマ字シフト無し",
     4,
     12,
     {u"。", u"ｋａ", u"ｔａ", u"ｋｏ", u"ｓａ", u"ｒａ", u"ｔｉ", u"ｋｕ", u"ｔｕ", u"，", u"、",
      u"゛"}},
    {u"ローマ字シフト無し",
     4,
     24,
     {u"ｕ", u"ｓｉ", u"ｔｅ", u"ｋｅ", u"ｓｅ", u"ｈａ", u"ｔｏ", u"ｋｉ", u"ｉ", u"ｎｎ"}},
    {u"ローマ字左親指シフト",
     5,
     0,
     {u"？", u"／", u"～", u"「", u"」", u"［", u"］", u"（", u"）", u"｛", u"｝"}},
    {u"ローマ字左親指シフト",
     5,
     37,
     {u"ｌｕ", u"ー", u"ｒｏ", u"ｙａ", u"ｌｉ", u"ｐｕ", u"ｚｏ", u"ｐｅ", u"ｂｏ", u"無"}},
    {u"ローマ字右親指シフト",
     6,
     12,
     {u"無", u"ｇａ", u"ｄａ", u"ｇｏ", u"ｚａ", u"ｙｏ", u"ｎｉ", u"ｒｕ", u"ｍａ", u"ｌｅ", u"無",
      u"゜"}},
    {u"ローマ字小指シフト",
     7,
     37,
     {u"Ｚ", u"Ｘ", u"Ｃ", u"Ｖ", u"Ｂ", u"Ｎ", u"Ｍ", u"＜", u"＞", u"？"}},
};

TEST(NicolaLayout, EverySectionGivesTheArrangement) {
    const SectionFile file = read_nicola();
    ASSERT_FALSE(file.text.empty()) << "layouts/nicola.hot could not be read";
    for (const SectionRow& row : section_rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " from key " << row.first_key);
        auto block = std::make_unique<LayoutBlock>();
        fill_scan_to_key(*block);
        SectionLines lines = section_lines(file, row.section, section_buffer_units);
        const int highest =
            parse_section(lines, *block, {0, row.mode}, row_keys(initial_row_table));

        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const int key = row.first_key + static_cast<int>(i);
            const KeyEntry& entry = cell(*block, 0, row.mode, key);
            EXPECT_EQ(std::vector<std::uint8_t>(entry.codes, entry.codes + entry.count),
                      codes_of(row.cells[i]))
                << "key index " << key;
        }
        // The key of ］, reached from the upper and the home row, holds its code once; the
        // positions without a key stay empty; no layer is referenced.
        EXPECT_EQ(cell(*block, 0, row.mode, 36).count, 1u);
        EXPECT_EQ(cell(*block, 0, row.mode, no_key).count, 0u);
        EXPECT_EQ(highest, 0);
    }
}

} // namespace
} // namespace hotaru
