#include "engine/conversion_engine.h"

#include "engine/engine_inspection.h"
#include <cstdlib>
#include <new>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/kana_output.h"

namespace hotaru {

// A thumb key's phase during one press.
enum class ThumbPhase : std::uint8_t {
    up,
    pressed,            // held, has shifted nothing: struck alone if released so
    awaiting_character, // released while the pending character may still take it: struck alone
                        // unless that character's decision says it shifted it
    shifted,            // has shifted a character during this press
    stroke_ended,       // its own key went out early (another key was pressed) or a focus change
                        // ended its stroke: it shifts nothing more and sends nothing more
    repeating,          // held alone into auto-repeat: its own key is held down (the ledger)
};

// What the engine waits to decide.
enum class Pending : std::uint8_t {
    nothing,
    character, // a character key's shift: whether a thumb key overlaps enough of its span
};

// How a thumb key takes part in the span of the pending character.
enum class SpanPart : std::uint8_t {
    excluded, // held, but cannot shift it (it shifted before, without continuous shift; or its
              // stroke ended); released, it is open again
    open,     // up: shifts it if pressed and then held long enough
    held,     // held since `start`
    released, // released having shifted nothing: struck alone unless it takes the character;
              // pressed again, it ends the span
    let_go,   // released after shifting an earlier character; may be pressed again for this one
};

// The shift a pending character gets.
enum class CharacterShift : std::uint8_t { unshifted, left_thumb, right_thumb };

// What a romaji IME may hold after the output and the keys passed so far: a letter it may still
// join with the next ones (a k that the next a turns into か), or nothing it could join.
enum class RomajiTail : std::uint8_t { complete, letter_may_pend };

inline constexpr int thumb_sides = 2; // 0 left, 1 right

struct ConversionEngine {
    const LayoutBlock* block = nullptr; // null: every key passes
    TypingLayout typing_layout{};

    // How each key that went down was handled, so its repeats and its key-up follow suit.
    struct HeldKey {
        enum class Role : std::uint8_t { none, passed, converted, thumb };
        Role role = Role::none;
        std::uint8_t layer = 0; // converted: the cell its repeats send again
        std::uint8_t mode = 0;
        std::uint8_t key = 0;
        std::uint8_t side = 0; // thumb: 0 left, 1 right
        InputMode input_mode = InputMode::ime_off;
    };
    std::array<HeldKey, key_slot_count> held{};

    // The character key waiting for its decision; at most one at a time, since any further key
    // ends its span. Times inside are milliseconds after the character's press.
    struct PendingCharacter {
        Pending kind = Pending::nothing;
        std::uint16_t slot = 0;
        std::uint8_t group = 0;
        std::uint32_t down_time = 0;
        std::uint32_t press_order = 0;
        std::uint32_t press = 0; // its number among all presses (Reaction::press)
        // From `deadline` on (the bound at most) the decision is certain if nothing happens
        // before: `certain` when that lies before the bound, else whatever the span gives then.
        std::uint32_t deadline = 0;
        CharacterShift certain = CharacterShift::unshifted;
        // Zero-delay mode: the cell sent at the press, and how many characters it put in the
        // field, which as many Backspaces erase if the decision picks another cell.
        struct Provisional {
            std::uint8_t mode = 0;
            std::uint8_t characters = 0;
        };
        std::optional<Provisional> provisional;
        struct Overlap {
            SpanPart part = SpanPart::excluded;
            std::uint32_t start = 0;   // held: since when
            std::uint32_t longest = 0; // the longest of its finished strokes within the span
        };
        std::array<Overlap, thumb_sides> thumbs{};
    };
    PendingCharacter pending{};

    struct ThumbKey {
        ThumbPhase phase = ThumbPhase::up;
        std::uint16_t scan_code = 0;
        std::uint32_t press_order = 0; // counts the presses of thumb and character keys
    };
    std::array<ThumbKey, thumb_sides> thumbs{};
    std::uint32_t press_counter = 0;
    std::uint32_t presses_numbered = 0; // every key's press, for Reaction::press

    int next_layer = 0; // the layer the next character key reads (a one-shot prefix)
    RomajiTail romaji_tail = RomajiTail::complete;

    // The modifier keys held, followed from the events: one bit per physical key (left and
    // right Shift, Ctrl, Alt, Win), and the modifier bits synchronise_modifiers reported without
    // saying which side, until a key-up of that modifier.
    std::uint8_t modifier_keys = 0;
    std::uint8_t unsided_modifiers = 0;

    // The ledger: the keys the output holds down in the application, which the engine itself
    // must release: a thumb key's own key while it auto-repeats, one entry per thumb key.
    using Ledger = std::array<std::optional<OutputKey>, thumb_sides>;
    Ledger ledger{};
    Ledger ledger_before_event{}; // as it was before the latest handle_key, for output_failed

