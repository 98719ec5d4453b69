// The check of layout files: a table of broken files, each mistake alone and all together, with
// the exact lines the check prints and its exit code; the shipped layouts check clean.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout_tool/layout_tool.h"

namespace hotaru {
namespace {

// Feeds small layout files and command lines to the layout tool inside the test process and
// compares the text it writes and its exit code with expected values. The bytes of a case go into
// a scratch file, the file's UTF-8 path goes to the tool as an argument, and the result comes back
// as output lines, error text and exit code. The scratch file has to outlive the run that reads
// it, since its destructor deletes the folder. The expected texts are written out in full, so a
// changed wording in the tool has to be changed here too.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// UTF-16 text as bytes, in either byte order.
std::string utf16_bytes(std::u16string_view text, bool big_endian) {
    std::string bytes;
    for (const char16_t unit : text) {
        // Each unit is split by value, so the result does not depend on the byte order of the
        // machine. あ is U+3042: high is 0x30 and low is 0x42, giving 30 42 in big-endian order and
        // 42 30 in little-endian. A leading U+FEFF in the text becomes the byte-order mark in the
        // same way.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// What the system says of a name with nothing there, in its own words.
std::string system_reason_for_a_missing_file() {
#ifdef _WIN32
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
    // address through the buffer argument, which is why the address of the pointer is passed
    // behind a cast. On failure the pointer stays null and the reason becomes empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = text != nullptr ? text : L"";
    // The text has been copied into the wstring by now, so the system's buffer can go. LocalFree
    // accepts the null pointer left by a failed call.
    LocalFree(text);
    // System messages end in a line break. The expected error text adds its own "\n" after the
    // reason, so the break has to come off here.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) {
        reason.pop_back();
    }
    // wchar_t is 16 bits wide on Windows, so the same units can be viewed as char16_t without a
    // copy. The view ends with this statement, while reason is still alive.
    return to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(reason.data()), reason.size()));
#else
    return std::strerror(ENOENT);
#endif
}

// Exactly one full row: 13 items with 12 commas and no comma at the end. The cases append to it to
// step just over the limit: ",せ" makes a 14th item, a lone "," makes an empty one.
const std::string thirteen_items = "あ,い,う,え,お,か,き,く,け,こ,さ,し,す";

// A file of the given bytes in a folder of its own, removed afterwards.
struct ScratchFile {
    std::filesystem::path folder;
    std::filesystem::path path;

