// The resources of hotaru64.exe as the system reads them from the built file: the version block
// (Japanese, code page 932, texts in UTF-16 as the resource compiler turned them out of the
// UTF-8 script), the manifest and the two tray icons.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "resources/resource_ids.h"

#include "tests/harness/e2e_harness_win32.h"

namespace hotaru::e2e {
namespace {

TEST(VersionBlock, NamesTheProgramInJapanese) {
    const ScratchFolder folder;
    const std::wstring program = folder.program_path().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, data.data()));

    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x0411);
    EXPECT_EQ(translation->code_page, 932);

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);

    struct Row {
        const wchar_t* key;
        const wchar_t* value;
    };
    const Row rows[] = {
        {L"Comments", L"キーボード配列エミュレータ"},
        {L"FileDescription", L"ほたる64"},
        {L"FileVersion", L"3.0.0.0"},
        {L"InternalName", L"hotaru64"},
        {L"OriginalFilename", L"hotaru64.exe"},
        {L"ProductName", L"ほたる64"},
        {L"ProductVersion", L"3.0.0.0"},
    };
    for (const Row& row : rows) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041103a4\\") + row.key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << "no value for " << testing::PrintToString(std::wstring(row.key));
        EXPECT_EQ(std::wstring(value), row.value)
            << "for " << testing::PrintToString(std::wstring(row.key));
    }
}

// The program's file loaded as data, so its resources can be read without running it.
struct ResourceFile {
    ScratchFolder folder;
    HMODULE module = LoadLibraryExW(folder.program_path().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ResourceFile() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
};

TEST(Manifest, AsksForCommonControlsSixAsInvoker) {
    const ResourceFile file;
    ASSERT_NE(file.module, nullptr);
    HRSRC found = FindResourceW(file.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(file.module, found)));
    const std::string_view manifest(bytes, SizeofResource(file.module, found));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string_view::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string_view::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string_view::npos);
}

struct IconPixels {
    std::vector<COLORREF> colours; // 32 x 32, top-down
    std::vector<bool> opaque;
};

IconPixels read_icon(HMODULE module, int id) {
    IconPixels pixels;
    HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    if (icon == nullptr) {
        return pixels;
    }
    ICONINFO info{};
    GetIconInfo(icon, &info);
    HDC screen = GetDC(nullptr);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 32;
    format.bmiHeader.biHeight = -32;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> colour(32 * 32), mask(32 * 32);
    GetDIBits(screen, info.hbmColor, 0, 32, colour.data(), &format, DIB_RGB_COLORS);
    GetDIBits(screen, info.hbmMask, 0, 32, mask.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (size_t i = 0; i < colour.size(); ++i) {
        const DWORD c = colour[i];
        pixels.colours.push_back(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        pixels.opaque.push_back((mask[i] & 0xFFFFFF) == 0);
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return pixels;
}

bool is_grey(COLORREF c) {
    return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
}

// The off icon is the on icon's picture in shades of grey: the same shape, only greys; the on
// icon has colours.
TEST(TrayIcons, OffIconIsTheOnIconInGreys) {
    const ResourceFile file;
    ASSERT_NE(file.module, nullptr);
    const IconPixels on = read_icon(file.module, IDI_HOOK_ON);
    const IconPixels off = read_icon(file.module, IDI_HOOK_OFF);
    ASSERT_EQ(on.colours.size(), 32u * 32u);
    ASSERT_EQ(off.colours.size(), 32u * 32u);
    EXPECT_EQ(on.opaque, off.opaque) << "the two icons differ in shape";
    int coloured = 0;
    for (size_t i = 0; i < on.colours.size(); ++i) {
        if (off.opaque[i]) {
            EXPECT_TRUE(is_grey(off.colours[i])) << "pixel " << i << " of the off icon";
        }
        coloured += on.opaque[i] && !is_grey(on.colours[i]) ? 1 : 0;
    }
    EXPECT_GT(coloured, 100);
}

} // namespace
} // namespace hotaru::e2e