    std::array<Stroke, max_output_strokes> output{};
    std::size_t output_size = 0;
    // What the reaction being made reports: the number of the press it handles, the cells decided.
    std::optional<std::uint32_t> event_press;
    std::array<CellDecision, max_decisions> decisions{};
    std::size_t decision_count = 0;
    std::uint64_t dropped_strokes = 0; // strokes that did not fit the output buffer
};

namespace {

using HeldKey = ConversionEngine::HeldKey;
using Role = HeldKey::Role;

constexpr std::uint16_t vk_packet = 0xE7; // another program's Unicode character
constexpr std::uint16_t vk_left_shift = 0xA0;
constexpr std::uint16_t vk_right_shift = 0xA1;
constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_right_shift = 0x36;
constexpr std::uint16_t scan_backspace = 0x0E;

constexpr int left = 0;
constexpr int right = 1;
constexpr int no_group = -1;
constexpr int little_finger = 3;

constexpr std::uint8_t shift_bits = left_shift_held | right_shift_held;
constexpr std::uint8_t unconverted_bits = control_held | alt_held | windows_held;

// Bits of ConversionEngine::modifier_keys, one per physical modifier key.
constexpr std::uint8_t left_shift_key = 0x01;
constexpr std::uint8_t right_shift_key = 0x02;
constexpr std::uint8_t left_control_key = 0x04;
constexpr std::uint8_t right_control_key = 0x08;
constexpr std::uint8_t left_alt_key = 0x10;
constexpr std::uint8_t right_alt_key = 0x20;
constexpr std::uint8_t left_windows_key = 0x40;
constexpr std::uint8_t right_windows_key = 0x80;

// A modifier key: its bit in modifier_keys and the modifier it holds.
struct ModifierKey {
    std::uint8_t key = 0;
    std::uint8_t modifier = 0;
};

// The modifier an event's key is, by its virtual-key code (the sided codes a hook sees, and the
// plain ones another program may inject, told apart by scan code or the extended flag).
ModifierKey modifier_key(const KeyEvent& event) {
    switch (event.virtual_key) {
    case 0x10: // Shift
        return event.scan_code == scan_right_shift ? ModifierKey{right_shift_key, right_shift_held}
                                                   : ModifierKey{left_shift_key, left_shift_held};
    case 0xA0:
        return {left_shift_key, left_shift_held};
    case 0xA1:
        return {right_shift_key, right_shift_held};
    case 0x11: // Ctrl
        return event.extended ? ModifierKey{right_control_key, control_held}
                              : ModifierKey{left_control_key, control_held};
    case 0xA2:
        return {left_control_key, control_held};
    case 0xA3:
        return {right_control_key, control_held};
    case 0x12: // Alt
        return event.extended ? ModifierKey{right_alt_key, alt_held}
                              : ModifierKey{left_alt_key, alt_held};
    case 0xA4:
        return {left_alt_key, alt_held};
    case 0xA5:
        return {right_alt_key, alt_held};
    case 0x5B:
        return {left_windows_key, windows_held};
    case 0x5C:
        return {right_windows_key, windows_held};
    default:
        return {};
    }
}

bool is_modifier(const KeyEvent& event) {
    return modifier_key(event).key != 0;
}

// The modifier bits held now.
std::uint8_t held_modifiers(const ConversionEngine& engine) {
    const std::uint8_t keys = engine.modifier_keys;
    std::uint8_t held = engine.unsided_modifiers;
    if (keys & left_shift_key) {
        held |= left_shift_held;
    }
    if (keys & right_shift_key) {
        held |= right_shift_held;
    }
    if (keys & (left_control_key | right_control_key)) {
        held |= control_held;
    }
    if (keys & (left_alt_key | right_alt_key)) {
        held |= alt_held;
    }
    if (keys & (left_windows_key | right_windows_key)) {
        held |= windows_held;
    }
    return held;
}

// Follows a modifier key's event once the event is handled, so output decided by the event
// itself still sees the modifiers as the application does.
void follow_modifier(ConversionEngine& engine, const KeyEvent& event) {
    const ModifierKey modifier = modifier_key(event);
    if (modifier.key == 0) {
        return;
    }
    if (event.down) {
        engine.modifier_keys |= modifier.key;
    } else {
        engine.modifier_keys &= static_cast<std::uint8_t>(~modifier.key);
        engine.unsided_modifiers &= static_cast<std::uint8_t>(~modifier.modifier);
    }
}

int key_slot(const KeyEvent& event) {
    if (event.scan_code == 0 || event.scan_code > 0xFF) {
        return -1;
    }
    return event.scan_code + (event.extended ? 0x100 : 0);
}

// --- Reading the block, which may hold any bytes. ---

bool flag(const LayoutBlock& block, int index) {
    return block.mode_defined[index] != 0;
}

int simultaneity_range(const LayoutBlock& block) {
    return std::clamp(block.thumb_shift_range, std::int32_t{0}, std::int32_t{100});
}

int thumb_key_index(std::int32_t setting) {
    return setting >= 0 && setting < thumb_shift_key_count ? setting : -1;
}

bool thumb_option(std::uint8_t left_value, std::uint8_t right_value, int side) {
    return (side == left ? left_value : right_value) != 0;
}

// The section group that converts in this context: 0 kana, 1 romaji, 2 alphanumeric.
int select_group(const LayoutBlock& block, const InputContext& context) {
    const bool kana = flag(block, kana_group_flag);
    const bool romaji = flag(block, romaji_group_flag);
    switch (context.mode) {
    case InputMode::romaji_input:
        return romaji ? 1 : kana ? 0 : no_group;
    case InputMode::kana_input:
        return kana ? 0 : romaji ? 1 : no_group;
    case InputMode::ime_off:
        if (block.alphabet_kana != 0 && kana) {
            return 0;
        }
        return flag(block, alphanumeric_group_flag) ? 2 : no_group;
    }
    return no_group;
}

bool group_has_little_finger_shift(const LayoutBlock& block, int group) {
    return flag(block, group * 3 + 2);
}

// The IME and mode keys (漢字, 半角/全角, 英数, カタカナ/ひらがな and their kin, 変換 and 無変換
// when they are not thumb keys) reach the IME as they are, whatever key index their scan code has:
// 半角/全角 shares scan 0x29 with a character key of other keyboards.
bool is_mode_key(std::uint16_t virtual_key) {
    return virtual_key == 0x19 || virtual_key == 0x1C || virtual_key == 0x1D ||
           (virtual_key >= 0xF0 && virtual_key <= 0xF9);
}

// The key index of a character key, -1 for any other key. Shift, Ctrl, Alt and Win never are
// one, whatever the block's scan table says: the engine follows them as held modifiers, and a
// swallowed modifier would be restored in the application after output and left down there.
int character_key(const LayoutBlock& block, const KeyEvent& event) {
    if (event.extended || event.scan_code > 0xFF || is_mode_key(event.virtual_key) ||
        is_modifier(event)) {
        return -1;
    }
    const std::int32_t key = block.scan_to_key[event.scan_code];
    return key >= 0 && key < no_key ? key : -1;
}

// A key the layout leaves empty in every shift mode of the group types as it always does.
bool layout_covers(const LayoutBlock& block, int layer, int group, int key) {
    for (int mode = 0; mode < modes_per_group; ++mode) {
        if (!valid_codes(cell(block, layer, group * modes_per_group + mode, key)).empty()) {
            return true;
        }
    }
    return false;
}

// --- Output. ---

void push(ConversionEngine& engine, const Stroke& stroke) {
    if (engine.output_size < engine.output.size()) {
        engine.output[engine.output_size++] = stroke;
    } else {
        ++engine.dropped_strokes;
    }
}

void push_key(ConversionEngine& engine, std::uint16_t virtual_key, std::uint16_t scan_code,
              bool extended = false) {
    push(engine, {Stroke::Kind::key_down, extended, virtual_key, scan_code, 0});
    push(engine, {Stroke::Kind::key_up, extended, virtual_key, scan_code, 0});
}

void push_shifted_key(ConversionEngine& engine, std::uint16_t virtual_key, std::uint16_t scan_code,
                      bool shift) {
    if (shift) {
        push(engine, {Stroke::Kind::key_down, false, vk_left_shift, scan_left_shift, 0});
    }
    push_key(engine, virtual_key, scan_code);
    if (shift) {
        push(engine, {Stroke::Kind::key_up, false, vk_left_shift, scan_left_shift, 0});
    }
}

void push_character(ConversionEngine& engine, char16_t character) {
    push(engine, {Stroke::Kind::character, false, 0, 0, character});
}

// An ASCII character by its key on the current layout, as a character when it has none.
void push_ascii(ConversionEngine& engine, char16_t character) {
    const TypingLayout::Key& key = engine.typing_layout.keys[character - TypingLayout::first];
    if (key.virtual_key == 0) {
        push_character(engine, character);
        return;
    }
    push_shifted_key(engine, key.virtual_key, key.scan_code, key.shift);
}

void push_kana(ConversionEngine& engine, OutputCode code, InputMode mode) {
    switch (mode) {
    case InputMode::ime_off:
        push_character(engine, kana_character(code));
        return;
    case InputMode::romaji_input:
        if (const char* romaji = kana_romaji(code)) {
            for (; *romaji != 0; ++romaji) {
                push_ascii(engine, static_cast<char16_t>(*romaji));
            }
        } else {
            push_character(engine, kana_character(code));
        }
        return;
    case InputMode::kana_input: {
        JisKanaKey keys[2];
        const int count = jis_kana_keys(code, keys);
        for (int i = 0; i < count; ++i) {
            push_shifted_key(engine, keys[i].virtual_key, keys[i].scan_code, keys[i].shift);
        }
        return;
    }
    }
}

void push_code(ConversionEngine& engine, OutputCode code, InputMode mode) {
    switch (code_kind(code)) {
    case CodeKind::kana:
        push_kana(engine, code, mode);
        return;
    case CodeKind::ascii:
        // A kana-input IME would turn the key of a letter or digit into a kana.
        if (mode == InputMode::kana_input) {
            push_character(engine, ascii_character(code));
        } else {
            push_ascii(engine, ascii_character(code));
        }
        return;
    case CodeKind::special_key: {
        const ThumbShiftKey& key = thumb_shift_keys[special_key_position(code)];
        push_key(engine, key.virtual_key, key.scan_code);
        return;
    }
    case CodeKind::layer_reference: // read by emit_cell
    case CodeKind::none:
        return;
    }
}

void push_shift_keys(ConversionEngine& engine, std::uint8_t modifiers, Stroke::Kind kind) {
    if (modifiers & left_shift_held) {
        push(engine, {kind, false, vk_left_shift, scan_left_shift, 0});
    }
    if (modifiers & right_shift_held) {
        push(engine, {kind, false, vk_right_shift, scan_right_shift, 0});
    }
}

// How many kana a romaji IME composes of a cell's output, when it composes them all: kana
// (spelled so that no letter stays pending: ん doubled, っ and the small kana with l) and lower-
// case letters and punctuation that spell whole kana, such as a layout's ka. None when a letter
// would stay pending, or for anything else (゛ and ゜, which go as characters; keys; layers;
// letters the keyboard layout has no unshifted key for, which go as characters the IME does
// not compose).
std::optional<int> romaji_characters(const KeyEntry& entry, const TypingLayout& layout) {
    auto typed_by_key = [&](char16_t letter) {
        const TypingLayout::Key& key = layout.keys[letter - TypingLayout::first];
        return key.virtual_key != 0 && !key.shift;
    };
    char letters[4] = {};
    std::size_t pending = 0;
    int characters = 0;
    for (const OutputCode code : valid_codes(entry)) {
        switch (code_kind(code)) {
        case CodeKind::none:
            continue;
        case CodeKind::kana: {
            const char* romaji = kana_romaji(code);
            if (romaji == nullptr || pending != 0) {
                return std::nullopt;
            }
            for (; *romaji != 0; ++romaji) {
                if (!typed_by_key(static_cast<char16_t>(*romaji))) {
                    return std::nullopt;
                }
            }
            ++characters;
            continue;
        }
        case CodeKind::ascii:
            if (!typed_by_key(ascii_character(code))) {
                return std::nullopt;
            }
            break;
        case CodeKind::special_key:
        case CodeKind::layer_reference:
            return std::nullopt;
        }
        if (pending == std::size(letters)) {
            return std::nullopt;
        }
        letters[pending++] = static_cast<char>(ascii_character(code));
        switch (match_romaji({letters, pending})) {
        case RomajiMatch::kana:
            ++characters;
            pending = 0;
            break;
        case RomajiMatch::beginning:
            break;
        case RomajiMatch::none:
            return std::nullopt;
        }
    }
    return pending == 0 ? std::optional<int>(characters) : std::nullopt;
}

// Sends the codes of one cell; a layer reference among them sets the next key's layer.
void emit_cell(ConversionEngine& engine, int layer, int mode, int key, InputMode input_mode) {
    const KeyEntry& entry = cell(*engine.block, layer, mode, key);
    const std::span<const OutputCode> codes = valid_codes(entry);
    const std::size_t start = engine.output_size;
    const std::uint8_t modifiers = held_modifiers(engine);
    push_shift_keys(engine, modifiers, Stroke::Kind::key_up);
    const std::size_t first_code_stroke = engine.output_size;
    for (const OutputCode code : codes) {
        if (code_kind(code) == CodeKind::layer_reference) {
            engine.next_layer = referenced_layer(code);
        } else {
            push_code(engine, code, input_mode);
        }
    }
    if (engine.output_size == first_code_stroke) {
        engine.output_size = start; // nothing sent: no need to lift Shift
        return;
    }
    push_shift_keys(engine, modifiers, Stroke::Kind::key_down);
    if (input_mode == InputMode::romaji_input) {
        engine.romaji_tail = romaji_characters(entry, engine.typing_layout)
                                 ? RomajiTail::complete
                                 : RomajiTail::letter_may_pend;
    }
}

void emit_held(ConversionEngine& engine, const HeldKey& held) {
    emit_cell(engine, held.layer, held.mode, held.key, held.input_mode);
}

// The press has been decided as the cell `held` names: the reaction says so.
void note_decision(ConversionEngine& engine, std::uint32_t press, const HeldKey& held) {
    if (engine.decision_count < engine.decisions.size()) {
        engine.decisions[engine.decision_count++] = {press, held.layer, held.mode, held.key};
    }
}

// --- Zero-delay output. ---

// How many characters the field shows for the output of a cell in `mode`, when each Backspace
// is sure to take away one of them: in a field without IME one per UTF-16 unit (every code
// types one); through a kana IME one per kana (a voiced kana's two keys make one character);
// through a romaji IME one per kana it composes. None for a cell that sends a key or refers to
// a layer, for ASCII through a kana IME (it gets them as characters), for ゛ and ゜ through an
// IME (it joins them to the kana before), and for romaji while the IME may hold a letter that
// the cell's first letters would join.
std::optional<int> field_characters(const ConversionEngine& engine, const KeyEntry& entry,
                                    InputMode mode) {
    if (mode == InputMode::romaji_input) {
        if (engine.romaji_tail == RomajiTail::letter_may_pend) {
            return std::nullopt;
        }
        return romaji_characters(entry, engine.typing_layout);
    }
    int characters = 0;
    for (const OutputCode code : valid_codes(entry)) {
        switch (code_kind(code)) {
        case CodeKind::none:
            continue;
        case CodeKind::kana:
            if (mode == InputMode::kana_input && is_sound_mark_code(code)) {
                return std::nullopt;
            }
            break;
        case CodeKind::ascii:
            if (mode == InputMode::kana_input) {
                return std::nullopt;
            }
            break;
        case CodeKind::special_key:
        case CodeKind::layer_reference:
            return std::nullopt;
        }
        ++characters;
    }
    return characters;
}

// Backspaces for `characters` characters, sent before the output from `position` on.
void insert_erasure(ConversionEngine& engine, std::size_t position, int characters) {
    const std::size_t end = engine.output_size;
    for (int i = 0; i < characters; ++i) {
        push_key(engine, vk_backspace, scan_backspace);
    }
    const auto output = engine.output.begin();
    std::rotate(output + static_cast<std::ptrdiff_t>(position),
                output + static_cast<std::ptrdiff_t>(end),
                output + static_cast<std::ptrdiff_t>(engine.output_size));
}

// A key-down that reaches the application unconverted: a letter, or a character nobody can
// tell, may stay pending in a romaji IME. Backspace takes one pending letter away and may leave
// others, so it changes nothing.
void follow_passed_press(ConversionEngine& engine, const KeyEvent& event) {
    if (!event.down || is_modifier(event) || event.virtual_key == vk_backspace) {
        return;
    }
    const bool letter = (event.virtual_key >= 'A' && event.virtual_key <= 'Z') ||
                        event.virtual_key == 0 || event.virtual_key == vk_packet;
    engine.romaji_tail = letter ? RomajiTail::letter_may_pend : RomajiTail::complete;
}

// --- Thumb keys. ---

using ThumbKey = ConversionEngine::ThumbKey;

bool thumb_on(const LayoutBlock& block, int side) {
    return thumb_option(block.left_on, block.right_on, side);
}

bool thumb_repeats(const LayoutBlock& block, int side) {
    return thumb_option(block.left_repeat, block.right_repeat, side);
}

bool thumb_continues(const LayoutBlock& block, int side) {
    return thumb_option(block.left_continuation, block.right_continuation, side);
}

// The key a thumb key sends as itself: the list's virtual-key code with the scan code pressed.
std::optional<OutputKey> own_key(const ConversionEngine& engine, int side) {
    const int index = thumb_key_index(side == left ? engine.block->left_thumb_shift
                                                   : engine.block->right_thumb_shift);
    if (index < 0) {
        return std::nullopt;
    }
    return OutputKey{thumb_shift_keys[index].virtual_key, engine.thumbs[side].scan_code};
}

// A thumb key struck alone sends its own key when its option says so.
void strike_alone(ConversionEngine& engine, int side) {
    if (!thumb_on(*engine.block, side)) {
        return;
    }
    if (const std::optional<OutputKey> key = own_key(engine, side)) {
        push_key(engine, key->virtual_key, key->scan_code);
    }
}

// A thumb key held alone into auto-repeat: its own key goes down (the press, into the ledger)
// and repeats with every auto-repeat.
void repeat_own_key(ConversionEngine& engine, int side) {
    std::optional<OutputKey>& entry = engine.ledger[side];
    if (!entry) {
        entry = own_key(engine, side);
        if (!entry) {
            return;
        }
        push(engine, {Stroke::Kind::key_down, false, entry->virtual_key, entry->scan_code, 0});
    }
    push(engine, {Stroke::Kind::key_down, false, entry->virtual_key, entry->scan_code, 0});
}

void release_held_output(ConversionEngine& engine, int side) {
    std::optional<OutputKey>& entry = engine.ledger[side];
    if (entry) {
        push(engine, {Stroke::Kind::key_up, false, entry->virtual_key, entry->scan_code, 0});
        entry.reset();
    }
}

// Another key is pressed while a thumb key is held having shifted nothing: the thumb key was
// struck alone, and with its option its own key goes first. Without the option it stays ready
// to shift.
void end_thumb_strokes(ConversionEngine& engine, int except_side) {
    for (int side : {left, right}) {
        ThumbKey& thumb = engine.thumbs[side];
        if (side != except_side && thumb.phase == ThumbPhase::pressed &&
            thumb_on(*engine.block, side)) {
            strike_alone(engine, side);
            thumb.phase = ThumbPhase::stroke_ended;
        }
    }
}

// --- The pending character. ---
//
// A thumb key shifts the character when the two are held together for at least R percent of
// the character's span: from its press to its release or the press of a further key, at most
// the bound. Held together means from the later of the two presses to the earlier of the thumb
// key's release and the span's end. With both thumb keys the one held together longer wins
// (the later pressed on a tie). The decision goes out as soon as no further event can change
// it, and at the bound at the latest.

using PendingCharacter = ConversionEngine::PendingCharacter;
using Overlap = PendingCharacter::Overlap;

constexpr std::uint64_t bound = decision_bound_ms;
constexpr std::uint64_t never = bound + 1;

// The overlap that is R percent of the longest span, rounded up.
std::uint64_t share_of_bound(int range) {
    return (static_cast<std::uint64_t>(range) * bound + 99) / 100;
}

std::uint32_t elapsed(const PendingCharacter& pending, std::uint32_t now) {
    const std::uint32_t since = reached(now, pending.down_time) ? now - pending.down_time : 0;
    return std::min(since, decision_bound_ms);
}

int winner_side(CharacterShift shift) {
    switch (shift) {
    case CharacterShift::unshifted:
        return -1;
    case CharacterShift::left_thumb:
        return left;
    case CharacterShift::right_thumb:
        return right;
    }
    return -1;
}

// The shift mode of the pending character's group that `shift` picks.
std::uint8_t shifted_mode(int group, CharacterShift shift) {
    const int winner = winner_side(shift);
    return static_cast<std::uint8_t>(group * modes_per_group + (winner < 0 ? 0 : 1 + winner));
}

// How long the thumb key of `overlap` is held together with the character when the span ends
// `span` ms after the character's press: its longest stroke within the span.
std::uint64_t overlap_at_end(const Overlap& overlap, std::uint32_t span) {
    const std::uint64_t current = span > overlap.start ? span - overlap.start : 0;
    return overlap.part == SpanPart::held ? std::max<std::uint64_t>(overlap.longest, current)
                                          : overlap.longest;
}

bool takes_part(const Overlap& overlap) {
    return overlap.part == SpanPart::held || overlap.part == SpanPart::released ||
           overlap.part == SpanPart::let_go;
}

// The shift the character gets with its span ending `span` ms after its press.
CharacterShift shift_at_end(const ConversionEngine& engine, std::uint32_t span) {
    int best = -1;
    std::uint64_t best_overlap = 0;
    for (int side : {left, right}) {
        const Overlap& overlap = engine.pending.thumbs[side];
        if (!takes_part(overlap)) {
            continue;
        }
        const std::uint64_t length = overlap_at_end(overlap, span);
        if (best < 0 || length > best_overlap ||
            (length == best_overlap &&
             engine.thumbs[side].press_order > engine.thumbs[best].press_order)) {
            best = side;
            best_overlap = length;
        }
    }
    const auto range = static_cast<std::uint64_t>(simultaneity_range(*engine.block));
    if (best < 0 || best_overlap * 100 < range * span) {
        return CharacterShift::unshifted;
    }
    return best == left ? CharacterShift::left_thumb : CharacterShift::right_thumb;
}

// Whether a thumb key may still start a stroke within the span: one that is up, or held
// without taking part (it can be released and pressed again).
bool may_press_anew(const Overlap& overlap) {
    return overlap.part == SpanPart::open || overlap.part == SpanPart::excluded ||
           overlap.part == SpanPart::let_go;
}

// The decision is certain at d (ms after the press) when every way the events can go on gives
// the same shift: the span may end at any moment up to the bound, a held thumb key may be
// released at any moment, a thumb key may be pressed at any moment and held to the bound.

// From when on the character is certainly unshifted; `never` if not before its span ends.
std::uint64_t unshifted_from(const PendingCharacter& pending, int range) {
    const auto r = static_cast<std::uint64_t>(range);
    std::uint64_t from = 0;
    for (const Overlap& overlap : pending.thumbs) {
        if (may_press_anew(overlap)) {
            // Pressed at d and held to the bound it would overlap bound - d.
            from = std::max(from, bound - share_of_bound(range) + 1);
        }
        if (overlap.part == SpanPart::held && (bound - overlap.start) * 100 >= r * bound) {
            return never; // held on to the bound, it shifts
        }
        if (takes_part(overlap)) {
            // Its finished strokes: enough while the span is short.
            if (r == 0) {
                return never;
            }
            from = std::max(from, overlap.longest * 100 / r + 1);
        }
    }
    return from;
}

// The thumb key's overlap if released at d, as a condition on d: from when on it is at least
// `length`.
std::uint64_t from_overlap_at_least(const Overlap& thumb, std::uint64_t length) {
    if (thumb.longest >= length) {
        return 0;
    }
    return thumb.part == SpanPart::held ? thumb.start + length : never;
}

// From when on the character is certainly shifted by the thumb key of `side`: released at
// once it still overlaps enough of the longest span, and more than the other thumb key could
// still overlap.
std::uint64_t shifted_from(const ConversionEngine& engine, int side, int range) {
    const Overlap& thumb = engine.pending.thumbs[side];
    const Overlap& other = engine.pending.thumbs[1 - side];
    if (!takes_part(thumb)) {
        return never;
    }
    std::uint64_t from = from_overlap_at_least(thumb, share_of_bound(range));
    if (takes_part(other)) {
        // What the other one reaches with the strokes it has, held on to the bound; a tie goes
        // to the thumb key pressed later.
        const std::uint64_t reach = overlap_at_end(other, decision_bound_ms);
        const std::uint64_t tie =
            engine.thumbs[side].press_order > engine.thumbs[1 - side].press_order ? 0 : 1;
        from = std::max(from, from_overlap_at_least(thumb, reach + tie));
    }
    if (may_press_anew(other)) {
        // Pressed at d and held to the bound, the other one would overlap bound - d and win a
        // tie: this one's overlap must exceed that.
        std::uint64_t beyond = bound - std::min<std::uint64_t>(thumb.longest, bound) + 1;
        if (thumb.part == SpanPart::held) {
            beyond = std::min(beyond, (bound + thumb.start) / 2 + 1);
        }
        from = std::max(from, beyond);
    }
    return from;
}

void update_deadline(ConversionEngine& engine) {
    PendingCharacter& pending = engine.pending;
    const int range = simultaneity_range(*engine.block);
    const std::pair<std::uint64_t, CharacterShift> certainties[] = {
        {unshifted_from(pending, range), CharacterShift::unshifted},
        {shifted_from(engine, left, range), CharacterShift::left_thumb},
        {shifted_from(engine, right, range), CharacterShift::right_thumb},
    };
    pending.deadline = decision_bound_ms;
    pending.certain = CharacterShift::unshifted;
    for (const auto& [from, shift] : certainties) {
        if (from < pending.deadline) {
            pending.deadline = static_cast<std::uint32_t>(from);
            pending.certain = shift;
        }
    }
}

// Sends the pending character as `shift` decides, with the thumb keys released during its span
// that it did not take: struck alone, in the order of the presses. A cell sent at the press
// stays when the decision sends the same cell with nothing before it; otherwise Backspaces erase
// it first.
void decide(ConversionEngine& engine, CharacterShift shift) {
    const PendingCharacter pending = engine.pending;
    engine.pending.kind = Pending::nothing;
    const int winner = winner_side(shift);
    HeldKey& held = engine.held[pending.slot];
    held.mode = shifted_mode(pending.group, shift);
    const std::size_t decided_output = engine.output_size;
    auto struck_alone = [&](int side) {
        return side != winner && engine.thumbs[side].phase == ThumbPhase::awaiting_character;
    };
    auto strike = [&](int side) {
        strike_alone(engine, side);
        engine.thumbs[side].phase = ThumbPhase::up;
    };
    const bool left_first = engine.thumbs[left].press_order < engine.thumbs[right].press_order;
    const int order[2] = {left_first ? left : right, left_first ? right : left};
    for (int side : order) {
        if (struck_alone(side) && engine.thumbs[side].press_order < pending.press_order) {
            strike(side);
        }
    }
    note_decision(engine, pending.press, held);
    const std::optional<PendingCharacter::Provisional>& provisional = pending.provisional;
    const bool kept =
        provisional && provisional->mode == held.mode && engine.output_size == decided_output;
    if (!kept) {
        if (provisional) {
            insert_erasure(engine, decided_output, provisional->characters);
        }
        emit_held(engine, held);
    }
    for (int side : order) {
        if (struck_alone(side)) {
            strike(side);
        }
    }
    if (winner >= 0) {
        ThumbKey& thumb = engine.thumbs[winner];
        if (thumb.phase == ThumbPhase::awaiting_character) {
            thumb.phase = ThumbPhase::up;
        } else if (thumb.phase == ThumbPhase::pressed) {
            thumb.phase = ThumbPhase::shifted;
        }
    }
}

// The span ends now: the character is decided with what it has.
void resolve_pending(ConversionEngine& engine, std::uint32_t now) {
    if (engine.pending.kind == Pending::character) {
        decide(engine, shift_at_end(engine, elapsed(engine.pending, now)));
    }
}

// Decides the pending character once its deadline has come, as of the deadline.
void expire(ConversionEngine& engine, std::uint32_t now) {
    const PendingCharacter& pending = engine.pending;
    if (pending.kind != Pending::character || !reached(now, pending.down_time + pending.deadline)) {
        return;
    }
    decide(engine, pending.deadline < decision_bound_ms ? pending.certain
                                                        : shift_at_end(engine, decision_bound_ms));
}

// The pending character's thumb keys changed at `now`.
void reconsider(ConversionEngine& engine, std::uint32_t now) {
    update_deadline(engine);
    expire(engine, now);
}

// Zero-delay mode: a character still pending after its press sends at once the cell that the
// keys held now select (as if its span ended here), when that output can be erased exactly.
void send_provisional(ConversionEngine& engine) {
    PendingCharacter& pending = engine.pending;
    if (engine.block->zero_delay == 0 || pending.kind != Pending::character) {
        return;
    }
    HeldKey held = engine.held[pending.slot];
    held.mode = shifted_mode(pending.group, shift_at_end(engine, 0));
    const std::optional<int> characters = field_characters(
        engine, cell(*engine.block, held.layer, held.mode, held.key), held.input_mode);
    if (!characters) {
        return;
    }
    emit_held(engine, held);
    pending.provisional = {held.mode, static_cast<std::uint8_t>(*characters)};
}

// --- Events. ---

void begin(ConversionEngine& engine) {
    engine.output_size = 0;
    engine.event_press.reset();
    engine.decision_count = 0;
    engine.ledger_before_event = engine.ledger;
}

// Output that must reach the application before a passed event makes the event itself part of
// the output, so the order holds.
Reaction finish(ConversionEngine& engine, const KeyEvent* event, Disposition disposition) {
    if (disposition == Disposition::pass && event != nullptr && engine.output_size > 0) {
        push(engine, {event->down ? Stroke::Kind::key_down : Stroke::Kind::key_up, event->extended,
                      event->virtual_key, event->scan_code, 0});
        disposition = Disposition::swallow;
    }
    Reaction reaction;
    reaction.disposition = disposition;
    reaction.output = {engine.output.data(), engine.output_size};
    reaction.press = engine.event_press;
    reaction.decisions = {engine.decisions.data(), engine.decision_count};
    if (engine.pending.kind == Pending::character) {
        reaction.deadline = engine.pending.down_time + engine.pending.deadline;
    }
    return reaction;
}

Reaction press_other(ConversionEngine& engine, const KeyEvent& event, int slot) {
    resolve_pending(engine, event.time);
    end_thumb_strokes(engine, -1);
    follow_passed_press(engine, event);
    if (!is_modifier(event)) {
        engine.next_layer = 0;
    }
    if (slot >= 0) {
        engine.held[slot] = {};
        engine.held[slot].role = Role::passed;
    }
    return finish(engine, &event, Disposition::pass);
}

Reaction press_thumb_key(ConversionEngine& engine, const KeyEvent& event, int slot, int side) {
    PendingCharacter& pending = engine.pending;
    // Struck again within the span having shifted nothing: a further key, which ends it.
    if (pending.kind == Pending::character && pending.thumbs[side].part == SpanPart::released) {
        resolve_pending(engine, event.time);
    }
    ThumbKey& thumb = engine.thumbs[side];
    if (thumb.phase != ThumbPhase::up) {
        return press_other(engine, event, slot); // the other key of this thumb key is held
    }
    if (pending.kind == Pending::nothing) {
        end_thumb_strokes(engine, side);
    }
    thumb = {};
    thumb.phase = ThumbPhase::pressed;
    thumb.scan_code = event.scan_code;
    thumb.press_order = ++engine.press_counter;
    engine.held[slot] = {};
    engine.held[slot].role = Role::thumb;
    engine.held[slot].side = static_cast<std::uint8_t>(side);
    if (pending.kind == Pending::character) {
        Overlap& overlap = pending.thumbs[side];
        overlap.part = SpanPart::held;
        overlap.start = elapsed(pending, event.time);
        reconsider(engine, event.time);
    }
    return finish(engine, &event, Disposition::swallow);
}

// How a thumb key in `phase` takes part in a character pressed now.
SpanPart span_part(const LayoutBlock& block, int side, ThumbPhase phase) {
    switch (phase) {
    case ThumbPhase::up:
        return SpanPart::open;
    case ThumbPhase::pressed:
        return SpanPart::held;
    case ThumbPhase::shifted:
        return thumb_continues(block, side) ? SpanPart::held : SpanPart::excluded;
    case ThumbPhase::awaiting_character: // only while a character is pending, never at a press
    case ThumbPhase::stroke_ended:
    case ThumbPhase::repeating:
        return SpanPart::excluded;
    }
    return SpanPart::excluded;
}

Reaction press_character(ConversionEngine& engine, const KeyEvent& event, int slot, int group,
                         int key, InputMode input_mode) {
    const LayoutBlock& block = *engine.block;
    HeldKey& held = engine.held[slot];
    held = {};
    held.role = Role::converted;
    held.layer = static_cast<std::uint8_t>(engine.next_layer);
    held.key = static_cast<std::uint8_t>(key);
    held.input_mode = input_mode;
    engine.next_layer = 0;

    const int base = group * modes_per_group;
    if ((held_modifiers(engine) & shift_bits) || !group_has_thumb_shift(block, group)) {
        end_thumb_strokes(engine, -1);
        held.mode = static_cast<std::uint8_t>(
            base + ((held_modifiers(engine) & shift_bits) ? little_finger : 0));
        note_decision(engine, *engine.event_press, held);
        emit_held(engine, held);
        return finish(engine, &event, Disposition::swallow);
    }
    PendingCharacter& pending = engine.pending;
    pending = {};
    pending.kind = Pending::character;
    pending.slot = static_cast<std::uint16_t>(slot);
    pending.group = static_cast<std::uint8_t>(group);
    pending.down_time = event.time;
    pending.press_order = ++engine.press_counter;
    pending.press = *engine.event_press;
    for (int side : {left, right}) {
        pending.thumbs[side].part = span_part(block, side, engine.thumbs[side].phase);
    }
    reconsider(engine, event.time);
    send_provisional(engine);
    return finish(engine, &event, Disposition::swallow);
}

Reaction press_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context,
                   int slot) {
    const LayoutBlock& block = *engine.block;
    const int group = select_group(block, context);
    const std::uint8_t modifiers = held_modifiers(engine);
    if (slot < 0 || group == no_group || (modifiers & unconverted_bits) ||
        context.injection == Injection::kept_out) {
        return press_other(engine, event, slot);
    }
    const bool shift = (modifiers & shift_bits) != 0;
    if (!shift && group_has_thumb_shift(block, group)) {
        if (const int side = thumb_side(block, event); side >= 0) {
            return press_thumb_key(engine, event, slot, side);
        }
    }
    // Any further key ends the pending span; its decision may set the layer read here.
    resolve_pending(engine, event.time);
    const int key = character_key(block, event);
    if (key < 0 || (shift && !group_has_little_finger_shift(block, group)) ||
        !layout_covers(block, engine.next_layer, group, key)) {
        return press_other(engine, event, slot);
    }
    return press_character(engine, event, slot, group, key, context.mode);
}

Reaction repeat_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context,
                    int slot) {
    const HeldKey held = engine.held[slot];
    const bool can_send = context.injection == Injection::allowed;
    switch (held.role) {
    case Role::none:
    case Role::passed:
        follow_passed_press(engine, event);
        return finish(engine, &event, Disposition::pass);
    case Role::converted:
        if (engine.pending.kind == Pending::character && engine.pending.slot == slot) {
            resolve_pending(engine, event.time);
        }
        if (engine.block->key_repeat != 0 && can_send) {
            emit_held(engine, engine.held[slot]);
        }
        return finish(engine, &event, Disposition::swallow);
    case Role::thumb: {
        const int side = held.side;
        if (engine.pending.kind == Pending::character &&
            engine.pending.thumbs[side].part == SpanPart::held) {
            resolve_pending(engine, event.time);
        }
        ThumbKey& thumb = engine.thumbs[side];
        const bool alone =
            thumb.phase == ThumbPhase::pressed || thumb.phase == ThumbPhase::repeating;
        if (alone && can_send && thumb_repeats(*engine.block, side)) {
            repeat_own_key(engine, side);
            thumb.phase = ThumbPhase::repeating;
        }
        return finish(engine, &event, Disposition::swallow);
    }
    }
    return finish(engine, &event, Disposition::pass);
}

