/*
 * Runs a command-line tool that checks a layout file or draws it as a keyboard picture.
 * run_layout_tool turns the arguments into options or a fault, reads the file's bytes, then either
 * hands back the report of check_layout or goes on to show, which draws from the block that the
 * check loaded. Messages are appended to the caller's out and err strings and the result is a
 * ToolExit, so the printing is left to the caller. A faulty command line ends the run before the
 * layout file is read.
 */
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

// An empty string means "not given": parse_options tells by it whether the command, the layout
// file and the SVG path have been seen.
struct Options {
    std::string command; // check, show or help
    std::string layout;
    std::string svg;
    SectionGroup group = SectionGroup::kana;
    Language language = Language::japanese;
};

// The exit codes described here and in the English text are the ones run_layout_tool returns, so a
// change there has to reach both texts.
constexpr std::string_view usage_japanese =
    "使い方:\n"
    "  hotaru-layout check 配列ファイル.hot [--lang en]\n"
    "      読み込みで無視される・切り捨てられるものを行番号付きで報告します。\n"
    "      終了コード: 0 問題なし、1 無視されるものがある、2 ファイルを読めない・使い方が違う\n"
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
    "      Exit code: 0 clean, 1 something is dropped, 2 the file cannot be read or the command\n"
    "      line is wrong\n"
    "  hotaru-layout show LAYOUT.hot --svg OUT.svg [--group kana|romaji|alnum] [--lang en]\n"
    "      Draws a keyboard (SVG) with what each key types alone, with the left thumb, with the\n"
    "      right thumb and with Shift, after the summary of the check. Exit code as for check\n"
    "      (1 without a picture for a group the file does not have)\n"
    "  hotaru-layout --help\n"
    "      Shows this text\n";

// What is wrong with a command line; `argument` names the part concerned.
enum class ArgumentFault {
    none,
    no_command,      // nothing given: the usage alone
    unknown_command, // not check or show
    unknown_option,
    missing_value,  // an option at the end, without its value
    wrong_value,    // a value the option does not take
    extra_argument, // more than the command and the layout file
    no_layout,
    svg_without_show,
    show_without_svg,
};

// The options are complete when fault is none; after a fault they hold what was read before it.
struct ParsedOptions {
    Options options;
    ArgumentFault fault = ArgumentFault::none;
    // For a wrong value this is the option and the value together, such as "--lang fr"; it stays
    // empty for a fault that concerns no single argument.
    std::string argument;
};

// Goes through the arguments once and stops at the first fault. Options may stand before, between
// or after the command and the layout file, so what must go together is tested after the loop.
ParsedOptions parse_options(std::span<const std::string> arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    // Records the fault and returns a copy of parsed, so that a caller can note the fault and
    // leave in one statement.
    const auto fault = [&](ArgumentFault kind, std::string argument = {}) {
        parsed.fault = kind;
        parsed.argument = std::move(argument);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takes_value =
            argument == "--lang" || argument == "--svg" || argument == "--group";
        // Tested before any branch steps to the next argument, which would otherwise be read past
        // the end: in show a.hot --svg, i is 2 and i + 1 equals the size 3.
        if (takes_value && i + 1 == arguments.size()) {
            return fault(ArgumentFault::missing_value, argument);
        }
        if (argument == "--lang") {
            const std::string& value = arguments[++i];
            if (value != "en" && value != "ja") {
                return fault(ArgumentFault::wrong_value, argument + " " + value);
            }
            options.language = value == "en" ? Language::english : Language::japanese;
        } else if (argument == "--svg") {
            // The next argument is taken as it stands, even if it begins with "--".
            options.svg = arguments[++i];
        } else if (argument == "--group") {
            const std::string& value = arguments[++i];
            const std::optional<SectionGroup> group = section_group_named(value);
            if (!group) {
                return fault(ArgumentFault::wrong_value, argument + " " + value);
            }
            options.group = *group;
        } else if (argument == "--help") {
            options.command = "help";
            // Returns at once, so later arguments are not examined and no layout file is needed. A
            // fault earlier in the line still wins, because it has already returned.
            return parsed;
        } else if (argument.starts_with("--")) {
            // Two dashes make an option; a word such as -h falls through to the branches below and
            // is taken as a command or a file name.
            return fault(ArgumentFault::unknown_option, argument);
        } else if (options.command.empty()) {
            if (argument != "check" && argument != "show") {
                return fault(ArgumentFault::unknown_command, argument);
            }
            options.command = argument;
        } else if (options.layout.empty()) {
            options.layout = argument;
        } else {
            return fault(ArgumentFault::extra_argument, argument);
        }
    }
    if (options.command.empty()) {
        // Options without a command, such as --lang en alone, end here too and get the usage with
        // no line before it.
        return fault(ArgumentFault::no_command);
    }
    if (options.layout.empty()) {
        return fault(ArgumentFault::no_layout);
    }
    if (options.command == "check" && !options.svg.empty()) {
        return fault(ArgumentFault::svg_without_show, "--svg");
    }
    if (options.command == "show" && options.svg.empty()) {
        return fault(ArgumentFault::show_without_svg);
    }
    return parsed;
}

