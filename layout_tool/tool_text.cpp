/*
 * Prepares text for output, as UTF-8 through the loader's encoder or with XML's special characters
 * replaced; the two functions share no state.
 */
#include "layout_tool/tool_text.h"

#include "loader/utf8.h"

namespace hotaru {

std::string to_utf8(std::u16string_view text) {
    return encode_utf8(text, LoneSurrogate::replaced);
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Bytes of multibyte UTF-8 characters are 0x80 or above, so none matches a case.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace hotaru
