#include "layout_tool/cell_text.h"

#include <array>

#include "block/output_code.h"
#include "engine/kana_output.h"

namespace hotaru {
namespace {

constexpr OutputCode first_ascii_code = 0x5A; // ASCII 0x21
constexpr OutputCode last_ascii_code = 0xB7;  // ASCII 0x7E
constexpr char16_t ascii_code_offset = 0x39;
constexpr char16_t full_width_offset = 0xFEE0; // U+FF01 is ASCII 0x21 + 0xFEE0
constexpr char16_t backslash = u'\\';

// The keys of the thumb-shift key list, in its order.
constexpr std::array<std::u16string_view, thumb_shift_key_count> special_key_names{
    u"Esc", u"Tab", u"無変換", u"空白", u"変換", u"Enter", u"BS"};

constexpr OutputCode last_layer_reference_code = layer_reference_code(max_layer);

// ASCII 0x21..0x7E in the form asked for; 0x5C as the sign asked for. The backslash is full
// width in either form, since Japanese fonts draw U+005C as ¥.
char16_t ascii_character(char16_t ascii, AsciiForm form, BackslashSign sign) {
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
        if (is_kana_code(code)) {
            text.push_back(kana_character(code));
        } else if (code >= first_ascii_code && code <= last_ascii_code) {
            text.push_back(
                ascii_character(static_cast<char16_t>(code - ascii_code_offset), form, sign));
        } else if (code >= first_special_key_code && code < first_layer_reference_code) {
            text.append(special_key_names[code - first_special_key_code]);
        } else if (code >= first_layer_reference_code && code <= last_layer_reference_code) {
            text.append(u"面");
            const int layer = code - first_layer_reference_code;
            if (layer >= 10) {
                text.push_back(static_cast<char16_t>(u'0' + layer / 10));
            }
            text.push_back(static_cast<char16_t>(u'0' + layer % 10));
        } else {
            // Never written by the loader.
            text.push_back(u'?');
        }
    }
    return text;
}

std::u16string cell_text(const KeyEntry& entry, AsciiForm form, BackslashSign sign) {
    const std::uint32_t count = entry.count < max_codes ? entry.count : max_codes;
    return cell_text(std::span<const OutputCode>(entry.codes, count), form, sign);
}

} // namespace hotaru