// The line that names what is wrong, before the usage; none for a command line with nothing.
std::string fault_line(const ParsedOptions& parsed, Language language) {
    const bool japanese = language == Language::japanese;
    const std::string& argument = parsed.argument;
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new fault without a text.
    switch (parsed.fault) {
    case ArgumentFault::none:
    case ArgumentFault::no_command:
        return {};
    case ArgumentFault::unknown_command:
        return (japanese ? "知らないコマンドです: " : "Unknown command: ") + argument + "\n";
    case ArgumentFault::unknown_option:
        return (japanese ? "知らないオプションです: " : "Unknown option: ") + argument + "\n";
    case ArgumentFault::missing_value:
        return argument + (japanese ? " の後に値がありません\n" : " needs a value after it\n");
    case ArgumentFault::wrong_value:
        return (japanese ? "使えない値です: " : "Not a value it takes: ") + argument + "\n";
    case ArgumentFault::extra_argument:
        return (japanese ? "余分な引数です: " : "One argument too many: ") + argument + "\n";
    case ArgumentFault::no_layout:
        return japanese ? "配列ファイルが指定されていません\n" : "No layout file given\n";
    case ArgumentFault::svg_without_show:
        return japanese ? "--svg は show で使います\n" : "--svg goes with show\n";
    case ArgumentFault::show_without_svg:
        return japanese ? "show には --svg 出力.svg が要ります\n" : "show needs --svg OUT.svg\n";
    }
    return {};
}

bool english_wanted(std::span<const std::string> arguments) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--lang" && arguments[i + 1] == "en") {
            return true;
        }
    }
    return false;
}

// The path, then why: the system's own words, or that the name is no file.
void report_unreadable(std::string& err, const std::string& path, const LayoutRead& read,
                       Language language) {
    const bool japanese = language == Language::japanese;
    err += japanese ? "ファイルを読めません: " : "Cannot read the file: ";
    err += path + "\n  ";
    if (read.fault == ReadFault::not_a_file) {
        err += japanese ? "ファイルではありません（フォルダーなど）"
                        : "Not a file (a folder or a device)";
    } else {
        err += read.system_reason;
    }
    err += "\n";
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
    // Relies on check_layout having set the block, also when it reports something dropped.
    if (!group_defined(*check.block, options.group)) {
        err += japanese ? "このファイルには [" : "The file has no [";
        // A group is named in the message by the section of its first mode.
        err += to_utf8(mode_section_names[first_mode(options.group)]);
        err += japanese ? "] がないため、このグループは描きません\n"
                        : "], so this group is not drawn\n";
        // Returned even if the check itself was clean, since no picture was made.
        return ToolExit::dropped;
    }
    if (!write_whole_file(options.svg, keyboard_picture(*check.block, options.group, options.layout,
                                                        options.language))) {
        err += japanese ? "SVG を書き込めません: " : "Cannot write the SVG: ";
        err += options.svg + "\n";
        // The summary is already in out by now; a failed write outranks the outcome of the check.
        return ToolExit::unreadable;
    }
    return check.outcome == CheckOutcome::clean ? ToolExit::clean : ToolExit::dropped;
}

} // namespace

// Help puts the usage in out and counts as clean, while a faulty command line puts the same text
// in err after the line naming the fault.
ToolExit run_layout_tool(std::span<const std::string> arguments, std::string& out, std::string& err,
                         KeyboardKind keyboard) {
    const ParsedOptions parsed = parse_options(arguments);
    const Language language = english_wanted(arguments) ? Language::english : Language::japanese;
    const std::string_view usage = language == Language::english ? usage_english : usage_japanese;
    if (parsed.fault != ArgumentFault::none) {
        err += fault_line(parsed, language);
        err += usage;
        return ToolExit::unreadable;
    }
    const Options& options = parsed.options;
    if (options.command == "help") {
        out += usage;
        return ToolExit::clean;
    }
    const LayoutRead read = read_layout_bytes(options.layout);
    if (!read.layout) {
        report_unreadable(err, options.layout, read, options.language);
        return ToolExit::unreadable;
    }
    // Refers into read, which therefore has to stay alive until the check or the drawing is done
    // with the bytes.
    const LayoutBytes& layout = *read.layout;
    if (options.command == "show") {
        return show(options, layout, out, err, keyboard);
    }
    const LayoutCheck result = check_layout(layout.bytes, layout.end, keyboard, options.language);
    out += result.report;
    return result.outcome == CheckOutcome::clean ? ToolExit::clean : ToolExit::dropped;
}

} // namespace hotaru
