#include "layout_tool/layout_tool.h"

#include <memory>
#include <string_view>

#include "block/layout_block.h"
#include "layout_tool/keyboard_picture.h"
#include "layout_tool/layout_check.h"
#include "layout_tool/tool_text.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

struct Options {
    std::string command; // check, show or help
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
    "      各キーが単独・左親指・右親指・Shift で打つ文字をキーボードの図（SVG）にします。\n"
    "      初めに check の結果の要約を表示します。終了コードは check と同じです（ファイルに\n"
    "      ないグループは図にせず 1）\n"
    "  hotaru-layout --help\n"
    "      この説明を表示します\n";

constexpr std::string_view usage_english =
    "Usage:\n"
    "  hotaru-layout check LAYOUT.hot [--lang en]\n"
    "      Reports, with line numbers, what loading the file ignores or cuts.\n"
    "      Exit code: 0 clean, 1 something is dropped, 2 the file cannot be read\n"
    "  hotaru-layout show LAYOUT.hot --svg OUT.svg [--group kana|romaji|alnum] [--lang en]\n"
    "      Draws a keyboard (SVG) with what each key types alone, with the left thumb, with the\n"
    "      right thumb and with Shift, after the summary of the check. Exit code as for check\n"
    "      (1 without a picture for a group the file does not have)\n"
    "  hotaru-layout --help\n"
    "      Shows this text\n";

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
        } else if (argument == "--help") {
            options.command = "help";
            return options;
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

// The check's summary first, then the picture; a file that drops something is still drawn, and
// exits with 1. A group the file does not define is not drawn: nothing would type with it.
ToolExit show(const Options& options, const LayoutBytes& layout, std::string& out, std::string& err,
              KeyboardKind keyboard) {
    const bool japanese = options.language == Language::japanese;
    const LayoutCheck check = check_layout(layout.bytes, layout.end, keyboard, options.language);
    out += check.summary + "\n";
    if (check.outcome == CheckOutcome::dropped) {
        out += japanese ? "（詳しくは hotaru-layout check " : "(hotaru-layout check ";
        out += options.layout + (japanese ? " で表示されます）\n" : " lists them)\n");
    }
    if (!group_defined(*check.block, options.group)) {
        err += japanese ? "このファイルには [" : "The file has no [";
        err += to_utf8(mode_section_names[first_mode(options.group)]);
        err += japanese ? "] がないため、このグループは描きません\n"
                        : "], so this group is not drawn\n";
        return ToolExit::dropped;
    }
    if (!write_whole_file(options.svg, keyboard_picture(*check.block, options.group, options.layout,
                                                        options.language))) {
        err += japanese ? "SVG を書き込めません: " : "Cannot write the SVG: ";
        err += options.svg + "\n";
        return ToolExit::unreadable;
    }
    return check.outcome == CheckOutcome::clean ? ToolExit::clean : ToolExit::dropped;
}

} // namespace

ToolExit run_layout_tool(std::span<const std::string> arguments, std::string& out, std::string& err,
                         KeyboardKind keyboard) {
    const std::optional<Options> options = parse_options(arguments);
    const std::string_view usage = english_wanted(arguments) ? usage_english : usage_japanese;
    if (!options) {
        err += usage;
        return ToolExit::unreadable;
    }
    if (options->command == "help") {
        out += usage;
        return ToolExit::clean;
    }
    const std::optional<LayoutBytes> layout = read_layout_bytes(options->layout);
    if (!layout) {
        report_unreadable(err, options->layout, options->language);
        return ToolExit::unreadable;
    }
    if (options->command == "show") {
        return show(*options, *layout, out, err, keyboard);
    }
    const LayoutCheck result =
        check_layout(layout->bytes, layout->end, keyboard, options->language);
    out += result.report;
    return result.outcome == CheckOutcome::clean ? ToolExit::clean : ToolExit::dropped;
}

} // namespace hotaru
