// Layer loading over small decoded files: which sections are read, in which order, how often,
// and which section groups end up defined.
#include "loader/layer_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "block/output_code.h"
#include "loader/section_parser.h"
#include "loader/utf8.h"

namespace hotaru {
namespace {

SectionFile decode_utf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return decode_section_file(std::span<const unsigned char>(bytes, text.size()));
}

std::unique_ptr<LayoutBlock> fresh_block() {
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    return block;
}

std::unique_ptr<LayoutBlock> load(const std::string& file_text) {
    auto block = fresh_block();
    FilledLayers filled;
    load_all_layers(decode_utf8(file_text), *block, filled, initial_row_table);
    return block;
}

using Flags = std::array<int, mode_defined_count>;

Flags flags_of(const LayoutBlock& block) {
    Flags flags{};
    for (int i = 0; i < mode_defined_count; ++i) {
        flags[i] = block.mode_defined[i];
    }
    return flags;
}

TEST(LayerLoaderTest, SectionGroupsDefinedByTheFile) {
    struct Case {
        const char* rule;
        const char* file;
        Flags flags;
    };
    const Case cases[] = {
        {"no section names: nothing defined", "[other]\nあ,い\n", {}},
        {"no-shift alone", "[シフト無し]\nあ,い\n", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"thumb shift without no-shift is dropped", "[左親指シフト]\nあ,い\n", {}},
        {"no-shift and right thumb in one layer",
         "[右親指シフト]\nあ,い\n[シフト無し]\nう,え\n",
         {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"little-finger shift needs nothing else",
         "[小指シフト]\nあ,い\n",
         {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"romaji group",
         "[ローマ字シフト無し]\nａ,ｉ\n[ローマ字左親指シフト]\nｕ,ｅ\n[ローマ字小指シフト]\nｏ,"
         "ｏ\n",
         {0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"alphanumeric group",
         "[英数シフト無し]\nａ,ｉ\n[英数右親指シフト]\nｕ,ｅ\n[英数小指シフト]\nｏ,ｏ\n",
         {0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"romaji thumb shift without romaji no-shift",
         "[シフト無し]\nあ,い\n[ローマ字右親指シフト]\nｕ,ｅ\n",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no-shift only in a later layer leaves thumb shift dropped",
         "[左親指シフト]\n3あ,い\n[3シフト無し]\nう,え\n",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"thumb shift in a later layer after no-shift in layer 0",
         "[シフト無し]\n2あ,い\n[2左親指シフト]\nう,え\n",
         {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"layer 1 is read before layer 2",
         "[小指シフト]\n2あ,い\n[1左親指シフト]\nう,え\n[2シフト無し]\nう,え\n",
         {1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"first line of one character counts as absent", "[シフト無し]\nあ\nい,う\n", {}},
        {"empty section counts as absent", "[シフト無し]\n[右親指シフト]\nあ,い\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flags_of(*load(c.file)), c.flags) << c.rule;
    }
}

TEST(LayerLoaderTest, AbsentSectionLeavesItsCellsEmpty) {
    auto block = load("[シフト無し]\nあ\nい,う\n[右親指シフト]\nえ,お\n");
    for (int key = 0; key < key_count; ++key) {
        EXPECT_EQ(cell(*block, 0, 0, key).count, 0u) << "key " << key;
    }
    EXPECT_EQ(cell(*block, 0, 2, 0).count, 1u);
    EXPECT_EQ(block->load_mode, 2);
}

// The section-name prefix of a layer, as UTF-8.
std::string layer_prefix(int layer) {
    return layer == 0 ? std::string() : std::to_string(layer);
}

// Every layer 0..layers of the file defines mode 0 with "あ" on key 0, followed in the same item
// by the references (from, to) that start at that layer.
struct Reference {
    int from;
    int to;
};

std::string layered_file(const std::vector<Reference>& refs, int layers) {
    std::string text;
    for (int layer = 0; layer <= layers; ++layer) {
        text.append("[").append(layer_prefix(layer)).append("シフト無し]\nあ");
        for (const Reference& ref : refs) {
            if (ref.from == layer) {
                text.append(" ").append(std::to_string(ref.to));
            }
        }
        text += ",\n";
    }
    return text;
}

TEST(LayerLoaderTest, NumberedLayersReadOnceUpToTheHighestReference) {
    struct Case {
        const char* rule;
        std::vector<Reference> refs;
        int highest;
    };
    const Case cases[] = {
        {"no references: layer 0 only", {}, 0},
        {"reference to layer 0 only", {{0, 0}}, 0},
        {"layer 0 refers to 3: layers 1 to 3", {{0, 3}}, 3},
        {"0 to 2 to 7: layers 1 to 7", {{0, 2}, {2, 7}}, 7},
        {"7 back to 5: layer 5 not read again", {{0, 7}, {7, 5}}, 7},
        {"reference above 50 is no reference", {{0, 51}}, 0},
    };
    for (const Case& c : cases) {
        auto block = fresh_block();
        FilledLayers filled;
        const int highest = load_all_layers(decode_utf8(layered_file(c.refs, 10)), *block, filled,
                                            initial_row_table);
        EXPECT_EQ(highest, c.highest) << c.rule;
        EXPECT_EQ(block->load_layer, c.highest) << c.rule;
        for (int layer = 0; layer <= 10; ++layer) {
            // Read once: the code of "あ" and one code per stored reference of that layer.
            std::uint32_t expected = 0;
            if (layer <= c.highest) {
                expected = 1;
                for (const Reference& ref : c.refs) {
                    expected += ref.from == layer && ref.to <= max_layer ? 1 : 0;
                }
            }
            EXPECT_EQ(cell(*block, layer, 0, 0).count, expected) << c.rule << ": layer " << layer;
        }
    }
}

TEST(LayerLoaderTest, ReferenceToLayer50ReadsAll612Sections) {
    std::string text;
    for (int layer = 0; layer <= max_layer; ++layer) {
        for (std::u16string_view name : mode_section_names) {
            text.append("[")
                .append(layer_prefix(layer))
                .append(encode_utf8(name, LoneSurrogate::kept))
                .append("]\n");
            text += layer == 0 ? "50あ,\n" : "あ,\n";
        }
    }
    auto block = fresh_block();
    FilledLayers filled;
    EXPECT_EQ(load_all_layers(decode_utf8(text), *block, filled, initial_row_table), max_layer);
    for (int layer = 0; layer <= max_layer; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            EXPECT_EQ(cell(*block, layer, mode, 0).count, layer == 0 ? 2u : 1u)
                << "layer " << layer << " mode " << mode;
        }
    }
    EXPECT_EQ(flags_of(*block), (Flags{1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(LayerLoaderTest, PrefixesThatNameNoLayerAreNeverRead) {
    // Layer 0 refers to 50, so every real layer is read; the sections 0.., 01.. and 51.. hold
    // "い" on key 1, which must appear nowhere.
    auto block = load("[シフト無し]\n50あ,\n[0シフト無し]\nあ,い\n[01シフト無し]\nあ,い\n"
                      "[51シフト無し]\nあ,い\n[00左親指シフト]\nあ,い\n");
    for (int layer = 0; layer <= max_layer; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            EXPECT_EQ(cell(*block, layer, mode, 1).count, 0u)
                << "layer " << layer << " mode " << mode;
        }
    }
}

TEST(LayerLoaderTest, LoadClearsCountsAndFlagsOfThePreviousLayout) {
    auto block = fresh_block();
    for (auto& layer : block->entries) {
        for (auto& mode : layer) {
            for (KeyEntry& entry : mode) {
                entry.count = 7;
            }
        }
    }
    std::memset(block->mode_defined, 1, sizeof block->mode_defined);
    FilledLayers adopted;
    const int highest = load_all_layers(decode_utf8("not a layout file at all"), *block, adopted,
                                        initial_row_table);
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            for (int key = 0; key < key_count; ++key) {
                ASSERT_EQ(cell(*block, layer, mode, key).count, 0u)
                    << "layer " << layer << " mode " << mode << " key " << key;
            }
        }
    }
    EXPECT_EQ(flags_of(*block), Flags{});
    EXPECT_EQ(highest, 0);
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LayerLoaderTest, TwoLoadsInARowGiveTheSameBlock) {
    const SectionFile file = decode_utf8(
        "[シフト無し]\nあ,2い,う\n[右親指シフト]\nか,き\n[2ローマ字シフト無し]\nｋａ\n");
    auto first = fresh_block();
    FilledLayers filled;
    load_all_layers(file, *first, filled, initial_row_table);
    auto second = std::make_unique<LayoutBlock>(*first);
    load_all_layers(file, *second, filled, initial_row_table);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(LayoutBlock)), 0);
}

// In a section just created every count is zero already: the load writes only the cells its
// sections fill. (A count of 7 stands in for a cell a load would have written a zero to.)
TEST(LayerLoaderTest, AFreshSectionHasOnlyTheFilledCellsWritten) {
    const SectionFile file = decode_utf8("[シフト無し]\nあ,2い\n[2シフト無し]\nう,え\n");
    auto block = fresh_block();
    cell(*block, 0, 0, 2).count = 7; // in a section the file has, past its items
    cell(*block, 0, 1, 0).count = 7; // in a section the file lacks
    cell(*block, 1, 0, 0).count = 7; // in a layer the load does not read
    FilledLayers filled = fresh_section_layers;
    load_all_layers(file, *block, filled, initial_row_table);
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 1u);
    EXPECT_EQ(cell(*block, 0, 0, 1).count, 2u);
    EXPECT_EQ(cell(*block, 2, 0, 1).count, 1u);
    EXPECT_EQ(cell(*block, 0, 0, 2).count, 7u);
    EXPECT_EQ(cell(*block, 0, 1, 0).count, 7u);
    EXPECT_EQ(cell(*block, 1, 0, 0).count, 7u);
    EXPECT_EQ(filled.below, 3);

    // From then on the layers it filled are cleared again before each load.
    load_all_layers(decode_utf8("[シフト無し]\nかき\n"), *block, filled, initial_row_table);
    EXPECT_EQ(cell(*block, 0, 0, 0).count, 2u);
    EXPECT_EQ(cell(*block, 0, 0, 1).count, 0u);
    EXPECT_EQ(cell(*block, 2, 0, 1).count, 0u);
    EXPECT_EQ(filled.below, 1);
}

// Noting what the load passes over changes nothing in the block, whatever the file holds.
TEST(LayerLoaderTest, AReportLeavesTheBlockAsWithout) {
    std::string file_text = "[シフト無し]\nあ,ゎ,51,3,い\n" + std::string(60, 'x') + "\n";
    for (int i = 0; i < 55; ++i) {
        file_text += "か";
    }
    file_text += ",き,く,け,こ,さ,し,す,せ,そ,た,ち,つ,て,と\nな\nに\n[3左親指シフト]\n無\n"
                 "[3シフト無し]\nぬ,ね\n";
    const SectionFile file = decode_utf8(file_text);
    auto without = fresh_block();
    FilledLayers without_filled;
    const int highest_without = load_all_layers(file, *without, without_filled, initial_row_table);
    auto with = fresh_block();
    LoadReport report;
    FilledLayers with_filled;
    const int highest_with = load_all_layers(file, *with, with_filled, initial_row_table, &report);
    EXPECT_EQ(std::memcmp(without.get(), with.get(), sizeof(LayoutBlock)), 0);
    EXPECT_EQ(highest_with, highest_without);
    EXPECT_EQ(report.sections.size(), 4u * mode_count) << "layers 0 to 3, twelve sections each";
    EXPECT_FALSE(report.findings.empty());
}

// The lines of the section of `layer` and `mode` as a section read delivers them, one a line.
std::string handed_out_lines(const SectionFile& file, int layer, int mode) {
    std::vector<char16_t> buffer(section_buffer_units);
    read_section(file, layer, mode, buffer.data(), buffer.size());
    std::string lines;
    for (const char16_t* line = buffer.data(); *line != 0;
         line += std::u16string_view(line).size() + 1) {
        lines += encode_utf8(line, LoneSurrogate::kept) + "\n";
    }
    return lines;
}

// A section loads as the lines a section read delivers of it, whatever the file holds around
// them (blanks, '=', NULs, comments, empty lines, lines beyond the buffer), with a report or
// without: the parser reads a line where the file holds it or from the reader's copy, and the
// block ends byte for byte alike. Each load goes into a block that still holds a previous layout
// in every byte, so a code stored and not stored again would show.
TEST(LayerLoaderTest, SectionsLoadAsTheLinesASectionReadDelivers) {
    const std::string nul(1, '\0');
    std::string long_kana;
    for (int i = 0; i < 55; ++i) {
        long_kana += "か";
    }
    // A full row of one-character items.
    const std::string thirteen_kana = "あ,い,う,え,お,か,き,く,け,こ,さ,し,す\n";
    // A line of `units` units that ends in "か" (the buffer holds 4096 with the two final NULs).
    const auto long_line = [](std::size_t units) { return std::string(units - 1, 'x') + "か\n"; };
    const std::vector<std::string> bodies = {
        "あ,い,う\r\nか,き\r\n",         // CRLF
        "あ,い\rか,き\rさ\r",            // CR
        "あ,い\n\n\r\n\nか,き\n",        // empty lines between rows
        "あ,い,う",                      // the file's last line without a line end
        "あ\nか,き\n",                   // a first line of one unit: absent
        "あ \nか,き\n",                  // one unit once trimmed: absent
        " あ,い\nか\n",                  // a leading blank
        "あ,い \nか,き\n",               // a trailing blank
        "あ,\tい,う\x1A\nか\n",          // a tab inside, ^Z at the end
        "あ,い,う\n; comment\nか,き\n",  // a comment line between rows
        "あ,い\n;か,き\nさ\n",           // a comment without blanks
        ";\nあ,い\n",                    // a comment first
        "あ,い = う,え\nか\n",           // key=value, blanks around '='
        "=あ,い\n=う\nか,き\n",          // a run of lines with an empty key
        "あ,い" + nul + ",う\nか,き\n",  // a NUL inside a line
        "あ" + nul + "い\nか\n",         // a NUL as the second unit
        long_kana + ",き\nく\n",         // a full cell, the rest passed over
        long_kana + " = x,き\nく,け \n", // a blank and '=' in the rest passed over
        "12 ,あ\n3=い\n",                // digit runs before a blank and '='
        "あ,い,う,え,お,か,き,く,け,こ,さ,し,す,せ,そ\nた\n", // more items than the row has
        "あ\nい\nう\nえ\nお\nか \n",                          // text after the fourth row
        "あ,い\n[no header\nか\n",                            // an unclosed bracket is a line
        "ｋａ,ｓｈｉ,あ,ｔｓｕ\nい,ｋｙａ\n",                 // items of several characters
        "あ,い,\nう,,\n,\n",                                  // commas at the ends of lines
        long_kana + "7,き\nく\n",                             // a digit in a full cell's rest
        "あ,い" + std::string(12, ',') + "う\nえ\n",          // commas into the next row
        // five full rows, and five short ones: the fifth lies past the last row
        thirteen_kana + thirteen_kana + thirteen_kana + thirteen_kana + thirteen_kana,
        "あ,い\nう,え\nお,か\nき,く\nけ,こ\n",
        // the last row's comma after its last position
        thirteen_kana + thirteen_kana + thirteen_kana + "あ,い,う,え,お,か,き,く,け,こ,さ,し,す,",
        "\r\n\r\n",      // only line ends
        long_line(4092), // well within the buffer
        long_line(4093), // within the buffer
        long_line(4094), // the longest line the buffer holds whole
        long_line(5000), // cut before "か"
    };
    // Every cell of the previous layout holds 50 codes.
    auto previous = fresh_block();
    const SectionFile previous_file =
        decode_utf8("[シフト無し]\n1" + long_kana + "\n[1シフト無し]\n" + long_kana +
                    "\n[1右親指シフト]\n" + long_kana + "\n");
    FilledLayers previous_filled;
    load_all_layers(previous_file, *previous, previous_filled, initial_row_table);
    for (std::size_t n = 0; n < bodies.size(); ++n) {
        const SectionFile file = decode_utf8("[シフト無し]\n1,い\n[1シフト無し]\n" + bodies[n] +
                                             "\n[1右親指シフト]\n" + bodies[n]);
        const SectionFile delivered =
            decode_utf8("[シフト無し]\n1,い\n[1シフト無し]\n" + handed_out_lines(file, 1, 0) +
                        "[1右親指シフト]\n" + handed_out_lines(file, 1, 2));
        const auto load_into_previous = [&](const SectionFile& loaded, LoadReport* report) {
            auto block = std::make_unique<LayoutBlock>(*previous);
            FilledLayers filled = previous_filled;
            const int highest = load_all_layers(loaded, *block, filled, initial_row_table, report);
            return std::pair{std::move(block), highest};
        };
        LoadReport report;
        const auto [from_file, highest_from_file] = load_into_previous(file, nullptr);
        const auto [with_report, highest_with_report] = load_into_previous(file, &report);
        const auto [from_lines, highest_from_lines] = load_into_previous(delivered, nullptr);
        EXPECT_EQ(highest_from_file, highest_from_lines) << "body " << n;
        EXPECT_EQ(highest_with_report, highest_from_lines) << "body " << n;
        EXPECT_EQ(std::memcmp(from_file.get(), from_lines.get(), sizeof(LayoutBlock)), 0)
            << "body " << n;
        EXPECT_EQ(std::memcmp(with_report.get(), from_lines.get(), sizeof(LayoutBlock)), 0)
            << "body " << n;
    }
}

// Loads of files with more and fewer layers, one after the other into one block: each leaves
// the block byte for byte as a load that clears every count first.
TEST(LayerLoaderTest, AlternatingLayerCountsGiveWhatClearingEverythingGives) {
    // Each layer holds "あ" and a layer-dependent kana on the first keys of every row.
    const auto layers_up_to = [](int highest) {
        std::string text;
        for (int layer = 0; layer <= highest; ++layer) {
            text.append("[").append(layer_prefix(layer)).append("シフト無し]\n");
            text.append(layer == 0 ? std::to_string(highest) : "").append("あ,か\n");
            text.append(layer % 2 == 0 ? "さ\nた,な,は\n" : "ま,や\n");
            text.append("[").append(layer_prefix(layer)).append("右親指シフト]\nら,わ\n");
        }
        return text;
    };
    const std::vector<std::pair<std::string, int>> steps = {
        {layers_up_to(7), 7},   {layers_up_to(2), 2}, {layers_up_to(50), 50},
        {layers_up_to(0), 0},   {"no sections", 0},   {layers_up_to(31), 31},
        {layers_up_to(30), 30}, {layers_up_to(1), 1}, {layers_up_to(50), 50},
    };
    auto block = fresh_block();
    FilledLayers filled;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const SectionFile file = decode_utf8(steps[n].first);
        auto cleared_first = std::make_unique<LayoutBlock>(*block);
        FilledLayers adopted;
        load_all_layers(file, *cleared_first, adopted, initial_row_table);
        ASSERT_EQ(load_all_layers(file, *block, filled, initial_row_table), steps[n].second)
            << "step " << n;
        EXPECT_EQ(filled.below, steps[n].second + 1) << "step " << n;
        EXPECT_EQ(std::memcmp(block.get(), cleared_first.get(), sizeof(LayoutBlock)), 0)
            << "step " << n;
    }
}

// A block just created or adopted may hold counts in any layer: its first load clears them all,
// later loads only what they and the load before them filled.
TEST(LayerLoaderTest, FirstLoadOfABlockClearsEveryLayer) {
    auto block = fresh_block();
    for (auto& layer : block->entries) {
        for (auto& mode : layer) {
            mode[5].count = 3;
        }
    }
    FilledLayers filled;
    load_all_layers(decode_utf8("[シフト無し]\nあ,い\n"), *block, filled, initial_row_table);
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int mode = 0; mode < mode_count; ++mode) {
            ASSERT_EQ(cell(*block, layer, mode, 5).count, 0u) << "layer " << layer;
        }
    }
    EXPECT_EQ(filled.below, 1);
}

TEST(LayerLoaderTest, ShippedNicolaLayout) {
    const std::string text = read_text_file(HOTARU_LAYOUTS_DIR "/nicola.hot");
    if (text.empty()) {
        GTEST_SKIP() << "layouts/nicola.hot is not there yet";
    }
    auto block = fresh_block();
    FilledLayers filled;
    load_all_layers(decode_utf8(text), *block, filled, initial_row_table);
    constexpr int key_a = 24; // home row, first key
    constexpr int key_w = 13; // upper row, second key
    const KeyEntry& u = cell(*block, 0, 0, key_a);
    ASSERT_EQ(u.count, 1u);
    EXPECT_EQ(u.codes[0], 0x13) << "う";
    struct Romaji {
        int key;
        std::u16string spelled;
    };
    for (const Romaji& r : {Romaji{key_a, u"ｕ"}, Romaji{key_w, u"ｋａ"}}) {
        const KeyEntry& entry = cell(*block, 0, 4, r.key);
        ASSERT_EQ(entry.count, r.spelled.size()) << "key " << r.key;
        for (std::size_t i = 0; i < r.spelled.size(); ++i) {
            EXPECT_EQ(entry.codes[i], output_code_for(r.spelled[i])) << "key " << r.key;
        }
    }
    EXPECT_EQ(block->mode_defined[kana_group_flag], 1);
    EXPECT_EQ(block->mode_defined[romaji_group_flag], 1);
}

} // namespace
} // namespace hotaru
