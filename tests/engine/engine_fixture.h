// Driving the conversion engine the way typing happens: a layout block loaded from a short
// `.hot` text (or the shipped NICOLA file) through the loader, the settings at the settings
// file's defaults, the JIS keyboard's keys by name, and timelines written as text played through
// the replay driver, with what the application receives and when.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block/layout_block.h"
#include "block/output_code.h"
#include "engine/conversion_engine.h"
#include "engine/kana_output.h"
#include "engine/replay_driver.h"
#include "loader/layer_loader.h"
#include "loader/section_reader.h"
#include "loader/utf8.h"
#include "settings/settings_keys.h"

namespace hotaru::testing_fixture {

// Key indexes of keys the tests poke cells into.
inline constexpr int key_a = 24;
inline constexpr int key_k = 31;

enum Mode { no_shift = 0, left_thumb = 1, right_thumb = 2, little_finger = 3 };

// A few NICOLA keys: A う/を/ヴ, S し/あ/じ, J と/ど/お, K き/ぎ/の; Shift+A gives Ａ; Q refers to
// layer 1, whose A gives ぱ; P sends Backspace. The other keys are left empty.
inline constexpr std::string_view fixture_layout = R"(; rows: numbers, upper from Q, home from A
[シフト無し]
,,,,,,,,,,,,
1,,,,,,,,,後
う,し,,,,,と,き

[左親指シフト]
,,,,,,,,,,,,
,,,,,,,,,,,,
を,あ,,,,,ど,ぎ

[右親指シフト]
,,,,,,,,,,,,
,,,,,,,,,,,,
ヴ,じ,,,,,お,の

[小指シフト]
,,,,,,,,,,,,
,,,,,,,,,,,,
Ａ

[1シフト無し]
,,,,,,,,,,,,
,,,,,,,,,,,,
ぱ
)";

inline void set_cell(LayoutBlock& block, int layer, int mode, int key,
                     std::initializer_list<std::uint8_t> codes) {
    KeyEntry& entry = cell(block, layer, mode, key);
    entry.count = 0;
    for (std::uint8_t code : codes) {
        entry.codes[entry.count++] = code;
    }
}

// A layout file's text loaded into a fresh block, with the settings file's defaults, except that
// IME-off input is converted with the kana layout (its kana arrive as characters).
inline std::unique_ptr<LayoutBlock> load_layout(std::string_view file_text) {
    auto block = std::make_unique<LayoutBlock>();
    fill_scan_to_key(*block);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file_text.data());
    FilledLayers fresh_block;
    load_all_layers(decode_section_file({bytes, file_text.size()}), *block, fresh_block,
                    initial_row_table);
    store_setting_defaults(*block); // 無変換 and Space the thumb keys
    block->alphabet_kana = 1;
    return block;
}

inline std::unique_ptr<LayoutBlock> make_block() {
    return load_layout(fixture_layout);
}

