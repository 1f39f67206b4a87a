/*
 * Shows the start menu of a program disc: a picture window whose text entries start programs, open
 * a document or folder, or close it. RegisterMenuResources must run first, then RegisterMenuClass,
 * which loads its icon from them, then CreateMenuWindow. OnCreate copies the options into a heap
 * Menu kept in the window's user data, where MenuProc finds it for the handlers until OnDestroy
 * frees it. A click or accelerator becomes an action, which LaunchFor turns into a command line
 * and StartLaunch runs. Destroying the window frees the Menu at once, so handlers must not touch
 * it afterwards.
 */
#include "DiscMenu.h"

#include "ResourceData.h"

#include <platform/base/FormatMessage.h>
#include <platform/base/LastError.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Module.h>
#include <platform/base/Paths.h>
#include <platform/base/Process.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace discmenu {

using namespace plat;

namespace {

struct EntryText {
    int32_t action;
    const char* label;
};
// The order here is the order of the rows on screen, and the index matches Menu::entries. Each of
// the kEntryCount rows needs a label, since LayOut and OnCreate read it without a null check.
constexpr EntryText kEntries[kEntryCount] = {
    {kInstall, "Install Talvex"},
    {kReadMe, "Read Me"},
    {kExplore, "Explore the CD"},
    {kLumeoDemo, "Lumeo Demo"},
    {kBrevantaDemo, "Brevanta Demo"},
    {kTrelmoDemo, "Trelmo Demo"},
    {kExit, "Exit"},
};

// Where each program lies on the disc, as the disc's own layout names it.
struct DiscProgram {
    int32_t action;
    const char* path;
};
// Actions missing here are handled elsewhere: the read-me and explore entries in LaunchFor, exit
// in RunAction.
constexpr DiscProgram kDiscPrograms[] = {
    {kInstall, "SETUP.EXE"},
    {kLumeoDemo, "DEMOS\\LUMEO\\SETUP.EXE"},
    {kBrevantaDemo, "DEMOS\\BREVANTA\\SETUP.EXE"},
    {kTrelmoDemo, "DEMOS\\TRELMO\\SETUP.EXE"},
};
constexpr const char* kReadMeFile = "README.TXT";
// Opens a file or a folder with the desktop's default program, so it serves both document actions.
constexpr const char* kViewer = "xdg-open";

// PlaceWindow computes the frame from this same style. There is no sizing border, as the window is
// fitted to the picture.
constexpr DWORD kMenuStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// The layout's offsets, in pixels.
constexpr int kLabelLeft = 30;
constexpr int kFirstRowAbove = 5;
constexpr int kRowGap = 12;

// The sizes are 0 here and are filled in by RegisterMenuResources from a parallel array, so a row
// added or moved here needs the same change there.
const ResourceEntry kResources[] = {
    {ResourceType::Bitmap, 0, kPictureName, data::kPicture, 0},
    {ResourceType::Wave, kHoverSoundId, nullptr, data::kHoverSound, 0},
    {ResourceType::Icon, kIconId, nullptr, data::kIcon, 0},
    {ResourceType::Cursor, 0, kHandCursorName, data::kHandCursor, 0},
};

// The state of one menu window.
struct Menu {
    MenuOptions options;
    MenuEntry entries[kEntryCount];
    // Set only on an 8-bit palette screen, and null elsewhere. The Menu owns it, as it does the
    // picture.
    HPALETTE palette = nullptr;
    HBITMAP picture = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;
    HCURSOR arrow = nullptr;
    HCURSOR hand = nullptr;
    // Height of the text "ABC". It is also the height of the triangle and the distance the hit
    // area reaches left of the label.
    int h = 0;
};

// Serves the public accessors, which may be given any handle. The class name is compared before
// the user data is read, because another class could keep something else there. The result is also
// null before OnCreate has stored the state.
Menu* MenuOf(HWND hwnd) {
    char name[32] = {};
    if (!IsWindow(hwnd) || GetClassName(hwnd, name, sizeof name) == 0 || std::strcmp(name, kClassName) != 0)
        return nullptr;
    return reinterpret_cast<Menu*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

void Trace(const Menu& menu, const std::string& line) {
    if (menu.options.hooks.trace)
        menu.options.hooks.trace(line);
}

// An argument for a trace line: quoted, with quotes, backslashes and line
// ends escaped, so that blanks inside it stay visible.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// ---- the disc's programs ----

// A path of the disc below `folder`: each component found as given or by
// its case-insensitive match; a component not found at all stays as given,
// so that the failure names what was looked for.
std::string FindOnDisc(const std::string& folder, std::string_view discPath, bool executable) {
    // The folder must end in a slash, because the first component is appended to it directly. With
    // "/cd/" and "DEMOS\LUMEO\SETUP.EXE" the lookups are /cd/DEMOS, then LUMEO below whatever
    // matched, then SETUP.
    std::string path = folder;
    size_t start = 0;
    // The loop ends through the break at the last component. Allowing start to equal the size
    // gives a path with a trailing separator one empty last component.
    while (start <= discPath.size()) {
        size_t end = discPath.find('\\', start);
        if (end == std::string_view::npos)
            end = discPath.size();
        std::string_view name = discPath.substr(start, end - start);
        const bool last = end == discPath.size();
        // Programs are looked up without their .EXE ending. The length test keeps a name that is
        // nothing but ".EXE" from becoming empty.
        if (last && executable && name.size() > 4 && EqualsIgnoringCase(name.substr(name.size() - 4), ".EXE"))
            name.remove_suffix(4);
        std::string wanted = path + std::string(name);
        // The spelling found on disk becomes the base for the next component, so a folder with
        // different case still leads on to its contents.
        path = FindCompanion(wanted).value_or(wanted);
        if (last)
            break;
        path += '/';
        start = end + 1;
    }
    return path;
}

bool StartLaunch(Menu& menu, const Launch& launch) {
    std::string line = "start";
    for (const std::string& arg : launch.argv)
        line += " " + Quoted(arg);
    Trace(menu, line);
    const auto& start = menu.options.hooks.start;
    // The hook, when set, replaces the real start and follows the same convention: a positive
    // result is success.
    int64_t pid = start ? start(launch.argv, launch.folder) : StartProcess(launch.argv, launch.folder);
    if (pid > 0)
        return true;
    // The error code is fetched before the trace and the box below, which could replace it.
    std::string text = FailureText(launch.argv, GetLastError());
    // A text this long gets no box, and the failure is reported through the return value alone.
    if (text.size() >= kLongestFailureText)
        return false;
    Trace(menu, "box " + Quoted("Error") + " " + Quoted(text));
    // The box has no owner, so the menu stays enabled and may be closed while the box is open.
    // Nothing after this call may use menu.
    MessageBox(nullptr, text.c_str(), "Error", MB_OK | MB_ICONINFORMATION);
    return false;
}

void RunAction(HWND hwnd, Menu& menu, int32_t action) {
    if (action == kExit) {
        // WM_DESTROY is handled inside this call and frees the Menu, so the reference is dead when
        // it returns.
        DestroyWindow(hwnd);
        return;
    }
    // An action without a launch, such as a document action when no viewer is found, does nothing.
    if (std::optional<Launch> launch = LaunchFor(action, menu.options.folder, menu.options.hooks))
        StartLaunch(menu, *launch);
}

// ---- the picture ----

// The packed DIB's header, colour count and bits, checked against its size.
struct PackedDib {
    // This and bits point into the block that was read and own nothing, so the block must outlive
    // the struct.
    const BITMAPINFO* info = nullptr;
    size_t infoBytes = 0;
    const uint8_t* bits = nullptr;
    size_t bitsBytes = 0;
    UINT colours = 0;
};

// Fills dib only when the checks pass; on false it is left as it was.
bool ReadPackedDib(const void* data, size_t size, PackedDib& dib) {
    if (data == nullptr || size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    // Copied out because the block need not be aligned for the header type.
    std::memcpy(&header, data, sizeof header);
    // A negative height passes, since it marks a bitmap stored from the top down. Zero height and
    // a width of zero or less do not.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biPlanes != 1)
        return false;
    UINT colours = header.biClrUsed;
    // A zero count means the full table at these depths: 8 bits give 256 colours, 4 bits give 16.
    if (colours == 0 && header.biBitCount <= 8)
        colours = 1u << header.biBitCount;
    if (header.biBitCount > 8 && header.biClrUsed == 0)
        colours = 0;
    // This limit also keeps the count within the WORD that PaletteOf stores it in.
    if (colours > 256)
        return false;
    // With a 40-byte header and 256 colours the table takes 1024 bytes and the bits start at
    // offset 1064.
    const size_t tableBytes = size_t(colours) * sizeof(RGBQUAD);
    if (header.biSize + tableBytes > size)
        return false;
    dib.info = static_cast<const BITMAPINFO*>(data);
    dib.infoBytes = header.biSize + tableBytes;
    dib.bits = static_cast<const uint8_t*>(data) + dib.infoBytes;
    dib.bitsBytes = size - dib.infoBytes;
    dib.colours = colours;
    return true;
}

// The palette of a picture's colour table.
HPALETTE PaletteOf(const PackedDib& dib) {
    // A picture without a colour table needs no palette.
    if (dib.colours == 0)
        return nullptr;
    // LOGPALETTE already contains one entry, so the block has room for one more than is used.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + dib.colours * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = WORD(dib.colours);
    // The table starts after biSize bytes and not after a fixed header size, because longer header
    // versions exist.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib.info) +
                                                         dib.info->bmiHeader.biSize);
    // The two structures order their bytes differently, blue first against red first, so the
    // entries cannot be copied as a block.
    for (UINT k = 0; k < dib.colours; ++k)
        logical->palPalEntry[k] = PALETTEENTRY{table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue, 0};
    return CreatePalette(logical);
}

const ResourceEntry* PictureResource() {
    return FindResource(PLAT_THIS_MODULE(), ResourceType::Bitmap, kPictureName);
}

// The picture made the ordinary way: a bitmap of the screen's format with
// the colours the screen has.
HBITMAP LoadPictureBitmap() {
    // Used on screens of 8 bits or fewer without a palette, and whenever the first attempt in
    // MakePicture gives no bitmap.
    const ResourceEntry* entry = PictureResource();
    PackedDib dib;
    if (!entry || !ReadPackedDib(entry->data, entry->size, dib))
        return nullptr;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &dib.info->bmiHeader, CBM_INIT, dib.bits, dib.bitsBytes, dib.info,
                                    dib.infoBytes, DIB_RGB_COLORS);
    DeleteDC(screen);
    return bitmap;
}

// Makes the picture (and, on a palette screen, its palette).
bool MakePicture(HWND hwnd, Menu& menu) {
    HDC dc = GetDC(hwnd);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    const bool paletteScreen = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    if (paletteScreen || bits > 8) {
        // A copy of the resource, as the picture is read from a block of its own.
        const ResourceEntry* entry = PictureResource();
        std::vector<uint8_t> block;
        if (entry)
            block.assign(static_cast<const uint8_t*>(entry->data),
                         static_cast<const uint8_t*>(entry->data) + entry->size);
        PackedDib dib;
        if (!block.empty() && ReadPackedDib(block.data(), block.size(), dib)) {
            // The palette has to be realised in this device context before the bitmap is made,
            // because CreateDIBitmap maps the picture's colours to those the context has at that
            // moment.
            if (bits == 8) {
                menu.palette = PaletteOf(dib);
                if (menu.palette) {
                    SelectPalette(dc, menu.palette, FALSE);
                    RealizePalette(dc);
                }
            }
            menu.picture = CreateDIBitmap(dc, &dib.info->bmiHeader, CBM_INIT, dib.bits, dib.bitsBytes,
                                          dib.info, dib.infoBytes, DIB_RGB_COLORS);
        }
    }
    if (!menu.picture)
        menu.picture = LoadPictureBitmap();
    ReleaseDC(hwnd, dc);
    BITMAP bm{};
    // A bitmap whose size cannot be read is dropped, as PlaceWindow and OnPaint depend on its
    // dimensions.
    if (menu.picture && !GetObject(menu.picture, sizeof bm, &bm)) {
        DeleteObject(menu.picture);
        menu.picture = nullptr;
    }
    // On failure a palette made above stays in menu, and the caller has to delete it.
    if (!menu.picture)
        return false;
    menu.pictureWidth = bm.bmWidth;
    menu.pictureHeight = bm.bmHeight;
    return true;
}

// Sizes the window to the picture and centres it in the work area.
void PlaceWindow(HWND hwnd, const Menu& menu) {
    RECT frame{0, 0, menu.pictureWidth, menu.pictureHeight};
    AdjustWindowRect(&frame, kMenuStyle, FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // An empty work area, as when the query fails, is replaced by the whole screen.
    if (work.right <= work.left || work.bottom <= work.top)
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The centre is that of the screen; the work area only limits the result.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // The lower limit is applied last, so a window too large for the work area keeps its left and
    // top edges visible. On an 800 pixel screen a 1000 pixel window gives -100, then -200, then 0.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Measures with the window's default font, the one OnPaint draws with, since neither selects
// another. A font change must be made in both.
void LayOut(HWND hwnd, Menu& menu) {
    HDC dc = GetDC(hwnd);
    SIZE abc{};
    GetTextExtentPoint32(dc, "ABC", 3, &abc);
    const int h = abc.cy;
    SIZE sizes[kEntryCount];
    int t = 0;
    for (int k = 0; k < kEntryCount; ++k) {
        GetTextExtentPoint32(dc, kEntries[k].label, int(std::strlen(kEntries[k].label)), &sizes[k]);
        t = std::max<int>(t, sizes[k].cy);
    }
    ReleaseDC(hwnd, dc);
    menu.h = h;
    // Rows are as high as the tallest label. With t and h both 16 the first row starts at 11 and
    // the next at 11 + 16 + 12 = 39.
    int top = t - kFirstRowAbove;
    for (int k = 0; k < kEntryCount; ++k) {
        MenuEntry& e = menu.entries[k];
        // The triangle points right at the label. For h = 16 in the first row its corners are (14,
        // 11), (14, 27) and (22, 19).
        const int left = kLabelLeft - h;
        e.triangle[0] = POINT{left, top};
        e.triangle[1] = POINT{left, top + h};
        e.triangle[2] = POINT{left + h / 2, (top + top + h) / 2};
        e.rect = RECT{kLabelLeft, top, kLabelLeft + sizes[k].cx, top + sizes[k].cy};
        top += t + kRowGap;
    }
}

RECT HitRect(const Menu& menu, const MenuEntry& e) {
    RECT r = e.rect;
    // Widens the label's rectangle to take in the triangle, so both react to the pointer.
    r.left -= menu.h;
    return r;
}

// The right and bottom edges are outside, as is usual for rectangles here.
bool Holds(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// ---- messages ----

LRESULT OnCreate(HWND hwnd, const CREATESTRUCT* create) {
    auto* options = static_cast<const MenuOptions*>(create->lpCreateParams);
    auto menu = std::make_unique<Menu>();
    // Copied, because the pointer comes from the caller of CreateMenuWindow and is only sure to be
    // valid during creation.
    menu->options = *options;
    for (int k = 0; k < kEntryCount; ++k) {
        MenuEntry& e = menu->entries[k];
        e.hovered = 0;
        e.rect = RECT{-1, -1, -1, -1};
        for (POINT& p : e.triangle)
            p = POINT{-1, -1};
        e.marker = kRestMarker;
        e.text = kRestText;
        e.action = kEntries[k].action;
        std::memset(e.label, 0, sizeof e.label);
        // The cleared last byte stays untouched, so a label too long for the field is cut but
        // still terminated.
        std::strncpy(e.label, kEntries[k].label, sizeof e.label - 1);
    }
    menu->arrow = LoadCursor(nullptr, IDC_ARROW);
    menu->hand = LoadCursor(PLAT_THIS_MODULE(), kHandCursorName);
    // Returning -1 makes CreateWindowEx fail. The user data is not set yet, so OnDestroy will not
    // see this menu and the palette must be deleted here.
    if (!MakePicture(hwnd, *menu)) {
        if (menu->palette)
            DeleteObject(menu->palette);
        return -1;
    }
    PlaceWindow(hwnd, *menu);
    LayOut(hwnd, *menu);
    // From here the window owns the Menu. It is stored last, so messages sent while the window is
    // being placed find no state and go to DefWindowProc.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(menu.release()));
    return 0;
}

void OnPaint(HWND hwnd, Menu& menu) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Each paint brings a fresh device context, so the palette is selected again before the
    // picture is copied.
    if (menu.palette) {
        SelectPalette(dc, menu.palette, FALSE);
        RealizePalette(dc);
    }
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, menu.picture);
    const bool copied =
        BitBlt(dc, 0, 0, menu.pictureWidth, menu.pictureHeight, source, 0, 0, SRCCOPY) != FALSE;
    // The picture must be out of the memory context before that is deleted, since it is used again
    // at the next paint.
    SelectObject(source, old);
    DeleteDC(source);
    SetBkMode(dc, TRANSPARENT);
    for (const MenuEntry& e : menu.entries) {
        HBRUSH brush = CreateSolidBrush(e.marker);
        HRGN triangle = CreatePolygonRgn(e.triangle, 3, ALTERNATE);
        FillRgn(dc, triangle, brush);
        DeleteObject(triangle);
        DeleteObject(brush);
        SetTextColor(dc, e.text);
        TextOut(dc, e.rect.left, e.rect.top, e.label, int(std::strlen(e.label)));
    }
    EndPaint(hwnd, &ps);
    // A failed copy closes the menu, but only after EndPaint. DestroyWindow frees menu, so it has
    // to be the last step.
    if (!copied)
        DestroyWindow(hwnd);
}

void SetEntryLook(HWND hwnd, const Menu& menu, MenuEntry& e, bool hovered) {
    e.hovered = hovered ? 1 : 0;
    e.marker = hovered ? kHoverColour : kRestMarker;
    e.text = hovered ? kHoverColour : kRestText;
    // The whole hit rectangle, so that the marker's new colour shows too.
    RECT r = HitRect(menu, e);
    // No erasing is needed, as OnPaint copies the picture over the old text first.
    InvalidateRect(hwnd, &r, FALSE);
}

void OnMouseMove(HWND hwnd, Menu& menu, POINT p) {
    bool over = false;
    for (MenuEntry& e : menu.entries) {
        const bool inside = Holds(HitRect(menu, e), p);
        over = over || inside;
        // Only a change of state acts, so the sound plays once on entering and not at each move.
        // Going straight from one entry to another updates both in the same pass.
        if (inside && !e.hovered) {
            Trace(menu, "sound " + std::to_string(kHoverSoundId));
            // With SND_RESOURCE the name carries the resource number. SND_ASYNC returns at once,
            // so the pointer does not stall.
            PlaySound(reinterpret_cast<const char*>(uintptr_t(kHoverSoundId)), PLAT_THIS_MODULE(),
                      SND_RESOURCE | SND_ASYNC);
            SetEntryLook(hwnd, menu, e, true);
        } else if (!inside && e.hovered) {
            SetEntryLook(hwnd, menu, e, false);
        }
    }
    // If the hand cursor could not be loaded, the arrow stays over the entries too.
    HCURSOR wanted = over && menu.hand ? menu.hand : menu.arrow;
    if (GetCursor() != wanted)
        SetCursor(wanted);
}

void OnClick(HWND hwnd, Menu& menu, POINT p) {
    for (const MenuEntry& e : menu.entries)
        if (Holds(HitRect(menu, e), p)) {
            RunAction(hwnd, menu, e.action);
            // Leaving at once is required: the exit action has freed the entries this loop runs
            // over.
            return;
        }
}

// Selects and realises the palette; answers whether colours changed.
bool RealizeOwnPalette(HWND hwnd, const Menu& menu) {
    if (!menu.palette)
        return false;
    HDC dc = GetDC(hwnd);
    HPALETTE old = SelectPalette(dc, menu.palette, FALSE);
    const UINT changed = RealizePalette(dc);
    if (old)
        SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
    // Nothing was remapped, or the call failed, so no repaint is needed.
    if (changed == 0 || changed == GDI_ERROR)
        return false;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void OnDestroy(HWND hwnd, Menu* menu) {
    // Cleared before the Menu is freed, so messages that follow WM_DESTROY go to DefWindowProc and
    // not to freed memory.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    if (menu) {
        if (menu->palette)
            DeleteObject(menu->palette);
        if (menu->picture)
            DeleteObject(menu->picture);
        delete menu;
    }
    // Ends the program's message loop with exit code 0.
    PostQuitMessage(0);
}

LRESULT MenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled ahead of the lookup because this message creates the state. Others that arrive
    // without state get the default handling.
    if (message == WM_CREATE)
        return OnCreate(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
    Menu* menu = reinterpret_cast<Menu*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!menu)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        OnPaint(hwnd, *menu);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(hwnd, *menu, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        OnClick(hwnd, *menu, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSELEAVE:
        // The pointer left the window, perhaps straight from an entry.
        for (MenuEntry& e : menu->entries)
            if (e.hovered)
                SetEntryLook(hwnd, *menu, e, false);
        return 0;
    case WM_SETCURSOR:
        // The cursor is the mouse handler's to set.
        return TRUE;
    // Accelerator keys arrive here as commands.
    case WM_COMMAND:
        if (LOWORD(wParam) == kCommandInstall)
            RunAction(hwnd, *menu, kInstall);
        else if (LOWORD(wParam) == kCommandClose)
            DestroyWindow(hwnd);
        return 0;
    case WM_PALETTECHANGED:
        // The window's own change is skipped, since realising again in answer to it could go round
        // without end.
        if (reinterpret_cast<HWND>(wParam) != hwnd)
            RealizeOwnPalette(hwnd, *menu);
        return 0;
    case WM_QUERYNEWPALETTE:
        return RealizeOwnPalette(hwnd, *menu) ? 1 : 0;
    case WM_DESTROY:
        OnDestroy(hwnd, menu);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

std::string OwnProgramFolder() {
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path without an error, so a completely filled
    // buffer counts as a failure.
    if (n <= 0 || size_t(n) >= path.size())
        return "./";
    path.resize(size_t(n));
    // The slash is kept, as FindOnDisc needs it: /cd/menu gives /cd/.
    return path.substr(0, path.rfind('/') + 1);
}

// Returns nothing for exit, for an unknown action or when no viewer is found. A program missing
// from the disc still gives a launch, and the failure then appears when it is started.
std::optional<Launch> LaunchFor(int32_t action, const std::string& folder, const MenuHooks& hooks) {
    for (const DiscProgram& p : kDiscPrograms)
        if (p.action == action)
            return Launch{{FindOnDisc(folder, p.path, true)}, folder};
    if (action != kReadMe && action != kExplore)
        return std::nullopt;
    std::optional<std::string> viewer =
        hooks.findProgram ? hooks.findProgram(kViewer) : FindProgramOnPath(kViewer);
    if (!viewer)
        return std::nullopt;
    // Explore hands the folder itself to the viewer.
    std::string document = action == kReadMe ? FindOnDisc(folder, kReadMeFile, false) : folder;
    return Launch{{*viewer, document}, folder};
}

// Joins the arguments with blanks, then adds a line end and the system's text for the error if
// there is one.
std::string FailureText(const std::vector<std::string>& argv, DWORD error) {
    std::string text;
    for (const std::string& arg : argv)
        text += (text.empty() ? "" : " ") + arg;
    text += '\n';
    if (const char* message = SystemErrorText(error))
        text += message;
    return text;
}

void RegisterMenuResources() {
    // Static, so the pointer given to RegisterResources stays valid after this function returns.
    static ResourceEntry entries[std::size(kResources)];
    // Must follow the order of kResources.
    static const size_t sizes[] = {data::kPictureSize, data::kHoverSoundSize, data::kIconSize,
                                   data::kHandCursorSize};
    for (size_t k = 0; k < std::size(kResources); ++k) {
        entries[k] = kResources[k];
        entries[k].size = sizes[k];
    }
    RegisterResources(PLAT_THIS_MODULE(), entries, std::size(entries));
}

bool RegisterMenuClass() {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MenuProc;
    wc.hInstance = PLAT_THIS_MODULE();
    wc.hIcon = LoadIcon(PLAT_THIS_MODULE(), reinterpret_cast<const char*>(uintptr_t(kIconId)));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a class brush is passed as its number plus one, which keeps colour 0
    // apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kClassName;
    return RegisterClassEx(&wc) != 0;
}

void UnregisterMenuClass() {
    // This fails while a window of the class still exists, so the menu must be destroyed first.
    UnregisterClass(kClassName, PLAT_THIS_MODULE());
}

HWND CreateMenuWindow(const MenuOptions& options) {
    // Created hidden and without a size; OnCreate places it once the picture's dimensions are
    // known. The cast only drops const for the API, as OnCreate reads the options without changing
    // them.
    HWND hwnd = CreateWindowEx(0, kClassName, kWindowTitle, kMenuStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                               nullptr, nullptr, PLAT_THIS_MODULE(), const_cast<MenuOptions*>(&options));
    if (!hwnd)
        return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    // UpdateWindow paints at once, and OnPaint destroys the window when the picture cannot be
    // copied, so the handle may already be dead.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// The array has kEntryCount elements and belongs to the window, so the pointer is valid only until
// the window is destroyed.
const MenuEntry* MenuEntries(HWND hwnd) {
    Menu* menu = MenuOf(hwnd);
    return menu ? menu->entries : nullptr;
}

int MenuTextHeight(HWND hwnd) {
    Menu* menu = MenuOf(hwnd);
    return menu ? menu->h : 0;
}

bool MenuUsesPalette(HWND hwnd) {
    Menu* menu = MenuOf(hwnd);
    return menu && menu->palette;
}

HACCEL MenuAccelerators() {
    static const ACCEL keys[] = {{FVIRTKEY, VK_RETURN, kCommandInstall},
                                 {FVIRTKEY, VK_ESCAPE, kCommandClose}};
    // Made at the first call and then shared by later ones.
    static HACCEL table = CreateAcceleratorTable(keys, int(std::size(keys)));
    return table;
}

void DispatchMenuMessage(HWND hwnd, const MSG& msg) {
    // A key taken as an accelerator must not be dispatched as well. Once the menu is gone,
    // messages for other windows are still delivered.
    if (IsWindow(hwnd) && TranslateAccelerator(hwnd, MenuAccelerators(), &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
}

} // namespace discmenu
