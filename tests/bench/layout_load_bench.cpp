// The cost of a layout load (read the file, decode it, read every section of every layer it uses
// into the block) next to the floor no loader can go below, measured in turn within one run: each
// round times one read-and-decode, one floor and one load, in an order that changes from round to
// round, and the figures are the medians of the rounds. The file is read as the loader reads it:
// its size, then one read.
//
// The floor is the read and the decode, then the block work of the load without any parsing: for
// every layer and mode the load reads, its 49 counts cleared and the codes the load stores there
// written once, cell by cell in the block's order, each cell's count after its codes.
//
// Counters: read_decode_us, floor_us and load_us (medians), load_over_floor (the figure to watch:
// at most 1.15 for nicola.hot and the file of 50 layers), load_over_read_decode, and
// peak_heap_MiB, the most heap a load held at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "loader/layer_loader.h"
#include "loader/section_parser.h"
#include "loader/section_reader.h"
#include "loader/utf8.h"

namespace {

// Heap in use and its peak, through a replaced global operator new.
std::size_t heap_in_use = 0;
std::size_t heap_peak = 0;

} // namespace

void* operator new(std::size_t size) {
    // The size lives in front of the block, so delete knows what it gives back.
    auto* memory = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    *memory = size;
    heap_in_use += size;
    heap_peak = std::max(heap_peak, heap_in_use);
    return reinterpret_cast<char*>(memory) + sizeof(std::max_align_t);
}
void operator delete(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    auto* memory =
        reinterpret_cast<std::size_t*>(static_cast<char*>(block) - sizeof(std::max_align_t));
    heap_in_use -= *memory;
    std::free(memory);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace hotaru {
namespace {

// The file's size, then one read of that many bytes.
std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::vector<unsigned char> bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::filesystem::path written(const char* name, const std::string& text) {
    const auto file = std::filesystem::temp_directory_path() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// All 612 sections, four full rows of kana each; layer 0 refers to layer 50.
std::filesystem::path fifty_layer_file() {
    static const std::filesystem::path path = [] {
        const std::string row = "あ,い,う,え,お,か,き,く,け,こ,さ,し,す\r\n";
        std::string text = "; every layer, every shift mode\r\n";
        for (int layer = 0; layer <= max_layer; ++layer) {
            for (std::u16string_view name : mode_section_names) {
                text.append("[").append(layer == 0 ? "" : std::to_string(layer));
                text.append(encode_utf8(name, LoneSurrogate::kept)).append("]\r\n");
                text.append(layer == 0 ? "50" : "").append(row).append(row).append(row).append(row);
            }
        }
        return written("hotaru_fifty_layers.hot", text);
    }();
    return path;
}

constexpr std::size_t large_file_bytes = 32 * 1024 * 1024;

// The section the large files load, then 32 MiB of something no layer reads.
std::string loaded_section() {
    return "[シフト無し]\r\nあ,い,う,え,お,か,き,く,け,こ,さ,し,す\r\n";
}

// About three million tiny sections that no layer reads.
std::filesystem::path tiny_sections_file() {
    static const std::filesystem::path path = [] {
        std::string text = loaded_section();
        for (int n = 0; text.size() < large_file_bytes - 16; ++n) {
            text.append("[").append(std::to_string(n)).append("]\r\nx\r\n");
        }
        return written("hotaru_tiny_sections.hot", text);
    }();
    return path;
}

// The same size in comment lines of one section that no layer reads.
std::filesystem::path comment_lines_file() {
    static const std::filesystem::path path = [] {
        std::string text = loaded_section() + "[comments]\r\n";
        const std::string comment = "; " + std::string(97, 'x') + "\r\n";
        while (text.size() + comment.size() < large_file_bytes) {
            text += comment;
        }
        return written("hotaru_comment_lines.hot", text);
    }();
    return path;
}

std::filesystem::path nicola_file() {
    return HOTARU_LAYOUTS_DIR "/nicola.hot";
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

template <typename Work> double microseconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// What a load of the file stores, packed as tightly as the floor can read it back: for each
// table of layers 0..highest_layer in the block's order, the number of cells it stores codes in,
// then for each of those cells in key order its key index, its count and its codes.
struct StoredCodes {
    int tables = 0;
    std::vector<std::uint8_t> bytes;
};

// Taken from a load into `block` that read layers 0..highest_layer.
StoredCodes stored_by_load(const LayoutBlock& block, int highest_layer) {
    StoredCodes stored;
    stored.tables = (highest_layer + 1) * mode_count;
    for (int table = 0; table < stored.tables; ++table) {
        const KeyEntry* const cells = block.entries[table / mode_count][table % mode_count];
        const std::size_t cell_count_at = stored.bytes.size();
        stored.bytes.push_back(0);
        for (int key = 0; key < key_count; ++key) {
            const KeyEntry& entry = cells[key];
            if (entry.count > 0) {
                ++stored.bytes[cell_count_at];
                stored.bytes.push_back(static_cast<std::uint8_t>(key));
                stored.bytes.push_back(static_cast<std::uint8_t>(entry.count));
                stored.bytes.insert(stored.bytes.end(), entry.codes, entry.codes + entry.count);
            }
        }
    }
    return stored;
}

// The block work of the load alone: each table's counts cleared, then its codes written, each
// cell's count stored after its codes.
void write_stored_codes(const StoredCodes& stored, LayoutBlock& block) {
    const std::uint8_t* in = stored.bytes.data();
    for (int table = 0; table < stored.tables; ++table) {
        KeyEntry* const cells = block.entries[table / mode_count][table % mode_count];
        for (int key = 0; key < key_count; ++key) {
            cells[key].count = 0;
        }
        for (int cells_left = *in++; cells_left > 0; --cells_left) {
            KeyEntry& entry = cells[*in++];
            const std::uint32_t count = *in++;
            // Byte by byte, as a parser stores them: most cells hold one code.
            for (std::uint32_t code = 0; code < count; ++code) {
                entry.codes[code] = *in++;
            }
            std::atomic_ref<std::uint32_t>(entry.count).store(count, std::memory_order_release);
        }
    }
}

// One round per iteration: a read-and-decode, a floor and a load, their order turned by one
// every round. The block and what its loads filled live across the rounds, as in the resident
// program; the floor writes the same bytes into the same block.
void load_against_floor(benchmark::State& state, const std::filesystem::path& path) {
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    FilledLayers filled;
    const auto read_and_decode = [&] {
        SectionFile file = decode_section_file(read_file(path));
        benchmark::DoNotOptimize(file);
    };
    const auto load = [&] {
        const int highest_layer = load_all_layers(decode_section_file(read_file(path)), *block,
                                                  filled, initial_row_table);
        benchmark::DoNotOptimize(block->entries[0][0][0].count);
        return highest_layer;
    };
    // The first load of a block clears every layer; the rounds measure reloads.
    const StoredCodes stored = stored_by_load(*block, load());
    const auto floor = [&] {
        SectionFile file = decode_section_file(read_file(path));
        benchmark::DoNotOptimize(file);
        write_stored_codes(stored, *block);
        benchmark::DoNotOptimize(block->entries[0][0][0].count);
    };
    std::vector<double> read_decode_us;
    std::vector<double> floor_us;
    std::vector<double> load_us;
    std::size_t peak = 0;
    const auto measure = [&](int which) {
        switch (which) {
        case 0:
            read_decode_us.push_back(microseconds(read_and_decode));
            break;
        case 1:
            floor_us.push_back(microseconds(floor));
            break;
        default:
            heap_peak = heap_in_use;
            load_us.push_back(microseconds(load));
            peak = std::max(peak, heap_peak - heap_in_use);
        }
    };
    int first = 0;
    for (auto _ : state) {
        for (int n = 0; n < 3; ++n) {
            measure((first + n) % 3);
        }
        first = (first + 1) % 3;
    }
    const double baseline = median(read_decode_us);
    const double least = median(floor_us);
    const double loading = median(load_us);
    state.counters["read_decode_us"] = baseline;
    state.counters["floor_us"] = least;
    state.counters["load_us"] = loading;
    state.counters["load_over_floor"] = loading / least;
    state.counters["load_over_read_decode"] = loading / baseline;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_Nicola(benchmark::State& state) {
    load_against_floor(state, nicola_file());
}
void BM_FiftyLayers(benchmark::State& state) {
    load_against_floor(state, fifty_layer_file());
}
// 32 MiB of tiny sections against 32 MiB of comment lines: the sections that are not read cost
// no more time or memory than any other text.
void BM_TinySections32MiB(benchmark::State& state) {
    load_against_floor(state, tiny_sections_file());
}
void BM_CommentLines32MiB(benchmark::State& state) {
    load_against_floor(state, comment_lines_file());
}

BENCHMARK(BM_Nicola)->Iterations(4001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiftyLayers)->Iterations(401)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinySections32MiB)->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentLines32MiB)->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hotaru
