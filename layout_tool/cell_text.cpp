#include "layout_tool/cell_text.h"

#include <array>

#include "block/output_code.h"

namespace hotaru {
namespace {

constexpr char16_t full_width_offset = 0xFEE0; // U+FF01 is ASCII 0x21 + 0xFEE0
constexpr char16_t backslash = u'\\';

// The keys of the thumb-shift key list, in its order.
constexpr std::array<std::u16string_view, thumb_shift_key_count> special_key_names{
    u"Esc", u"Tab", u"無変換", u"空白", u"変換", u"Enter", u"BS"};

// ASCII 0x21..0x7E in the form asked for; 0x5C as the sign asked for. The backslash is full
// width in either form, since Japanese fonts draw U+005C as ¥.
char16_t ascii_in_form(char16_t ascii, AsciiForm form, BackslashSign sign) {
    if (ascii == backslash && sign == BackslashSign::yen) {
        return form == AsciiForm::full_width ? u'￥' : u'¥';
    }
    if (ascii == backslash) {
        return u'＼';
    }
    return form == AsciiForm::full_width ? static_cast<char16_t>(ascii + full_width_offset) : ascii;
}

} // namespace

std::u16string cell_text(std::span<const OutputCode> codes, AsciiForm form, BackslashSign sign) {
    std::u16string text;
    for (const OutputCode code : codes) {
        switch (code_kind(code)) {
        case CodeKind::kana:
            text.push_back(kana_character(code));
            break;
        case CodeKind::ascii:
            text.push_back(ascii_in_form(ascii_character(code), form, sign));
            break;
        case CodeKind::special_key:
            text.append(special_key_names[static_cast<std::size_t>(special_key_position(code))]);
            break;
        case CodeKind::layer_reference: {
            text.append(u"面");
            const int layer = referenced_layer(code);
            if (layer >= 10) {
                text.push_back(static_cast<char16_t>(u'0' + layer / 10));
            }
            text.push_back(static_cast<char16_t>(u'0' + layer % 10));
            break;
        }
        case CodeKind::none: // never written by the loader
            text.push_back(u'?');
            break;
        }
    }
    return text;
}

std::u16string cell_text(const KeyEntry& entry, AsciiForm form, BackslashSign sign) {
    return cell_text(valid_codes(entry), form, sign);
}

} // namespace hotaru
