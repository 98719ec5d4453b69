// The cost of a layout load (read the file, decode it, read every section of every layer into
// the block) next to the cost of merely reading and decoding the same file. The load must stay
// within twice the read-and-decode time for a file that references layer 50, where 612 sections
// are read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) { // the section names lie in the Basic Multilingual Plane
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// All 612 sections, four full rows of kana each; layer 0 refers to layer 50.
std::filesystem::path fifty_layer_file() {
    static const std::filesystem::path path = [] {
        const std::string row = "あ,い,う,え,お,か,き,く,け,こ,さ,し,す\r\n";
        std::string text = "; every layer, every shift mode\r\n";
        for (int layer = 0; layer <= max_layer; ++layer) {
            for (std::u16string_view name : mode_section_names) {
                text.append("[").append(layer == 0 ? "" : std::to_string(layer));
                text.append(utf8(name)).append("]\r\n");
                text.append(layer == 0 ? "50" : "").append(row).append(row).append(row).append(row);
            }
        }
        const auto file = std::filesystem::temp_directory_path() / "hotaru_fifty_layers.hot";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

std::filesystem::path nicola_file() {
    return HOTARU_LAYOUTS_DIR "/nicola.hot";
}

void read_and_decode(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        SectionFile file = decode_section_file(read_file(path));
        benchmark::DoNotOptimize(file);
    }
}

void load(benchmark::State& state, const std::filesystem::path& path) {
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    for (auto _ : state) {
        load_all_layers(decode_section_file(read_file(path)), *block);
        benchmark::DoNotOptimize(block->entries[0][0][0].count);
    }
}

void BM_ReadAndDecodeNicola(benchmark::State& state) {
    read_and_decode(state, nicola_file());
}
void BM_LoadNicola(benchmark::State& state) {
    load(state, nicola_file());
}
void BM_ReadAndDecodeFiftyLayers(benchmark::State& state) {
    read_and_decode(state, fifty_layer_file());
}
void BM_LoadFiftyLayers(benchmark::State& state) {
    load(state, fifty_layer_file());
}

BENCHMARK(BM_ReadAndDecodeNicola);
BENCHMARK(BM_LoadNicola);
BENCHMARK(BM_ReadAndDecodeFiftyLayers);
BENCHMARK(BM_LoadFiftyLayers);

} // namespace
} // namespace hotaru