Reaction release_thumb_key(ConversionEngine& engine, const KeyEvent& event, int side) {
    PendingCharacter& pending = engine.pending;
    ThumbKey& thumb = engine.thumbs[side];
    if (pending.kind == Pending::character) {
        Overlap& overlap = pending.thumbs[side];
        if (overlap.part == SpanPart::held) {
            overlap.longest =
                static_cast<std::uint32_t>(overlap_at_end(overlap, elapsed(pending, event.time)));
            // Its tap waits for the character's decision; one that shifted before has none.
            if (thumb.phase == ThumbPhase::pressed) {
                overlap.part = SpanPart::released;
                thumb.phase = ThumbPhase::awaiting_character;
            } else {
                overlap.part = SpanPart::let_go;
                thumb.phase = ThumbPhase::up;
            }
            reconsider(engine, event.time);
            return finish(engine, &event, Disposition::swallow);
        }
        if (overlap.part == SpanPart::excluded) {
            overlap.part = SpanPart::open;
        }
    }
    if (thumb.phase == ThumbPhase::pressed) {
        strike_alone(engine, side);
    } else if (thumb.phase == ThumbPhase::repeating) {
        release_held_output(engine, side);
    }
    thumb.phase = ThumbPhase::up;
    return finish(engine, &event, Disposition::swallow);
}

