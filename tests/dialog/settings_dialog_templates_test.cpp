// The settings dialog's three templates as the resource compiler wrote them: read back from the
// test executable's own resources, field by field, so a style the compiler adds or drops, or a
// text it turns into other characters, shows. Where the controls stand and whether their texts
// fit them is the fit test's (dialog_text_fit_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace {

// Holds a control on either side of the comparison: filled by read_template from the resource, or
// written out by hand in a test's table. The tables rely on the member order, and can leave out
// the extended style because it defaults to 0.
struct Control {
    std::wstring class_name;
    std::wstring text;
    // Read-back ids lie between 0 and 65535, while the tables may say -1, so the two are
    // comparable only after narrowing to WORD.
    int id;
    DWORD style;
    DWORD extended_style = 0;
};

// The tests fill this by position, so a moved or inserted member silently shifts the meaning of
// their tables. The fields marked for extended templates stay 0 when a classic one is read.
struct Template {
    bool extended;
    DWORD style;
    DWORD extended_style;
    std::wstring caption;
    int point_size;
    int weight;  // extended templates only
    int italic;  // extended templates only
    int charset; // extended templates only
    std::wstring font;
    std::vector<Control> controls;
};

// Reads a template resource word by word, as the dialog manager does.
class TemplateReader {
  public:
    // The reader gets no length and checks no bounds: the caller must ask for the fields in
    // exactly the order in which the template stores them, since every read moves the offset.
    explicit TemplateReader(const std::uint8_t* data) : data_(data) {}

    WORD word() {
        WORD value;
        // Copying the bytes asks nothing of the alignment of the data, which a cast to a WORD
        // pointer would.
        std::memcpy(&value, data_ + offset_, sizeof value);
        offset_ += sizeof value;
        return value;
    }
    DWORD dword() {
        DWORD value;
        std::memcpy(&value, data_ + offset_, sizeof value);
        offset_ += sizeof value;
        return value;
    }
    // Position and size, in dialog units.
    void skip_rectangle() { offset_ += 4 * sizeof(WORD); }
    // The extended header has two of these in a row, which keeps the font name after them at an
    // even offset.
    std::uint8_t byte() { return data_[offset_++]; }
    std::wstring text() {
        std::wstring value;
        // The terminating zero is consumed too, so the offset ends up at the next field; an empty
        // string still takes one word.
        for (WORD unit = word(); unit != 0; unit = word()) {
            value.push_back(static_cast<wchar_t>(unit));
        }
        return value;
    }
    // A name or an ordinal: empty, 0xFFFF and a number, or a string. Predefined control classes
    // come back under their names.
    std::wstring name_or_ordinal() {
        // This word alone decides the form: 0 is the whole field, 0xFFFF announces one more word,
        // and anything else is already the first character of a string.
        const WORD first = word();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            switch (const WORD ordinal = word()) {
            case 0x80:
                return L"BUTTON";
            case 0x81:
                return L"EDIT";
            case 0x82:
                return L"STATIC";
            case 0x85:
                return L"COMBOBOX";
            default:
                // An ordinal not listed above stays recognisable in a failure message, in decimal:
                // 0x83 becomes "#131".
                return L"#" + std::to_wstring(ordinal);
            }
        }
        // Step back over the first character so that text() reads the string from its start.
        offset_ -= sizeof(WORD);
        return text();
    }
    // Rounds up to a multiple of four, counted from the start of the template: 26 becomes 28, and
    // 28 stays.
    void align_to_dword() { offset_ = (offset_ + 3) & ~std::size_t{3}; }

  private:
    // Borrowed from the loaded module's resource, and never freed here.
    const std::uint8_t* data_;
    std::size_t offset_ = 0;
};