    explicit ScratchFile(const std::string& bytes, const char* name = "layout.hot") {
        // The counter keeps the folders of one process apart, but starts at 0 again in the next
        // process. A run that was broken off may therefore have left a folder of the same name, so
        // it is removed before being created anew.
        folder = std::filesystem::temp_directory_path() /
                 ("hotaru_layout_check_" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = folder / name;
        // Binary mode keeps "\n" and "\r\n" as the case wrote them, which the line-number and
        // encoding cases depend on. Writing a std::string also keeps NUL bytes. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement, before the
        // tool opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~ScratchFile() { std::filesystem::remove_all(folder); }
    std::string utf8() const {
        // The tool takes its arguments as std::string, while u8string() yields char8_t text, so
        // the bytes are copied over one by one. Using path.string() instead would give the
        // system's narrow encoding on Windows.
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    static inline int counter = 0;
};

// Output is split into lines to compare with the tables; the error text stays whole so that its
// line breaks are compared too.
struct ToolRun {
    ToolExit exit;
    std::vector<std::string> out;
    std::string err;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end and gives no extra empty line after the last one: "a\nb\n"
    // becomes two lines. Whether the output ends in a line break is therefore not tested, while a
    // stray "\r" would stay in the line and fail the comparison.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

ToolRun run(const std::vector<std::string>& arguments) {
    std::string out;
    std::string err;
    const ToolExit exit = run_layout_tool(arguments, out, err, KeyboardKind{});
    return {exit, lines_of(out), err};
}

// The report holds what is expected in the order of printing. A filled report does not imply the
// exit code dropped, because a line marked 注 is only a note.
struct Case {
    const char* mistake;
    std::string file;
    std::vector<std::string> report; // between the encoding line and the closing line
    ToolExit exit;
};

// The first line expected for each entry of the table below, whose files are plain UTF-8 without a
// byte-order mark.
const std::string utf8_line = "文字コード: UTF-8（BOM なし）";

const Case cases[] = {
    {"misspelt section name, a close one suggested",
     "[シフト無し]\nあ,い\n[左親指シフド]\nう,え\n",
     {"3行: [左親指シフド] はシフトの種類のセクションではないため読み込まれません（[左親指シフト] "
      "のことですか?）"},
     ToolExit::dropped},
    {"section name with nothing close",
     "[シフト無し]\nあ,い\n[メモ]\nかきく\n",
     {"3行: [メモ] はシフトの種類のセクションではないため読み込まれません"},
     ToolExit::dropped},
    {"layer prefix with a leading zero",
     "[シフト無し]\nあ,い\n[01シフト無し]\nう,え\n",
     {"3行: [01シフト無し] はシフトの種類のセクションではないため読み込まれません（[1シフト無し] "
      "のことですか?）"},
     ToolExit::dropped},
    {"lines beyond the fourth row",
     "[シフト無し]\nあい\nいう\nうえ\nえお\nおか,き\nきく\n",
     {"6行: 4 段目より後は読み込まれません: 「おか,き」",
      "7行: 4 段目より後は読み込まれません: 「きく」"},
     ToolExit::dropped},
    {"more than 13 items on a line",
     "[シフト無し]\n" + thirteen_items + ",せ,そ\nたち\n",
     {"2行: 1 行に 13 を超える項目があり、「せ」から次の段に入ります"},
     ToolExit::dropped},
    {"13 items and a trailing comma",
     "[シフト無し]\n" + thirteen_items + ",\nたち\n",
     {"2行: 13 項目の後のカンマで空の項目ができ、次の行が 1 段下にずれます"},
     ToolExit::dropped},
    {"item at a position without a key",
     "[シフト無し]\nあい\nいう\nあ,い,う,え,お,か,き,く,け,こ,さ,し,そ\n",
     {"4行: 「そ」の位置（3 段目の 13 番目）にはキーがないため、入力されません"},
     ToolExit::dropped},
    {"characters without an output code; 無 and blanks are no mistake",
     "[シフト無し]\nあ,ゎ,『,無,い う,ｶ\n",
     {"2行: 「ゎ」には出力コードがないため、何も入力されません",
      "2行: 「『」には出力コードがないため、何も入力されません",
      "2行: 「ｶ」には出力コードがないため、何も入力されません"},
     ToolExit::dropped},
    {"codes beyond 50 in a cell",
     "[シフト無し]\n" + repeated("あ", 48) + "いうえお,か\n",
     {"2行: キーのコードが 50 を超えるため、「えお」が切り捨てられます"},
     ToolExit::dropped},
    {"a cell reached from two positions",
     "[シフト無し]\nあい\n,,,,,,,,,,,," + repeated("か", 50) + "\n,,,,,,,,,,,き\n",
     {"4行: キーのコードが 50 を超えるため、「き」が切り捨てられます",
      "4行: 「き」（3 段目の 12 番目）は 3行の「" + repeated("か", 40) +
          "…」（2 段目の 13 番目）と同じキーに入るため、このキーは「" + repeated("か", 40) +
          "…」に続けて「き」も打ちます"},
     ToolExit::dropped},
    {"a key written twice: the upper row's 13th item and the home row's 12th",
     "[シフト無し]\nあい\n,,,,,,,,,,,,「\n,,,,,,,,,,,」\n",
     {"4行: 「」」（3 段目の 12 番目）は 3行の「「」（2 段目の 13 "
      "番目）と同じキーに入るため、このキー"
      "は「「」に続けて「」」も打ちます"},
     ToolExit::dropped},
    {"a section of fewer rows than another of its group: a note, the file still clean",
     "[シフト無し]\nあい\nいう\nうえ\nえお\n[左親指シフト]\nかき\nきく\n[ローマ字シフト無し]"
     "\nｋａ\n",
     {"6行: 注: [左親指シフト] は 2 段だけで、同じグループの [シフト無し] は 4 段です。行は数字の段"
      "から順に入ります"},
     ToolExit::clean},
    {"numbers above 50",
     "[シフト無し]\nあ51,い99999999999\n",
     {"2行: 「51」は 50 を超えるため面の番号にならず、無視されます",
      "2行: 「99999999999」は 50 を超えるため面の番号にならず、無視されます"},
     ToolExit::dropped},
    {"reference to a layer without sections",
     "[シフト無し]\nあ,3\n",
     {"2行: 「3」は面 3 を指しますが、面 3 のセクションがありません"},
     ToolExit::dropped},
    {"layers nothing refers to, read and never read",
     "[シフト無し]\nあ,2\n[1シフト無し]\nいう\n[2シフト無し]\nうえ\n[5左親指シフト]\nえお\n",
     {"3行: 面 1 のセクションがありますが、どこからも参照されていません（打つことができません）",
      "7行: 面 5 のセクションがありますが、どこからも参照されていないため読み込まれません"},
     ToolExit::dropped},
    {"first line of a single character",
     "[シフト無し]\nあ,い\n[左親指シフト]\n無\nう,え\n",
     {"4行: [左親指シフト] の最初の行が 1 文字「無」だけなので、このセクション全体が読み込まれ"
      "ません"},
     ToolExit::dropped},
    {"repeated section",
     "[シフト無し]\nあ,い\n[シフト無し]\nう,え\n",
     {"3行: [シフト無し] は 1行にもあるため、こちらは読み込まれません"},
     ToolExit::dropped},
    {"line numbers count a CR LF as one line end, and count blank and comment lines",
     "; a comment\r\n\r\n[シフト無し]\r\nあ,い\r\n\r\n[シフトなし]\r\nう,え\r\n",
     {"6行: [シフトなし] はシフトの種類のセクションではないため読み込まれません（[シフト無し] "
      "のことですか?）"},
     ToolExit::dropped},
    {"empty file", "", {"ファイルが空です。何も変換されません"}, ToolExit::dropped},
    {"no section at all",
     "あ,い\n",
     {"セクション見出し（[シフト無し] など）が一つもありません。何も変換されません",
      "1行: 最初のセクション見出しより前の行は読み込まれません: 「あ,い」"},
     ToolExit::dropped},
    {"no shift-mode section",
     "[other]\nあ,い\n",
     {"読み込まれるセクションが一つもありません。何も変換されません",
      "1行: [other] はシフトの種類のセクションではないため読み込まれません"},
     ToolExit::dropped},
    {"section beyond the reader's 4096 units",
     "[シフト無し]\n" + repeated("あ" + std::string(1098, ' ') + "い\n", 4),
     {"5行: [シフト無し] は 4096 文字を超えるため、ここから先が切り捨てられます: 「あ" +
      std::string(39, ' ') + "…」"},
     ToolExit::dropped},
    {"all together",
     "[シフト無し]\nあ,ゎ,『,3,51\n" + thirteen_items + ",せ\n" + repeated("か", 52) +
         "\nう,え\nお,か\n[シフトなし]\nかき\n[左親指シフト]\n無\nう,え\n[2シフト無し]\nさし\n["
         "シフト無し]\nすせ\n",
     {"2行: 「ゎ」には出力コードがないため、何も入力されません",
      "2行: 「『」には出力コードがないため、何も入力されません",
      "2行: 「51」は 50 を超えるため面の番号にならず、無視されます",
      "2行: 「3」は面 3 を指しますが、面 3 のセクションがありません",
      "3行: 1 行に 13 を超える項目があり、「せ」から次の段に入ります",
      "4行: キーのコードが 50 を超えるため、「かか」が切り捨てられます",
      "5行: 4 段目より後は読み込まれません: 「う,え」",
      "6行: 4 段目より後は読み込まれません: 「お,か」",
      "7行: [シフトなし] はシフトの種類のセクションではないため読み込まれません（[シフト無し] "
      "のことですか?）",
      "10行: [左親指シフト] の最初の行が 1 文字「無」だけなので、このセクション全体が読み込まれ"
      "ません",
      "12行: 面 2 のセクションがありますが、どこからも参照されていません（打つことができません）",
      "14行: [シフト無し] は 1行にもあるため、こちらは読み込まれません"},
     ToolExit::dropped},
    {"a clean file",
     "[シフト無し]\nあ,い\n[左親指シフト]\nう,1\n[1シフト無し]\nえお\n",
     {},
     ToolExit::clean},
};

TEST(LayoutCheck, ReportsEachMistakeWithItsLine) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mistake);
        const ScratchFile file(c.file);
        const ToolRun result = run({"check", file.utf8()});
        std::vector<std::string> expected{utf8_line};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        // Notes are printed but not counted. In the case of the section with fewer rows the report
        // has one line, the count is 0, and the closing line still says that nothing is ignored.
        const auto counted =
            std::count_if(c.report.begin(), c.report.end(), [](const std::string& line) {
                return line.find(": 注: ") == std::string::npos;
            });
        // The closing line follows from the report, so a new case lists only its findings. Three
        // characters without an output code, for example, give "3 件が無視または切り捨てられます".
        expected.push_back(counted == 0
                               ? "無視されるもの・切り捨てられるものはありません"
                               : std::to_string(counted) + " 件が無視または切り捨てられます");
        // Comparing the whole vector also fails on a surplus line or a different order, not only
        // on a missing line.
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.exit, c.exit);
        EXPECT_EQ(result.err, "");
    }
}

TEST(LayoutCheck, InEnglish) {
    // Five mistakes, matching the count in the closing line: ゎ, 51, the trailing comma, [シフトなし]
    // and the lone 無. Section names and characters quoted from the file stay Japanese; only the
    // sentences around them change with --lang en.
    const ScratchFile file("[シフト無し]\nあ,ゎ,51\n" + thirteen_items +
                           ",\n[シフトなし]\nかき\n[左親指シフト]\n無\nう,え\n");
    const ToolRun result = run({"check", file.utf8(), "--lang", "en"});
    EXPECT_EQ(
        result.out,
        (std::vector<std::string>{
            "Encoding: UTF-8 without byte-order mark",
            "line 2: \u201cゎ\u201d has no output code and types nothing",
            "line 2: \u201c51\u201d is above 50, not a layer number, and is ignored",
            "line 3: the comma after the 13th item makes an empty item; the next line moves "
            "one row down",
            "line 4: [シフトなし] is not a shift-mode section and is never read (did you "
            "mean [シフト無し]?)",
            "line 7: the first line of [左親指シフト] is the single character \u201c無\u201d, "
            "so the whole section is ignored",
            "5 things are ignored or cut"}));
    EXPECT_EQ(result.exit, ToolExit::dropped);
}

TEST(LayoutCheck, NamesTheEncodingItReadsIn) {
    // The first unit is U+FEFF, which comes out as FF FE here and as FE FF in the big-endian text
    // below. One text uses CR LF and the other LF, so both line ends are read in UTF-16.
    const std::string utf16_le = utf16_bytes(u"\uFEFF[シフト無し]\r\nあ,い\r\n", false);
    const std::string utf16_be = utf16_bytes(u"\uFEFF[シフト無し]\nあ,い\n", true);
    struct Encoding {
        std::string bytes;
        const char* line;
    };
    // The last entry is spelt in byte escapes because ordinary literals here are UTF-8. It has no
    // mark, so the tool can tell it from the entry before only by the bytes themselves.
    const Encoding encodings[] = {
        {utf16_le, "文字コード: UTF-16LE（BOM 付き）"},
        {utf16_be, "文字コード: UTF-16BE（BOM 付き）"},
        {"\xEF\xBB\xBF[シフト無し]\nあ,い\n", "文字コード: UTF-8（BOM 付き）"},
        {"[シフト無し]\nあ,い\n", "文字コード: UTF-8（BOM なし）"},
        {"\x5B\x83\x56\x83\x74\x83\x67\x96\xB3\x82\xB5\x5D\x0A\x82\xA0\x2C\x82\xA2\x0A",
         "文字コード: シフト JIS"},
    };
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.line);
        const ScratchFile file(encoding.bytes);
        const ToolRun result = run({"check", file.utf8()});
        // The clean closing line matters as much as the encoding's name: a header decoded wrongly
        // would not match a shift-mode section and would be reported.
        EXPECT_EQ(result.out,
                  (std::vector<std::string>{encoding.line,
                                            "無視されるもの・切り捨てられるものはありません"}));
        EXPECT_EQ(result.exit, ToolExit::clean);
    }
}