Reaction release_key(ConversionEngine& engine, const KeyEvent& event, int slot) {
    if (slot < 0) {
        return finish(engine, &event, Disposition::pass);
    }
    const HeldKey held = engine.held[slot];
    switch (held.role) {
    case Role::none:
    case Role::passed:
        engine.held[slot] = {};
        return finish(engine, &event, Disposition::pass);
    case Role::converted:
        if (engine.pending.kind == Pending::character && engine.pending.slot == slot) {
            resolve_pending(engine, event.time);
        }
        engine.held[slot] = {};
        return finish(engine, &event, Disposition::swallow);
    case Role::thumb:
        engine.held[slot] = {};
        return release_thumb_key(engine, event, held.side);
    }
    return finish(engine, &event, Disposition::pass);
}

Reaction convert_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context) {
    if (engine.block == nullptr || event.virtual_key == vk_packet) {
        follow_passed_press(engine, event);
        return finish(engine, nullptr, Disposition::pass);
    }
    expire(engine, event.time);
    const int slot = key_slot(event);
    if (!event.down) {
        return release_key(engine, event, slot);
    }
    if (slot >= 0 && engine.held[slot].role != Role::none) {
        return repeat_key(engine, event, context, slot);
    }
    engine.event_press = ++engine.presses_numbered;
    return press_key(engine, event, context, slot);
}

} // namespace

