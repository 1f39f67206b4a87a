// The animation control: plays the frames of a clip resource on a timer.
#include "ControlKit.h"

#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Both SetTimer and KillTimer use this id, and the window procedure ignores WM_TIMER messages that
// carry any other.
constexpr uintptr_t kFrameTimer = 1;

// A view into the resource's own bytes, not a copy, so the resource data must stay in place while
// a clip is open. A null header means that no clip is open.
struct Clip {
    const AnimationClipHeader* header = nullptr;
    const uint32_t* pixels = nullptr;

    size_t FramePixels() const { return size_t(header->width) * header->height; }
};

// Per-window state. Open clears the clip and Play sets the frame range. While playing is true the
// timer is running, and each tick moves frame between first and last.
struct AnimateState {
    Clip clip;
    int frame = 0, first = 0, last = 0;
    unsigned repeats = 0; // plays left after this one; UINT(-1) without end
    bool playing = false;
};

// The clip of the resource when it is whole: its header's sizes agree with
// the bytes registered.
bool ReadClip(const ResourceEntry* entry, Clip& clip) {
    // The size is checked first because the header fields are read straight from these bytes.
    if (entry == nullptr || entry->data == nullptr || entry->size < sizeof(AnimationClipHeader))
        return false;
    const auto* header = static_cast<const AnimationClipHeader*>(entry->data);
    if (std::memcmp(header->magic, "HVAN", 4) != 0 || header->width == 0 || header->height == 0 ||
        header->frames == 0)
        return false;
    const size_t pixels = size_t(header->width) * header->height * header->frames;
    // Dividing the bytes after the header counts whole pixels only. A 2 by 2 clip of 3 frames
    // needs 12 pixels, so at least 48 bytes must follow the header; extra bytes are accepted.
    if ((entry->size - sizeof(AnimationClipHeader)) / sizeof(uint32_t) < pixels)
        return false;
    clip.header = header;
    clip.pixels = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(entry->data) +
                                                    sizeof(AnimationClipHeader));
    return true;
}

// Leaves frame as it is, so the picture last shown stays on screen.
void Stop(HWND hwnd, AnimateState& s) {
    if (s.playing)
        KillTimer(hwnd, kFrameTimer);
    s.playing = false;
}

// The old clip is dropped before the new one is looked up, so a failed load leaves the control
// empty. A zero lParam just closes the clip and counts as success.
LRESULT Open(HWND hwnd, AnimateState& s, WPARAM wParam, LPARAM lParam) {
    Stop(hwnd, s);
    s.clip = {};
    s.frame = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (lParam == 0)
        return TRUE;
    auto module = reinterpret_cast<ModuleHandle>(wParam);
    if (module == nullptr)
        module = reinterpret_cast<ModuleHandle>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    const auto* name = reinterpret_cast<const char*>(lParam);
    // A name whose value fits in 16 bits is a numeric id, not a pointer to text.
    const ResourceEntry* entry = IS_INTRESOURCE(name)
                                     ? FindResource(module, ResourceType::Animation, unsigned(uintptr_t(name)))
                                     : FindResource(module, ResourceType::Animation, name);
    return ReadClip(entry, s.clip) ? TRUE : FALSE;
}

LRESULT Play(HWND hwnd, AnimateState& s, WPARAM wParam, LPARAM lParam) {
    if (s.clip.header == nullptr)
        return FALSE;
    const int lastFrame = int(s.clip.header->frames) - 1;
    const int from = LOWORD(uintptr_t(lParam)), to = HIWORD(uintptr_t(lParam));
    s.first = std::min(from, lastFrame);
    // An end of 0xFFFF means the last frame. With 10 frames, from 3 to 20 becomes 3 to 9, and from
    // 3 to 1 becomes 3 to 3.
    s.last = to == 0xFFFF ? lastFrame : std::clamp(to, s.first, lastFrame);
    const auto times = unsigned(wParam);
    if (times == 0)
        return TRUE;
    // The play now starting is not counted: 3 plays leave 2 repeats, while -1 is kept as the
    // endless mark.
    s.repeats = times == unsigned(-1) ? times : times - 1;
    s.frame = s.first;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (s.first == s.last && s.repeats == 0)
        return TRUE; // one frame once: shown, nothing to time
    const UINT ms = s.clip.header->msPerFrame > 0 ? s.clip.header->msPerFrame : 100;
    // If no timer could be made, playing stays false and the first frame remains on show.
    s.playing = SetTimer(hwnd, kFrameTimer, ms, nullptr) != 0;
    return TRUE;
}

// With frames 2 to 4 and one repeat, the display runs 2, 3, 4, 2, 3, 4; the next tick stops the
// timer with frame 4 still showing.
void NextFrame(HWND hwnd, AnimateState& s) {
    // A timer message already queued can still arrive after KillTimer.
    if (!s.playing)
        return;
    if (s.frame < s.last) {
        ++s.frame;
    } else if (s.repeats > 0) {
        if (s.repeats != unsigned(-1))
            --s.repeats;
        s.frame = s.first;
    } else {
        Stop(hwnd, s);
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd, HDC hdc, const AnimateState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
    if (s.clip.header == nullptr)
        return;
    const AnimationClipHeader& h = *s.clip.header;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = h.width;
    // A negative height marks the rows as stored from the top down.
    info.bmiHeader.biHeight = -int(h.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Centres the clip: 40 pixels in a client width of 100 start at 30. A larger clip gets a
    // negative start and is cropped at both sides.
    const int x = r.left + (r.right - r.left - int(h.width)) / 2;
    const int y = r.top + (r.bottom - r.top - int(h.height)) / 2;
    // Frames lie one after another, so the frame number times the pixels per frame gives the
    // start.
    SetDIBitsToDevice(hdc, x, y, h.width, h.height, 0, 0, 0, h.height,
                      s.clip.pixels + size_t(s.frame) * s.clip.FramePixels(), &info, DIB_RGB_COLORS);
}

LRESULT AnimateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<AnimateState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    AnimateState* s = kit::StateOf<AnimateState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        // The timer must go before the state is deleted, since Stop reads and writes that state.
        Stop(hwnd, *s);
        kit::DeleteState<AnimateState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case ACM_OPEN:
        return Open(hwnd, *s, wParam, lParam);
    case ACM_PLAY:
        return Play(hwnd, *s, wParam, lParam);
    case ACM_STOP:
        Stop(hwnd, *s);
        return TRUE;
    case WM_TIMER:
        if (wParam == kFrameTimer)
            NextFrame(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because Paint fills it itself.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterAnimation() {
    RegisterControlClass(ANIMATE_CLASS, AnimateProc);
}
} // namespace kit

} // namespace plat
