/*
 * Turns key events into the strokes an application should get, reading a layout block for what
 * each key types under a thumb or little-finger shift. A character key that a thumb key could
 * still shift is kept pending, and the next key, its own release or its deadline decides it. A
 * slot per physical key remembers the role taken at the press, so repeats and the release follow
 * that press even if the context has changed since. handle_key, handle_timer and resolve_all empty
 * one shared output buffer and return a view of it, so a reaction's strokes must be used before
 * the next call.
 */
#include "hook/engine/conversion_engine.h"

#include <algorithm>

#include "hook/engine/kana_output.h"

namespace hotaru {
namespace {

using HeldKey = ConversionEngine::HeldKey;
using Role = HeldKey::Role;

constexpr std::uint16_t vk_packet = 0xE7; // another program's Unicode character
constexpr std::uint16_t vk_left_shift = 0xA0;
constexpr std::uint16_t vk_right_shift = 0xA1;
constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_right_shift = 0x36;

constexpr int left = 0;
constexpr int right = 1;
constexpr int no_group = -1;
constexpr int modes_per_group = 4; // no shift, left thumb, right thumb, little finger
constexpr int little_finger = 3;
// ASCII codes lie 0x39 above their characters: 0xB7 - 0x39 = 0x7E, which is '~'.
constexpr OutputCode last_ascii_code = 0xB7;
constexpr OutputCode last_layer_reference_code = first_layer_reference_code + max_layer;

constexpr std::uint8_t shift_bits = left_shift_held | right_shift_held;
// With one of these held a key goes through unconverted, so that shortcuts such as Ctrl+C keep
// working.
constexpr std::uint8_t unconverted_bits = control_held | alt_held | windows_held;

// Whether `now` has reached `deadline` on the wrapping millisecond clock.
bool reached(std::uint32_t now, std::uint32_t deadline) {
    // The signed difference survives the clock's wrap: now = 5 and deadline = 0xFFFFFFFB differ by
    // 10, so the deadline is reached. This holds while the two times are less than 2^31 ms apart.
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

bool within_bound(std::uint32_t since, std::uint32_t now) {
    // Unsigned subtraction stays right across the clock's wrap. A time exactly at the bound still
    // counts as within it.
    return now - since <= decision_bound_ms;
}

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
        // A plain Shift without the right key's scan code counts as the left one, also when the
        // scan code is 0.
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
    // With one bit per physical key, releasing one of two held Ctrl keys leaves the other's bit,
    // and control_held stays set.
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
        // An unsided bit doesn't tell which of the two keys holds the modifier, so the release of
        // either clears it.
        engine.unsided_modifiers &= static_cast<std::uint8_t>(~modifier.modifier);
    }
}

// The key's index in `held`: extended keys take the upper half, so scan code 0x1D gives slot 0x1D
// for left Ctrl and 0x11D for right Ctrl. A key with no scan code, or one above 0xFF, gets -1 and
// can't be remembered between its press and release.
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
    // A percentage. The clamp keeps the 64-bit arithmetic of struck_together and update_deadline
    // free of negative values.
    return std::clamp(block.thumb_shift_range, std::int32_t{0}, std::int32_t{100});
}

int thumb_key_index(std::int32_t setting) {
    // -1 stands for a setting that names no key in the table, and callers must check for it before
    // indexing.
    return setting >= 0 && setting < thumb_shift_key_count ? setting : -1;
}

bool thumb_option(std::uint8_t left_value, std::uint8_t right_value, int side) {
    return (side == left ? left_value : right_value) != 0;
}

int cell_count(const KeyEntry& entry) {
    // The count comes from the block and may be anything; the cap keeps emit_cell's loop within
    // max_codes.
    return static_cast<int>(std::min<std::uint32_t>(entry.count, max_codes));
}