bool group_has_thumb_shift(const LayoutBlock& block, int group) {
    return flag(block, group * 3 + 1);
}

int thumb_side(const LayoutBlock& block, const KeyEvent& event) {
    if (event.extended) {
        return -1;
    }
    const std::int32_t settings[2] = {block.left_thumb_shift, block.right_thumb_shift};
    for (int side : {left, right}) {
        const int index = thumb_key_index(settings[side]);
        if (index < 0) {
            continue;
        }
        const ThumbShiftKey& key = thumb_shift_keys[index];
        if (event.scan_code == key.scan_code || event.scan_code == key.second_scan_code) {
            return side;
        }
    }
    return -1;
}

Reaction handle_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context) {
    begin(engine);
    const Reaction reaction = convert_key(engine, event, context);
    follow_modifier(engine, event);
    return reaction;
}

Reaction handle_timer(ConversionEngine& engine, std::uint32_t now) {
    begin(engine);
    if (engine.block != nullptr) {
        expire(engine, now);
    }
    return finish(engine, nullptr, Disposition::swallow);
}

Reaction resolve_all(ConversionEngine& engine, std::uint32_t now) {
    begin(engine);
    if (engine.block != nullptr) {
        expire(engine, now);
        resolve_pending(engine, now);
    }
    // A held thumb key no longer counts as struck alone; a repeating one lets its key go.
    for (ThumbKey& thumb : engine.thumbs) {
        if (thumb.phase == ThumbPhase::pressed || thumb.phase == ThumbPhase::repeating) {
            thumb.phase = ThumbPhase::stroke_ended;
        }
    }
    for (int side : {left, right}) {
        release_held_output(engine, side);
    }
    engine.next_layer = 0;
    return finish(engine, nullptr, Disposition::swallow);
}