// Walks the template from front to back in one pass, handling both the classic and the extended
// layout. A missing resource is recorded as a failure and gives an empty Template, so the caller's
// comparisons still run and fail as well.
Template read_template(WORD id) {
    const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
    if (resource == nullptr) {
        ADD_FAILURE() << "no dialog resource " << id;
        return {};
    }
    TemplateReader reader(
        static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, resource))));
    Template result{};
    std::size_t count = 0;
    const DWORD first = reader.dword();
    // The version word comes first in memory, so on a little-endian machine it is the low half of
    // the DWORD. A classic template has no such header, and the same DWORD is then its style.
    result.extended = first == 0xFFFF0001; // version 1, signature 0xFFFF
    if (result.extended) {
        reader.dword(); // help id
        // The extended layout stores the extended style before the style, the classic one after
        // it; the controls below differ in the same way.
        result.extended_style = reader.dword();
        result.style = reader.dword();
    } else {
        result.style = first;
        result.extended_style = reader.dword();
    }
    count = reader.word();
    reader.skip_rectangle();
    // These two checks also move the reader past the menu and class fields, so removing one would
    // shift everything read after it.
    EXPECT_EQ(reader.name_or_ordinal(), L"") << "menu of " << id;
    EXPECT_EQ(reader.name_or_ordinal(), L"") << "class of " << id;
    result.caption = reader.text();
    // Without this style bit the template has no font fields at all, and reading them would eat
    // into the first control.
    if ((result.style & DS_SETFONT) != 0) {
        result.point_size = reader.word();
        if (result.extended) {
            result.weight = reader.word();
            result.italic = reader.byte();
            result.charset = reader.byte();
        }
        result.font = reader.text();
    }
    for (std::size_t n = 0; n < count; ++n) {
        // Every control starts on a DWORD boundary, but the strings before it can end halfway
        // between two.
        reader.align_to_dword();
        Control control{};
        if (result.extended) {
            reader.dword(); // help id
            control.extended_style = reader.dword();
            control.style = reader.dword();
        } else {
            control.style = reader.dword();
            control.extended_style = reader.dword();
        }
        reader.skip_rectangle();
        // The id is a DWORD in an extended template and a WORD in a classic one. Narrowing makes
        // them alike: 0xFFFFFFFF and 0xFFFF both become 65535.
        control.id = static_cast<WORD>(result.extended ? reader.dword() : reader.word());
        control.class_name = reader.name_or_ordinal();
        control.text = reader.name_or_ordinal();
        // The word must be read even though it is expected to be 0. With any other value, extra
        // bytes would follow that this loop does not skip, and the later controls would be
        // misread.
        EXPECT_EQ(reader.word(), 0) << "creation data of control " << n << " of " << id;
        result.controls.push_back(control);
    }
    return result;
}

