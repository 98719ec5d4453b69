/*
 * Spells kana output codes in two ways, as romaji letters and as keys of the JIS kana arrangement,
 * using constant tables indexed by code. A plain kana takes one key, while a voiced or semi-voiced
 * one is split by code arithmetic into its base kana and a mark, each looked up in the same key
 * table. The romaji table also serves in reverse, to tell whether letters typed so far form a kana
 * or could still become one. Nothing here keeps state, so calls may come in any order.
 */
#include "engine/kana_output.h"

#include <array>
#include <string_view>

#include "block/output_code.h"

namespace hotaru {
namespace {

// Small kana as the IMEs' "l" prefix spells them; ん doubled so a following vowel cannot join it.
constexpr std::array<const char*, last_kana_code> romaji_by_code{
    ".",   "[",   "]",  ",",  "/",  "wo", "la", "li", "lu", "le",    "lo",    "lya", "lyu",
    "lyo", "ltu", "-",  "a",  "i",  "u",  "e",  "o",  "ka", "ki",    "ku",    "ke",  "ko",
    "sa",  "si",  "su", "se", "so", "ta", "ti", "tu", "te", "to",    "na",    "ni",  "nu",
    "ne",  "no",  "ha", "hi", "hu", "he", "ho", "ma", "mi", "mu",    "me",    "mo",  "ya",
    "yu",  "yo",  "ra", "ri", "ru", "re", "ro", "wa", "nn", nullptr, nullptr, "ga",  "gi",
    "gu",  "ge",  "go", "za", "zi", "zu", "ze", "zo", "da", "di",    "du",    "de",  "do",
    "ba",  "bi",  "bu", "be", "bo", "pa", "pi", "pu", "pe", "po",    "vu",
};

// The JIS keyboard's virtual-key codes of the keys the kana arrangement uses.
constexpr std::uint16_t jis_virtual_key(std::uint8_t scan) {
    // Digit and letter keys have their ASCII character as virtual-key code, so each run of
    // adjacent scan codes can index a string. The number row ends in 0, as the keys do: scan 0x0B
    // gives index 9, '0'.
    constexpr std::string_view number_row = "1234567890";
    constexpr std::string_view upper_row = "QWERTYUIOP";
    constexpr std::string_view home_row = "ASDFGHJKL";
    constexpr std::string_view lower_row = "ZXCVBNM";
    if (scan >= 0x02 && scan <= 0x0B) {
        return static_cast<std::uint16_t>(number_row[scan - 0x02]);
    }
    if (scan >= 0x10 && scan <= 0x19) {
        return static_cast<std::uint16_t>(upper_row[scan - 0x10]);
    }
    if (scan >= 0x1E && scan <= 0x26) {
        return static_cast<std::uint16_t>(home_row[scan - 0x1E]);
    }
    if (scan >= 0x2C && scan <= 0x32) {
        return static_cast<std::uint16_t>(lower_row[scan - 0x2C]);
    }
    switch (scan) {
    case 0x0C:
        return 0xBD; // - ほ
    case 0x0D:
        return 0xDE; // ^ へ
    case 0x7D:
        return 0xDC; // ¥ ー
    case 0x1A:
        return 0xC0; // @ ゛
    case 0x1B:
        return 0xDB; // [ ゜ 「
    case 0x27:
        return 0xBB; // ; れ
    case 0x28:
        return 0xBA; // : け
    case 0x2B:
        return 0xDD; // ] む 」
    case 0x33:
        return 0xBC; // , ね 、
    case 0x34:
        return 0xBE; // . る 。
    case 0x35:
        return 0xBF; // / め ・
    case 0x73:
        return 0xE2; // \ ろ
    // 0 means no key of the arrangement; a scan code added to the table below needs a range or
    // case here too.
    default:
        return 0;
    }
}

// A small kana shares its scan code with the full-sized one and differs only in `shift`: ぁ and あ
// are both 0x04.
struct KanaKey {
    std::uint8_t scan;
    bool shift;
};

// Codes 0x01..0x3F: the key of each kana of JIS X 0201 in the JIS kana arrangement.
constexpr std::array<KanaKey, 0x3F> jis_keys_by_code{{
    {0x34, true},  {0x1B, true},  {0x2B, true},  {0x33, true},  {0x35, true},  // 。「」、・
    {0x0B, true},  {0x04, true},  {0x12, true},  {0x05, true},  {0x06, true},  // をぁぃぅぇ
    {0x07, true},  {0x08, true},  {0x09, true},  {0x0A, true},  {0x2C, true},  // ぉゃゅょっ
    {0x7D, false}, {0x04, false}, {0x12, false}, {0x05, false}, {0x06, false}, // ーあいうえ
    {0x07, false}, {0x14, false}, {0x22, false}, {0x23, false}, {0x28, false}, // おかきくけ
    {0x30, false}, {0x2D, false}, {0x20, false}, {0x13, false}, {0x19, false}, // こさしすせ
    {0x2E, false}, {0x10, false}, {0x1E, false}, {0x2C, false}, {0x11, false}, // そたちつて
    {0x1F, false}, {0x16, false}, {0x17, false}, {0x02, false}, {0x33, false}, // となにぬね
    {0x25, false}, {0x21, false}, {0x2F, false}, {0x03, false}, {0x0D, false}, // のはひふへ
    {0x0C, false}, {0x24, false}, {0x31, false}, {0x2B, false}, {0x35, false}, // ほまみむめ
    {0x32, false}, {0x08, false}, {0x09, false}, {0x0A, false}, {0x18, false}, // もやゆよら
    {0x26, false}, {0x34, false}, {0x27, false}, {0x73, false}, {0x0B, false}, // りるれろわ
    {0x15, false}, {0x1A, false}, {0x1B, false},                               // ん゛゜
}};

constexpr OutputCode code_u = 0x13;
// The voiced codes run が..ど (15 codes), then ば..ぼ (5), which puts ぱ at 0x54.
constexpr OutputCode first_voiced_code = 0x40;
constexpr OutputCode first_semi_voiced_code = 0x54;
constexpr OutputCode code_ka = 0x16; // か..と: the bases of が..ど
constexpr OutputCode code_ha = 0x2A; // は..ほ: the bases of ば..ぼ and ぱ..ぽ

// Requires a code in 0x01..0x3F, as the index is not checked; composed kana must be split first.
JisKanaKey key_of(OutputCode code) {
    const KanaKey key = jis_keys_by_code[code - 1];
    return {key.scan, jis_virtual_key(key.scan), key.shift};
}

} // namespace

// Null for a code that is not a kana, and also for ゛ and ゜, which have a key but no romaji.
const char* kana_romaji(OutputCode code) {
    return code_kind(code) == CodeKind::kana ? romaji_by_code[code - first_kana_code] : nullptr;
}

// The comparison is case-sensitive. "k" is a beginning, "ka" a kana and "ky" none; a lone "n" is
// only a beginning, since ん is "nn". Empty letters count as a beginning, because every spelling
// starts with them.
RomajiMatch match_romaji(std::string_view letters) {
    RomajiMatch match = RomajiMatch::none;
    for (const char* romaji : romaji_by_code) {
        // A string_view must not be built from a null pointer, so the two marks are skipped.
        if (romaji == nullptr) {
            continue;
        }
        const std::string_view spelling = romaji;
        if (spelling == letters) {
            return RomajiMatch::kana;
        }
        // Only remembered, not returned, so that an exact spelling further on still wins.
        if (spelling.starts_with(letters)) {
            match = RomajiMatch::beginning;
        }
    }
    return match;
}

// Returns how many entries of `keys` were filled, in typing order; the entries beyond that count
// are left untouched.
int jis_kana_keys(OutputCode code, JisKanaKey (&keys)[2]) {
    if (code_kind(code) != CodeKind::kana) {
        return 0;
    }
    if (code < first_voiced_code) {
        keys[0] = key_of(code);
        return 1;
    }
    // These defaults are already the answer for ヴ, which matches no branch below.
    OutputCode base = code_u;
    OutputCode mark = voiced_mark_code;
    // Each run keeps the order of its bases, so the offset carries over: げ 0x43 is 3 past が,
    // giving 0x16 + 3 = 0x19, け. ぷ 0x56 is 2 past ぱ, giving 0x2A + 2 = 0x2C, ふ.
    if (code < first_voiced_code + 15) {
        base = static_cast<OutputCode>(code_ka + (code - first_voiced_code));
    } else if (code < first_semi_voiced_code) {
        base = static_cast<OutputCode>(code_ha + (code - first_voiced_code - 15));
    } else if (code < last_kana_code) { // ヴ, the last, is う + ゛
        base = static_cast<OutputCode>(code_ha + (code - first_semi_voiced_code));
        mark = semi_voiced_mark_code;
    }
    // The base goes first because the mark applies to the kana typed before it.
    keys[0] = key_of(base);
    keys[1] = key_of(mark);
    return 2;
}

} // namespace hotaru