// The engine's memory comes from malloc, not new: the hook library that holds one carries none of
// the C++ runtime's exception support, which a throwing allocation would bring in.
void EngineDeleter::operator()(ConversionEngine* engine) const {
    engine->~ConversionEngine();
    std::free(engine);
}

EngineHandle make_engine(const LayoutBlock* block, const TypingLayout& layout) {
    void* memory = std::malloc(sizeof(ConversionEngine));
    if (memory == nullptr) {
        std::abort(); // a few kilobytes at start-up: nothing could run on without them
    }
    EngineHandle engine(::new (memory) ConversionEngine);
    engine->block = block;
    engine->typing_layout = layout;
    return engine;
}

void focus_moved(ConversionEngine& engine) {
    engine.pending.provisional.reset();
}

void use_block(ConversionEngine& engine, const LayoutBlock* block) {
    engine.block = block;
}

void use_typing_layout(ConversionEngine& engine, const TypingLayout& layout) {
    engine.typing_layout = layout;
}

EngineInspection inspect_engine(const ConversionEngine& engine) {
    EngineInspection inspection;
    if (engine.pending.kind == Pending::character) {
        inspection.pending = {engine.pending.down_time, engine.pending.deadline};
    }
    inspection.held_output = engine.ledger;
    inspection.dropped_strokes = engine.dropped_strokes;
    return inspection;
}