// The section group that converts in this context: 0 kana, 1 romaji, 2 alphanumeric.
int select_group(const LayoutBlock& block, const InputContext& context) {
    const bool kana = flag(block, kana_group_flag);
    const bool romaji = flag(block, romaji_group_flag);
    switch (context.mode) {
    case InputMode::romaji_input:
        // Either kana group can stand in for the other, because push_kana chooses keys by the
        // input mode and not by the group the cell came from.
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

bool group_has_thumb_shift(const LayoutBlock& block, int group) {
    // The flags go in threes per group: for group 1, index 4 tells of thumb shift and index 5 of
    // little-finger shift.
    return flag(block, group * 3 + 1);
}

bool group_has_little_finger_shift(const LayoutBlock& block, int group) {
    return flag(block, group * 3 + 2);
}

int thumb_side(const LayoutBlock& block, const KeyEvent& event) {
    // An extended key can share its scan code with a different physical key, so it never counts as
    // a thumb key.
    if (event.extended) {
        return -1;
    }
    const std::int32_t settings[2] = {block.left_thumb_shift, block.right_thumb_shift};
    // Left is tried first, so when both settings name the same key it acts as the left thumb key.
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

// The key index of a character key, -1 for any other key.
int character_key(const LayoutBlock& block, const KeyEvent& event) {
    // Besides leaving out extended keys, this keeps the scan code within the 256 values that
    // scan_to_key is indexed by here.
    if (event.extended || event.scan_code > 0xFF) {
        return -1;
    }
    const std::int32_t key = block.scan_to_key[event.scan_code];
    return key >= 0 && key < no_key ? key : -1;
}

// A key the layout leaves empty in every shift mode of the group types as it always does.
bool layout_covers(const LayoutBlock& block, int layer, int group, int key) {
    // One filled cell in the group's four modes is enough. A covered key struck in a mode whose
    // own cell is empty is therefore swallowed and types nothing, instead of falling back to its
    // usual character.
    for (int mode = 0; mode < modes_per_group; ++mode) {
        if (cell_count(cell(block, layer, group * modes_per_group + mode, key)) > 0) {
            return true;
        }
    }
    return false;
}

// --- Output. ---

void push(ConversionEngine& engine, const Stroke& stroke) {
    // When the buffer is full the newest strokes are dropped and counted, and those already stored
    // stay in order.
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
    // emit_cell has lifted any Shift the user holds, so the Shift sent here is the one that
    // applies to this key.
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
    // The table starts at TypingLayout::first, so a character below it must not be passed in.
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
            // Each letter goes through the typing layout, so the IME sees real key presses where
            // the layout has a key for the letter.
            for (; *romaji != 0; ++romaji) {
                push_ascii(engine, static_cast<char16_t>(*romaji));
            }
        } else {
            push_character(engine, kana_character(code));
        }
        return;
    case InputMode::kana_input: {
        JisKanaKey keys[2];
        // A voiced kana takes two keys, the unvoiced kana's and then ゛, and each is pressed and
        // released before the next.
        const int count = jis_kana_keys(code, keys);
        for (int i = 0; i < count; ++i) {
            push_shifted_key(engine, keys[i].virtual_key, keys[i].scan_code, keys[i].shift);
        }
        return;
    }
    }
}

// Kana are tested first, then the ASCII range, then the special keys. A code that is not a kana
// and lies at or above first_layer_reference_code matches no branch and sends nothing.
void push_code(ConversionEngine& engine, OutputCode code, InputMode mode) {
    if (is_kana_code(code)) {
        push_kana(engine, code, mode);
    } else if (code <= last_ascii_code) {
        const auto character = static_cast<char16_t>(code - 0x39);
        // A kana-input IME would turn the key of a letter or digit into a kana.
        if (mode == InputMode::kana_input) {
            push_character(engine, character);
        } else {
            push_ascii(engine, character);
        }
    } else if (code < first_layer_reference_code) {
        const ThumbShiftKey& key = thumb_shift_keys[code - first_special_key_code];
        push_key(engine, key.virtual_key, key.scan_code);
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

// Sends the codes of one cell; a layer reference among them sets the next key's layer.
void emit_cell(ConversionEngine& engine, int layer, int mode, int key, InputMode input_mode) {
    const KeyEntry& entry = cell(*engine.block, layer, mode, key);
    const int count = cell_count(entry);
    const std::size_t start = engine.output_size;
    // Read once, so that the Shift keys lifted before the codes are exactly those pressed again
    // after them. Without the lift, a Shift held for the little-finger mode would also alter the
    // strokes sent.
    const std::uint8_t modifiers = held_modifiers(engine);
    push_shift_keys(engine, modifiers, Stroke::Kind::key_up);
    const std::size_t first_code_stroke = engine.output_size;
    for (int i = 0; i < count; ++i) {
        const OutputCode code = entry.codes[i];
        if (code >= first_layer_reference_code && code <= last_layer_reference_code) {
            // A reference two above the first selects layer 2 for the next key. If a cell holds
            // several, the last one wins.
            engine.next_layer = code - first_layer_reference_code;
        } else if (code != no_code) {
            push_code(engine, code, input_mode);
        }
    }
    // This happens for an empty cell or one with layer references alone. Rewinding to `start`
    // takes back the Shift releases, so the application sees no stray Shift strokes.
    if (engine.output_size == first_code_stroke) {
        engine.output_size = start; // nothing sent: no need to lift Shift
        return;
    }
    push_shift_keys(engine, modifiers, Stroke::Kind::key_down);
}

void emit_held(ConversionEngine& engine, const HeldKey& held) {
    emit_cell(engine, held.layer, held.mode, held.key, held.input_mode);
}

void emit_own_key(ConversionEngine& engine, int side) {
    const std::int32_t setting =
        side == left ? engine.block->left_thumb_shift : engine.block->right_thumb_shift;
    const int index = thumb_key_index(setting);
    if (index >= 0) {
        // The scan code is the one from the press, as either of the table entry's two scan codes
        // may have been struck.
        push_key(engine, thumb_shift_keys[index].virtual_key, engine.thumbs[side].scan_code);
    }
    // From here on the key neither shifts a character nor counts as a tap at its release, until it
    // is pressed anew.
    engine.thumbs[side].own_key_sent = true;
}

// --- Thumb keys. ---

bool thumb_option_on(const LayoutBlock& block, int side) {
    return thumb_option(block.left_on, block.right_on, side);
}

// A thumb key struck alone, released within the bound, acts as its own key.
bool is_tap(const ConversionEngine& engine, int side, std::uint32_t release_time) {
    const ConversionEngine::ThumbKey& thumb = engine.thumbs[side];
    // A key held past the bound sends nothing on release, as does one that has shifted a character
    // or already sent its own key. The time may also be that of another key's press, as in
    // break_taps.
    return !thumb.used && !thumb.own_key_sent && thumb_option_on(*engine.block, side) &&
           within_bound(thumb.down_time, release_time);
}

// Another key is pressed while a thumb key is held alone: the thumb key's own key goes first.
void break_taps(ConversionEngine& engine, std::uint32_t now, int except_side) {
    for (int side : {left, right}) {
        // `except_side` spares the thumb key being pressed at this moment; -1 spares neither.
        if (side != except_side && engine.thumbs[side].down && is_tap(engine, side, now)) {
            emit_own_key(engine, side);
        }
    }
}

// The held thumb key that shifts a character pressed now: the later pressed of those not yet
// used, or used but with continuous shift.
int shifting_thumb(const ConversionEngine& engine) {
    const LayoutBlock& block = *engine.block;
    int chosen = -1;
    for (int side : {left, right}) {
        const ConversionEngine::ThumbKey& thumb = engine.thumbs[side];
        const bool continuation =
            thumb_option(block.left_continuation, block.right_continuation, side);
        // A thumb key that has sent its own key is out for the rest of this press, even with
        // continuous shift.
        if (!thumb.down || thumb.own_key_sent || (thumb.used && !continuation)) {
            continue;
        }
        // With left pressed fifth and right sixth, both unused, right is chosen. If right has been
        // used and has no continuous shift, left is chosen.
        if (chosen < 0 || thumb.press_order > engine.thumbs[chosen].press_order) {
            chosen = side;
        }
    }
    return chosen;
}

void press_thumb(ConversionEngine& engine, int side, const KeyEvent& event) {
    ConversionEngine::ThumbKey& thumb = engine.thumbs[side];
    // Clearing the record drops `used` and `own_key_sent` from the last press, which would
    // otherwise stop this one from shifting or tapping.
    thumb = {};
    thumb.down = true;
    thumb.scan_code = event.scan_code;
    thumb.down_time = event.time;
    thumb.press_order = ++engine.press_counter;
}

// --- The pending character. ---

// The thumb key, pressed `lead` ms into the character's press span of `span` ms, shifts the
// character when it came within the first R percent of the span.
bool struck_together(std::uint32_t lead, std::uint32_t span, int range) {
    // Cross-multiplying avoids a division, and 64 bits avoid overflow. With a lead of 30 ms and R
    // = 30, a span of 100 ms gives 3000 <= 3000 and shifts, while 99 ms gives 3000 > 2970 and does
    // not.
    return std::uint64_t{lead} * 100 <= std::uint64_t{span} * static_cast<std::uint64_t>(range);
}

// Sets the moment from which waiting can't change the outcome. Without a thumb key that is the
// bound; with one it may come sooner, since a span long enough to include the thumb key still
// includes it however much longer it grows.
void update_deadline(ConversionEngine& engine) {
    ConversionEngine::PendingCharacter& pending = engine.pending;
    const std::uint32_t bound = pending.down_time + decision_bound_ms;
    pending.deadline = bound;
    if (pending.thumb < 0) {
        return;
    }
    const int range = simultaneity_range(*engine.block);
    if (range == 0) {
        pending.deadline = pending.thumb_time; // only a thumb key at the same instant counts
        return;
    }
    // The earliest span end at which the thumb key lies within the first R percent.
    const std::uint64_t lead = pending.thumb_time - pending.down_time;
    // Division rounding up: a lead of 20 ms with R = 30 needs (2000 + 29) / 30 = 67 ms, as 66 * 30
    // = 1980 falls short of 2000. A result at or past the bound leaves the deadline at the bound.
    const std::uint64_t needed = (lead * 100 + static_cast<std::uint64_t>(range) - 1) / range;
    if (needed < decision_bound_ms) {
        pending.deadline = pending.down_time + static_cast<std::uint32_t>(needed);
    }
}

// Decides the pending character with its press span ending at `end` (at most the bound).
void decide(ConversionEngine& engine, std::uint32_t end) {
    // Works on a copy and clears `active` first, so finish reports no deadline for a character
    // already decided.
    ConversionEngine::PendingCharacter pending = engine.pending;
    engine.pending.active = false;
    std::uint32_t span = end - pending.down_time;
    // A span that ends late is cut to the bound, so a delayed event can't bring a thumb key into
    // the first R percent.
    span = std::min(span, decision_bound_ms);
    const bool shifted =
        pending.thumb >= 0 && struck_together(pending.thumb_time - pending.down_time, span,
                                              simultaneity_range(*engine.block));
    HeldKey& held = engine.held[pending.slot];
    // For group 1 with the right thumb key this is 4 + 1 + 1 = 6, and unshifted it is 4. The mode
    // is stored in the held key so that its repeats type the same cell.
    held.mode = static_cast<std::uint8_t>(pending.group * modes_per_group +
                                          (shifted ? 1 + pending.thumb : 0));
    emit_held(engine, held);
    if (pending.thumb < 0) {
        return;
    }
    // A thumb key that did not shift stays unused: if still held, it can shift the next character.
    // If it was released during the wait, its tap is sent here, after the character, in the order
    // the keys were pressed.
    if (shifted) {
        engine.thumbs[pending.thumb].used = true;
    } else if (pending.thumb_released &&
               is_tap(engine, pending.thumb, pending.thumb_release_time)) {
        emit_own_key(engine, pending.thumb);
    }
}

void resolve_pending(ConversionEngine& engine, std::uint32_t now) {
    if (engine.pending.active) {
        decide(engine, now);
    }
}

void expire(ConversionEngine& engine, std::uint32_t now) {
    if (engine.pending.active && reached(now, engine.pending.deadline)) {
        // The span ends at the deadline and not at `now`, so a late timer gives the same result as
        // a punctual one.
        decide(engine, engine.pending.deadline);
    }
}

// --- Events. ---

void begin(ConversionEngine& engine) {
    engine.output_size = 0;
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
    // With nothing pending the reaction carries no deadline, which tells the caller that no timer
    // is needed.
    if (engine.pending.active) {
        reaction.deadline = engine.pending.deadline;
    }
    return reaction;
}

Reaction press_other(ConversionEngine& engine, const KeyEvent& event, int slot) {
    // The pending character was struck before this key, so it goes out first, then the own key of
    // a thumb key held alone, and finish puts the event last.
    resolve_pending(engine, event.time);
    break_taps(engine, event.time, -1);
    // A modifier keeps the chosen layer, so Shift can be pressed between the layer key and the key
    // it is meant for.
    if (!is_modifier(event)) {
        engine.next_layer = 0;
    }
    if (slot >= 0) {
        engine.held[slot] = {};
        // Marks the key as down, so that later key-downs are taken as repeats and pass like this
        // one.
        engine.held[slot].role = Role::passed;
    }
    return finish(engine, &event, Disposition::pass);
}

Reaction press_thumb_key(ConversionEngine& engine, const KeyEvent& event, int slot, int side) {
    ConversionEngine::PendingCharacter& pending = engine.pending;
    // The first thumb key after a pending character may shift it. If the character already has
    // one, this press ends its span instead.
    const bool joins_pending = pending.active && pending.thumb < 0;
    if (!joins_pending) {
        resolve_pending(engine, event.time); // a further key ends the pending span
    }
    break_taps(engine, event.time, side);
    // Must come before expire below: deciding the character may set this thumb key's `used`, which
    // press_thumb would wipe.
    press_thumb(engine, side, event);
    engine.held[slot] = {};
    engine.held[slot].role = Role::thumb;
    engine.held[slot].side = static_cast<std::uint8_t>(side);
    if (joins_pending) {
        pending.thumb = static_cast<std::int8_t>(side);
        pending.thumb_time = event.time;
        update_deadline(engine);
        // The outcome may be certain already. With R = 100 and a lead of 40 ms, 40 ms of span are
        // needed and have passed, so the shifted character goes out with this very press.
        expire(engine, event.time);
    }
    return finish(engine, &event, Disposition::swallow);
}

Reaction press_character(ConversionEngine& engine, const KeyEvent& event,
                         const InputContext& context, int slot, int group, int key) {
    const LayoutBlock& block = *engine.block;
    HeldKey& held = engine.held[slot];
    held = {};
    held.role = Role::converted;
    held.layer = static_cast<std::uint8_t>(engine.next_layer);
    held.key = static_cast<std::uint8_t>(key);
    // Kept from the press, so a character decided later, or repeated, is still typed for the input
    // mode it was struck in.
    held.input_mode = context.mode;
    // Cleared before the cell is sent, because a layer reference in that cell sets it again for
    // the following key.
    engine.next_layer = 0;

    const int base = group * modes_per_group;
    const int side = shifting_thumb(engine);
    // Shift takes precedence over a held thumb key. That thumb key then shifts nothing here, so
    // its own key is sent first if it still counts as struck alone.
    if (held_modifiers(engine) & shift_bits) {
        break_taps(engine, event.time, -1);
        held.mode = static_cast<std::uint8_t>(base + little_finger);
    } else if (!group_has_thumb_shift(block, group)) {
        break_taps(engine, event.time, -1);
        held.mode = static_cast<std::uint8_t>(base);
    } else if (side >= 0) {
        // Marked used so that its release is no tap, and so that without continuous shift it won't
        // shift another character.
        engine.thumbs[side].used = true;
        held.mode = static_cast<std::uint8_t>(base + 1 + side);
    } else {
        // No thumb key can be struck alone now: one that could would be shifting.
        ConversionEngine::PendingCharacter& pending = engine.pending;
        pending = {};
        pending.active = true;
        pending.slot = static_cast<std::uint16_t>(slot);
        pending.key = held.key;
        pending.layer = held.layer;
        pending.group = static_cast<std::uint8_t>(group);
        pending.down_time = event.time;
        update_deadline(engine);
        // The key is swallowed with nothing sent for it yet; its strokes come with a later event
        // or at the deadline returned here.
        return finish(engine, &event, Disposition::swallow);
    }
    emit_held(engine, held);
    return finish(engine, &event, Disposition::swallow);
}

Reaction press_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context,
                   int slot) {
    const LayoutBlock& block = *engine.block;
    const int group = select_group(block, context);
    const std::uint8_t modifiers = held_modifiers(engine);
    // A key passes through when it has no slot, no group serves the input mode, a Ctrl, Alt or
    // Windows key is held, or the context blocks injection.
    if (slot < 0 || group == no_group || (modifiers & unconverted_bits) ||
        context.injection == Injection::blocked) {
        return press_other(engine, event, slot);
    }
    const bool shift = (modifiers & shift_bits) != 0;
    if (!shift && group_has_thumb_shift(block, group)) {
        // Tested before the pending character is resolved, since a thumb key is the one press that
        // may join it.
        if (const int side = thumb_side(block, event); side >= 0) {
            return press_thumb_key(engine, event, slot, side);
        }
    }
    // Any further key ends the pending span; its decision may set the layer read here.
    resolve_pending(engine, event.time);
    const int key = character_key(block, event);
    // With Shift held and no little-finger section the key passes, so the application gets its
    // usual shifted character. The same goes for a key that the current layer leaves empty.
    if (key < 0 || (shift && !group_has_little_finger_shift(block, group)) ||
        !layout_covers(block, engine.next_layer, group, key)) {
        return press_other(engine, event, slot);
    }
    return press_character(engine, event, context, slot, group, key);
}

Reaction repeat_key(ConversionEngine& engine, const KeyEvent& event, int slot) {
    const HeldKey held = engine.held[slot];
    switch (held.role) {
    case Role::none:
    case Role::passed:
        return finish(engine, &event, Disposition::pass);
    case Role::converted:
        // A repeat while the character still waits ends its span. The press is typed first, and
        // the repeat then adds a second one if key_repeat is on.
        if (engine.pending.active && engine.pending.slot == slot) {
            decide(engine, event.time);
        }
        if (engine.block->key_repeat != 0) {
            // Reads the slot anew and not the copy `held`, because decide may just have stored the
            // mode there.
            emit_held(engine, engine.held[slot]);
        }
        return finish(engine, &event, Disposition::swallow);
    case Role::thumb: {
        const int side = held.side;
        if (engine.pending.active && engine.pending.thumb == side) {
            decide(engine, event.time);
        }
        const bool repeat =
            thumb_option(engine.block->left_repeat, engine.block->right_repeat, side);
        // Nothing has been sent for the press so far, so the first repeat sends the own key twice
        // and each later one sends it once. A thumb key that has shifted a character doesn't
        // repeat.
        if (repeat && !engine.thumbs[side].used) {
            if (!engine.thumbs[side].own_key_sent) {
                emit_own_key(engine, side); // the press itself
            }
            emit_own_key(engine, side);
        }
        return finish(engine, &event, Disposition::swallow);
    }
    }
    return finish(engine, &event, Disposition::pass);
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
        // Released before its deadline, the character gets its real press span, which decides
        // whether the thumb key came early enough. The slot is cleared afterwards, as decide
        // writes to it and reads it.
        if (engine.pending.active && engine.pending.slot == slot) {
            decide(engine, event.time);
        }
        engine.held[slot] = {};
        return finish(engine, &event, Disposition::swallow);
    case Role::thumb: {
        const int side = held.side;
        engine.held[slot] = {};
        ConversionEngine::PendingCharacter& pending = engine.pending;
        // The two scan codes of one setting can both be held as the same side. The first release
        // clears `down`, so the second can't send another tap.
        const bool was_down = engine.thumbs[side].down;
        engine.thumbs[side].down = false;
        // While the character is undecided the thumb key may yet turn out to have shifted it, so
        // the release is noted with its time and no tap is sent now.
        if (pending.active && pending.thumb == side && !pending.thumb_released) {
            pending.thumb_released = true; // its tap is decided with the character
            pending.thumb_release_time = event.time;
        } else if (was_down && is_tap(engine, side, event.time)) {
            emit_own_key(engine, side);
        }
        return finish(engine, &event, Disposition::swallow);
    }
    }
    return finish(engine, &event, Disposition::pass);
}

Reaction convert_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context) {
    if (engine.block == nullptr || event.virtual_key == vk_packet) {
        return finish(engine, nullptr, Disposition::pass);
    }
    // Comes first, so a character whose deadline has passed is decided as the timer would have
    // done, before this event can affect it.
    expire(engine, event.time);
    const int slot = key_slot(event);
    // Releases go by the slot's role and ignore the context, so a key swallowed at its press is
    // also swallowed at its release after the IME mode changes.
    if (!event.down) {
        return release_key(engine, event, slot);
    }
    if (slot >= 0 && engine.held[slot].role != Role::none) {
        return repeat_key(engine, event, slot);
    }
    return press_key(engine, event, context, slot);
}

} // namespace

