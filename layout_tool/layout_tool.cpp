#include "layout_tool/layout_tool.h"

#include <memory>
#include <string_view>

#include "block/layout_block.h"
#include "layout_tool/keyboard_picture.h"
#include "layout_tool/layout_check.h"
#include "layout_tool/tool_text.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

struct Options {
    std::string command;
    std::string layout;
    std::string svg;
    SectionGroup group = SectionGroup::kana;
    Language language = Language::japanese;
};

constexpr std::string_view usage_japanese =
    "使い方:\n"
    "  hotaru-layout check 配列ファイル.hot [--lang en]\n"
    "      読み込みで無視される・切り捨てられるものを行番号付きで報告します。\n"
    "      終了コード: 0 問題なし、1 無視されるものがある、2 ファイルを読めない\n"
    "  hotaru-layout show 配列ファイル.hot --svg 出力.svg [--group kana|romaji|alnum] "
    "[--lang en]\n"
    "      各キーが単独・左親指・右親指・Shift で打つ文字をキーボードの図（SVG）にします。\n";

constexpr std::string_view usage_english =
    "Usage:\n"
    "  hotaru-layout check LAYOUT.hot [--lang en]\n"
    "      Reports, with line numbers, what loading the file ignores or cuts.\n"
    "      Exit code: 0 clean, 1 something is dropped, 2 the file cannot be read\n"
    "  hotaru-layout show LAYOUT.hot --svg OUT.svg [--group kana|romaji|alnum] [--lang en]\n"
    "      Draws a keyboard (SVG) with what each key types alone, with the left thumb, with the\n"
    "      right thumb and with Shift.\n";

// Nothing when the command line is not understood.
std::optional<Options> parse_options(std::span<const std::string> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--lang" && has_value) {
            const std::string& value = arguments[++i];
            if (value != "en" && value != "ja") {
                return std::nullopt;
            }
            options.language = value == "en" ? Language::english : Language::japanese;
        } else if (argument == "--svg" && has_value) {
            options.svg = arguments[++i];
        } else if (argument == "--group" && has_value) {
            const std::optional<SectionGroup> group = section_group_named(arguments[++i]);
            if (!group) {
                return std::nullopt;
            }
            options.group = *group;
        } else if (argument.starts_with("--")) {
            return std::nullopt;
        } else if (options.command.empty()) {
            options.command = argument;
        } else if (options.layout.empty()) {
            options.layout = argument;
        } else {
            return std::nullopt;
        }
    }
    const bool check = options.command == "check" && options.svg.empty();
    const bool show = options.command == "show" && !options.svg.empty();
    if (options.layout.empty() || !(check || show)) {
        return std::nullopt;
    }
    return options;
}

bool english_wanted(std::span<const std::string> arguments) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--lang" && arguments[i + 1] == "en") {
            return true;
        }
    }
    return false;
}

void report_unreadable(std::string& err, const std::string& path, Language language) {
    err += language == Language::japanese ? "ファイルを読めません: " : "Cannot read the file: ";
    err += path + "\n";
}

ToolExit show(const Options& options, const LayoutBytes& layout, std::string& err,
              KeyboardKind keyboard) {
    auto block = std::make_unique<LayoutBlock>();
    initialise_key_tables(*block, row_table, keyboard.type, keyboard.subtype);
    FilledLayers filled;
    load_all_layers(decode_section_file(layout.bytes, layout.end), *block, filled);
    if (!write_whole_file(options.svg, keyboard_picture(*block, options.group, options.layout,
                                                        options.language))) {
        err += options.language == Language::japanese ? "SVG を書き込めません: "
                                                      : "Cannot write the SVG: ";
        err += options.svg + "\n";
        return ToolExit::unreadable;
    }
    return ToolExit::clean;
}

} // namespace

ToolExit run_layout_tool(std::span<const std::string> arguments, std::string& out, std::string& err,
                         KeyboardKind keyboard) {
    const std::optional<Options> options = parse_options(arguments);
    if (!options) {
        err += english_wanted(arguments) ? usage_english : usage_japanese;
        return ToolExit::unreadable;
    }
    const std::optional<LayoutBytes> layout = read_layout_bytes(options->layout);
    if (!layout) {
        report_unreadable(err, options->layout, options->language);
        return ToolExit::unreadable;
    }
    if (options->command == "show") {
        return show(*options, *layout, err, keyboard);
    }
    const LayoutCheck result =
        check_layout(layout->bytes, layout->end, keyboard, options->language);
    out += result.report;
    return result.outcome == CheckOutcome::clean ? ToolExit::clean : ToolExit::dropped;
}

} // namespace hotaru