void reset_engine(ConversionEngine& engine) {
    engine.held = {};
    engine.pending = {};
    engine.thumbs = {};
    engine.press_counter = 0;
    engine.presses_numbered = 0;
    engine.next_layer = 0;
    engine.romaji_tail = RomajiTail::complete;
    engine.modifier_keys = 0;
    engine.unsided_modifiers = 0;
    engine.ledger = {};
    engine.ledger_before_event = {};
    engine.output_size = 0;
}

void synchronise_modifiers(ConversionEngine& engine, std::uint8_t held) {
    engine.modifier_keys = 0;
    if (held & left_shift_held) {
        engine.modifier_keys |= left_shift_key;
    }
    if (held & right_shift_held) {
        engine.modifier_keys |= right_shift_key;
    }
    engine.unsided_modifiers = held & unconverted_bits;
}

void adopt_held_key(ConversionEngine& engine, const KeyEvent& key) {
    const int slot = key_slot(key);
    if (slot >= 0) {
        engine.held[slot] = {};
        engine.held[slot].role = Role::passed;
    }
}

void output_failed(ConversionEngine& engine, const KeyEvent& event) {
    engine.ledger = engine.ledger_before_event; // what it would have held or let go never went
    const int slot = key_slot(event);
    if (!event.down) {
        // The key's role is already forgotten; the key-up now passes, and lets go of the same
        // key where the output held it.
        for (std::optional<OutputKey>& entry : engine.ledger) {
            if (entry && entry->virtual_key == event.virtual_key) {
                entry.reset();
            }
        }
        return;
    }
    if (slot < 0) {
        return;
    }
    HeldKey& held = engine.held[slot];
    PendingCharacter& pending = engine.pending;
    if (pending.kind == Pending::character && pending.slot == slot) {
        pending.kind = Pending::nothing;
        for (ThumbKey& thumb : engine.thumbs) {
            if (thumb.phase == ThumbPhase::awaiting_character) {
                thumb.phase = ThumbPhase::up;
            }
        }
    }
    if (held.role == Role::thumb) {
        engine.thumbs[held.side] = {};
        if (pending.kind == Pending::character) {
            pending.thumbs[held.side].part = SpanPart::excluded;
            update_deadline(engine);
        }
    }
    held = {};
    held.role = Role::passed;
}

} // namespace hotaru