Reaction handle_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context) {
    begin(engine);
    const Reaction reaction = convert_key(engine, event, context);
    // Runs also when there is no block or the event passed untouched, so the modifier state is
    // right once conversion begins.
    follow_modifier(engine, event);
    return reaction;
}

Reaction handle_timer(ConversionEngine& engine, std::uint32_t now) {
    begin(engine);
    if (engine.block != nullptr) {
        // A timer that fires early decides nothing, and the reaction gives the same deadline
        // again.
        expire(engine, now);
    }
    return finish(engine, nullptr, Disposition::swallow);
}

Reaction resolve_all(ConversionEngine& engine, std::uint32_t now) {
    begin(engine);
    if (engine.block != nullptr) {
        resolve_pending(engine, now);
    }
    for (ConversionEngine::ThumbKey& thumb : engine.thumbs) {
        // The roles in `held` stay as they are, so keys still down are handled consistently when
        // they are released.
        thumb.used = thumb.used || thumb.down; // a held thumb key no longer counts as struck alone
    }
    engine.next_layer = 0;
    return finish(engine, nullptr, Disposition::swallow);
}

// Forgets the keys and their timing but leaves the block, the typing layout and the count of
// dropped strokes as they were.
void reset_engine(ConversionEngine& engine) {
    engine.held = {};
    engine.pending = {};
    engine.thumbs = {};
    engine.press_counter = 0;
    engine.next_layer = 0;
    engine.modifier_keys = 0;
    engine.unsided_modifiers = 0;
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
    // Ctrl, Alt and Windows are given without a side, so they are kept apart until a release of
    // either side's key clears them; Shift comes with its side and goes straight to the key bits.
    engine.unsided_modifiers = held & unconverted_bits;
}

// For a key that is already down: as a passed key its repeats and release reach the application,
// and it is converted from its next press on.
void adopt_held_key(ConversionEngine& engine, const KeyEvent& key) {
    const int slot = key_slot(key);
    if (slot >= 0) {
        engine.held[slot] = {};
        engine.held[slot].role = Role::passed;
    }
}

void output_failed(ConversionEngine& engine, const KeyEvent& event) {
    const int slot = key_slot(event);
    if (slot < 0 || !event.down) {
        return; // a key-up: the key's role is already forgotten, and the event now passes
    }
    HeldKey& held = engine.held[slot];
    // The character will not be typed by the engine, so it must not be decided later. Its key
    // becomes a passed one below, and its repeats and release then go to the application.
    if (engine.pending.active && engine.pending.slot == slot) {
        engine.pending = {};
    }
    if (held.role == Role::thumb) {
        if (engine.pending.active && engine.pending.thumb == held.side) {
            // Detaches the thumb key from a character still waiting, so that decide doesn't apply
            // a shift from a key that now passes.
            engine.pending.thumb = -1;
        }
        engine.thumbs[held.side] = {};
    }
    held = {};
    held.role = Role::passed;
}

} // namespace hotaru
