/*
 * Looks up and rewrites key=value lines in one section of an ini text held as UTF-16, and turns a
 * key combination such as Ctrl+Alt+P into a virtual key with modifier bits. Lookup and rewriting
 * share the same line splitting and the same tests for headers and keys, so both work on the first
 * section of the wanted name and on the first line of a key in it. The rewriter copies the text
 * line by line, swaps values on the way and adds the keys it did not meet at the end. The
 * combination parser is separate and relies on two name tables.
 */
#include "settings/settings_text.h"

#include "block/profile_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace hotaru {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// One line of the file: its text and the line end after it (empty at the file's end).
struct Line {
    std::u16string_view text;
    std::u16string_view end;
};

// The lines are views into `text`, which must outlive them. CR LF counts as one line end, a lone
// CR or LF as one too. Empty text gives no lines, and a line end at the very end starts no further
// empty line.
std::vector<Line> split_lines(std::u16string_view text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t stop = text.find_first_of(u"\r\n", at);
        if (stop == npos) {
            lines.push_back({text.substr(at), {}});
            break;
        }
        const std::size_t end_size = text.substr(stop, 2) == u"\r\n" ? 2 : 1;
        lines.push_back({text.substr(at, stop - at), text.substr(stop, end_size)});
        at = stop + end_size;
    }
    return lines;
}

// The name of a section header line, or nothing.
std::optional<std::u16string_view> header_name(std::u16string_view line) {
    line = trim_spaces_and_tabs(line);
    if (!line.starts_with(u'[')) {
        return std::nullopt;
    }
    // Whatever follows the first bracket is ignored, so "[ parameter ] x" is named "parameter";
    // "[]" is a header with an empty name, not a plain line.
    const std::size_t close = line.find(u']');
    if (close == npos) {
        return std::nullopt;
    }
    return trim_spaces_and_tabs(line.substr(1, close - 1));
}

// The key of a key=value line, or nothing.
std::optional<std::u16string_view> key_of(std::u16string_view line) {
    const std::size_t equals = line.find(u'=');
    // Only a leading semicolon makes a comment; the first equals sign splits the line, so later
    // ones belong to the value.
    if (equals == npos || trim_spaces_and_tabs(line).starts_with(u';')) {
        return std::nullopt;
    }
    return trim_spaces_and_tabs(line.substr(0, equals));
}

} // namespace

// Returns the whole new text. Only the first section of that name is edited, and where it repeats
// a key, the first line takes the new value and later ones stay as they are.
std::u16string write_settings_entries(std::u16string_view text, std::u16string_view section,
                                      std::span<const SettingsEntry> entries) {
    const std::vector<Line> lines = split_lines(text);
    const std::u16string_view line_end =
        !lines.empty() && !lines.front().end.empty() ? lines.front().end : u"\r\n";
    std::vector<bool> written(entries.size(), false);
    auto entry_line = [&](const SettingsEntry& entry) {
        return std::u16string(entry.key) + u"=" + entry.value + std::u16string(line_end);
    };
    // Depends on `written`, so it is right only once the loop over the lines has finished.
    auto missing_entries = [&] {
        std::u16string added;
        for (std::size_t n = 0; n < entries.size(); ++n) {
            if (!written[n]) {
                added += entry_line(entries[n]);
            }
        }
        return added;
    };

    std::u16string result;
    bool in_section = false;
    bool section_done = false;
    // Where the section's added keys go: after its last line that is not blank.
    std::size_t insert_at = npos;
    for (const Line& line : lines) {
        if (const auto name = header_name(line.text)) {
            // Any header closes the open section, and `section_done` keeps a later section of the
            // same name from being opened again.
            if (in_section) {
                in_section = false;
                section_done = true;
            } else if (!section_done && same_ignoring_ascii_case(*name, section)) {
                in_section = true;
            }
            result += line.text;
            result += line.end;
            if (in_section) {
                // A position in `result`, not in `text`, since replaced values shift what follows.
                // Set here already, so that a section without keys gets its additions right under
                // the header.
                insert_at = result.size();
            }
            continue;
        }
        std::u16string_view kept = line.text;
        std::u16string replaced;
        if (in_section) {
            if (const auto key = key_of(line.text)) {
                for (std::size_t n = 0; n < entries.size(); ++n) {
                    if (!written[n] && same_ignoring_ascii_case(*key, entries[n].key)) {
                        written[n] = true;
                        // Everything up to and including the equals sign is kept, and all behind
                        // it goes: "range = 50" with the new value 60 becomes "range =60".
                        replaced = std::u16string(line.text.substr(0, line.text.find(u'=') + 1)) +
                                   entries[n].value;
                        kept = replaced;
                        break;
                    }
                }
            }
        }
        result += kept;
        result += line.end;
        // Blank lines do not move the place, so those separating this section from the next stay
        // behind the added keys.
        if (in_section && !trim_spaces_and_tabs(line.text).empty()) {
            insert_at = result.size();
        }
    }
    // The section was never found: it is appended with all entries, after ending an unfinished
    // last line so that the header starts on its own line.
    if (insert_at == npos) {
        if (!result.empty() && result.back() != u'\n' && result.back() != u'\r') {
            result += line_end;
        }
        return result + u"[" + std::u16string(section) + u"]" + std::u16string(line_end) +
               missing_entries();
    }
    std::u16string added = missing_entries();
    // The section's last line may be the file's, without a line end.
    if (!added.empty() && insert_at > 0 && result[insert_at - 1] != u'\n' &&
        result[insert_at - 1] != u'\r') {
        // Without this, adding b=2 to a text ending in "a=1" would give "a=1b=2".
        added.insert(0, line_end);
    }
    result.insert(insert_at, added);
    return result;
}

