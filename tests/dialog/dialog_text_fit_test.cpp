// Every text of every control of the settings dialog, its two pages, the about box and
// hotaru-tune's window fits its control, measured with GetTextExtentPoint32 in the control's own
// font: the dialogs are made from the programs' resources (and the resident program's manifest,
// so the same common controls draw them), the settings dialog by its own procedure, so the pages
// carry the texts they put in themselves. Every control also lies within its dialog or page, and
// the tune's window fits a 1366 x 768 screen at 120 DPI. The tune's window is measured at 96 and
// at 144 DPI, each in a process of this test started at that DPI.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block/layout_block.h"
#include "block/shared_section_win32.h"
#include "dialog/settings_dialog_win32.h"
#include "resources/resource_ids.h"
#include "tune/tune_ids.h"

namespace hotaru {
namespace {

// A text and the room its control gives it, in pixels.
struct Fit {
    std::wstring text;
    SIZE needed;
    SIZE room;
};

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// For the failure messages.
std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

SIZE client_size(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The text's extent in the font `window` draws with.
SIZE extent_in_font_of(HWND window, const std::wstring& text) {
    HDC dc = GetDC(window);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

int average_character_width(HWND window) {
    HDC dc = GetDC(window);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics.tmAveCharWidth;
}

// What each kind of control draws text into:
// - a check box or radio button: beside its box, after a gap of one average character;
// - a push button: inside its raised edge and the focus rectangle within it;
// - a static text: its client area (a sunken edge lies outside it);
// - a combo box with an edit field: each item of the list shown in the field, inside the
//   field's margins.
// Icons, edit fields, the tab control and the slider have no text of their own to fit.
std::vector<Fit> fits_of(HWND control) {
    const std::wstring name = class_of(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const UINT dpi = GetDpiForWindow(control);
    const SIZE client = client_size(control);
    const std::wstring text = window_text(control);
    if (lstrcmpiW(name.c_str(), WC_BUTTONW) == 0) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            const int box =
                GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + average_character_width(control);
            return {{text, extent_in_font_of(control, text), {client.cx - box, client.cy}}};
        }
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: {
            const int inset = 2 * (GetSystemMetricsForDpi(SM_CXEDGE, dpi) + 1);
            return {{text, extent_in_font_of(control, text), {client.cx - inset, client.cy}}};
        }
        default:
            ADD_FAILURE() << "a button of a kind this test does not measure";
            return {};
        }
    }
    if (lstrcmpiW(name.c_str(), WC_STATICW) == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            return {};
        }
        return {{text, extent_in_font_of(control, text), client}};
    }
    if (lstrcmpiW(name.c_str(), WC_COMBOBOXW) == 0) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        GetComboBoxInfo(control, &info);
        const LRESULT margins = SendMessageW(info.hwndItem, EM_GETMARGINS, 0, 0);
        const SIZE field = client_size(info.hwndItem);
        const SIZE room = {field.cx - LOWORD(margins) - HIWORD(margins), field.cy};
        std::vector<Fit> fits;
        const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT n = 0; n < count; ++n) {
            std::wstring item(
                static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, n, 0)) + 1, L'\0');
            item.resize(static_cast<std::size_t>(
                SendMessageW(control, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(item.data()))));
            fits.push_back({item, extent_in_font_of(info.hwndItem, item), room});
        }
        return fits;
    }
    return {};
}

// Checks every control of `dialog` (its pages apart, which are checked on their own) within
// `room`, else within the dialog's client area.
void expect_texts_fit(HWND dialog, const char* name, std::optional<SIZE> room = std::nullopt) {
    ASSERT_NE(dialog, nullptr) << name;
    const SIZE area = room ? *room : client_size(dialog);
    int controls = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        if (class_of(control) == L"#32770") {
            continue;
        }
        ++controls;
        const int id = static_cast<short>(GetDlgCtrlID(control));
        SCOPED_TRACE(std::string(name) + ", control " + std::to_string(id));
        RECT rect = {};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= area.cx &&
                    rect.bottom <= area.cy)
            << "the control reaches beyond its dialog: (" << rect.left << ", " << rect.top
            << ") to (" << rect.right << ", " << rect.bottom << ") in " << area.cx << " x "
            << area.cy;
        for (const Fit& fit : fits_of(control)) {
            EXPECT_TRUE(fit.needed.cx <= fit.room.cx && fit.needed.cy <= fit.room.cy)
                << "「" << utf8(fit.text) << "」 needs " << fit.needed.cx << " x " << fit.needed.cy
                << " pixels, has " << fit.room.cx << " x " << fit.room.cy;
        }
    }
    EXPECT_GT(controls, 0) << name;
}

INT_PTR CALLBACK plain_dialog_procedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The block as the dialog shows it, with the widest number the range label can show.
struct DialogBlock {
    std::unique_ptr<LayoutBlock> block = std::make_unique<LayoutBlock>();
    DialogBlock() {
        block->thumb_shift_range = 100;
        block_view = block.get();
    }
    ~DialogBlock() { block_view = nullptr; }
};

