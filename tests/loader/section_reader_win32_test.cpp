// The section reader held against the platform's own reader, GetPrivateProfileSectionW, on the
// files that reader reads: Shift-JIS in the 932 code page and UTF-16 with a byte-order mark.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/wide_text.h"
#include "loader/cp932.h"
#include "loader/section_reader.h"

namespace hotaru {
namespace {

using namespace std::string_literals;

// Size in UTF-16 units of the buffers handed to both readers. The single line built by
// thousands_of_items is longer than this, so what each reader does with a full buffer is compared
// too.
constexpr std::size_t section_buffer_units = 4096;

enum class Encoding { shift_jis, utf16le, utf16be, bytes };

// One file to write and read with both readers; the rule is printed with a mismatch to tell which
// case failed.
struct FileCase {
    const char* rule;
    Encoding encoding;
    std::u16string text;               // the file's text, or for Encoding::bytes its bytes
    std::vector<std::u16string> names; // read besides every section name found in the file
};

std::string encode(Encoding encoding, const std::u16string& text) {
    std::string bytes;
    switch (encoding) {
    case Encoding::shift_jis: {
        // The first call has no output buffer and only returns the byte count, the second fills
        // the string. Passing the text's length instead of -1 keeps NULs inside the text and adds
        // no terminator to the count.
        const int length =
            WideCharToMultiByte(932, 0, as_wide(text.data()), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(932, 0, as_wide(text.data()), static_cast<int>(text.size()),
                            bytes.data(), length, nullptr, nullptr);
        break;
    }
    case Encoding::utf16le:
    case Encoding::utf16be: {
        const bool big = encoding == Encoding::utf16be;
        // The byte-order mark comes first and tells the byte order of what follows. For あ, U+3042,
        // the loop then adds 30 42 in big-endian order and 42 30 in little-endian order.
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            const char high = static_cast<char>(c >> 8);
            const char low = static_cast<char>(c & 0xFF);
            bytes.push_back(big ? high : low);
            bytes.push_back(big ? low : high);
        }
        break;
    }
    case Encoding::bytes:
        // Only the low byte of a unit is kept, so a case writes one unit of 0xFF or less for each
        // byte it wants, such as \x81 for a lone lead byte.
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c));
        }
        break;
    }
    return bytes;
}

// The delivered lines, each with its NUL, without the final NUL.
std::u16string delivered(const std::vector<char16_t>& buffer) {
    // The outer loop stands at the start of a line and stops on an empty one, which ends the list;
    // the inner loop runs to that line's NUL. For a, NUL, b, c, NUL, NUL it moves end to 2 and
    // then to 5, and the first 5 units are returned. An empty section gives an empty string.
    std::size_t end = 0;
    while (end < buffer.size() && buffer[end] != 0) {
        while (end < buffer.size() && buffer[end] != 0) {
            ++end;
        }
        ++end;
    }
    // If no NUL is found before the buffer ends, the last step leaves end one past the size, so it
    // is cut back here.
    return std::u16string(buffer.data(), std::min(end, buffer.size()));
}

class SectionReaderAgainstPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        // GetTempPathW gives a path that ends in a backslash, so the folder name is appended
        // directly. The process id keeps test processes running at the same time out of each
        // other's folder.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = temp;
        folder_ += L"hotaru_section_reader_";
        folder_ += std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override {
        // The files go first because RemoveDirectoryW removes only an empty directory.
        for (const std::wstring& file : files_) {
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }

    std::wstring write(const std::string& bytes) {
        std::wstring path = folder_;
        path += L"\\";
        // The count of files written so far is the name, 0.hot, 1.hot and so on, so no case
        // overwrites the file of another. The push_back below is what moves the number on.
        path += std::to_wstring(files_.size());
        path += L".hot";
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // The file was opened without sharing, so it has to be closed before the platform's reader
        // can open it.
        CloseHandle(file);
        files_.push_back(path);
        return path;
    }

    // Gives the same bytes to both readers, ours from memory and the platform's from disk, and
    // compares the delivered lines for each name.
    void compare(const FileCase& c) {
        const std::string bytes = encode(c.encoding, c.text);
        const std::wstring path = write(bytes);
        const SectionFile file = decode_section_file(
            {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        // The case's own names come first, for spellings and missing sections that the file's
        // headers would not supply. A name that is also a header is simply read twice.
        std::vector<std::u16string> names = c.names;
        for (const SectionListing& section : list_sections(file)) {
            names.emplace_back(section.name);
        }
        for (const std::u16string& name : names) {
            // The filler is not zero, so units a reader leaves unwritten cannot pass for the NULs
            // that end a line or the list.
            std::vector<char16_t> ours(section_buffer_units, 0xAAAA);
            std::vector<char16_t> platform(section_buffer_units, 0xAAAA);
            read_section(file, name, ours.data(), ours.size());
            // The path must be a full one: for a bare file name this function looks in the Windows
            // directory.
            GetPrivateProfileSectionW(to_wide(name).c_str(), as_wide(platform.data()),
                                      static_cast<DWORD>(platform.size()), path.c_str());
            EXPECT_EQ(delivered(ours), delivered(platform))
                << c.rule << ", section of " << name.size() << " units";
        }
    }

  private:
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

// Builds one section of 60 lines whose keys grow from 1 to 60 letters x. With the 12 other units
// of a line and the 5 of the header that is 2555 units, so two sections in a row make 5110.
std::u16string long_section(char16_t header_letter) {
    std::u16string text = u"[";
    text += header_letter;
    text += u"]\r\n";
    for (int line = 0; line < 60; ++line) {
        text += u"あ,い,う,";
        text.append(static_cast<std::size_t>(line % 90 + 1), u'x');
        text += u" = v\r\n";
    }
    return text;
}

// The first section is one line of 6000 units, past the 4096 of the buffers. The short section
// after it shows whether reading goes on correctly behind such a line.
std::u16string thousands_of_items() {
    std::u16string text = u"[シフト無し]\n";
    for (int item = 0; item < 3000; ++item) {
        text += u"か,";
    }
    text += u"\n[右親指シフト]\nい\n";
    return text;
}

// One text for many line rules: a line before the first header, blanks around lines, comments,
// empty keys and values, the control character 1A, mixed line ends, text after a header, a
// repeated section, names that differ only in case, odd brackets and a last line without an end.
// Adding a section here also adds its name to those compared, through list_sections.
const std::u16string features = u"; a layout\r\n"
                                u"leading=line\r\n"
                                u"[シフト無し]\r\n"
                                u"  あ,い,う  \r\n"
                                u"\tか,き\t\r\n"
                                u"\r\n"
                                u"   \r\n"
                                u";comment\r\n"
                                u"  ; indented comment\r\n"
                                u"#not a comment\r\n"
                                u"key = value\r\n"
                                u" = v\r\n"
                                u"k =\r\n"
                                u"=\r\n"
                                u"= again\r\n"
                                u";c\r\n"
                                u"=\r\n"
                                u"\x1A"
                                u"さ\x1A\r\n"
                                u"　全角空白　\r\n"
                                u"[左親指シフト]\nた\nち\rつ\r\nて\n"
                                u"[ 右親指シフト ]  trailing\r\n"
                                u"な\r\n"
                                u"[シフト無し]\r\n"
                                u"duplicate\r\n"
                                u"[Romaji]\r\n"
                                u"r\r\n"
                                u"[ROMAJI]\r\n"
                                u"R\r\n"
                                u"[brackets]]\r\n"
                                u"b\r\n"
                                u"[unclosed\r\n"
                                u"u\r\n"
                                u"[1左親指シフト]\r\n"
                                u"数\r\n"
                                u"[empty]\r\n"
                                u"[小指シフト]\r\n"
                                u"last line without a line end";

// Names asked for in a form that may differ from the header: other letter case, a leading blank, a
// header without its closing bracket, and a section that is not there.
const std::vector<std::u16string> feature_names = {
    u"romaji", u"BRACKETS]", u"missing", u"unclosed", u" シフト無し", u"1左親指シフト",
};

TEST_F(SectionReaderAgainstPlatform, SameSectionsAsThePlatformReader) {
    // The s suffix on the literals with \0 is needed: it keeps the full length, while a conversion
    // from a plain literal would stop at the first NUL and drop the rest of the case.
    const FileCase cases[] = {
        {"features in Shift-JIS", Encoding::shift_jis, features, feature_names},
        {"features in UTF-16 LE", Encoding::utf16le, features, feature_names},
        {"features in UTF-16 BE", Encoding::utf16be, features, feature_names},
        {"a section past 4096 units, Shift-JIS",
         Encoding::shift_jis,
         long_section(u'a') + long_section(u'b'),
         {}},
        {"a section past 4096 units, UTF-16",
         Encoding::utf16le,
         long_section(u'a') + long_section(u'b'),
         {}},
        {"thousands of items, Shift-JIS", Encoding::shift_jis, thousands_of_items(), {}},
        {"thousands of items, UTF-16", Encoding::utf16le, thousands_of_items(), {}},
        {"NUL in lines, UTF-16",
         Encoding::utf16le,
         u"[a]\r\nx\0y\r\n\0z\r\n  \0w\r\nv\r\n=v\r\n\0y\r\n=w\r\n"s,
         {u"a"}},
        // Broken Shift-JIS, written byte for byte: a lead byte before the line end, before NUL,
        // at the end of the file; a pair that is no character; bytes without a character.
        {"broken Shift-JIS",
         Encoding::bytes,
         u"[a]\r\n\x81\r\nx\r\n\x82\0y\r\n\x85\x40z\r\n\x80\xA0\xFD\xFE\xFF\r\n[b]\r\nw\x81"s,
         {u"a", u"b"}},
        {"a lone lead byte before LF joins the lines",
         Encoding::bytes,
         u"[a]\n\x83\nx\n[b]\ny\n"s,
         {u"a"}},
    };
    for (const FileCase& c : cases) {
        compare(c);
    }
}

// Every sequence of one and two bytes decodes as the platform decodes it for code page 932.
TEST(Cp932AgainstPlatform, EveryOneAndTwoByteSequence) {
    for (int first = 0; first < 256; ++first) {
        // A second of -1 stands for the one-byte sequence; its cast value 0xFF lies in the array,
        // but length 1 keeps it out. That makes 257 runs for each first byte, 65792 in all.
        for (int second = -1; second < 256; ++second) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(first),
                                            static_cast<unsigned char>(second)};
            const int length = second < 0 ? 1 : 2;
            wchar_t platform[4] = {};
            // With flags 0 the platform replaces invalid bytes instead of failing, and that
            // replacement is part of what must match. The explicit length lets NUL bytes through
            // and leaves the output unterminated, so the returned count gives its size.
            const int units = MultiByteToWideChar(932, 0, reinterpret_cast<const char*>(bytes),
                                                  length, platform, 4);
            const std::u16string ours = decode_cp932({bytes, static_cast<std::size_t>(length)});
            // ASSERT ends the test at the first difference, where EXPECT could print tens of
            // thousands.
            ASSERT_EQ(ours, to_utf16(std::wstring_view(platform, static_cast<std::size_t>(units))))
                << "bytes " << std::hex << first << " " << second;
        }
    }
}

} // namespace
} // namespace hotaru