// A key written with nothing behind its equals sign gives an empty string; nothing is returned
// when the key or the section is absent. The search stops at the header after the section, so a
// second section of the same name is not read.
std::optional<std::u16string> settings_value(std::u16string_view text, std::u16string_view section,
                                             std::u16string_view key) {
    bool in_section = false;
    for (const Line& line : split_lines(text)) {
        if (const auto name = header_name(line.text)) {
            if (in_section) {
                return std::nullopt;
            }
            in_section = same_ignoring_ascii_case(*name, section);
            continue;
        }
        const auto line_key = in_section ? key_of(line.text) : std::nullopt;
        if (line_key && same_ignoring_ascii_case(*line_key, key)) {
            const std::u16string_view value = line.text.substr(line.text.find(u'=') + 1);
            return std::u16string(trim_spaces_and_tabs(value));
        }
    }
    return std::nullopt;
}

namespace {

struct NamedKey {
    std::u16string_view name;
    std::uint16_t virtual_key;
};

// The keys of a pause key combination besides letters, digits and F1-F24, with their
// virtual-key codes.
constexpr std::array<NamedKey, 9> named_keys{{
    {u"space", 0x20},
    {u"pause", 0x13},
    {u"scrolllock", 0x91},
    {u"insert", 0x2D},
    {u"delete", 0x2E},
    {u"home", 0x24},
    {u"end", 0x23},
    {u"pageup", 0x21},
    {u"pagedown", 0x22},
}};

// parse_hotkey takes 0 to mean that no name matched and tests for repeats by bit, so each value
// here must be a non-zero bit of its own.
constexpr std::array<std::pair<std::u16string_view, HotKeyModifier>, 4> modifier_names{{
    {u"ctrl", HotKeyModifier::ctrl},
    {u"alt", HotKeyModifier::alt},
    {u"shift", HotKeyModifier::shift},
    {u"win", HotKeyModifier::win},
}};

// Letters and digits have their upper-case ASCII code as virtual key, so "p" and "P" both give
// 0x50.
std::optional<std::uint16_t> key_code(std::u16string_view name) {
    if (name.size() == 1) {
        const char16_t c = ascii_folded(name[0]);
        if (c >= u'a' && c <= u'z') {
            return static_cast<std::uint16_t>(c - u'a' + u'A');
        }
        if (c >= u'0' && c <= u'9') {
            return static_cast<std::uint16_t>(c);
        }
    }
    // A lone "f" was already taken as the letter. Names of two or three characters starting with f
    // end here, so one added to named_keys would never be found.
    if (name.size() >= 2 && name.size() <= 3 && ascii_folded(name[0]) == u'f') {
        int number = 0;
        for (const char16_t c : name.substr(1)) {
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            number = number * 10 + (c - u'0');
        }
        // "f5" gives 0x70 + 5 - 1 = 0x74; "f05", "f0" and "f25" are refused.
        if (name[1] != u'0' && number >= 1 && number <= 24) {
            return static_cast<std::uint16_t>(0x70 + number - 1); // VK_F1..VK_F24
        }
        return std::nullopt;
    }
    for (const NamedKey& key : named_keys) {
        if (same_ignoring_ascii_case(name, key.name)) {
            return key.virtual_key;
        }
    }
    return std::nullopt;
}

} // namespace

// The part after the last plus sign is the key, and each part before it must be a modifier, in any
// order. A key without modifiers is accepted. Empty text or a trailing plus leaves an empty key
// name, which key_code refuses, and the plus sign itself cannot be the key.
std::optional<HotKey> parse_hotkey(std::u16string_view text) {
    HotKey hotkey;
    std::size_t at = 0;
    for (;;) {
        const std::size_t plus = text.find(u'+', at);
        const std::u16string_view part =
            trim_spaces_and_tabs(text.substr(at, plus == npos ? npos : plus - at));
        if (plus == npos) {
            const std::optional<std::uint16_t> code = key_code(part);
            if (!code) {
                return std::nullopt;
            }
            hotkey.virtual_key = *code;
            return hotkey;
        }
        const auto modifier =
            std::find_if(modifier_names.begin(), modifier_names.end(), [&](const auto& named) {
                return same_ignoring_ascii_case(part, named.first);
            });
        const auto bit = modifier == modifier_names.end()
                             ? std::uint8_t{0}
                             : static_cast<std::uint8_t>(modifier->second);
        if (bit == 0 || (hotkey.modifiers & bit) != 0) {
            return std::nullopt; // not a modifier, or one written twice
        }
        hotkey.modifiers = static_cast<std::uint8_t>(hotkey.modifiers | bit);
        // After a trailing plus this equals the text's size, which substr still accepts, giving an
        // empty part.
        at = plus + 1;
    }
}

} // namespace hotaru
