// The section reader of the layout loader: the file is read and decoded once per load, and every
// section read is answered from memory under the platform reader's contract: the lines of the
// named section in file order, each followed by one NUL, one more NUL after the last line, cut to
// the buffer with two NULs still at the end, no empty line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hotaru {

// A decoded layout file: its sections in file order, each with its lines ready to hand out.
// Only the first section of a name is kept, since a later one of the same name is never read.
// The lines before the first section header form a section with an empty name.
enum class TextEncoding { utf16_le, utf16_be, utf8_with_bom, utf8, shift_jis };

struct SectionFile {
    struct Section {
        std::u16string name;
        std::u16string lines;          // every line followed by one NUL
        std::vector<int> line_numbers; // the file line (from 1) of each of `lines`
    };
    // A section header as written, with its file line; repeated names too.
    struct Header {
        std::u16string name;
        int line;
        std::size_t section; // the position in `sections` of the section that has this name
        bool repeated;       // a section of that name came before, so this one is never read
    };
    TextEncoding encoding = TextEncoding::utf8;
    std::vector<Header> headers;
    std::vector<Section> sections;
    // Section name with ASCII letters in lower case -> its position in `sections`.
    std::unordered_map<std::u16string, std::size_t> index;
};

// Decodes a whole file: UTF-16 LE/BE with byte-order mark, UTF-8 with or without one, else
// Shift-JIS (code page 932).
SectionFile decode_section_file(std::span<const unsigned char> bytes);

// Fills `buffer` (of `size` units, size >= 2) with the section named `name`, matched without
// regard to case; the first section of that name wins.
void read_section(const SectionFile& file, std::u16string_view name, char16_t* buffer,
                  std::size_t size);

} // namespace hotaru
