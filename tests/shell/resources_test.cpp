// The resources of hotaru64.exe as the system reads them from the built file: the version block
// (Japanese, code page 932, texts in UTF-16 as the resource compiler turned them out of the
// UTF-8 script), the manifest and the two tray icons with all their images.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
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

// One image of an icon resource as its directory lists it.
struct IconImage {
    int size;
    int bits;
    WORD id; // of its RT_ICON resource
};

bool operator==(const IconImage& a, const IconImage& b) {
    return a.size == b.size && a.bits == b.bits;
}

std::ostream& operator<<(std::ostream& out, const IconImage& image) {
    return out << image.size << " px, " << image.bits << " bits";
}

// The images of an icon resource, in the order of its directory (RT_GROUP_ICON).
std::vector<IconImage> icon_images(HMODULE module, int id) {
#pragma pack(push, 2)
    struct Entry {
        BYTE width, height, colours, reserved;
        WORD planes, bits;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    std::vector<IconImage> images;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));
    if (found == nullptr) {
        return images;
    }
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    WORD count = 0;
    std::memcpy(&count, directory + 4, sizeof count);
    for (WORD n = 0; n < count; ++n) {
        Entry entry{};
        std::memcpy(&entry, directory + 6 + n * sizeof(Entry), sizeof entry);
        images.push_back({entry.width == 0 ? 256 : entry.width, entry.bits, entry.id});
    }
    return images;
}

// Both icons hold the sizes the notification area and the about box ask for at 100 % to 150 %
// scaling in 32-bit colour, and the 16-colour 32 x 32 image for old shells.
TEST(TrayIcons, HoldEverySizeInTrueColourAndTheSixteenColourImage) {
    const ResourceFile file;
    ASSERT_NE(file.module, nullptr);
    const std::vector<IconImage> expected{{32, 4, 0},  {16, 32, 0}, {20, 32, 0},
                                          {24, 32, 0}, {32, 32, 0}, {48, 32, 0}};
    for (const int id : {IDI_HOOK_ON, IDI_HOOK_OFF}) {
        EXPECT_EQ(icon_images(file.module, id), expected) << "icon " << id;
    }
}

struct IconPixels {
    int size = 0;
    std::vector<COLORREF> colours; // size x size, top-down
    std::vector<BYTE> alpha;       // 0 transparent .. 255 opaque
};

// One image of the icon, read back as the system made an icon of it.
IconPixels read_icon_image(HMODULE module, const IconImage& image) {
    IconPixels pixels;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(image.id), MAKEINTRESOURCEW(3));
    if (found == nullptr) {
        return pixels;
    }
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, found), TRUE, 0x00030000,
                                          image.size, image.size, LR_DEFAULTCOLOR);
    if (icon == nullptr) {
        return pixels;
    }
    const int size = image.size;
    ICONINFO info{};
    GetIconInfo(icon, &info);
    HDC screen = GetDC(nullptr);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> colour(size * size), mask(size * size);
    GetDIBits(screen, info.hbmColor, 0, size, colour.data(), &format, DIB_RGB_COLORS);
    GetDIBits(screen, info.hbmMask, 0, size, mask.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const bool with_alpha = image.bits == 32;
    pixels.size = size;
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const DWORD c = colour[i];
        pixels.colours.push_back(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        const bool masked = (mask[i] & 0xFFFFFF) != 0;
        pixels.alpha.push_back(masked ? 0 : with_alpha ? static_cast<BYTE>(c >> 24) : 255);
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return pixels;
}

bool is_grey(COLORREF c) {
    return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
}

// In every image the off icon is the on icon's picture in shades of grey: the same shape, only
// greys; the on icon has colours. The true-colour images have soft edges: some pixels are
// neither transparent nor opaque, and those the mask leaves out are transparent.
TEST(TrayIcons, OffIconIsTheOnIconInGreysAtEverySize) {
    const ResourceFile file;
    ASSERT_NE(file.module, nullptr);
    const std::vector<IconImage> on_images = icon_images(file.module, IDI_HOOK_ON);
    const std::vector<IconImage> off_images = icon_images(file.module, IDI_HOOK_OFF);
    ASSERT_EQ(on_images, off_images);
    for (std::size_t n = 0; n < on_images.size(); ++n) {
        SCOPED_TRACE(testing::PrintToString(on_images[n]));
        const IconPixels on = read_icon_image(file.module, on_images[n]);
        const IconPixels off = read_icon_image(file.module, off_images[n]);
        const std::size_t pixel_count = static_cast<std::size_t>(on_images[n].size) *
                                        static_cast<std::size_t>(on_images[n].size);
        ASSERT_EQ(on.colours.size(), pixel_count);
        ASSERT_EQ(off.colours.size(), pixel_count);
        EXPECT_EQ(on.alpha, off.alpha) << "the two icons differ in shape";
        int coloured = 0;
        int soft = 0;
        for (std::size_t i = 0; i < pixel_count; ++i) {
            if (off.alpha[i] != 0) {
                EXPECT_TRUE(is_grey(off.colours[i])) << "pixel " << i << " of the off icon";
            }
            coloured += on.alpha[i] != 0 && !is_grey(on.colours[i]) ? 1 : 0;
            soft += on.alpha[i] != 0 && on.alpha[i] != 255 ? 1 : 0;
        }
        EXPECT_GT(coloured, static_cast<int>(pixel_count) / 10);
        if (on_images[n].bits == 32) {
            EXPECT_GT(soft, 0) << "no soft edge";
        }
    }
}

} // namespace
} // namespace hotaru::e2e
