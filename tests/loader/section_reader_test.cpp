/*
 * Feeds layout files, written as byte strings, to the section reader and compares what comes back.
 * The bytes go through decode_section_file, which settles the encoding; read_section then copies
 * one section, found by name or by layer and mode, into a buffer of a given size, and
 * list_sections gives the sections with their line numbers. The helpers put each read into a
 * Reading, so its text and any write past the buffer can be checked from the same read. The
 * delivered text is a run of lines, each ended by a NUL, with one more NUL after the last. The
 * final test calls the code page 932 decoder directly.
 */
#include "loader/section_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "loader/cp932.h"

namespace hotaru {
namespace {

using namespace std::string_literals;

// Counted in UTF-16 units, not bytes. The 4094 and 4095 expected by the tests of long sections
// follow from this value.
constexpr std::size_t section_buffer_units = 4096;
// Not zero, so a unit the reader left alone cannot pass for one of its NULs.
constexpr char16_t untouched = 0xAAAA;
// "[シフト無し]" in Shift-JIS: a section the loader reads, whose header is no UTF-8.
#define SHIFT_JIS_HEADER "[\x83V\x83t\x83g\x96\xB3\x82\xB5]"

std::span<const unsigned char> as_bytes(const std::string& bytes) {
    // A view only: the string must outlive it. A temporary string lasts to the end of the full
    // expression, so the decoding call has to stand in the same expression.
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// The buffer as read_section leaves it, with a guard area behind it that must stay untouched.
struct Reading {
    std::vector<char16_t> units;
    // The size the reader was told; units holds 16 more behind it as the guard area.
    std::size_t size;

    // The delivered lines, each with its NUL, without the final NUL.
    std::u16string text() const {
        // Steps from line to line until a line would be empty, which is the final NUL. For x, NUL,
        // y, NUL, NUL it stops at index 4 and returns the first four units. It relies on that
        // double NUL, having no bound of its own.
        std::size_t end = 0;
        while (units[end] != 0) {
            while (units[end] != 0) {
                ++end;
            }
            ++end;
        }
        return std::u16string(units.data(), end);
    }
    bool guard_untouched() const {
        for (std::size_t i = size; i < units.size(); ++i) {
            if (units[i] != untouched) {
                return false;
            }
        }
        return true;
    }
};

Reading read(const SectionFile& file, std::u16string_view name,
             std::size_t size = section_buffer_units) {
    Reading reading{std::vector<char16_t>(size + 16, untouched), size};
    read_section(file, name, reading.units.data(), size);
    return reading;
}

Reading read(const SectionFile& file, int layer, int mode) {
    Reading reading{std::vector<char16_t>(section_buffer_units + 16, untouched),
                    section_buffer_units};
    read_section(file, layer, mode, reading.units.data(), section_buffer_units);
    return reading;
}

std::u16string read_text(const std::string& bytes, std::u16string_view name) {
    return read(decode_section_file(as_bytes(bytes)), name).text();
}

std::string utf16le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Units are written one by one without pairing surrogates, so a lone high surrogate can be put
    // at the end of a file.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string utf16be(std::u16string_view text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

struct LineCase {
    const char* rule;
    std::string file;
    std::u16string name;
    std::u16string expected; // each line followed by its NUL
};

// Where a line has '=', the first one splits it: "k2 = v = w" keeps the blanks around the second.
// In a run of lines with an empty key only the first is delivered; a blank line does not end the
// run, but a comment or a line with another key does. A line cut to nothing by a NUL also counts
// as an empty key, which is why "=w" is dropped after it.
TEST(SectionReader, LinesOfASection) {
    // Texts that hold a NUL carry the s suffix: a plain literal would be converted as a C string
    // and end at its first NUL.
    const LineCase cases[] = {
        {"lines in file order", "[a]\nx,y\nz\n[b]\nw\n", u"a", u"x,y\0z\0"s},
        {"the last line needs no line end", "[a]\nx\ny", u"a", u"x\0y\0"s},
        {"CRLF line ends", "[a]\r\nx\r\ny\r\n", u"a", u"x\0y\0"s},
        {"CR line ends", "[a]\rx\ry\r[b]\rz\r", u"a", u"x\0y\0"s},
        {"mixed line ends", "[a]\nx\r\ny\rz\n", u"a", u"x\0y\0z\0"s},
        {"blank and blank-only lines are skipped", "[a]\n\nx\n \t \r\n\r\ny\n", u"a", u"x\0y\0"s},
        {"surrounding blanks are trimmed", "[a]\n  x, y \t\n\x1Az\x1A\n\vw\f\n", u"a",
         u"x, y\0z\0w\0"s},
        {"an ideographic space is not a blank", "[a]\n\xE3\x80\x80x\xE3\x80\x80\n", u"a",
         u"\u3000x\u3000\0"s},
        {"lines starting with ';' are comments", "[a]\n;c\n  ;d\nx;y\n#e\n", u"a", u"x;y\0#e\0"s},
        {"key=value loses the blanks around '='", "[a]\n k = v \nk2\t=\tv = w\n", u"a",
         u"k=v\0k2=v = w\0"s},
        {"an empty key or value is kept", "[a]\nk=\n = v\n", u"a", u"k=\0=v\0"s},
        {"of a run of empty keys only the first is kept", "[a]\n=v\n  =  \n\n=w\nx\n=y\n", u"a",
         u"=v\0x\0=y\0"s},
        {"a comment ends a run of empty keys", "[a]\n=\n;c\n=\n", u"a", u"=\0=\0"s},
        {"a line that starts with NUL has an empty key", "[a]\n=v\n\0y\n=w\n"s, u"a", u"=v\0"s},
        {"repeated keys are all delivered", "[a]\nk=1\nk=2\n", u"a", u"k=1\0k=2\0"s},
        {"a missing section is empty", "[a]\nx\n", u"b", u""},
        {"a section without lines is empty", "[a]\n;c\n\n[b]\nx\n", u"a", u""},
        {"section names match regardless of ASCII case", "[AbC]\nx\n", u"aBc", u"x\0"s},
        {"only ASCII letters are folded", "[\xEF\xBD\x81]\nx\n", u"\uFF21", u""},
        {"the first section of a name wins", "[a]\nx\n[A]\ny\n[a]\nz\n", u"a", u"x\0"s},
        {"an empty first section still wins", "[a]\n[b]\nx\n[a]\ny\n", u"a", u""},
        {"blanks around and inside the brackets", "  [ a ]  \nx\n", u"a", u"x\0"s},
        {"the name is not trimmed when read", "[a]\nx\n", u" a", u""},
        {"text after the closing bracket is ignored", "[a]junk\nx\n", u"a", u"x\0"s},
        {"the name runs to the last ']'", "[a]]\nx\n", u"a]", u"x\0"s},
        {"a '[' line without ']' is a line", "[a]\n[b\nx\n", u"a", u"[b\0x\0"s},
        {"lines before the first header form the unnamed section", "x\n[a]\ny\n", u"", u"x\0"s},
        {"a NUL cuts the line", "[a]\nx\0y\nz\n"s, u"a", u"x\0z\0"s},
        {"a line that starts with NUL is dropped", "[a]\n\0y\nz\n"s, u"a", u"z\0"s},
        {"kana lines", "[シフト無し]\nあ,い,う\n", u"シフト無し", u"あ,い,う\0"s},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(read_text(c.file, c.name), c.expected) << c.rule;
    }
}

TEST(SectionReader, Encodings) {
    const std::u16string text = u"[シフト無し]\r\nあ,い\r\n";
    const std::u16string expected = u"あ,い\0"s;
    // The same two lines in each encoding, so one expected text serves for all. The stray 0x41
    // makes the length odd, and the half unit must not reach the text.
    const struct {
        const char* rule;
        std::string file;
        TextEncoding encoding;
    } cases[] = {
        {"UTF-8 without byte-order mark", "[シフト無し]\r\nあ,い\r\n", TextEncoding::utf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[シフト無し]\r\nあ,い\r\n",
         TextEncoding::utf8_with_bom},
        {"UTF-16 LE with byte-order mark", utf16le(text), TextEncoding::utf16le},
        {"UTF-16 BE with byte-order mark", utf16be(text), TextEncoding::utf16be},
        {"UTF-16 LE with a stray last byte", utf16le(text) + "\x41", TextEncoding::utf16le},
        {"Shift-JIS", "[\x83V\x83t\x83g\x96\xB3\x82\xB5]\r\n\x82\xA0,\x82\xA2\r\n",
         TextEncoding::shift_jis},
    };
    for (const auto& c : cases) {
        const SectionFile file = decode_section_file(as_bytes(c.file));
        EXPECT_EQ(read(file, u"シフト無し").text(), expected) << c.rule;
        // シフト無し is the name of layer 0 and mode 0, so both ways of reading must find the same
        // section.
        EXPECT_EQ(read(file, 0, 0).text(), expected) << c.rule;
        EXPECT_EQ(file.encoding, c.encoding) << c.rule;
    }
}

// An editor's stray byte in a UTF-8 file: in a comment line, which no section hands out, the file
// stays UTF-8 and its sections load; anywhere else the file is Shift-JIS, as every real Shift-JIS
// layout is by its headers.
TEST(SectionReader, StrayBytesWhereTheLoaderLooksDecideTheEncoding) {
    // Each line holds one E9, which opens a three-byte character in UTF-8 but is followed by a
    // line end. One such comment leaves the file UTF-8; 1025 of them do not.
    const std::string many_broken_comments = [] {
        std::string text = "[シフト無し]\nあ,い\n";
        for (int n = 0; n < 1025; ++n) {
            text += "; caf\xE9\n";
        }
        return text;
    }();
    const struct {
        const char* rule;
        std::string file;
        TextEncoding encoding;
        // What layer 0 and mode 0 deliver. It is empty where a UTF-8 file is taken for Shift-JIS:
        // the bytes of its header then spell other characters, and no section has the name any
        // more. The last case has its header in Shift-JIS and so delivers its row.
        std::u16string no_shift;
    } cases[] = {
        {"a comment line in a section the loader reads", "[シフト無し]\n; caf\xE9\nあ,い\n",
         TextEncoding::utf8, u"あ,い\0"s},
        {"a comment before the first header", "; caf\xE9\n[シフト無し]\nあ,い\n",
         TextEncoding::utf8, u"あ,い\0"s},
        {"an indented comment in a section the loader never reads",
         "[メモ]\n  ;caf\xE9\n[シフト無し]\nあ,い\n", TextEncoding::utf8, u"あ,い\0"s},
        {"a line of a section the loader never reads", "[メモ]\ncaf\xE9\n[シフト無し]\nあ,い\n",
         TextEncoding::shift_jis, u""s},
        {"a row the loader reads", "[シフト無し]\nあ,\xE9\n", TextEncoding::shift_jis, u""s},
        {"a header", "[メモ\xE9]\n[シフト無し]\nあ,い\n", TextEncoding::shift_jis, u""s},
        {"more ill-formed parts than a stray byte or two", many_broken_comments,
         TextEncoding::shift_jis, u""s},
        {"a Shift-JIS layout with Shift-JIS comments",
         "; \x83\x81\x83\x82\n" SHIFT_JIS_HEADER "\n; \x83\x81\x83\x82\n\x82\xA0,\x82\xA2\n",
         TextEncoding::shift_jis, u"あ,い\0"s},
    };
    for (const auto& c : cases) {
        const SectionFile file = decode_section_file(as_bytes(c.file));
        EXPECT_EQ(file.encoding, c.encoding) << c.rule;
        EXPECT_EQ(read(file, 0, 0).text(), c.no_shift) << c.rule;
    }
}

// The bytes of a file read only up to a cut: a character that the cut splits is dropped and
// says nothing about the encoding. The same bytes as a whole file are a broken end.
TEST(SectionReader, FileCutInsideACharacter) {
    // The same bytes can differ by their end alone: x E3 81 cut gives x as UTF-8, while as a whole
    // file it is Shift-JIS, where E3 81 is the pair for U+7E3A. Pairs have to be followed from the
    // start: in 88 9F the last byte could be a lead byte by its value, but it is the second half
    // of a pair and must be kept.
    const struct {
        const char* rule;
        std::string bytes;
        FileEnd end;
        TextEncoding encoding;
        std::u16string expected;
    } cases[] = {
        {"UTF-8 cut after the lead byte", "[a]\nあ,\xE3", FileEnd::cut, TextEncoding::utf8,
         u"あ,\0"s},
        {"UTF-8 cut after a trail byte", "[a]\nx\xE3\x81", FileEnd::cut, TextEncoding::utf8,
         u"x\0"s},
        {"UTF-8 cut inside four bytes", "[a]\nあ\xF0\x9F\x98", FileEnd::cut, TextEncoding::utf8,
         u"あ\0"s},
        {"UTF-8 with byte-order mark cut", "\xEF\xBB\xBF[a]\nあ\xE3\x81", FileEnd::cut,
         TextEncoding::utf8_with_bom, u"あ\0"s},
        {"a whole file that ends inside a character is not UTF-8", "[a]\nx\xE3\x81", FileEnd::whole,
         TextEncoding::shift_jis, u"x\u7E3A\0"s},
        {"an ill-formed sequence before the cut is still not UTF-8", "[a]\nx\x80y\xE3",
         FileEnd::cut, TextEncoding::shift_jis, u"x\u0080y\0"s},
        {"Shift-JIS cut after a lead byte", "[a]\n\x82\xA0\x80\x82", FileEnd::cut,
         TextEncoding::shift_jis, u"\u3042\u0080\0"s},
        {"Shift-JIS cut after a pair of lead bytes", "[a]\n\x82\xA0\x80\x88\x9F", FileEnd::cut,
         TextEncoding::shift_jis, u"\u3042\u0080\u4E9C\0"s},
        {"Shift-JIS lead byte at the end of a whole file", "[a]\n\x82\xA0\x80\x82", FileEnd::whole,
         TextEncoding::shift_jis, u"\u3042\u0080\u30FB\0"s},
        {"UTF-16 cut after a high surrogate", utf16le(u"[a]\nx\xD83D"), FileEnd::cut,
         TextEncoding::utf16le, u"x\0"s},
    };
    for (const auto& c : cases) {
        const SectionFile file = decode_section_file(as_bytes(c.bytes), c.end);
        EXPECT_EQ(file.encoding, c.encoding) << c.rule;
        EXPECT_EQ(read(file, u"a").text(), c.expected) << c.rule;
    }
}

TEST(SectionReader, InvalidAndTruncatedSequences) {
    // E3 81 is a valid beginning of a character, so it becomes one U+FFFD. In ED A0 80 the second
    // byte may not follow the first, so each byte is a part of its own and gives three; F4 90 80
    // 80 gives four for the same reason. In Shift-JIS a lead byte swallows the line end behind it,
    // which joins two lines, but not a NUL: that stays and cuts the line.
    const LineCase cases[] = {
        // With its byte-order mark the file stays UTF-8; each ill-formed part is one U+FFFD.
        {"UTF-8: a stray trail byte", "\xEF\xBB\xBF[a]\nx\x80y\n", u"a", u"x\uFFFDy\0"s},
        {"UTF-8: a truncated sequence", "\xEF\xBB\xBF[a]\nx\xE3\x81\n", u"a", u"x\uFFFD\0"s},
        {"UTF-8: an overlong form", "\xEF\xBB\xBF[a]\n\xC0\xAFx\n", u"a", u"\uFFFD\uFFFDx\0"s},
        {"UTF-8: an encoded surrogate", "\xEF\xBB\xBF[a]\n\xED\xA0\x80\n", u"a",
         u"\uFFFD\uFFFD\uFFFD\0"s},
        {"UTF-8: beyond U+10FFFF", "\xEF\xBB\xBF[a]\n\xF4\x90\x80\x80\n", u"a",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\0"s},
        {"UTF-8: four bytes make a surrogate pair", "[a]\n\xF0\x9F\x98\x80\n", u"a",
         u"\U0001F600\0"s},
        // Without a byte-order mark, text that is not valid UTF-8 is Shift-JIS.
        {"not UTF-8, so Shift-JIS", "[a]\n\xE3\x81\x82\xA0\n", u"a", u"\u7E3A\u3042\0"s},
        {"Shift-JIS: a lead byte at the end", "[a]\nx\x81", u"a", u"x\u30FB\0"s},
        {"Shift-JIS: a lead byte takes the line end with it", "[a]\n\x81\n\x82\xA0x\n", u"a",
         u"\u30FB\u3042x\0"s},
        {"Shift-JIS: a lead byte before NUL", "[a]\n\x82\0x\ny\n"s, u"a", u"\u30FB\0y\0"s},
        {"Shift-JIS: a pair that is no character", "[a]\n\x85\x40x\n", u"a", u"\u30FBx\0"s},
        {"Shift-JIS: single bytes without a character", "[a]\n\x80\xA0\xFD\xFE\xFF\xB1\n", u"a",
         u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3\uFF71\0"s},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(read_text(c.file, c.name), c.expected) << c.rule;
    }
}

TEST(SectionReader, CutToTheBuffer) {
    // Section a needs 13 units in full: seven for "abcdef" and its NUL, five for "ghij" and its
    // NUL, and the final NUL. A line is started when at least one unit fits besides those two
    // NULs. With size 10, seven are used and three remain, enough for g; with size 9 two remain,
    // and the second line is left out.
    const SectionFile file = decode_section_file(as_bytes("[a]\nabcdef\nghij\n[k]\nabc=def\nx\n"));
    const struct {
        const char* rule;
        std::u16string name;
        std::size_t size;
        std::u16string expected;
    } cases[] = {
        {"everything fits", u"a", 13, u"abcdef\0ghij\0"s},
        {"the line that does not fit is cut", u"a", 10, u"abcdef\0g\0"s},
        {"no line is started without room for a unit", u"a", 9, u"abcdef\0"s},
        {"a line that just fits", u"a", 8, u"abcdef\0"s},
        {"the first line cut", u"a", 5, u"abc\0"s},
        {"a key=value line cut after '='", u"k", 6, u"abc=\0"s},
        {"the smallest buffer with text", u"a", 3, u"a\0"s},
        {"no room for any text", u"a", 2, u""},
    };
    for (const auto& c : cases) {
        const Reading reading = read(file, c.name, c.size);
        EXPECT_EQ(reading.text(), c.expected) << c.rule;
        const std::size_t end = reading.text().size();
        // The final NUL stands at index end, so it must lie inside the size the reader was given.
        EXPECT_LT(end, c.size) << c.rule;
        EXPECT_TRUE(reading.guard_untouched()) << c.rule;
    }
}

TEST(SectionReader, EmptyTextEndsInTwoNuls) {
    // Filled with x beforehand, so that both zeros checked below must have been written by the
    // read.
    std::vector<char16_t> buffer(section_buffer_units, u'x');
    read_section(decode_section_file(as_bytes("[a]\nx\n")), u"b", buffer.data(), buffer.size());
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
}

// A section far longer than the buffer: cut at 4096 units with two NULs at the very end.
TEST(SectionReader, SectionPastTheBuffer) {
    std::string file = "[a]\n";
    for (int line = 0; line < 100; ++line) {
        file += std::string(100, 'x') + "\n";
    }
    const Reading reading = read(decode_section_file(as_bytes(file)), u"a");
    const std::u16string text = reading.text();
    // 40 whole lines of 101 units, then 54 of the next line, its NUL and the final NUL.
    std::u16string expected;
    for (int line = 0; line < 40; ++line) {
        expected += std::u16string(100, u'x') + u'\0';
    }
    expected += std::u16string(54, u'x') + u'\0';
    EXPECT_EQ(text, expected);
    // text() leaves the final NUL out, so the last two units are checked in the buffer itself.
    EXPECT_EQ(reading.units[4094], 0);
    EXPECT_EQ(reading.units[4095], 0);
    EXPECT_TRUE(reading.guard_untouched());
}

// One row of thousands of items, as a generated layout might hold.
TEST(SectionReader, ThousandsOfItems) {
    std::string file = "[シフト無し]\n";
    std::u16string row;
    for (int item = 0; item < 5000; ++item) {
        file += "あ,";
        row += u"あ,";
    }
    file += "\n[右親指シフト]\nい\n";
    const SectionFile decoded = decode_section_file(as_bytes(file));
    const Reading reading = read(decoded, u"シフト無し");
    // An item takes two units, so the row has 10000. Of the 4096 units two go to the NULs, and the
    // 4094 left hold 2047 whole items.
    EXPECT_EQ(reading.text(), row.substr(0, 4094) + u'\0');
    EXPECT_TRUE(reading.guard_untouched());
    // The cut belongs to the read and not to the decoded file: the section behind the long row is
    // still complete.
    EXPECT_EQ(read(decoded, u"右親指シフト").text(), u"い\0"s);
}

// Every read from a file of arbitrary bytes keeps to the contract.
void expect_contract(const SectionFile& file, std::u16string_view name, std::size_t size) {
    const Reading reading = read(file, name, size);
    ASSERT_TRUE(reading.guard_untouched());
    std::size_t i = 0;
    while (reading.units[i] != 0) {
        while (reading.units[i] != 0) {
            ++i;
            ASSERT_LT(i, size);
        }
        ++i;
        ASSERT_LT(i, size);
    }
}

TEST(SectionReader, BinaryFile) {
    std::string bytes;
    // A fixed seed gives the same bytes in each run; the unsigned arithmetic wraps by definition.
    // The check of section a below depends on these bytes: an earlier section of that name would
    // win over the one appended.
    std::uint32_t state = 12345;
    for (int i = 0; i < 1 << 16; ++i) {
        state = state * 1103515245 + 12345;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    bytes += "\n[a]\nx\n";
    const SectionFile file = decode_section_file(as_bytes(bytes));
    EXPECT_EQ(read(file, u"a").text(), u"x\0"s);
    for (const SectionListing& section : list_sections(file)) {
        // Two units have room for the closing NULs alone, seven cut most lines short, and the last
        // is the usual buffer.
        for (std::size_t size : {std::size_t{2}, std::size_t{7}, section_buffer_units}) {
            expect_contract(file, section.name, size);
        }
        // Read whole, the section hands out as many lines as the listing names: an empty line
        // would end the text early.
        const std::size_t whole = file.text.size() + 2;
        // The size is enough for any section: the NUL of a line takes the place of its line end,
        // and the two extra units hold the NUL of a last line without one and the final NUL. The
        // read goes by name and finds the first match, so the count below fits only while sections
        // of one name have equally many lines.
        const std::u16string text = read(file, section.name, whole).text();
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\0')),
                  section.lines.size())
            << "section of " << section.name.size() << " units";
    }
}

TEST(SectionReader, TenMegabyteFile) {
    std::string file;
    int sections = 0;
    // Stops at the first section that reaches ten megabytes. The running number makes each name
    // different, so none hides another.
    while (file.size() < 10 * 1024 * 1024) {
        file += '[';
        file += std::to_string(sections++);
        file += "シフト無し]\r\n";
        for (int line = 0; line < 4; ++line) {
            file += "あ,い,う,え,お,か,き,く,け,こ,さ,し,す\r\n";
        }
    }
    const SectionFile decoded = decode_section_file(as_bytes(file));
    // One more than the headers written: the unnamed section before the first header is listed
    // even when it has no lines.
    EXPECT_EQ(list_sections(decoded).size(), static_cast<std::size_t>(sections) + 1);
    const std::u16string last = u"あ,い,う,え,お,か,き,く,け,こ,さ,し,す\0"s;
    // The last section, so that the search has to pass all the others.
    const std::string name = std::to_string(sections - 1);
    EXPECT_EQ(read(decoded, std::u16string(name.begin(), name.end()) + u"シフト無し").text(),
              last + last + last + last);
}

// The sections the loader reads are found by layer and mode, the same as by their names; names
// with another prefix are none of them.
TEST(SectionReader, SectionsOfLayersAndModes) {
    const struct {
        const char* rule;
        std::string header;
        int layer; // -1: no layer and mode reads it
        int mode;
    } cases[] = {
        {"a mode name is layer 0", "シフト無し", 0, 0},
        {"a one-digit prefix", "7英数小指シフト", 7, 11},
        {"a two-digit prefix", "12左親指シフト", 12, 1},
        {"the highest layer", "50ローマ字右親指シフト", 50, 6},
        {"blanks around the name", "  3小指シフト ", 3, 3},
        {"prefix 0", "0シフト無し", -1, 0},
        {"a leading zero", "01シフト無し", -1, 0},
        {"beyond the highest layer", "51シフト無し", -1, 0},
        {"three digits", "100シフト無し", -1, 0},
        {"a sign", "+1シフト無し", -1, 0},
        {"a full-width digit", "\xEF\xBC\x91シフト無し", -1, 0},
        {"a mode name with more after it", "シフト無しx", -1, 0},
        {"a prefix alone", "12", -1, 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = "[" + c.header + "]\nx,y\n[other]\nz\n";
        const SectionFile file = decode_section_file(as_bytes(bytes));
        int found = 0;
        // Tries each layer with each mode, so a header must be found by its own pair and by no
        // other. A layer of -1 matches no pair, and all the reads must then be empty.
        for (int layer = 0; layer < layer_count; ++layer) {
            for (int mode = 0; mode < mode_count; ++mode) {
                const std::u16string text = read(file, layer, mode).text();
                if (layer == c.layer && mode == c.mode) {
                    EXPECT_EQ(text, u"x,y\0"s) << c.rule;
                    ++found;
                } else {
                    EXPECT_EQ(text, u"") << c.rule << ": layer " << layer << " mode " << mode;
                }
            }
        }
        EXPECT_EQ(found, c.layer < 0 ? 0 : 1) << c.rule;
    }
}

TEST(SectionReader, LayerAndModeReadsTheFirstSectionOfTheName) {
    const SectionFile file = decode_section_file(
        as_bytes("[2シフト無し]\r\n;c\r\n a = b \r\n[2シフト無し]\r\nx\r\n[b]\r\ny\r\n"
                 "[右親指シフト]\r\nz"));
    // The x belongs to the second section of that name and must not be appended to the first. The
    // comment is dropped and the blanks around '=' are removed, as in a read by name.
    EXPECT_EQ(read(file, 2, 0).text(), u"a=b\0"s);
    EXPECT_EQ(read(file, 0, 2).text(), u"z\0"s);
}

TEST(SectionReader, ListOfSections) {
    const SectionFile file = decode_section_file(
        as_bytes("x\r\n\r\n[a]\ny\r;c\n\nz\r\n=1\n=2\n[ b ]  junk\n[a]\r\nw\n[c\nv"));
    const std::vector<SectionListing> sections = list_sections(file);
    const struct {
        std::u16string name;
        std::size_t header_line;
        std::vector<std::size_t> lines;
    } expected[] = {
        {u"", 0, {1}},
        {u"a", 3, {4, 7, 8}},
        {u"b", 10, {}},
        {u"a", 11, {12, 13, 14}},
    };
    ASSERT_EQ(sections.size(), std::size(expected));
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].name, expected[i].name) << "section " << i;
        EXPECT_EQ(sections[i].header_line, expected[i].header_line) << "section " << i;
        EXPECT_EQ(sections[i].lines, expected[i].lines) << "section " << i;
    }
}

// The decoder of code page 932 against a few characters of each kind of the code page.
TEST(Cp932, Characters) {
    // These bytes are decoded without any rules for sections or lines, so a NUL stays in the
    // result together with what follows it, where the section reader would cut the line.
    const struct {
        const char* rule;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"ASCII, including backslash and tilde", "a\\~", u"a\\~"},
        {"half-width katakana", "\xB1\xDF", u"\uFF71\uFF9F"},
        {"hiragana and kanji", "\x82\xA0\x88\x9F", u"\u3042\u4E9C"},
        {"NEC special characters", "\x87\x40", u"\u2460"},
        {"IBM extensions", "\xFA\x40\xED\x40", u"\u2170\u7E8A"},
        {"user-defined area", "\xF0\x40", u"\uE000"},
        {"a lead byte alone", "\x81", u"\u30FB"},
        {"a lead byte before NUL keeps the NUL", "\x81\0a"s, u"\u30FB\0a"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_cp932(as_bytes(c.bytes)), c.expected) << c.rule;
    }
}

} // namespace
} // namespace hotaru
