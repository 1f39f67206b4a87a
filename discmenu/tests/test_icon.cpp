// The program's icon as the windowing layer loads it. This unit sees the
// drawing layer's icon types only (the windowing layer names its cursors
// differently), so it declares the one call it needs of that layer itself.
#include "ResourceData.h"

#include <platform/base/Handles.h>
#include <platform/base/LastError.h>
#include <platform/base/Module.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

#include <gtest/gtest.h>

#include <vector>

namespace plat {
HICON LoadIcon(HINSTANCE instance, const char* name);
}

using namespace plat;

namespace {

const char* Id(unsigned id) {
    return reinterpret_cast<const char*>(uintptr_t(id));
}

TEST(ModuleIcon, TheDiscIconDrawsWithItsMask) {
    const ResourceEntry icon[] = {
        {ResourceType::Icon, 1, nullptr, discmenu::data::kIcon, discmenu::data::kIconSize}};
    RegisterResources(PLAT_THIS_MODULE(), icon, 1);
    HICON loaded = LoadIcon(PLAT_THIS_MODULE(), Id(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(LoadIcon(PLAT_THIS_MODULE(), Id(1)), loaded); // made once, shared

    // Drawn over grey: the disc's rim and hole show, its corners let the grey through.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all{0, 0, 32, 32};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, loaded));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 31, 31), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 16, 16), RGB(190, 196, 206)); // the hole
    EXPECT_EQ(GetPixel(dc, 16, 1), RGB(70, 48, 36));     // the rim
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    UnregisterResources(PLAT_THIS_MODULE());
}

TEST(ModuleIcon, DamagedImagesGiveNoIcon) {
    std::vector<unsigned char> cut(discmenu::data::kIcon, discmenu::data::kIcon + 100);
    std::vector<unsigned char> away(discmenu::data::kIcon, discmenu::data::kIcon + discmenu::data::kIconSize);
    away[6 + 15] = 0x7F; // the image's offset far beyond the file
    std::vector<unsigned char> tall(discmenu::data::kIcon, discmenu::data::kIcon + discmenu::data::kIconSize);
    tall[22 + 9] = 0x40; // a height the bytes cannot hold
    static const unsigned char kText[] = "not an icon at all, just text";
    const ResourceEntry broken[] = {{ResourceType::Icon, 2, nullptr, cut.data(), cut.size()},
                                    {ResourceType::Icon, 3, nullptr, away.data(), away.size()},
                                    {ResourceType::Icon, 4, nullptr, tall.data(), tall.size()},
                                    {ResourceType::Icon, 5, nullptr, kText, sizeof kText}};
    RegisterResources(PLAT_THIS_MODULE(), broken, 4);
    for (unsigned id : {2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(id);
        SetLastError(0);
        EXPECT_EQ(LoadIcon(PLAT_THIS_MODULE(), Id(id)), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    }
    SetLastError(0);
    EXPECT_EQ(LoadIcon(PLAT_THIS_MODULE(), Id(9)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    UnregisterResources(PLAT_THIS_MODULE());
}

} // namespace