// The shipped NICOLA layout; empty when the file cannot be read.
inline std::string nicola_file() {
    std::ifstream in(HOTARU_LAYOUTS_DIR "/nicola.hot", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// Keys by name, also the names output keys are rendered with.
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
    {"RCtrl", 0x1D, 0xA3, true},     {"Left", 0x4B, 0x25, true},    {"C", 0x2E, 'C', false},
    {"F", 0x21, 'F', false},
};

// The IME and mode keys of a JIS keyboard: 半角/全角 (scan 0x29, reported as one of three
// virtual keys), 英数 and カタカナ/ひらがな.
inline constexpr NamedKey mode_keys[] = {
    {"HankakuAuto", 0x29, 0xF3, false},  {"HankakuEnlw", 0x29, 0xF4, false},
    {"HankakuKanji", 0x29, 0x19, false}, {"Eisu", 0x3A, 0xF0, false},
    {"Kana", 0x70, 0xF2, false},
};

inline const NamedKey* key_named(std::string_view name) {
    for (const NamedKey& key : named_keys) {
        if (name == key.name) {
            return &key;
        }
    }
    for (const NamedKey& key : mode_keys) {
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

inline KeyEvent key_event(std::string_view name, bool down, std::uint32_t time) {
    const NamedKey* key = key_named(name);
    return {key->scan_code, key->virtual_key, key->extended, down, time};
}

// What the application received: characters as they are, a key pressed and released at once as
// {name}, any other key-down as +name and key-up as -name.
inline std::string render(const std::vector<Stroke>& strokes) {
    std::string text;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& stroke = strokes[i];
        if (stroke.kind == Stroke::Kind::character) {
            text += encode_utf8(std::u16string_view(&stroke.character, 1), LoneSurrogate::kept);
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

// Plays key events through the replay driver in the driver's input context and collects what
// reaches the application and when, and the cells the presses were decided as.
struct Driver {
    std::unique_ptr<LayoutBlock> block;
    ReplayDriver replay;
    EngineHandle& engine = replay.engine;
    std::optional<std::uint32_t>& timer = replay.timer;
    std::uint32_t& now = replay.now;
    InputMode mode = InputMode::ime_off;
    Injection injection = Injection::allowed;
    std::vector<Arrival> arrivals;
    struct TimedDecision {
        CellDecision decision;
        std::uint32_t time;
    };
    std::vector<TimedDecision> decisions;

    explicit Driver(std::unique_ptr<LayoutBlock> layout = make_block())
        : block(std::move(layout)), replay(make_replay_driver(block.get(), jis_typing_layout())) {}

    void take(const ReplayStep& step) {
        receive(arrivals, step);
        for (const CellDecision& decision : step.reaction.decisions) {
            decisions.push_back({decision, step.time});
        }
    }

    auto taker() {
        return [this](const ReplayStep& step) { take(step); };
    }

    void run_timer_until(std::uint32_t time) { hotaru::run_timer_until(replay, time, taker()); }

    // Everything pending resolved at `time`, as on a focus change.
    void resolve(std::uint32_t time) { resolve_replay(replay, time, taker()); }

    // Returns whether the engine swallowed the event.
    bool send(const KeyEvent& event) {
        return replay_key(replay, event, {mode, injection}, taker()).disposition ==
               Disposition::swallow;
    }

    // The output of this event cannot be sent: the edge tells the engine and passes the event.
    void send_failing(const KeyEvent& event) {
        replay_key(replay, event, {mode, injection}, [this](const ReplayStep& step) {
            if (step.event == nullptr) {
                take(step);
            }
        });
        output_failed(*engine, event);
        arrivals.push_back({{event.down ? Stroke::Kind::key_down : Stroke::Kind::key_up,
                             event.extended, event.virtual_key, event.scan_code, 0},
                            now});
    }

    // Sends a timeline such as "A+0 Space+30 A-100 Space-110": key name, + down, - up,
    // * auto-repeat, then the time in ms.
    void send_events(std::string_view timeline) {
        while (!timeline.empty()) {
            const std::size_t end = std::min(timeline.find(' '), timeline.size());
            const std::string_view item = timeline.substr(0, end);
            timeline.remove_prefix(std::min(end + 1, timeline.size()));
            const std::size_t sign = item.find_first_of("+-*");
            const NamedKey* key = key_named(item.substr(0, sign));
            if (key == nullptr || sign == std::string_view::npos) {
                arrivals.push_back({{Stroke::Kind::character, false, 0, 0, u'?'}, now});
                continue;
            }
            KeyEvent event{key->scan_code, key->virtual_key, key->extended, item[sign] != '-', 0};
            event.time = static_cast<std::uint32_t>(std::stoul(std::string(item.substr(sign + 1))));
            send(event);
        }
    }

    // Sends a timeline, then lets the timer run out.
    void play_events(std::string_view timeline) {
        send_events(timeline);
        run_timer_out(replay, taker());
    }

    // What arrived, without times.
    std::vector<Stroke> received() const {
        std::vector<Stroke> strokes;
        for (const Arrival& arrival : arrivals) {
            strokes.push_back(arrival.stroke);
        }
        return strokes;
    }

    std::string play_text(std::string_view timeline) {
        play_events(timeline);
        return render(received());
    }

    // What arrived and when: the output of each moment followed by @ and the time, such as
    // "う@101 {Space}@150".
    std::string play(std::string_view timeline) {
        play_events(timeline);
        return timed_rendering();
    }

    // The cells the presses were decided as and when, such as "2:0/1/24@100": press 2 as layer 0,
    // shift mode 1, key index 24.
    std::string decision_rendering() const {
        std::string text;
        for (const TimedDecision& timed : decisions) {
            const CellDecision& d = timed.decision;
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(d.press);
            text += ':';
            text += std::to_string(d.layer);
            text += '/';
            text += std::to_string(d.mode);
            text += '/';
            text += std::to_string(d.key);
            text += '@';
            text += std::to_string(timed.time);
        }
        return text;
    }

    std::string timed_rendering() const {
        std::string text;
        for (std::size_t first = 0; first < arrivals.size();) {
            std::size_t last = first;
            std::vector<Stroke> moment;
            while (last < arrivals.size() && arrivals[last].time == arrivals[first].time) {
                moment.push_back(arrivals[last++].stroke);
            }
            if (!text.empty()) {
                text += ' ';
            }
            text += render(moment);
            text += '@';
            text += std::to_string(arrivals[first].time);
            first = last;
        }
        return text;
    }
};

} // namespace hotaru::testing_fixture
