// What a text field ends up showing for the strokes it receives, Backspace applied: without an
// IME every character and every typed key is one entry; a romaji IME composes letters into kana
// (a letter waits while it may still begin one) and a kana IME takes the JIS kana keys, joining
// ゛ and ゜ to the kana before them; Backspace takes away a waiting letter, else the last entry.
#pragma once

#include <string>

#include <string_view>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/kana_output.h"

namespace hotaru::testing_fixture {

struct FieldModel {
    InputMode mode = InputMode::ime_off;
    TypingLayout layout; // the keyboard's keys, which a romaji IME reads as letters
    std::u16string text;
    std::string letters; // romaji waiting in the IME
    bool shift = false;

    void receive(const Stroke& stroke) {
        if (stroke.kind == Stroke::Kind::character) {
            flush_letters();
            text += stroke.character;
            return;
        }
        if (stroke.virtual_key == 0xA0 || stroke.virtual_key == 0xA1) {
            shift = stroke.kind == Stroke::Kind::key_down;
            return;
        }
        if (stroke.kind != Stroke::Kind::key_down) {
            return;
        }
        if (stroke.virtual_key == 0x08) {
            if (!letters.empty()) {
                letters.pop_back();
            } else if (!text.empty()) {
                text.pop_back();
            }
            return;
        }
        if (mode == InputMode::romaji_input && !shift && compose_romaji(stroke)) {
            return;
        }
        if (mode == InputMode::kana_input && compose_kana(stroke)) {
            return;
        }
        flush_letters();
        text += key_entry(stroke.virtual_key);
    }

    void receive_all(const std::vector<Stroke>& strokes) {
        for (const Stroke& stroke : strokes) {
            receive(stroke);
        }
    }

    // The text with any waiting letters as they are.
    std::u16string shown() const {
        std::u16string all = text;
        for (char letter : letters) {
            all += static_cast<char16_t>(letter);
        }
        return all;
    }

  private:
    char16_t key_entry(std::uint16_t virtual_key) const {
        return static_cast<char16_t>(0xE000 + virtual_key + (shift ? 0x100 : 0));
    }

    void flush_letters() {
        for (char letter : letters) {
            text += static_cast<char16_t>(letter);
        }
        letters.clear();
    }

    // The character an unshifted key types, 0 for none.
    char ascii_of(std::uint16_t virtual_key) const {
        for (char16_t c = TypingLayout::first; c <= TypingLayout::last; ++c) {
            const TypingLayout::Key& key = layout.keys[c - TypingLayout::first];
            if (key.virtual_key == virtual_key && !key.shift) {
                return static_cast<char>(c);
            }
        }
        return 0;
    }

    bool compose_romaji(const Stroke& stroke) {
        const char letter = ascii_of(stroke.virtual_key);
        if (letter == 0) {
            return false;
        }
        compose_letter(letter);
        return true;
    }

    // A letter that no longer fits the letters before it leaves them as they are and begins
    // anew, as an IME does with "lk".
    void compose_letter(char letter) {
        letters += letter;
        bool prefix = false;
        for (OutputCode code = first_kana_code; code <= last_kana_code; ++code) {
            const char* romaji = kana_romaji(code);
            if (romaji == nullptr) {
                continue;
            }
            if (letters == romaji) {
                letters.clear();
                text += kana_character(code);
                return;
            }
            prefix = prefix || std::string_view(romaji).starts_with(letters);
        }
        if (prefix) {
            return;
        }
        letters.pop_back();
        const bool alone = letters.empty();
        flush_letters();
        if (alone) {
            text += static_cast<char16_t>(letter);
        } else {
            compose_letter(letter);
        }
    }

    bool compose_kana(const Stroke& stroke) {
        for (OutputCode code = first_kana_code; code <= last_kana_code; ++code) {
            JisKanaKey keys[2];
            if (jis_kana_keys(code, keys) != 1 || keys[0].virtual_key != stroke.virtual_key ||
                keys[0].shift != shift) {
                continue;
            }
            if (is_sound_mark_code(code) && join_mark(code)) {
                return true;
            }
            text += kana_character(code);
            return true;
        }
        return false;
    }

    // ゛ or ゜ after a kana that takes it becomes the voiced kana.
    bool join_mark(OutputCode mark) {
        if (text.empty()) {
            return false;
        }
        for (OutputCode code = first_kana_code; code <= last_kana_code; ++code) {
            JisKanaKey keys[2];
            JisKanaKey mark_key[2];
            jis_kana_keys(mark, mark_key);
            if (jis_kana_keys(code, keys) != 2 || keys[1].virtual_key != mark_key[0].virtual_key) {
                continue;
            }
            for (OutputCode base = first_kana_code; base < voiced_mark_code; ++base) {
                JisKanaKey base_key[2];
                if (jis_kana_keys(base, base_key) == 1 &&
                    base_key[0].virtual_key == keys[0].virtual_key &&
                    base_key[0].shift == keys[0].shift && kana_character(base) == text.back()) {
                    text.back() = kana_character(code);
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace hotaru::testing_fixture
