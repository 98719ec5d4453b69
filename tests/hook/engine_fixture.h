// A small layout block and keyboard for driving the conversion engine: a few NICOLA keys set
// cell by cell, the JIS keyboard's keys by name, and a driver that plays timed key events the way
// the system does (the engine's timer fires at its deadline) and records what the application
// receives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"
#include "hook/engine/conversion_engine.h"

namespace hotaru::testing_fixture {

// Key indexes of the keys the fixture's layout fills.
inline constexpr int key_q = 12;
inline constexpr int key_p = 21;
inline constexpr int key_a = 24;
inline constexpr int key_s = 25;
inline constexpr int key_j = 30;
inline constexpr int key_k = 31;

enum Mode { no_shift = 0, left_thumb = 1, right_thumb = 2, little_finger = 3 };

inline void set_cell(LayoutBlock& block, int layer, int mode, int key,
                     std::initializer_list<std::uint8_t> codes) {
    KeyEntry& entry = cell(block, layer, mode, key);
    entry.count = 0;
    for (std::uint8_t code : codes) {
        entry.codes[entry.count++] = code;
    }
}

// The kana group of a NICOLA-like layout on a few keys, the settings at their defaults and
// IME-off input converted with the kana layout.
inline std::unique_ptr<LayoutBlock> make_block() {
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    block->mode_defined[0] = block->mode_defined[1] = block->mode_defined[2] = 1;
    block->key_repeat = 1;
    block->alphabet_kana = 1;
    block->left_thumb_shift = 2;  // 無変換
    block->right_thumb_shift = 3; // Space
    block->left_continuation = block->right_continuation = 1;
    block->left_on = block->right_on = 1;
    block->left_repeat = block->right_repeat = 1;
    block->thumb_shift_range = 50;
    LayoutBlock& b = *block;
    set_cell(b, 0, no_shift, key_a, {0x13});      // う
    set_cell(b, 0, left_thumb, key_a, {0x06});    // を
    set_cell(b, 0, right_thumb, key_a, {0x59});   // ヴ
    set_cell(b, 0, little_finger, key_a, {0x7A}); // A
    set_cell(b, 0, no_shift, key_s, {0x1C});      // し
    set_cell(b, 0, left_thumb, key_s, {0x11});    // あ
    set_cell(b, 0, right_thumb, key_s, {0x46});   // じ
    set_cell(b, 0, no_shift, key_k, {0x17});      // き
    set_cell(b, 0, left_thumb, key_k, {0x41});    // ぎ
    set_cell(b, 0, right_thumb, key_k, {0x29});   // の
    set_cell(b, 0, no_shift, key_j, {0x24});      // と
    set_cell(b, 0, left_thumb, key_j, {0x4E});    // ど
    set_cell(b, 0, right_thumb, key_j, {0x15});   // お
    set_cell(b, 0, no_shift, key_q, {layer_reference_code(1)});
    set_cell(b, 1, no_shift, key_a, {0x54}); // ぱ in layer 1
    set_cell(b, 0, no_shift, key_p, {0xBE}); // Backspace
    return block;
}

// The JIS keyboard's keys for the printable ASCII characters the fixture types.
inline TypingLayout jis_typing_layout() {
    TypingLayout layout;
    auto set = [&](char character, std::uint16_t vk, std::uint16_t scan, bool shift) {
        layout.keys[static_cast<unsigned char>(character) - TypingLayout::first] = {vk, scan,
                                                                                    shift};
    };
    constexpr std::string_view letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    constexpr std::uint8_t letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                             0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                             0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        set(letters[i], static_cast<std::uint16_t>(letters[i]), letter_scans[i], true);
        set(static_cast<char>(letters[i] - 'A' + 'a'), static_cast<std::uint16_t>(letters[i]),
            letter_scans[i], false);
    }
    for (char digit = '1'; digit <= '9'; ++digit) {
        set(digit, static_cast<std::uint16_t>(digit), static_cast<std::uint16_t>(digit - '1' + 2),
            false);
    }
    set('0', '0', 0x0B, false);
    set('!', '1', 0x02, true);
    set('-', 0xBD, 0x0C, false);
    set('[', 0xDB, 0x1B, false);
    set(']', 0xDD, 0x2B, false);
    set(',', 0xBC, 0x33, false);
    set('.', 0xBE, 0x34, false);
    set('/', 0xBF, 0x35, false);
    return layout;
}

struct NamedKey {
    const char* name;
    std::uint16_t scan_code;
    std::uint16_t virtual_key;
    bool extended;
};

