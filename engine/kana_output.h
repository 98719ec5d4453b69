// How the kana codes of a cell are typed for an IME: as romaji for a romaji-input IME, or as the
// keys of the JIS kana arrangement for a kana-input IME (as characters, without one, they are the
// block's kana_character).
#pragma once

#include <cstdint>
#include <string_view>

#include "block/output_code.h"

namespace hotaru {

// The romaji an IME turns into the kana, in lower-case ASCII; null for ゛ and ゜, which have none.
const char* kana_romaji(OutputCode code);

// How letters typed into a romaji IME stand against the romaji above: they spell a kana (the IME
// turns them into it at the last letter), begin one (the IME holds them), or neither.
enum class RomajiMatch : std::uint8_t { kana, beginning, none };
RomajiMatch match_romaji(std::string_view letters);

// One key of the JIS kana arrangement: its scan code, its virtual-key code on a JIS keyboard and
// whether Shift is needed (the small kana and the punctuation).
struct JisKanaKey {
    std::uint8_t scan_code = 0;
    std::uint16_t virtual_key = 0;
    bool shift = false;
};

// The keys that type a kana code: one, or two for a voiced or semi-voiced kana (the unvoiced
// kana's key, then ゛ or ゜). Returns how many of `keys` it filled.
int jis_kana_keys(OutputCode code, JisKanaKey (&keys)[2]);

} // namespace hotaru
