// Credits rolled up a window, white on black, one pixel a step.
#include <toolbase/DialogHelp.h>

#include <cstring>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Input.h>

using namespace plat;

namespace {

// Make measures and draws with the same flags; otherwise the lines could wrap differently from the
// measured height.
constexpr UINT kCreditsFormat = DT_WORDBREAK | DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX;

// The text drawn black on white into a one-bit bitmap of the given width.
struct CreditsBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int width = 0;
    int height = 0;

    ~CreditsBitmap() {
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        if (old)
            SelectObject(dc, old);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
    }

    bool Make(HDC window, const char* text, int clientWidth) {
        dc = CreateCompatibleDC(window);
        if (!dc)
            return false;
        RECT measured{0, 0, clientWidth, 0};
        const int length = int(std::strlen(text));
        if (DrawText(dc, text, length, &measured, kCreditsFormat | DT_CALCRECT) <= 0 && length > 0)
            return false;
        width = clientWidth;
        // The extra row gives even an empty text a bitmap one row high. It is also blank, which
        // Roll needs: scrolling does not erase the bottom line, so the last row copied is what
        // repeats below the text as it leaves.
        height = measured.bottom - measured.top + 1;
        bitmap = CreateBitmap(width, height, 1, 1, nullptr);
        if (!bitmap)
            return false;
        old = SelectObject(dc, bitmap);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        RECT out{0, 0, width, height};
        DrawText(dc, text, length, &out, kCreditsFormat);
        return true;
    }
};

// Takes a waiting key press or click on the window out of the queue.
bool StopAsked(HWND window) {
    MSG msg;
    // Looks only for these three messages and leaves the rest in the queue. The one found is
    // removed, so it does not act on the window afterwards.
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_SYSKEYDOWN), UINT(WM_LBUTTONDOWN)})
        if (PeekMessage(&msg, window, message, message, PM_REMOVE))
            return true;
    return false;
}

void WaitUntil(DWORD start, DWORD step) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32.
    const DWORD passed = GetTickCount() - start;
    if (passed < step)
        Sleep(step - passed);
}

void Roll(HWND window, HDC dc, const CreditsBitmap& text, const RECT& client, DWORD step) {
    const int rows = client.bottom - client.top;
    const int x = (client.right - client.left - text.width) / 2;
    DWORD last = GetTickCount();
    // One step per client row and per text row takes the text from below the window to past its
    // top: 200 rows and a text 300 high make 500 steps.
    for (int i = 0; i < rows + text.height; ++i) {
        if (StopAsked(window))
            return;
        ScrollWindowEx(window, 0, -1, nullptr, nullptr, nullptr, nullptr, 0);
        if (i < text.height)
            BitBlt(dc, x, client.bottom - 1, text.width, 1, text.dc, 0, i, SRCCOPY);
        WaitUntil(last, step);
        // Timed afresh from here, so a slow step is not made up by hurrying the next ones.
        last = GetTickCount();
    }
}

} // namespace

int ShowCredits(HWND window, char* text, unsigned long stepMilliseconds) {
    if (!IsWindow(window))
        return 0;
    // Focus and capture steer keys and clicks to this window, where StopAsked looks for them.
    SetFocus(window);
    SetCapture(window);
    HDC dc = GetDC(window);
    int answer = 0;
    if (dc) {
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        CreditsBitmap credits;
        if (credits.Make(dc, text ? text : "", client.right - client.left)) {
            answer = 1;
            // Copying a one-bit bitmap to a colour context turns 0 bits into the text colour and 1
            // bits into the background colour, so the black text comes out white on black.
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            // unsigned long can be wider than DWORD, so larger steps are held at its maximum
            // instead of wrapping to a short one. Stopping early still answers 1.
            Roll(window, dc, credits, client,
                 DWORD(stepMilliseconds > 0xFFFFFFFFul ? 0xFFFFFFFFul : stepMilliseconds));
        }
        ReleaseDC(window, dc);
    }
    if (GetCapture() == window)
        ReleaseCapture();
    InvalidateRect(window, nullptr, TRUE);
    return answer;
}