// A file that is not text, or UTF-16 without its byte-order mark, gets one verdict instead of its
// lines read as mojibake.
TEST(LayoutCheck, AFileThatIsNoLayoutGetsOneVerdict) {
    std::string executable = "MZ\x90";
    // The NULs are added as counted strings, because a literal converted to std::string ends at
    // its first NUL. A valid section header follows them, so the verdict has to come from the
    // bytes before it. The data holds both NUL and the control character 0x04, and the expected
    // reason names the NUL.
    executable +=
        std::string(3, '\0') + "\x04" + std::string(3, '\0') + "\xFF\xFF" + "[シフト無し]\n";
    std::string random;
    // A fixed start value gives the same bytes in each run; the unsigned arithmetic wraps at 32
    // bits by definition. The expected verdict names a NUL byte, so another start value or length
    // must still produce one.
    std::uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245 + 12345;
        random.push_back(static_cast<char>(state >> 24));
    }
    const std::u16string utf16_text = u"[シフト無し]\r\nあ,い\r\n";
    const std::string not_text =
        "テキストファイルではないため（{0}）、配列定義ファイルとして読めません。何も変換されません";
    // Puts the reason where {0} stands in the sentence; 3 is the length of that placeholder.
    // Everything before and after it is kept as it is.
    const auto because = [&](const std::string& why) {
        return not_text.substr(0, not_text.find("{0}")) + why +
               not_text.substr(not_text.find("{0}") + 3);
    };
    const std::string resave =
        "BOM のない UTF-16 は読み込まれないため、何も変換されません。BOM 付きの UTF-16 か UTF-8 で"
        "保存し直してください";
    // Here report is the complete output. There is no closing count, and the encoding line appears
    // only for UTF-16 without its mark, where it has to be listed explicitly.
    struct Verdict {
        const char* file_kind;
        std::string bytes;
        std::vector<std::string> report;
    };
    // For the missing line end, the header takes 17 bytes in UTF-8 and each "あ," takes 4, so 3000
    // of them make 12017 bytes, well past the 4 KiB named in the verdict.
    const Verdict verdicts[] = {
        {"an executable", executable, {because("NUL バイトがあります")}},
        {"random bytes", random, {because("NUL バイトがあります")}},
        {"control characters",
         "[シフト無し]\n\x01\x02\x03,\x1B\n",
         {because("制御文字があります")}},
        {"no line end in the first kilobytes",
         "[シフト無し]" + repeated("あ,", 3000),
         {because("初めの 4 KiB に改行がありません")}},
        {"UTF-16LE without a byte-order mark",
         utf16_bytes(utf16_text, false),
         {"文字コード: UTF-16LE（BOM なし）", resave}},
        {"UTF-16BE without a byte-order mark",
         utf16_bytes(utf16_text, true),
         {"文字コード: UTF-16BE（BOM なし）", resave}},
    };
    for (const Verdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.file_kind);
        const ScratchFile file(verdict.bytes);
        const ToolRun result = run({"check", file.utf8()});
        EXPECT_EQ(result.out, verdict.report);
        EXPECT_EQ(result.exit, ToolExit::dropped);
    }
    // Text with a byte-order mark and text with a few tabs and form feeds stay text.
    const ScratchFile utf16(utf16_bytes(u"\uFEFF" + utf16_text, false));
    EXPECT_EQ(run({"check", utf16.utf8()}).exit, ToolExit::clean);
    // The tab after the header and the form feed before the first item must neither turn the file
    // into "not text" nor hide the section or an item, as either would change the exit code.
    const ScratchFile tabs("[シフト無し]\t\r\n\fあ,\tい\r\n");
    EXPECT_EQ(run({"check", tabs.utf8()}).exit, ToolExit::clean);
}