// Window classes are found without regard to case, and windres writes class names in capitals.
std::wstring upper_case(std::wstring text) {
    // Works in place on the by-value copy, so the caller's string keeps its case.
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The header checks do not stop at a mismatch, so one run reports every field that differs.
void expect_template(WORD id, const Template& expected) {
    const Template actual = read_template(id);
    EXPECT_EQ(actual.extended, expected.extended) << "template kind of " << id;
    EXPECT_EQ(actual.style, expected.style) << "style of " << id;
    EXPECT_EQ(actual.extended_style, expected.extended_style) << "extended style of " << id;
    EXPECT_EQ(actual.caption, expected.caption) << "caption of " << id;
    EXPECT_EQ(actual.font, expected.font) << "font of " << id;
    EXPECT_EQ(actual.point_size, expected.point_size) << "point size of " << id;
    EXPECT_EQ(actual.weight, expected.weight) << "weight of " << id;
    EXPECT_EQ(actual.italic, expected.italic) << "italic of " << id;
    EXPECT_EQ(actual.charset, expected.charset) << "character set of " << id;
    // This one has to stop the function, because the loop below indexes both lists with the same
    // n.
    ASSERT_EQ(actual.controls.size(), expected.controls.size()) << "controls of " << id;
    for (std::size_t n = 0; n < expected.controls.size(); ++n) {
        const Control& a = actual.controls[n];
        const Control& e = expected.controls[n];
        // Names the control in each failure below, with the id as the table writes it, so a label
        // shows as -1.
        SCOPED_TRACE("template " + std::to_string(id) + ", control " + std::to_string(n) + " (id " +
                     std::to_string(e.id) + ")");
        EXPECT_EQ(a.id, static_cast<WORD>(e.id)); // -1 is 0xFFFF in a template
        EXPECT_EQ(upper_case(a.class_name), upper_case(e.class_name));
        EXPECT_EQ(a.text, e.text);
        EXPECT_EQ(a.style, e.style) << std::hex << a.style << " instead of " << e.style;
        EXPECT_EQ(a.extended_style, e.extended_style);
    }
}

// Controls are compared by position, so the table follows their order in the template. The ids are
// plain numbers, which pins the values themselves and not just the names of the constants.
TEST(SettingsDialogTemplates, FrameIsAnExtendedTemplateWithThreeButtonsAndTheTabControl) {
    expect_template(IDD_SETTINGS, {true,
                                   0x00C000C0,
                                   0,
                                   L"設定 - ほたる",
                                   9,
                                   400,
                                   0,
                                   128,
                                   L"MS UI Gothic",
                                   {
                                       {L"BUTTON", L"OK", 1, 0x50010001},
                                       {L"BUTTON", L"キャンセル", 2, 0x50010000},
                                       {L"BUTTON", L"適用", 4, 0x50010000},
                                       {L"SysTabControl32", L"", 32782, 0x50000000},
                                   }});
}

// The three zeros after the point size are the weight, italic and character set, which
// read_template never reads from a classic template.
TEST(SettingsDialogTemplates, LayoutPageIsAClassicChildTemplate) {
    expect_template(IDD_LAYOUT_PAGE,
                    {false,
                     0x50080C4C,
                     0,
                     L"",
                     9,
                     0,
                     0,
                     0,
                     L"MS UI Gothic",
                     {
                         {L"EDIT", L"", 32780, 0x50810080},
                         {L"STATIC", L"配列定義ファイル：", -1, 0x50020000},
                         {L"BUTTON", L"...", 3, 0x50010001},
                         {L"BUTTON", L"英数入力のときにもかな配列変換をする", 1005, 0x50010003},
                         {L"BUTTON", L"文字キーのキーリピートを有効にする", 1006, 0x50010003},
                     }});
}

constexpr const wchar_t* zero_delay_label =
    L"零遅延モード（押した瞬間に表示し、親指シフトが重なったら置き換える）";

// Several check boxes share a text in pairs, so only the id tells the two apart and reveals a
// swap. The three labels with id -1 are told apart by position and text.
TEST(SettingsDialogTemplates, ThumbShiftPageIsAClassicChildTemplate) {
    expect_template(IDD_THUMB_SHIFT_PAGE,
                    {false,
                     0x50080C4C,
                     0,
                     L"",
                     9,
                     0,
                     0,
                     0,
                     L"MS UI Gothic",
                     {
                         {L"STATIC", L"左親指シフトキー：", -1, 0x50020000},
                         {L"STATIC", L"右親指シフトキー：", -1, 0x50020000},
                         {L"COMBOBOX", L"", 1008, 0x50210102},
                         {L"COMBOBOX", L"", 1009, 0x50210102},
                         {L"BUTTON", L"連続シフト", 32784, 0x50010003},
                         {L"BUTTON", L"連続シフト", 1000, 0x50010003},
                         {L"BUTTON", L"単独打鍵", 1012, 0x50010003},
                         {L"BUTTON", L"単独打鍵", 1013, 0x50010003},
                         {L"BUTTON", L"キーリピート", 1014, 0x50010003},
                         {L"BUTTON", L"キーリピート", 1015, 0x50010003},
                         {L"STATIC", L"親指シフトが同時打鍵と判定される時間範囲：", -1, 0x50020000},
                         {L"STATIC", L"", 1001, 0x50021000},
                         {L"msctls_trackbar32", L"", 32783, 0x50010001},
                         {L"BUTTON", zero_delay_label, 1016, 0x50010003},
                     }});
}

} // namespace
