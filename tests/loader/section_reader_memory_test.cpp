// What decoding a layout file allocates: its text and nothing per section, however many
// sections the file holds besides the ones the loader reads. Counts every allocation of the
// process through a replaced global operator new.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "loader/section_reader.h"

namespace {

std::size_t allocations = 0;
std::size_t allocated_bytes = 0;

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    allocated_bytes += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace hotaru {
namespace {

struct Allocated {
    std::size_t count;
    std::size_t bytes;
};

// Decodes the file and keeps it while counting, so the whole decoded file is counted.
Allocated decoding(const std::string& bytes) {
    const std::size_t count_before = allocations;
    const std::size_t bytes_before = allocated_bytes;
    const SectionFile file =
        decode_section_file({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    return {allocations - count_before, allocated_bytes - bytes_before};
}

// About `size` bytes: a loaded section, then `sections` tiny sections no layer reads, then a
// comment line that pads the file to the size.
std::string layout_with_other_sections(int sections, std::size_t size) {
    std::string text = "[シフト無し]\nあ,い\n";
    for (int n = 0; n < sections; ++n) {
        text += "[s" + std::to_string(n) + "]\nx\n";
    }
    text += ";";
    text.resize(size, 'p');
    return text + "\n[右親指シフト]\nう,え\n";
}

TEST(SectionReaderMemory, NothingPerSectionThatNoLayerReads) {
    constexpr std::size_t size = 4 * 1024 * 1024;
    const Allocated few = decoding(layout_with_other_sections(10, size));
    const Allocated many = decoding(layout_with_other_sections(200'000, size));
    EXPECT_EQ(many.count, few.count);
    EXPECT_EQ(many.bytes, few.bytes);
    // The decoded text, two bytes a unit for a file of one byte a character, and little else.
    EXPECT_LE(many.bytes, 2 * size + 4096);
}

} // namespace
} // namespace hotaru
