// Decodes arbitrary bytes as a layout file and reads sections from it, the names taken from the
// file itself and a few fixed ones, into the loader's 4096-unit buffer and a small one whose size
// the input picks. Checks the reader's contract on every read: the text ends in two NULs inside
// the buffer, nothing behind the buffer is written, no line is empty, and the text is the
// section's lines, whole or cut at the end of the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/section_reader.h"

namespace hotaru {
namespace {

constexpr std::size_t section_buffer_units = 4096;
constexpr std::size_t guard_units = 16;
constexpr char16_t untouched = 0xAAAA;
constexpr std::size_t names_from_file = 8;

void fail(const char* rule) {
    std::fprintf(stderr, "read_section broke its contract: %s\n", rule);
    std::abort();
}

const SectionFile::Section* first_section(const SectionFile& file, std::u16string_view name) {
    // The reference lookup: the earliest section whose name equals `name` up to ASCII case.
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (const SectionFile::Section& section : file.sections) {
        if (section.name.size() != name.size()) {
            continue;
        }
        std::size_t i = 0;
        while (i < name.size() && lower(section.name[i]) == lower(name[i])) {
            ++i;
        }
        if (i == name.size()) {
            return &section;
        }
    }
    return nullptr;
}

void check_read(const SectionFile& file, std::u16string_view name, std::size_t size) {
    std::vector<char16_t> buffer(size + guard_units, untouched);
    read_section(file, name, buffer.data(), size);
    for (std::size_t i = size; i < buffer.size(); ++i) {
        if (buffer[i] != untouched) {
            fail("wrote past the buffer");
        }
    }
    // Walk the delivered lines up to the empty one that ends the text.
    std::size_t end = 0;
    while (buffer[end] != 0) {
        while (buffer[end] != 0) {
            if (++end >= size) {
                fail("a line runs to the end of the buffer");
            }
        }
        if (++end >= size) {
            fail("no final NUL inside the buffer");
        }
    }
    if (end == 0 && buffer[1] != 0) {
        fail("an empty text without its second NUL");
    }
    const SectionFile::Section* section = first_section(file, name);
    const std::u16string_view lines =
        section == nullptr ? std::u16string_view() : std::u16string_view(section->lines);
    const std::u16string_view text(buffer.data(), end);
    if (text == lines) {
        return;
    }
    // Cut: whole lines, then at most a prefix of the next one, and the buffer used up.
    if (end + 2 < size) {
        fail("the text was cut short of the end of the buffer");
    }
    if (!text.empty() && (text.size() > lines.size() ||
                          lines.substr(0, text.size() - 1) != text.substr(0, text.size() - 1))) {
        fail("the text is not the section's lines cut at the end of the buffer");
    }
}

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    const SectionFile file = decode_section_file({data, size});
    for (const SectionFile::Section& section : file.sections) {
        for (std::size_t at = 0; at < section.lines.size();
             at = section.lines.find(u'\0', at) + 1) {
            if (section.lines[at] == 0) {
                fail("a section holds an empty line");
            }
        }
    }
    std::vector<std::u16string> names = {u"", u"シフト無し", u"左親指シフト", u"12右親指シフト",
                                         u"a"};
    for (std::size_t i = 0; i < file.sections.size() && i < names_from_file; ++i) {
        names.push_back(file.sections[i].name);
    }
    const std::size_t small = 2 + (size == 0 ? 0 : data[0] % 64);
    for (const std::u16string& name : names) {
        check_read(file, name, section_buffer_units);
        check_read(file, name, small);
    }
    return 0;
}
