/*
 * Decodes by table lookup in one forward pass; the string overload allocates one unit per byte,
 * the most a decode can write, then trims to the count returned.
 */
#include "loader/cp932.h"

namespace hotaru {

std::size_t decode_cp932(std::span<const unsigned char> bytes, char16_t* out) {
    char16_t* const start = out;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        const unsigned row = cp932_lead_row[byte];
        // A lead byte before NUL decodes alone, and the NUL becomes its own unit.
        if (row != 0 && i + 1 < size && bytes[i + 1] != 0) {
            *out++ = cp932_double[row - 1][bytes[++i]];
        } else {
            *out++ = cp932_single[byte];
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::u16string decode_cp932(std::span<const unsigned char> bytes) {
    std::u16string text(bytes.size(), u'\0');
    text.resize(decode_cp932(bytes, text.data()));
    return text;
}

} // namespace hotaru