// The resident program reads 32 MiB of a file at most; the check reads the same and says so.
TEST(LayoutCheck, AFileBeyondTheSizeLimitIsCut) {
    std::string bytes = "[シフト無し]\nあ,い\n";
    // One byte over the limit, the smallest size that is cut. The filling is blanks, which add no
    // finding of their own, so the size remains the only thing counted.
    bytes.resize(32 * 1024 * 1024 + 1, ' ');
    const ScratchFile file(bytes);
    const ToolRun result = run({"check", file.utf8()});
    EXPECT_EQ(result.out, (std::vector<std::string>{
                              utf8_line, "ファイルが 32 MiB を超えるため、その先は読み込まれません",
                              "1 件が無視または切り捨てられます"}));
    EXPECT_EQ(result.exit, ToolExit::dropped);
}

TEST(LayoutCheck, ShippedLayoutsCheckClean) {
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HOTARU_LAYOUTS_DIR)) {
        // Other files in the folder are passed over; only layouts are checked and counted.
        if (entry.path().extension() != ".hot") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const std::u8string path = entry.path().u8string();
        const ToolRun result = run({"check", std::string(path.begin(), path.end())});
        // Two lines are the encoding and the closing line, so even a note, which leaves the exit
        // code clean, fails here. ASSERT also stops the test before out[1] is read from a shorter
        // output.
        ASSERT_EQ(result.out.size(), 2u);
        EXPECT_EQ(result.out[1], "無視されるもの・切り捨てられるものはありません");
        EXPECT_EQ(result.exit, ToolExit::clean);
        ++checked;
    }
    // Without this a folder holding no layouts would pass, since the loop would have compared
    // nothing. The macro has to be a string literal, as it is joined to the message at compile
    // time.
    EXPECT_GT(checked, 0) << "no layout found in " HOTARU_LAYOUTS_DIR;
}