inline constexpr NamedKey named_keys[] = {
    {"A", 0x1E, 'A', false},         {"S", 0x1F, 'S', false},       {"K", 0x25, 'K', false},
    {"J", 0x24, 'J', false},         {"Q", 0x10, 'Q', false},       {"P", 0x19, 'P', false},
    {"Z", 0x2C, 'Z', false},         {"D", 0x20, 'D', false},       {"G", 0x22, 'G', false},
    {"T", 0x14, 'T', false},         {"I", 0x17, 'I', false},       {"N", 0x31, 'N', false},
    {"Y", 0x15, 'Y', false},         {"L", 0x26, 'L', false},       {"V", 0x2F, 'V', false},
    {"U", 0x16, 'U', false},         {"O", 0x18, 'O', false},       {"R", 0x13, 'R', false},
    {"E", 0x12, 'E', false},         {"3", 0x04, '3', false},       {"W", 0x11, 'W', false},
    {"0", 0x0B, '0', false},         {"4", 0x05, '4', false},       {"Space", 0x39, 0x20, false},
    {"Muhenkan", 0x7B, 0x1D, false}, {"Henkan", 0x79, 0x1C, false}, {"Enter", 0x1C, 0x0D, false},
    {"BS", 0x0E, 0x08, false},       {"Esc", 0x01, 0x1B, false},    {"Tab", 0x0F, 0x09, false},
    {"LShift", 0x2A, 0xA0, false},   {"RShift", 0x36, 0xA1, false}, {"LCtrl", 0x1D, 0xA2, false},
    {"RCtrl", 0x1D, 0xA3, true},     {"Left", 0x4B, 0x25, true},
};

inline const NamedKey* key_named(std::string_view name) {
    for (const NamedKey& key : named_keys) {
        if (name == key.name) {
            return &key;
        }
    }
    return nullptr;
}

inline std::string key_name(std::uint16_t virtual_key) {
    for (const NamedKey& key : named_keys) {
        if (key.virtual_key == virtual_key) {
            return key.name;
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "vk%02X", virtual_key);
    return text;
}

inline void append_utf8(std::string& text, char16_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What the application received: characters as they are, a key pressed and released at once as
// {name}, any other key-down as +name and key-up as -name.
inline std::string render(const std::vector<Stroke>& strokes) {
    std::string text;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& stroke = strokes[i];
        if (stroke.kind == Stroke::Kind::character) {
            append_utf8(text, stroke.character);
        } else if (stroke.kind == Stroke::Kind::key_down && i + 1 < strokes.size() &&
                   strokes[i + 1].kind == Stroke::Kind::key_up &&
                   strokes[i + 1].virtual_key == stroke.virtual_key) {
            text += '{';
            text += key_name(stroke.virtual_key);
            text += '}';
            ++i;
        } else {
            text += stroke.kind == Stroke::Kind::key_down ? '+' : '-';
            text += key_name(stroke.virtual_key);
        }
    }
    return text;
}

// Plays key events through the engine the way the hook does, firing the engine's timer when its
// deadline comes before the next event, and collects what reaches the application.
struct Driver {
    std::unique_ptr<LayoutBlock> block = make_block();
    std::unique_ptr<ConversionEngine> engine = std::make_unique<ConversionEngine>();
    InputMode mode = InputMode::ime_off;
    Injection injection = Injection::allowed;
    std::optional<std::uint32_t> timer;
    std::vector<Stroke> received;
    std::uint32_t now = 0;

    Driver() {
        engine->block = block.get();
        engine->typing_layout = jis_typing_layout();
    }

    void take(const Reaction& reaction) {
        received.insert(received.end(), reaction.output.begin(), reaction.output.end());
        timer = reaction.deadline;
    }

    void run_timer_until(std::uint32_t time) {
        while (timer && static_cast<std::int32_t>(time - *timer) >= 0) {
            now = *timer;
            take(handle_timer(*engine, *timer));
        }
    }

    // Returns whether the engine swallowed the event.
    bool send(const KeyEvent& event) {
        run_timer_until(event.time);
        now = event.time;
        const Reaction reaction = handle_key(*engine, event, {mode, injection});
        take(reaction);
        const bool swallowed = reaction.disposition == Disposition::swallow;
        if (!swallowed) {
            received.push_back({event.down ? Stroke::Kind::key_down : Stroke::Kind::key_up,
                                event.extended, event.virtual_key, event.scan_code, 0});
        }
        return swallowed;
    }

    // A timeline such as "A+0 Space+30 A-100 Space-110": key name, + down, - up, * auto-repeat,
    // then the time in ms. Afterwards the timer runs out.
    std::string play(std::string_view timeline) {
        while (!timeline.empty()) {
            const std::size_t end = std::min(timeline.find(' '), timeline.size());
            const std::string_view item = timeline.substr(0, end);
            timeline.remove_prefix(std::min(end + 1, timeline.size()));
            const std::size_t sign = item.find_first_of("+-*");
            const NamedKey* key = key_named(item.substr(0, sign));
            if (key == nullptr || sign == std::string_view::npos) {
                std::string message = "bad timeline item ";
                message += item;
                return message;
            }
            KeyEvent event;
            event.scan_code = key->scan_code;
            event.virtual_key = key->virtual_key;
            event.extended = key->extended;
            event.down = item[sign] != '-';
            event.time = static_cast<std::uint32_t>(std::stoul(std::string(item.substr(sign + 1))));
            send(event);
        }
        run_timer_until(now + 10 * decision_bound_ms);
        return render(received);
    }
};

} // namespace hotaru::testing_fixture
