#include "loader/cp932.h"

namespace hotaru {

std::u16string decode_cp932(std::span<const unsigned char> bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = bytes[i];
        const unsigned row = cp932_lead_row[byte];
        if (row != 0 && i + 1 < bytes.size() && bytes[i + 1] != 0) {
            text.push_back(cp932_double[row - 1][bytes[++i]]);
        } else {
            text.push_back(cp932_single[byte]);
        }
    }
    return text;
}

} // namespace hotaru
