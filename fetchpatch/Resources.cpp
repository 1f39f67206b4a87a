/*
 * Describes the wizard's four pages as constant tables, paints the side picture in memory and
 * hands both to the resource layer under a module handle. ResourceScope is the way in: its
 * constructor wraps each page template and the bitmap bytes as entries and registers them, its
 * destructor takes them back. The data lies in static storage, so the pointers in the entries
 * outlive each scope.
 */
#include "Resources.h"

#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/DialogTemplate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace fetchpatch {

using namespace plat;

namespace {

constexpr DWORD kPageStyle = WS_CHILD | WS_CAPTION | DS_SETFONT;
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kPicture = WS_CHILD | WS_VISIBLE | SS_LEFT;
// The status icons are drawn by their page (owner-drawn statics).
constexpr DWORD kIcon = WS_CHILD | WS_VISIBLE | SS_OWNERDRAW;
constexpr const char* kFace = "宋体";

// Every page: the picture on the left, the title at the top of the right.
#define FETCHPATCH_PICTURE_AND_TITLE(title)                                                                  \
    {"STATIC", "", IDC_PICTURE, kPicture, 0, 0, 80, 186}, {                                                  \
        "STATIC", title, IDC_TITLE, kText, 90, 8, 220, 20                                                    \
    }

// Fixed texts share the id -1; a control has an id of its own where it must be told apart from the
// others.
const DialogControl kWelcome[] = {
    FETCHPATCH_PICTURE_AND_TITLE("欢迎使用FetchPatch"),
    {"STATIC", "FetchPatch使用已有的互联网连接自动升级 %1。  FetchPatch连接到 %2 服务器以获取最新版本。",
     IDC_WELCOME_TEXT, kText, 90, 40, 220, 50},
    {"STATIC", "注意: FetchPatch在升级过程中不会发送任何有关您的系统的信息。  所有处理是完全保密和安全的。",
     -1, kText, 90, 110, 220, 40},
};

// Each step is a 10-unit icon at x 90 with its text 6 units to the right of it and one unit lower;
// the steps lie 20 units apart.
const DialogControl kConnect[] = {
    FETCHPATCH_PICTURE_AND_TITLE("检查更新版本"),
    {"STATIC", "", IDC_CONNECT_ICON, kIcon, 90, 40, 10, 10},
    {"STATIC", "Connecting to", IDC_CONNECT_TEXT, kText, 106, 41, 200, 10},
    {"STATIC", "", IDC_FETCH_ICON, kIcon, 90, 60, 10, 10},
    {"STATIC", "取升级信息", -1, kText, 106, 61, 200, 10},
    {"STATIC", "", IDC_DISCONNECT_ICON, kIcon, 90, 80, 10, 10},
    {"STATIC", "从升级服务器断开连接", -1, kText, 106, 81, 200, 10},
    // Why a step failed.
    {"STATIC", "", IDC_CONNECT_ERROR, kText, 90, 100, 220, 80},
};

// The progress bar lacks WS_VISIBLE, so unlike the texts around it the page opens with it hidden.
const DialogControl kGetUpdate[] = {
    FETCHPATCH_PICTURE_AND_TITLE(""),
    {"STATIC", "", IDC_UPDATE_TEXT, kText, 90, 36, 220, 56},
    {"STATIC", "按下一步开始下载更新， 或者按取消退出FetchPatch。", -1, kText, 90, 100, 220, 20},
    {PROGRESS_CLASS, "", IDC_PROGRESS, WS_CHILD | WS_BORDER, 90, 130, 220, 10},
    {"STATIC", "", IDC_STATUS, kText, 90, 146, 220, 10},
};

const DialogControl kInstall[] = {
    FETCHPATCH_PICTURE_AND_TITLE("安装升级"),
    {"STATIC", "所有组件已经成功下载。\n\n按安装开始安装升级， 如果希望将来自己手工升级按取消。", -1, kText,
     90, 40, 220, 60},
};

#undef FETCHPATCH_PICTURE_AND_TITLE

// The array is taken by reference so that N, and with it the count, follows the table when a
// control is added. The template keeps a pointer to the controls, not a copy, so the array must
// have static storage. The text column ends at 90 + 220 = 310 of the 317 units.
template <size_t N> constexpr DialogResource Page(const DialogControl (&controls)[N]) {
    DialogResource r{};
    r.style = kPageStyle;
    r.cx = 317;
    r.cy = 186;
    r.caption = "FetchPatch";
    r.face = kFace;
    r.pointSize = 9;
    r.controls = controls;
    r.count = N;
    return r;
}

const DialogResource kWelcomePage = Page(kWelcome);
const DialogResource kConnectPage = Page(kConnect);
const DialogResource kGetUpdatePage = Page(kGetUpdate);
const DialogResource kInstallPage = Page(kInstall);

// The picture: an 8-bit bitmap with a 32-colour table (so that 8-bit
// screens realise its palette): a dusk sky over hills, drawn once.
constexpr int kPictureWidth = 120;
constexpr int kPictureHeight = 280;
constexpr int kColours = 32;

// Lays out a packed bitmap: header, colour table, then pixels, here 40 + 32 * 4 + 120 * 280 =
// 33768 bytes. It is painted on the first call and not changed later, so its address can be
// registered again.
const std::vector<uint8_t>& PictureBytes() {
    static const std::vector<uint8_t> bytes = [] {
        // Bitmap rows are padded to a multiple of 4 bytes: 120 stays 120, while a width of 121
        // would take 124.
        const size_t stride = (kPictureWidth + 3) & ~3;
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = kPictureWidth;
        h.biHeight = kPictureHeight;
        h.biPlanes = 1;
        h.biBitCount = 8;
        // This must match the table's real length: readers find the pixels behind it, and 0 would
        // mean 256 entries at 8 bits.
        h.biClrUsed = kColours;
        h.biSizeImage = DWORD(stride * kPictureHeight);
        std::vector<uint8_t> out(sizeof h + kColours * sizeof(RGBQUAD) + h.biSizeImage);
        std::memcpy(out.data(), &h, sizeof h);
        // RGBQUAD lists blue first: entry 0 is blue 120, green 40, red 20, and entry 23 is 51,
        // 201, 227.
        auto* table = reinterpret_cast<RGBQUAD*>(out.data() + sizeof h);
        // 0..23 the sky from deep blue to pale gold; 24..31 the hills' greens.
        for (int i = 0; i < 24; ++i)
            table[i] = RGBQUAD{BYTE(120 - i * 3), BYTE(40 + i * 7), BYTE(20 + i * 9), 0};
        for (int i = 0; i < 8; ++i)
            table[24 + i] = RGBQUAD{BYTE(30 + i * 4), BYTE(70 + i * 12), BYTE(20 + i * 5), 0};
        uint8_t* bits = out.data() + sizeof h + kColours * sizeof(RGBQUAD);
        for (int y = 0; y < kPictureHeight; ++y) {
            const int top = kPictureHeight - 1 - y; // rows are stored bottom-up
            for (int x = 0; x < kPictureWidth; ++x) {
                // The far ridge stays within rows 182 to 218 and the near one within 223 to 247,
                // so the two never cross.
                const int hill1 = 200 + int(18 * std::sin(x * 0.06));
                const int hill2 = 235 + int(12 * std::sin(x * 0.11 + 1.5));
                uint8_t c;
                // The near hill is tested first because it covers the far one. Its bands are 8
                // rows high and cycle through entries 31, 30 and 29: 15 rows below the ridge, 15 /
                // 8 % 3 = 1 gives 30. The sky is capped at 23, since from row 200 on its formula
                // would reach the greens.
                if (top >= hill2)
                    c = uint8_t(31 - (top - hill2) / 8 % 3);
                else if (top >= hill1)
                    c = uint8_t(26 + (top - hill1) / 10 % 3);
                else
                    c = uint8_t(std::min(23, top * 24 / 200));
                bits[size_t(y) * stride + size_t(x)] = c;
            }
        }
        return out;
    }();
    return bytes;
}

} // namespace

ResourceScope::ResourceScope(HINSTANCE module) : module_(module) {
    // Static, so the array handed over outlives this constructor; a later scope fills the same
    // five entries again.
    static ResourceEntry entries[5];
    entries[0] = DialogResourceEntry(IDD_WELCOME, kWelcomePage);
    entries[1] = DialogResourceEntry(IDD_CONNECT, kConnectPage);
    entries[2] = DialogResourceEntry(IDD_GETUPDATE, kGetUpdatePage);
    entries[3] = DialogResourceEntry(IDD_INSTALL, kInstallPage);
    entries[4] = {ResourceType::Bitmap, IDB_WIZARD, nullptr, PictureBytes().data(), PictureBytes().size()};
    RegisterResources(module_, entries, 5);
}

ResourceScope::~ResourceScope() {
    UnregisterResources(module_);
}

} // namespace fetchpatch
