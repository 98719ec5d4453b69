// Decodes arbitrary bytes as a layout file, whole or cut, and reads sections from it, the names
// taken from the file itself and a few fixed ones, into a buffer that holds everything, the
// loader's 4096-unit buffer and a small one whose size the input picks. Checks the reader's
// contract on every read: the text ends in two NULs inside the buffer, nothing behind the buffer
// is written, no line is empty, and a shorter buffer holds the same lines cut at its end. The
// sections the loader reads by layer and mode must read the same as by their names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// A buffer of `size` units and a guard behind it, every unit 0xAAAA. Set by memset: the fill
// loops of a vector cost most of the run in the fuzzer's instrumentation.
struct Buffer {
    std::unique_ptr<char16_t[]> units;
    char16_t& operator[](std::size_t i) const { return units[i]; }
    char16_t* data() const { return units.get(); }
};

Buffer fresh_buffer(std::size_t size) {
    Buffer buffer{std::unique_ptr<char16_t[]>(new char16_t[size + guard_units])};
    std::memset(buffer.data(), 0xAA, (size + guard_units) * sizeof(char16_t));
    return buffer;
}

// The delivered text, each line with its NUL, without the final NUL, after checking the frame.
std::u16string checked_text(const Buffer& buffer, std::size_t size) {
    for (std::size_t i = size; i < size + guard_units; ++i) {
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
    return std::u16string(buffer.data(), end);
}

std::u16string read_by_name(const SectionFile& file, std::u16string_view name, std::size_t size) {
    const Buffer buffer = fresh_buffer(size);
    read_section(file, name, buffer.data(), size);
    return checked_text(buffer, size);
}

// A read into a buffer with room for every line: nothing is written after the text's final NUL
// (and the second NUL of an empty text), so no empty line ended it early.
std::u16string read_whole(const SectionFile& file, std::u16string_view name) {
    const std::size_t size = file.text.size() + 2;
    const Buffer buffer = fresh_buffer(size);
    read_section(file, name, buffer.data(), size);
    const std::u16string text = checked_text(buffer, size);
    for (std::size_t i = text.empty() ? 2 : text.size() + 1; i < size; ++i) {
        if (buffer[i] != untouched) {
            fail("an empty line ended the text early");
        }
    }
    return text;
}

void check_cut(const std::u16string& whole, const std::u16string& text, std::size_t size) {
    if (text == whole) {
        return;
    }
    // Cut: whole lines, then at most a prefix of the next one, and the buffer used up.
    if (text.size() + 3 < size) {
        fail("the text was cut short of the end of the buffer");
    }
    if (!text.empty() && (text.size() > whole.size() ||
                          whole.substr(0, text.size() - 1) != text.substr(0, text.size() - 1))) {
        fail("the text is not the section's lines cut at the end of the buffer");
    }
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t line_count(const std::u16string& text) {
    std::size_t lines = 0;
    for (char16_t c : text) {
        lines += c == 0 ? 1 : 0;
    }
    return lines;
}

void check_file(const SectionFile& file, std::size_t small) {
    const std::vector<SectionListing> listing = list_sections(file);
    std::vector<std::u16string> names = {u"", u"シフト無し", u"a"};
    for (std::size_t i = 0; i < listing.size() && i < names_from_file; ++i) {
        names.emplace_back(listing[i].name);
    }
    for (const std::u16string& name : names) {
        const std::u16string whole = read_whole(file, name);
        check_cut(whole, read_by_name(file, name, section_buffer_units), section_buffer_units);
        check_cut(whole, read_by_name(file, name, small), small);
    }
    // The listing names the lines that the first section of each name hands out.
    for (std::size_t i = 0; i < listing.size() && i < names_from_file; ++i) {
        bool first = i == 0 || !listing[i].name.empty();
        for (std::size_t j = 0; j < i && first; ++j) {
            first = !same_name(listing[i].name, listing[j].name);
        }
        if (first && line_count(read_whole(file, listing[i].name)) != listing[i].lines.size()) {
            fail("a section hands out other lines than its listing names");
        }
    }
    // The loader's reads: layer 0 and a numbered layer, every mode, by layer and mode against by
    // name.
    for (int layer : {0, 12}) {
        std::u16string digits;
        for (int rest = layer; rest > 0; rest /= 10) {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
        }
        for (int mode = 0; mode < mode_count; ++mode) {
            const Buffer buffer = fresh_buffer(section_buffer_units);
            read_section(file, layer, mode, buffer.data(), section_buffer_units);
            const std::u16string name = digits + std::u16string(mode_section_names[mode]);
            if (checked_text(buffer, section_buffer_units) !=
                read_by_name(file, name, section_buffer_units)) {
                fail("a section reads differently by layer and mode than by its name");
            }
        }
    }
}

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    const std::size_t small = 2 + (size == 0 ? 0 : data[0] % 64);
    check_file(decode_section_file({data, size}, FileEnd::whole), small);
    check_file(decode_section_file({data, size}, FileEnd::cut), small);
    return 0;
}
