/*
 * Shows the window layer's in-memory windows on an X display and feeds X input back to them.
 * StartPresenter opens the display and installs three hooks: Changed mirrors window changes, Wait
 * copies dirty surfaces and then handles X events, and CursorChanged sets the pointer's shape.
 * Painting just marks a window dirty, and the pixels move at the next Wait. All of them share one
 * State, where a null display means that the presenter is not running. StopPresenter restores the
 * earlier hooks before it tears the windows down.
 */
#include <platform/display/Display.h>

#include <platform/base/Endian.h>
#include <platform/gdi/Device.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Presenter.h>

#include "IconProperty.h"
#include "Keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

namespace plat::display {

namespace {

// One presented window: the X window and, with shared memory, the image
// the surface is copied through.
struct Shown {
    Window xwindow = 0;
    // Starts true so that the first flush copies the surface.
    bool dirty = true;
    // The size last requested or reported. Handle compares it with incoming notices to tell a new
    // size from a known one.
    int width = 0;
    int height = 0;
    // Null when there is no shared image; Copy then sends the pixels through the connection.
    XImage* shmImage = nullptr;
    XShmSegmentInfo shm{};
};

struct State {
    ::Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom iconProperty = 0; // _NET_WM_ICON
    bool useShm = false;
    // Maps each window to its X window, and byX maps back. Create and Destroy change the two
    // together.
    std::map<HWND, Shown> windows;
    std::map<Window, HWND> byX;
    PresenterHooks previous;
    ScreenConfig previousScreen;
    // Owns the X cursors made so far, which are freed when the presenter stops.
    std::map<HCURSOR, Cursor> cursors;
    Cursor cursor = None; // the shape shown over every window
};

State& S() {
    // Allocated once and never deleted, so no destructor runs on it at program exit.
    static State* s = new State;
    return *s;
}

void DropImage(Shown& w) {
    State& s = S();
    if (!w.shmImage)
        return;
    // The server detaches first, then the image structure goes, then this process unmaps the
    // memory. XDestroyImage does not release a shared segment, so shmdt is needed as well.
    XShmDetach(s.display, &w.shm);
    XDestroyImage(w.shmImage);
    shmdt(w.shm.shmaddr);
    w.shmImage = nullptr;
}

// Replaces the window's shared image. When the image or its segment cannot be created, shmImage
// stays null and Copy falls back to the plain path.
bool MakeImage(Shown& w, int width, int height) {
    State& s = S();
    DropImage(w);
    w.shmImage =
        XShmCreateImage(s.display, s.visual, 24, ZPixmap, nullptr, &w.shm, unsigned(width), unsigned(height));
    if (!w.shmImage)
        return false;
    // Sized by the image's own bytes_per_line, which Xlib sets and which may include padding.
    w.shm.shmid = shmget(IPC_PRIVATE, size_t(w.shmImage->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (w.shm.shmid < 0) {
        XDestroyImage(w.shmImage);
        w.shmImage = nullptr;
        return false;
    }
    w.shm.shmaddr = w.shmImage->data = static_cast<char*>(shmat(w.shm.shmid, nullptr, 0));
    w.shm.readOnly = False;
    XShmAttach(s.display, &w.shm);
    // Makes the server carry out the attach before the segment is marked for removal; once marked,
    // it might no longer accept a new attachment.
    XSync(s.display, False);
    shmctl(w.shm.shmid, IPC_RMID, nullptr); // goes when both sides detach
    return true;
}

// Sends the whole surface to the X window. Without a usable surface it returns with dirty still
// set, so a later flush tries again.
void Copy(HWND hwnd, Shown& w) {
    State& s = S();
    SurfacePixels px;
    if (!GetWindowSurface(hwnd, px) || px.width <= 0 || px.height <= 0)
        return;
    // The shared image has to match the surface exactly, so a resize replaces it.
    if (s.useShm && (!w.shmImage || w.shmImage->width != px.width || w.shmImage->height != px.height))
        MakeImage(w, px.width, px.height);
    if (w.shmImage) {
        // Copied row by row because the two strides can differ; each pixel takes 4 bytes.
        for (int y = 0; y < px.height; ++y)
            std::memcpy(w.shmImage->data + size_t(y) * size_t(w.shmImage->bytes_per_line),
                        px.bits + size_t(y) * size_t(px.stride), size_t(px.width) * 4);
        XShmPutImage(s.display, w.xwindow, s.gc, w.shmImage, 0, 0, 0, 0, unsigned(px.width),
                     unsigned(px.height), False);
    } else {
        // Wraps the surface's own pixels without copying them. XPutImage only reads them, which is
        // why the const can be cast away.
        XImage* image = XCreateImage(s.display, s.visual, 24, ZPixmap, 0,
                                     const_cast<char*>(reinterpret_cast<const char*>(px.bits)),
                                     unsigned(px.width), unsigned(px.height), 32, px.stride);
        if (!image)
            return;
        XPutImage(s.display, w.xwindow, s.gc, image, 0, 0, 0, 0, unsigned(px.width), unsigned(px.height));
        image->data = nullptr; // the surface stays the window's
        XDestroyImage(image);
    }
    w.dirty = false;
}

// The X font cursors that stand for the system's cursors.
struct SystemCursor {
    uintptr_t id;
    unsigned shape;
};
constexpr SystemCursor kSystemCursors[] = {
    {32512, XC_left_ptr},
    {32513, XC_xterm},
    {32514, XC_watch},
    {32515, XC_crosshair},
    {32516, XC_sb_up_arrow},
    {32642, XC_bottom_right_corner},
    {32643, XC_bottom_left_corner},
    {32644, XC_sb_h_double_arrow},
    {32645, XC_sb_v_double_arrow},
    {32646, XC_fleur},
    {32648, XC_X_cursor},
    {32649, XC_hand2},
};

// A module's cursor: a monochrome .CUR image (AND and XOR masks) made into
// an X cursor; None for any other kind of image.
Cursor CursorFromImage(const uint8_t* data, size_t size) {
    State& s = S();
    // Requires the 6-byte file header and one 16-byte entry, type 2 for cursors, and a count that
    // is not zero. Only the first entry is used.
    if (size < 6 + 16 || ReadLE16(data + 2) != 2 || ReadLE16(data + 4) == 0)
        return None;
    // The entry starts at byte 6, and its hot spot lies 4 and 6 bytes into it.
    const unsigned hotX = ReadLE16(data + 10), hotY = ReadLE16(data + 12);
    const size_t bytes = ReadLE32(data + 14), offset = ReadLE32(data + 18);
    // Comparing with size - offset avoids a sum that could overflow. The least size is a 40-byte
    // header plus two 4-byte colours.
    if (offset > size || bytes > size - offset || bytes < 40 + 8)
        return None;
    const uint8_t* image = data + offset;
    // The stored height covers both masks, so 64 means a cursor 32 rows high.
    const int32_t width = int32_t(ReadLE32(image + 4)), height = int32_t(ReadLE32(image + 8)) / 2;
    const size_t header = ReadLE32(image);
    if (ReadLE16(image + 14) != 1 || width <= 0 || width > 256 || height <= 0 || height > 256 ||
        header < 40 || header > bytes)
        return None;
    // Rows are padded to 4 bytes: 32 pixels take 4 bytes and 40 pixels take 8.
    const size_t stride = ((size_t(width) + 31) / 32) * 4;
    const size_t masks = header + 8; // after the two colours
    // Both masks must fit inside the image. With sides of at most 256 they need no more than 2 *
    // 32 * 256 = 16384 bytes.
    if (masks + 2 * stride * size_t(height) > bytes)
        return None;
    const uint8_t* xorMask = image + masks;
    const uint8_t* andMask = xorMask + stride * size_t(height);
    // X bitmaps: rows from the top, the lowest bit leftmost.
    const size_t xStride = (size_t(width) + 7) / 8;
    std::vector<char> source(xStride * size_t(height)), shown(xStride * size_t(height));
    for (int y = 0; y < height; ++y) {
        // The file stores its rows from the bottom up, so with 32 rows, row 0 of the result comes
        // from row 31.
        const size_t row = size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            // The file's leftmost pixel is the highest bit and X's the lowest: pixel 3 is read
            // with 0x10 and written with 0x08.
            const int bit = 0x80 >> (x & 7);
            const bool andBit = andMask[row + size_t(x) / 8] & bit;
            const bool xorBit = xorMask[row + size_t(x) / 8] & bit;
            char& src = source[size_t(y) * xStride + size_t(x) / 8];
            char& msk = shown[size_t(y) * xStride + size_t(x) / 8];
            // AND set with XOR clear is transparent, the one case left out of the mask. AND clear
            // gives black or, with XOR set, white. Both set would invert the screen, which an X
            // cursor cannot do, so that pixel is drawn black.
            if (!andBit || xorBit)
                msk = char(msk | (1 << (x & 7)));
            if (!xorBit || andBit)
                src = char(src | (1 << (x & 7))); // black (and the inverting pixels)
        }
    }
    Window root = RootWindow(s.display, s.screen);
    Pixmap sourcePixmap =
        XCreateBitmapFromData(s.display, root, source.data(), unsigned(width), unsigned(height));
    Pixmap maskPixmap =
        XCreateBitmapFromData(s.display, root, shown.data(), unsigned(width), unsigned(height));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    // A hot spot outside the bitmap is an X error, so it is clamped to the last column and row.
    Cursor cursor = XCreatePixmapCursor(s.display, sourcePixmap, maskPixmap, &black, &white,
                                        std::min<unsigned>(hotX, unsigned(width - 1)),
                                        std::min<unsigned>(hotY, unsigned(height - 1)));
    // The server keeps what the cursor needs, so the pixmaps can go at once.
    XFreePixmap(s.display, sourcePixmap);
    XFreePixmap(s.display, maskPixmap);
    return cursor;
}

// Builds the cursor for a handle once and caches it, fallbacks included. The map keeps ownership,
// so callers must not free the result.
Cursor XCursorOf(HCURSOR handle) {
    State& s = S();
    if (auto it = s.cursors.find(handle); it != s.cursors.end())
        return it->second;
    Cursor cursor = None;
    const void* data = nullptr;
    size_t size = 0;
    if (CursorResourceData(handle, &data, &size))
        cursor = CursorFromImage(static_cast<const uint8_t*>(data), size);
    // Reached without resource data or when the image cannot be converted. An id missing from the
    // table gets the left arrow.
    if (cursor == None) {
        unsigned shape = XC_left_ptr;
        for (const SystemCursor& c : kSystemCursors)
            if (c.id == CursorId(handle))
                shape = c.shape;
        cursor = XCreateFontCursor(s.display, shape);
    }
    s.cursors[handle] = cursor;
    return cursor;
}

void CursorChanged(HCURSOR cursor) {
    State& s = S();
    if (!s.display)
        return;
    // Remembered so that Create can give the same shape to windows made later.
    s.cursor = XCursorOf(cursor);
    for (auto& [hwnd, w] : s.windows)
        XDefineCursor(s.display, w.xwindow, s.cursor);
    XFlush(s.display);
}

// The desktop's work area, when its window manager publishes one.
bool ReadWorkArea(RECT& area) {
    State& s = S();
    // True means look up without creating, so None comes back if nothing has defined the property
    // on this server.
    Atom property = XInternAtom(s.display, "_NET_WORKAREA", True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    // Reads four values at most: the x, y, width and height of the first desktop listed.
    if (XGetWindowProperty(s.display, RootWindow(s.display, s.screen), property, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &value) != Success)
        return false;
    bool ok = value && format == 32 && count >= 4;
    if (ok) {
        // Xlib delivers 32-bit property items as longs, whatever the size of a long.
        const long* v = reinterpret_cast<const long*>(value);
        // Width and height become edges: 0, 30, 1920, 1050 gives a bottom of 1080. An empty area
        // is rejected below.
        area = RECT{int32_t(v[0]), int32_t(v[1]), int32_t(v[0] + v[2]), int32_t(v[1] + v[3])};
        ok = area.right > area.left && area.bottom > area.top;
    }
    if (value)
        XFree(value);
    return ok;
}

// Makes and registers the X window but does not map it; Changed does that next.
void Create(HWND hwnd) {
    State& s = S();
    RECT r;
    GetWindowRect(hwnd, &r);
    // X refuses a window with a zero side, so each is at least 1.
    int width = std::max(1, int(r.right - r.left)), height = std::max(1, int(r.bottom - r.top));
    XSetWindowAttributes a{};
    // Keeps the window manager from framing or moving owned popups such as menus.
    a.override_redirect = IsOwnedPopup(hwnd) ? True : False;
    a.background_pixel = 0;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                   KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    Window xw = XCreateWindow(s.display, RootWindow(s.display, s.screen), r.left, r.top, unsigned(width),
                              unsigned(height), 0, 24, InputOutput, s.visual,
                              CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XSetWMProtocols(s.display, xw, &s.deleteWindow, 1);
    std::string title = GetWindowTextString(hwnd);
    XStoreName(s.display, xw, title.c_str());
    XSizeHints hints{};
    // Marks the position as chosen, so that the window manager has reason to keep it.
    hints.flags = PPosition | USPosition;
    hints.x = r.left;
    hints.y = r.top;
    XSetWMNormalHints(s.display, xw, &hints);
    const std::vector<unsigned long> icon =
        IconProperty(reinterpret_cast<HICON>(GetClassLongPtr(hwnd, GCLP_HICON)));
    if (!icon.empty() && s.iconProperty != None)
        XChangeProperty(s.display, xw, s.iconProperty, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), int(icon.size()));
    // The hint needs the owner's X window, so an owner that has not been shown yet gets none.
    if (HWND owner = GetWindow(hwnd, GW_OWNER))
        if (auto it = s.windows.find(owner); it != s.windows.end())
            XSetTransientForHint(s.display, xw, it->second.xwindow);
    if (s.cursor != None)
        XDefineCursor(s.display, xw, s.cursor);
    Shown shown;
    shown.xwindow = xw;
    shown.width = width;
    shown.height = height;
    s.windows[hwnd] = shown;
    s.byX[xw] = hwnd;
}

void Destroy(HWND hwnd) {
    State& s = S();
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return;
    DropImage(it->second);
    // Events still queued for this X window then find no entry, and Handle drops them.
    s.byX.erase(it->second.xwindow);
    XDestroyWindow(s.display, it->second.xwindow);
    s.windows.erase(it);
}

void Changed(HWND hwnd, PresenterChange change) {
    State& s = S();
    if (!s.display)
        return;
    switch (change) {
    case PresenterChange::Shown:
        // X windows are made at the first showing. Until then placing and painting are ignored
        // here, as Create reads the current rectangle itself.
        if (!s.windows.count(hwnd))
            Create(hwnd);
        XMapRaised(s.display, s.windows[hwnd].xwindow);
        s.windows[hwnd].dirty = true;
        break;
    case PresenterChange::Hidden:
        if (auto it = s.windows.find(hwnd); it != s.windows.end())
            XUnmapWindow(s.display, it->second.xwindow);
        break;
    case PresenterChange::Placed:
        if (auto it = s.windows.find(hwnd); it != s.windows.end()) {
            RECT r;
            GetWindowRect(hwnd, &r);
            int width = std::max(1, int(r.right - r.left)), height = std::max(1, int(r.bottom - r.top));
            // Stored before the request goes out, so that the notice answering the latest move
            // matches and is not taken for a new size.
            it->second.width = width;
            it->second.height = height;
            XMoveResizeWindow(s.display, it->second.xwindow, r.left, r.top, unsigned(width),
                              unsigned(height));
            it->second.dirty = true;
        }
        break;
    case PresenterChange::Painted:
        // Several paints between two flushes cost a single copy.
        if (auto it = s.windows.find(hwnd); it != s.windows.end())
            it->second.dirty = true;
        break;
    case PresenterChange::Destroyed:
        Destroy(hwnd);
        break;
    case PresenterChange::Raised:
        // Mapping again also brings back a window the desktop iconified.
        if (auto it = s.windows.find(hwnd); it != s.windows.end())
            XMapRaised(s.display, it->second.xwindow);
        break;
    }
}

void FlushPaints() {
    State& s = S();
    bool copied = false;
    for (auto& [hwnd, w] : s.windows)
        if (w.dirty && IsWindowVisible(hwnd)) {
            Copy(hwnd, w);
            copied = true;
        }
    // The server reads shared images after the call returns: wait for it
    // before the next copy writes into them.
    if (copied && s.useShm)
        XSync(s.display, False);
    else
        XFlush(s.display);
}

int ButtonKey(unsigned button) {
    switch (button) {
    case Button1:
        return VK_LBUTTON;
    case Button2:
        return VK_MBUTTON;
    case Button3:
        return VK_RBUTTON;
    default:
        return 0;
    }
}

POINT ScreenPoint(HWND hwnd, int x, int y) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
}

void Handle(XEvent& e) {
    State& s = S();
    auto it = s.byX.find(e.xany.window);
    if (it == s.byX.end())
        return;
    HWND hwnd = it->second;
    switch (e.type) {
    case Expose:
        s.windows[hwnd].dirty = true;
        break;
    case ButtonPress:
    case ButtonRelease: {
        POINT p = ScreenPoint(hwnd, e.xbutton.x, e.xbutton.y);
        if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
            if (e.type == ButtonPress)
                InjectMouseWheel(e.xbutton.button == Button4 ? 120 : -120, p);
        } else if (int vk = ButtonKey(e.xbutton.button)) {
            InjectMouseButton(vk, e.type == ButtonPress, p);
        }
        break;
    }
    case MotionNotify:
        InjectMouseMove(ScreenPoint(hwnd, e.xmotion.x, e.xmotion.y));
        break;
    case LeaveNotify:
        // The pointer went elsewhere: the window hears it, as it hears moves.
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
            InjectMouseLeave(hwnd);
        break;
    case KeyPress:
    case KeyRelease: {
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (int vk = VirtualKeyOf(sym))
            InjectKey(vk, e.type == KeyPress);
        break;
    }
    case ConfigureNotify: {
        Shown& w = s.windows[hwnd];
        if (e.xconfigure.width != w.width || e.xconfigure.height != w.height) {
            w.width = e.xconfigure.width;
            w.height = e.xconfigure.height;
            SetWindowPos(hwnd, nullptr, 0, 0, e.xconfigure.width, e.xconfigure.height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            UpdateWindow(hwnd);
        }
        break;
    }
    case ClientMessage:
        if (e.xclient.message_type == s.protocols && Atom(e.xclient.data.l[0]) == s.deleteWindow)
            PostMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void Wait(int milliseconds) {
    State& s = S();
    if (!s.display)
        return;
    FlushPaints();
    if (!XPending(s.display)) {
        pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
        poll(&fd, 1, milliseconds);
    }
    while (XPending(s.display)) {
        XEvent e;
        XNextEvent(s.display, &e);
        Handle(e);
    }
}

} // namespace

} // namespace plat::display

namespace plat {

using namespace display;

bool StartPresenter(const char* name) {
    State& s = S();
    if (s.display)
        return true;
    // A server that has just dropped a client may refuse the next one for
    // a moment: a few more tries before giving up.
    ::Display* d = XOpenDisplay(name);
    for (int tries = 1; !d && tries < 5; ++tries) {
        usleep(20000);
        d = XOpenDisplay(name);
    }
    if (!d)
        return false;
    int screen = DefaultScreen(d);
    XVisualInfo info{};
    if (!XMatchVisualInfo(d, screen, 24, TrueColor, &info) || info.red_mask != 0xFF0000 ||
        info.green_mask != 0xFF00 || info.blue_mask != 0xFF) {
        std::fprintf(stderr, "display: %s has no 24-bit true-colour visual; windows stay in memory\n",
                     DisplayString(d));
        XCloseDisplay(d);
        return false;
    }
    s.display = d;
    s.screen = screen;
    s.visual = info.visual;
    s.gc = DefaultGC(d, screen);
    s.deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    s.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    s.iconProperty = XInternAtom(d, "_NET_WM_ICON", False);
    s.useShm = XShmQueryExtension(d) == True && !getenv("HV_DISPLAY_NO_SHM");
    // Windows are placed on this screen: its size and the desktop's work area.
    s.previousScreen = GetScreenConfig();
    ScreenConfig screenConfig = s.previousScreen;
    screenConfig.width = DisplayWidth(d, screen);
    screenConfig.height = DisplayHeight(d, screen);
    SetScreenConfig(screenConfig);
    RECT work;
    SystemParametersInfo(SPI_SETWORKAREA, 0, ReadWorkArea(work) ? &work : nullptr, 0);
    s.previous = SetPresenterHooks(PresenterHooks{Changed, Wait, CursorChanged});
    return true;
}

void StopPresenter() {
    State& s = S();
    if (!s.display)
        return;
    SetPresenterHooks(s.previous);
    while (!s.windows.empty())
        Destroy(s.windows.begin()->first);
    for (auto& [handle, cursor] : s.cursors)
        XFreeCursor(s.display, cursor);
    s.cursors.clear();
    s.cursor = None;
    SetScreenConfig(s.previousScreen);
    SystemParametersInfo(SPI_SETWORKAREA, 0, nullptr, 0);
    XCloseDisplay(s.display);
    s.display = nullptr;
}

bool PresenterRunning() {
    return S().display != nullptr;
}

void PumpPresenter(int milliseconds) {
    Wait(milliseconds);
}

unsigned long PresentedWindow(HWND topLevel) {
    State& s = S();
    auto it = s.windows.find(topLevel);
    return it == s.windows.end() ? 0 : it->second.xwindow;
}

} // namespace plat
