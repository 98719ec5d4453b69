// The hook library's conversion engine: a pure state machine. Key events and the input context
// go in; what to do with the event (pass or swallow), the keystrokes or characters to send first
// and the timer the engine wants come out. It only reads the block, and reads it as untrusted
// input: every count, index and flag is checked before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "block/layout_block.h"

namespace hotaru {

// The longest a character key waits for its decision, and so the longest span it can have: a
// thumb key shifts it when the two are held together for at least thumb_shift_range percent of
// its span.
inline constexpr std::uint32_t decision_bound_ms = 200;

enum class InputMode : std::uint8_t {
    ime_off,      // no IME, or an IME in alphanumeric mode
    kana_input,   // IME on, kana typed by their JIS kana keys
    romaji_input, // IME on, kana typed in romaji
};

// Modifier bits of synchronise_modifiers: the keys physically held.
inline constexpr std::uint8_t left_shift_held = 0x01;
inline constexpr std::uint8_t right_shift_held = 0x02;
inline constexpr std::uint8_t control_held = 0x04;
inline constexpr std::uint8_t alt_held = 0x08;
inline constexpr std::uint8_t windows_held = 0x10;

// What the hook does with the event it was given.
enum class Disposition : std::uint8_t { pass, swallow };

enum class Injection : std::uint8_t {
    allowed, // output can be sent to the focused window
    blocked, // it cannot (a program at a higher integrity level, or SendInput refused): every
             // key passes unconverted; keys whose key-down was already swallowed still have
             // their key-ups swallowed, so nothing is left down
};

// Shift, Ctrl, Alt and Win are not part of the context: the engine follows them from the events
// it is given (see synchronise_modifiers).
struct InputContext {
    InputMode mode = InputMode::ime_off;
    Injection injection = Injection::allowed;
};

struct KeyEvent {
    std::uint16_t scan_code = 0;   // scan code set 1, without the extended prefix
    std::uint16_t virtual_key = 0; // 0 when the sender gave none
    bool extended = false;
    bool down = true;       // a key-down or its auto-repeat; false for a key-up
    std::uint32_t time = 0; // milliseconds, wrapping like the system tick count
};

// One piece of output. A character is sent as a Unicode key-down and key-up pair.
struct Stroke {
    enum class Kind : std::uint8_t { key_down, key_up, character };
    Kind kind = Kind::key_down;
    bool extended = false;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    char16_t character = 0;

    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The current keyboard layout as far as the engine needs it: the key (and whether Shift is
// needed) that types each printable ASCII character 0x21..0x7E. virtual_key 0: no such key.
struct TypingLayout {
    struct Key {
        std::uint16_t virtual_key = 0;
        std::uint16_t scan_code = 0;
        bool shift = false;
    };
    static constexpr char16_t first = 0x21;
    static constexpr char16_t last = 0x7E;
    std::array<Key, last - first + 1> keys{};
};

// What the caller does: send `output` in order, then pass or swallow the event, and keep the
// engine's one timer: call handle_timer at `deadline`; no deadline, no timer.
struct Reaction {
    Disposition disposition = Disposition::pass;
    std::span<const Stroke> output;
    std::optional<std::uint32_t> deadline;
};

// Two output cells' worth of the longest conversion (50 codes of three shifted romaji
// letters, Shift lifted around them), the thumb keys' own keys and a replayed event.
inline constexpr std::size_t max_output_strokes = 1280;

// Key slots: scan codes 1..255, plain and extended.
inline constexpr std::size_t key_slot_count = 512;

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

// A key the output holds down in the application.
struct OutputKey {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
};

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
        // From `deadline` on (the bound at most) the decision is certain if nothing happens
        // before: `certain` when that lies before the bound, else whatever the span gives then.
        std::uint32_t deadline = 0;
        CharacterShift certain = CharacterShift::unshifted;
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

    int next_layer = 0; // the layer the next character key reads (a one-shot prefix)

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
    std::uint64_t dropped_strokes = 0; // strokes that did not fit the output buffer
};

// One key event from the keyboard (or from another program's injected input).
Reaction handle_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context);

// The engine's timer has run out at `now`.
Reaction handle_timer(ConversionEngine& engine, std::uint32_t now);

// Decides everything pending at once (focus change, conversion switched off) and releases every
// key in the ledger. Keys still held keep their roles, so their key-ups are still swallowed or
// passed as their key-downs were.
Reaction resolve_all(ConversionEngine& engine, std::uint32_t now);

// Forgets every key and decision: the state of a freshly installed hook.
void reset_engine(ConversionEngine& engine);

// The modifier bits (left_shift_held, ...) physically held, read once by the caller when the
// hook is installed and on a focus change.
void synchronise_modifiers(ConversionEngine& engine, std::uint8_t held);

// A key already down when the hook is installed: it keeps passing as it is, its auto-repeats
// and its key-up too.
void adopt_held_key(ConversionEngine& engine, const KeyEvent& key);

// The output of the handle_key call for `event` could not be sent: the engine forgets what it
// decided for the event's key and makes it a passed key (its repeats and key-up pass); the
// caller then passes `event` itself.
void output_failed(ConversionEngine& engine, const KeyEvent& event);

} // namespace hotaru