TEST(DialogTextFit, SettingsDialogAndBothPages) {
    const DialogBlock shown;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS),
                                     nullptr, settings_dialog_procedure, 0);
    ASSERT_NE(dialog, nullptr);
    const std::vector<HWND> pages = settings_dialog_state.tab.pages;
    ASSERT_EQ(pages.size(), 2u);
    expect_texts_fit(dialog, "settings dialog");
    expect_texts_fit(pages[0], "thumb-shift page");
    expect_texts_fit(pages[1], "layout page");
    DestroyWindow(dialog);
}

TEST(DialogTextFit, AboutBox) {
    HWND box = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), nullptr,
                                  plain_dialog_procedure, 0);
    expect_texts_fit(box, "about box");
    DestroyWindow(box);
}

// The DPI a process of this test is started at, for the test of the tune's window; unset in the
// test run itself.
constexpr wchar_t expected_dpi_variable[] = L"HOTARU_FIT_TEST_DPI";

// The client area a dialog template gives its window: the template's size in dialog units,
// mapped with the window's font. A screen too small for a resizable window (Xvfb's at 144 DPI)
// makes the window smaller than that at its creation.
SIZE template_area(HMODULE module, int id, HWND window) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    // DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy.
    short width = 0;
    short height = 0;
    std::memcpy(&width, bytes + 22, sizeof width);
    std::memcpy(&height, bytes + 24, sizeof height);
    RECT rect{0, 0, width, height};
    MapDialogRect(window, &rect);
    return {rect.right, rect.bottom};
}

// The tune's window from its own resources, its charts blank: the controls and their texts as
// the template makes them.
TEST(DialogTextFit, TuneWindowAtTheDpiOfThisProcess) {
    wchar_t expected[16] = {};
    if (GetEnvironmentVariableW(expected_dpi_variable, expected, 16) == 0) {
        GTEST_SKIP() << "run by TuneWindowAt96And144Dpi at each DPI";
    }
    const UINT dpi = GetDpiForSystem();
    // Wine takes the setting at a process's start; Windows only at the next sign-in.
    const bool under_wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!under_wine && dpi != static_cast<UINT>(std::wcstoul(expected, nullptr, 10))) {
        GTEST_SKIP() << "the system keeps its DPI until the next sign-in";
    }
    ASSERT_EQ(dpi, static_cast<UINT>(std::wcstoul(expected, nullptr, 10)));
    const HMODULE tune = LoadLibraryExA(HOTARU_TUNE_PATH, nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(tune, nullptr) << "hotaru-tune.exe is not there";
    WNDCLASSW chart_class{};
    chart_class.style = CS_GLOBALCLASS;
    chart_class.lpfnWndProc = DefWindowProcW;
    chart_class.hInstance = GetModuleHandleW(nullptr);
    chart_class.lpszClassName = TUNE_CHART_CLASS;
    RegisterClassW(&chart_class);
    HWND window =
        CreateDialogParamW(tune, MAKEINTRESOURCEW(IDD_TUNE), nullptr, plain_dialog_procedure, 0);
    ASSERT_NE(window, nullptr);
    const SIZE area = template_area(tune, IDD_TUNE, window);
    expect_texts_fit(window, "tune window", area);
    RECT frame = {};
    GetWindowRect(window, &frame);
    const SIZE client = client_size(window);
    // The window with its frame, as large as it would be at 120 DPI, on a 1366 x 768 screen
    // whose taskbar takes 48 pixels at 120 DPI.
    const int width =
        MulDiv(area.cx + (frame.right - frame.left) - client.cx, 120, static_cast<int>(dpi));
    const int height =
        MulDiv(area.cy + (frame.bottom - frame.top) - client.cy, 120, static_cast<int>(dpi));
    EXPECT_LE(width, 1366) << "at " << dpi << " DPI";
    EXPECT_LE(height, 768 - 48) << "at " << dpi << " DPI";
    DestroyWindow(window);
    FreeLibrary(tune);
}

// The system DPI that processes started from now on take: the setting in the user's registry,
// which Wine reads when a process starts. Put back as it was when the record goes.
struct SystemDpi {
    std::optional<DWORD> before;

    explicit SystemDpi(DWORD dpi) {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels",
                         RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS) {
            before = value;
        }
        set(dpi);
    }
    ~SystemDpi() {
        if (before) {
            set(*before);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
        }
    }
    SystemDpi(const SystemDpi&) = delete;
    SystemDpi& operator=(const SystemDpi&) = delete;

    static void set(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                        sizeof dpi);
    }
};

// This test's executable running TuneWindowAtTheDpiOfThisProcess at `dpi`; its exit code.
std::optional<DWORD> run_tune_window_test_at(DWORD dpi) {
    const SystemDpi system_dpi(dpi);
    SetEnvironmentVariableW(expected_dpi_variable, std::to_wstring(dpi).c_str());
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + path +
                           L"\" --gtest_brief=1 "
                           L"--gtest_filter=DialogTextFit.TuneWindowAtTheDpiOfThisProcess";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(path, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(expected_dpi_variable, nullptr);
    if (!started) {
        return std::nullopt;
    }
    std::optional<DWORD> exit_code;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exit_code = code;
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exit_code;
}

TEST(DialogTextFit, TuneWindowAt96And144Dpi) {
    for (const DWORD dpi : {96u, 144u}) {
        EXPECT_EQ(run_tune_window_test_at(dpi), std::optional<DWORD>(0))
            << "the tune's window at " << dpi << " DPI (its failures are printed above)";
    }
}

} // namespace
} // namespace hotaru
