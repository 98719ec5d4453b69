// The conversion engine of the hook library, hotaru-tune and the tests: a pure state machine. Key
// events and the input context go in; what to do with the event (pass or swallow), the keystrokes
// or characters to send first and the timer the engine wants come out. It only reads the block, and
// reads it as untrusted input: every count, index and flag is checked before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "block/layout_block.h"

namespace hotaru {

// The longest a character key waits for its decision, and so the longest span it can have: a
// thumb key shifts it when the two are held together for at least thumb_shift_range percent of
// its span.
inline constexpr std::uint32_t decision_bound_ms = 200;

// Whether `now` has reached `deadline` on the wrapping millisecond clock.
constexpr bool reached(std::uint32_t now, std::uint32_t deadline) {
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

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

// Whether conversion may reach the focused place.
enum class Injection : std::uint8_t {
    allowed,  // output can be sent to the focused window
    kept_out, // conversion is kept out of it: the output could not go there (a program at a
              // higher integrity level, SendInput refused) or must not (a program the user
              // excluded, a password field). Every key passes unconverted; keys whose key-down
              // was already swallowed still have their key-ups swallowed, so nothing is left down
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

// The virtual-key code of Backspace, the key that erases a provisional output.
inline constexpr std::uint16_t vk_backspace = 0x08;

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

// The cell a character key's press was decided as: what it types, and so whether and with which
// thumb key it was shifted. `press` is the number the press got (Reaction::press).
struct CellDecision {
    std::uint32_t press = 0;
    std::uint8_t layer = 0;
    std::uint8_t mode = 0; // ShiftMode 0..11
    std::uint8_t key = 0;  // key index
};

// At most one decision for the character that was waiting and one for the key pressed now.
inline constexpr std::size_t max_decisions = 2;

// What the caller does: send `output` in order, then pass or swallow the event, and keep the
// engine's one timer: call handle_timer at `deadline`; no deadline, no timer. `press` numbers a
// key event that is a key's press (not its auto-repeat or key-up), counting from 1 since the
// engine was made or reset; `decisions` name the cells whose output `output` holds, in order
// (in zero-delay mode a decision that keeps the cell its press sent holds none of it).
struct Reaction {
    Disposition disposition = Disposition::pass;
    std::span<const Stroke> output;
    std::optional<std::uint32_t> deadline;
    std::optional<std::uint32_t> press;
    std::span<const CellDecision> decisions;
};

// Two output cells' worth of the longest conversion (50 codes of three shifted romaji
// letters, Shift lifted around them), the thumb keys' own keys and a replayed event; in
// zero-delay mode one of the two is a character cell sent at a press (at most 50 kana of two
// shifted kana keys), and the Backspaces that erase one.
inline constexpr std::size_t max_output_strokes = 1280;

// Key slots: scan codes 1..255, plain and extended.
inline constexpr std::size_t key_slot_count = 512;

// A key the output holds down in the application.
struct OutputKey {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
};

// The engine's state: the keys held and how each was handled, the character waiting for its
// decision, the thumb keys, the modifiers, the keys the output holds down and the output buffer.
// Defined and changed only by the engine; callers hold it through EngineHandle.
struct ConversionEngine;

struct EngineDeleter {
    void operator()(ConversionEngine* engine) const;
};
using EngineHandle = std::unique_ptr<ConversionEngine, EngineDeleter>;

// A fresh engine, in the state of a freshly installed hook, reading `block` (null: every key
// passes) and typing ASCII characters with the keys of `layout`.
EngineHandle make_engine(const LayoutBlock* block = nullptr, const TypingLayout& layout = {});

// Whether the layout in the block defines the thumb-shift sections of a section group: 0 kana,
// 1 romaji, 2 alphanumeric.
bool group_has_thumb_shift(const LayoutBlock& block, int group);

// Which thumb key the block's settings make of the event's key: 0 the left one, 1 the right one,
// -1 neither.
int thumb_side(const LayoutBlock& block, const KeyEvent& event);

// The block the engine reads from now on; null: every key passes.
void use_block(ConversionEngine& engine, const LayoutBlock* block);

// The keyboard layout ASCII characters are typed with from now on.
void use_typing_layout(ConversionEngine& engine, const TypingLayout& layout);

// One key event from the keyboard (or from another program's injected input).
Reaction handle_key(ConversionEngine& engine, const KeyEvent& event, const InputContext& context);

// The engine's timer has run out at `now`.
Reaction handle_timer(ConversionEngine& engine, std::uint32_t now);

// Decides everything pending at once (focus change, conversion switched off) and releases every
// key the output holds down. Keys still held keep their roles, so their key-ups are still swallowed
// or passed as their key-downs were.
Reaction resolve_all(ConversionEngine& engine, std::uint32_t now);

// The output goes to another window from now on (the focus moved): a character sent at its
// press in zero-delay mode stays in the window that had the focus, no Backspace follows it
// there, and its decision goes out in full. Called before resolve_all.
void focus_moved(ConversionEngine& engine);

// Forgets every key and decision: the state of a freshly installed hook. The block and the
// typing layout stay.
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