TEST(LayoutCheck, AFileThatCannotBeReadExitsWithTwo) {
    const ScratchFile file("[シフト無し]\nあ,い\n");
    // The name lies in a folder that exists. On Windows a missing folder gives a different system
    // error from a missing file, and the expected reason is the one for the file.
    const std::string missing = file.utf8() + ".missing";
    const std::u8string folder = file.folder.u8string();
    struct Unreadable {
        std::string path;
        std::string reason;
    };
    const Unreadable unreadable[] = {
        {missing, system_reason_for_a_missing_file()},
        {std::string(folder.begin(), folder.end()), "ファイルではありません（フォルダーなど）"},
    };
    for (const Unreadable& file_case : unreadable) {
        SCOPED_TRACE(file_case.path);
        const ToolRun result = run({"check", file_case.path});
        EXPECT_EQ(result.exit, ToolExit::unreadable);
        // Not even the encoding line may be printed when nothing could be read; the message goes
        // to the error text alone.
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(result.err,
                  "ファイルを読めません: " + file_case.path + "\n  " + file_case.reason + "\n");
    }
}

TEST(LayoutTool, AWrongCommandLineNamesWhatIsWrongBeforeTheUsage) {
    struct CommandLine {
        std::vector<std::string> arguments;
        std::string first_line; // empty: the usage alone
    };
    // No a.hot is created for these cases, so the tool has to reject the arguments before it tries
    // the file, or the message would be about reading. In the last entry --lang en follows the
    // surplus argument and still sets the language of the message, so the options after a mistake
    // count as well.
    const CommandLine command_lines[] = {
        {{}, ""},
        {{"check"}, "配列ファイルが指定されていません"},
        {{"show", "a.hot"}, "show には --svg 出力.svg が要ります"},
        {{"check", "a.hot", "--svg", "a.svg"}, "--svg は show で使います"},
        {{"check", "a.hot", "--lang", "fr"}, "使えない値です: --lang fr"},
        {{"show", "a.hot", "--svg", "a.svg", "--group", "kanji"}, "使えない値です: --group kanji"},
        {{"check", "a.hot", "--svg"}, "--svg の後に値がありません"},
        {{"convert", "a.hot"}, "知らないコマンドです: convert"},
        {{"check", "a.hot", "--verbose"}, "知らないオプションです: --verbose"},
        {{"check", "a.hot", "b.hot"}, "余分な引数です: b.hot"},
        {{"check", "a.hot", "b.hot", "--lang", "en"}, "One argument too many: b.hot"},
    };
    for (const CommandLine& command_line : command_lines) {
        SCOPED_TRACE(testing::PrintToString(command_line.arguments));
        const ToolRun result = run(command_line.arguments);
        EXPECT_EQ(result.exit, ToolExit::unreadable);
        // The language of the usage is told from the first word of the expected message. A further
        // English case has to begin with "One" too, or this condition must be extended.
        const std::string usage = command_line.first_line.starts_with("One") ? "Usage:" : "使い方:";
        const std::string expected_start =
            command_line.first_line.empty() ? usage : command_line.first_line + "\n" + usage;
        // Only the beginning is compared, so the body of the usage can change freely; the whole
        // text is shown on failure.
        EXPECT_TRUE(result.err.starts_with(expected_start)) << result.err;
    }
}

TEST(LayoutTool, HelpPrintsTheUsageAndExitsWithZero) {
    struct HelpCase {
        std::vector<std::string> arguments;
        std::string usage_start;
    };
    // The last entry asks for help behind a complete command: help wins, and the file, which is
    // not created here, is not missed. Unlike the usage after a wrong command line, this one goes
    // to the normal output with exit code clean.
    const HelpCase help_cases[] = {
        {{"--help"}, "使い方:"},
        {{"--help", "--lang", "en"}, "Usage:"},
        {{"check", "a.hot", "--help"}, "使い方:"},
    };
    for (const HelpCase& help : help_cases) {
        SCOPED_TRACE(testing::PrintToString(help.arguments));
        const ToolRun result = run(help.arguments);
        EXPECT_EQ(result.exit, ToolExit::clean);
        // Guards the access to out[0] below, which would be out of range on empty output.
        ASSERT_FALSE(result.out.empty());
        EXPECT_EQ(result.out[0], help.usage_start);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace hotaru
