#include "block/output_code.h"

namespace hotaru {
namespace {

constexpr char16_t first_hiragana = u'\u3041';
constexpr char16_t last_hiragana = u'\u3093';

constexpr char16_t first_full_width = u'\uFF01';
constexpr char16_t last_full_width = u'\uFF5E';
constexpr int full_width_code_offset = 0x59; // U+FF01 gives 0x5A, the code of ASCII 0x21

struct SpecialCharacter {
    char16_t character;
    OutputCode code;
};

// Searched from the first row.
constexpr SpecialCharacter special_characters[] = {
    {u'、', 0x04}, {u'。', 0x01}, {u'「', 0x02}, {u'」', 0x03}, {u'゛', 0x3E}, {u'゜', 0x3F},
    {u'・', 0x05}, {u'ー', 0x10}, {u'ヴ', 0x59}, {u'’', 0x60},  {u'”', 0x5B},  {u'￥', 0x95},
    {u'‘', 0x99},  {u'逃', 0xB8}, {u'入', 0xBD}, {u'空', 0xBB}, {u'後', 0xBE}, {u'無', 0x00},
};

// A hiragana's code is its place in the kana codes; ゎ, ゐ and ゑ have none.
constexpr OutputCode hiragana_code(char16_t character) {
    if (auto at = kana_by_code.find(character); at != std::u16string_view::npos) {
        return static_cast<OutputCode>(first_kana_code + at);
    }
    return no_code;
}

// The rules decide in the order hiragana, full-width forms, special characters from the first
// row, and 0 for anything else. They are written into the table in the reverse order, so that
// where two of them named the same character, the one that decides first would be written last.
constexpr std::array<OutputCode, utf16_unit_count> make_output_codes() {
    std::array<OutputCode, utf16_unit_count> codes{};
    for (auto special = std::rbegin(special_characters); special != std::rend(special_characters);
         ++special) {
        codes[special->character] = special->code;
    }
    for (char16_t c = first_full_width; c <= last_full_width; ++c) {
        codes[c] = static_cast<OutputCode>(c - 0xFF00 + full_width_code_offset);
    }
    for (char16_t c = first_hiragana; c <= last_hiragana; ++c) {
        codes[c] = hiragana_code(c);
    }
    return codes;
}

constexpr bool page_has_codes(const std::array<OutputCode, utf16_unit_count>& codes,
                              std::size_t page) {
    for (std::size_t unit = 0; unit < output_code_page_units; ++unit) {
        if (codes[page * output_code_page_units + unit] != no_code) {
            return true;
        }
    }
    return false;
}

constexpr std::size_t tables_needed() {
    const auto codes = make_output_codes();
    std::size_t count = 1;
    for (std::size_t page = 0; page < output_code_page_count; ++page) {
        count += page_has_codes(codes, page) ? 1 : 0;
    }
    return count;
}
static_assert(tables_needed() == output_code_table_count);

// The pages with codes each get a table of their own, after the one table of no codes that
// every other page shares.
constexpr OutputCodeTables make_output_code_tables() {
    const auto codes = make_output_codes();
    OutputCodeTables tables{};
    std::size_t used = 1;
    for (std::size_t page = 0; page < output_code_page_count; ++page) {
        if (!page_has_codes(codes, page)) {
            continue;
        }
        tables.table_of_page[page] = static_cast<std::uint8_t>(used);
        for (std::size_t unit = 0; unit < output_code_page_units; ++unit) {
            tables.codes[used][unit] = codes[page * output_code_page_units + unit];
        }
        ++used;
    }
    return tables;
}

} // namespace

constinit const OutputCodeTables output_code_tables = make_output_code_tables();

} // namespace hotaru
