// EDIT: single-line and multi-line text fields. The text is UTF-8 and every
// position counts bytes, always on a character boundary. A change sends
// EN_UPDATE, then EN_CHANGE.
#include "ControlKit.h"

#include <platform/base/GlobalMemory.h>
#include <platform/base/Text.h>
#include <platform/ui/Clipboard.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Limits count bytes, not characters. ReplaceSelection applies them; the first text in WM_CREATE
// and WM_SETTEXT do not go through it, so either may leave a longer text in the field.
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

// One per window, made in WM_NCCREATE and deleted in WM_NCDESTROY. Both anchor and caret must stay
// within text.size() and on a character boundary, since they are used directly as substr and
// replace offsets.
struct EditState {
    std::string text;
    // May lie after the caret when the selection was extended backwards, so use SelMin and SelMax
    // to get an ordered range.
    size_t anchor = 0; // the selection runs from anchor to caret
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focused = false;
    bool dragging = false;
    // A single snapshot of the whole text, not a history. Undo swaps it with the live text.
    std::string undoText;
    size_t undoCaret = 0;
    bool canUndo = false;
    char password = '*';
    int scrollX = 0;      // single line: pixels scrolled
    size_t firstLine = 0; // multi-line: first visible line
};

bool Multi(HWND hwnd) {
    return (kit::StyleOf(hwnd) & ES_MULTILINE) != 0;
}

size_t SelMin(const EditState& s) {
    return std::min(s.anchor, s.caret);
}
size_t SelMax(const EditState& s) {
    return std::max(s.anchor, s.caret);
}

// Line starts of the text: after every "\r\n" (or lone "\n").
std::vector<size_t> LineStarts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

size_t LineOf(const std::vector<size_t>& starts, size_t pos) {
    return size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

size_t LineEnd(const std::string& text, const std::vector<size_t>& starts, size_t line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    if (end > starts[line] && end <= text.size() && end > 0 && text[end - 1] == '\r' &&
        line + 1 < starts.size())
        --end;
    return end;
}

// Gives a piece of text as it is drawn. A masked field yields one mask byte per character, not per
// byte, so measuring and painting must both use this for caret and clicks to match the screen.
// ES_PASSWORD has no effect on multi-line fields.
std::string Shown(HWND hwnd, const EditState& s, const std::string& piece) {
    if (!(kit::StyleOf(hwnd) & ES_PASSWORD) || Multi(hwnd))
        return piece;
    size_t chars = 0;
    for (size_t i = 0; i < piece.size(); i += kit::Utf8CharLength(piece, i))
        ++chars;
    return std::string(chars, s.password);
}

int Width(HDC hdc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32(hdc, text.c_str(), int(text.size()), &size);
    return size.cx;
}

// The position in a line nearest to pixel x.
size_t PositionAt(HWND hwnd, const EditState& s, HDC hdc, size_t start, size_t end, int x) {
    size_t best = start;
    int bestDistance = x < 0 ? -x : x;
    for (size_t i = start; i < end;) {
        i += kit::Utf8CharLength(s.text, i);
        const int w = Width(hdc, Shown(hwnd, s, s.text.substr(start, i - start)));
        const int distance = w > x ? w - x : x - w;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        // Widths grow along the line, so boundaries further right can only be further from x.
        if (w > x)
            break;
    }
    return best;
}

int LineHeight(HWND hwnd) {
    return kit::FontHeight(kit::ControlFont(hwnd));
}

void Notify(HWND hwnd, WORD code) {
    kit::NotifyParent(hwnd, code);
}

// Places the caret and also scrolls the text to keep it in view. The caret exists only while the
// field has the focus, so without it neither happens. It does not repaint; callers invalidate the
// window themselves.
void UpdateCaret(HWND hwnd, EditState& s) {
    if (!s.focused)
        return;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    const std::vector<size_t> starts = LineStarts(s.text);
    const size_t line = Multi(hwnd) ? LineOf(starts, s.caret) : 0;
    const size_t lineStart = Multi(hwnd) ? starts[line] : 0;
    const int x = Width(hdc, Shown(hwnd, s, s.text.substr(lineStart, s.caret - lineStart)));
    RECT r;
    GetClientRect(hwnd, &r);
    const int visible = r.right - r.left - 2 * kMargin;
    if (!Multi(hwnd)) {
        // Scrolls a quarter of the width past the caret so that the next keys need no scrolling.
        // With visible = 100 and x = 130, scrollX becomes 55 and the caret shows at 75. Going back
        // to x = 40 then sets it to 15.
        if (x - s.scrollX > visible)
            s.scrollX = x - visible + visible / 4;
        if (x < s.scrollX)
            s.scrollX = std::max(0, x - visible / 4);
    } else {
        const int rows = std::max(1, (r.bottom - r.top - 2 * kMargin) / LineHeight(hwnd));
        if (line < s.firstLine)
            s.firstLine = line;
        if (line >= s.firstLine + size_t(rows))
            s.firstLine = line - size_t(rows) + 1;
    }
    const int y = kMargin + int(Multi(hwnd) ? (line - s.firstLine) : 0) * LineHeight(hwnd);
    SetCaretPos(kMargin + x - (Multi(hwnd) ? 0 : s.scrollX), y);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
}

// The parent is told last, when text, selection and scroll position already agree, so a handler
// that reads the field back sees the new state.
void Changed(HWND hwnd, EditState& s) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateCaret(hwnd, s);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

// Fits incoming text to the style. A single-line field keeps what stands before the first break:
// "ab\r\ncd" becomes "ab". Case changes touch ASCII letters only; the bytes of longer UTF-8
// characters lie outside those ranges, and the length stays the same. ES_NUMBER is not handled
// here but in Char, for typed characters.
std::string Filter(HWND hwnd, std::string text) {
    const DWORD style = kit::StyleOf(hwnd);
    if (!Multi(hwnd)) {
        const size_t brk = text.find_first_of("\r\n");
        if (brk != std::string::npos)
            text.resize(brk);
    }
    for (char& c : text) {
        if ((style & ES_UPPERCASE) && c >= 'a' && c <= 'z')
            c = char(c - 32);
        if ((style & ES_LOWERCASE) && c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return text;
}

// Replaces the selection; false when nothing could change.
bool ReplaceSelection(HWND hwnd, EditState& s, std::string text, bool undoable) {
    text = Filter(hwnd, std::move(text));
    const size_t from = SelMin(s), to = SelMax(s);
    const size_t kept = s.text.size() - (to - from);
    // The selected bytes are about to go, so they count as free. With a limit of 10, 9 bytes of
    // text and 3 selected, 6 are kept and 4 may come in. If the text is already over the limit,
    // the test yields 0 where the unsigned subtraction would wrap to a huge number.
    const size_t room = s.limit > kept ? s.limit - kept : 0;
    if (text.size() > room) {
        // What fits is still inserted, and the cut must not split a character. EN_MAXTEXT may thus
        // be sent even when nothing changes in the end.
        text.resize(Utf8PrefixLength(text.c_str(), text.size(), room));
        Notify(hwnd, EN_MAXTEXT);
    }
    if (text.empty() && from == to)
        return false;
    if (undoable) {
        // Must be taken before the replace below, while text and caret still hold the old state.
        s.undoText = s.text;
        s.undoCaret = s.caret;
        s.canUndo = true;
    }
    s.text.replace(from, to - from, text);
    s.anchor = s.caret = from + text.size();
    s.modified = true;
    Changed(hwnd, s);
    return true;
}

// Clamps the target to the text and snaps it to a character boundary. With extend the anchor
// stays, so callers that want a given selection set the anchor first and pass true.
void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend) {
    s.caret = kit::Utf8Boundary(s.text, std::min(to, s.text.size()));
    if (!extend)
        s.anchor = s.caret;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateCaret(hwnd, s);
}

// Only blanks and line breaks separate words; punctuation belongs to them. Bytes of multi-byte
// characters count as word bytes, so the bytewise loops below cannot stop inside a character.
bool IsWordChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// Skips blanks first, then the word before them: in "ab cd" position 3 goes to 0 and position 4 to
// 3.
size_t WordLeft(const std::string& t, size_t pos) {
    while (pos > 0 && !IsWordChar(t[pos - 1]))
        --pos;
    while (pos > 0 && IsWordChar(t[pos - 1]))
        --pos;
    return pos;
}

// Skips the rest of the word, then the blanks after it, and so lands on the start of the next
// word: in "ab cd" position 1 goes to 3.
size_t WordRight(const std::string& t, size_t pos) {
    while (pos < t.size() && IsWordChar(t[pos]))
        ++pos;
    while (pos < t.size() && !IsWordChar(t[pos]))
        ++pos;
    return pos;
}

// Finds the position in another line that lies under the caret's current pixel column. The column
// is measured anew on each call, so after passing a short line the caret keeps that line's column.
size_t Vertical(HWND hwnd, EditState& s, int lines) {
    const std::vector<size_t> starts = LineStarts(s.text);
    const size_t line = LineOf(starts, s.caret);
    const long target = std::clamp(long(line) + lines, 0L, long(starts.size()) - 1);
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    const int x = Width(hdc, s.text.substr(starts[line], s.caret - starts[line]));
    const size_t result =
        PositionAt(hwnd, s, hdc, starts[size_t(target)], LineEnd(s.text, starts, size_t(target)), x);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return result;
}

void KeyDown(HWND hwnd, EditState& s, WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const std::vector<size_t> starts = LineStarts(s.text);
    const size_t line = LineOf(starts, s.caret);
    switch (vk) {
    case VK_LEFT:
        MoveCaret(hwnd, s, control ? WordLeft(s.text, s.caret) : kit::Utf8PrevStart(s.text, s.caret), shift);
        break;
    case VK_RIGHT:
        MoveCaret(hwnd, s,
                  control                   ? WordRight(s.text, s.caret)
                  : s.caret < s.text.size() ? s.caret + kit::Utf8CharLength(s.text, s.caret)
                                            : s.caret,
                  shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, s, control || !Multi(hwnd) ? 0 : starts[line], shift);
        break;
    case VK_END:
        MoveCaret(hwnd, s, control || !Multi(hwnd) ? s.text.size() : LineEnd(s.text, starts, line), shift);
        break;
    case VK_UP:
    case VK_DOWN:
        if (Multi(hwnd))
            MoveCaret(hwnd, s, Vertical(hwnd, s, vk == VK_UP ? -1 : 1), shift);
        break;
    case VK_INSERT:
        // Sent as messages, not called directly, so that a subclass sees them as it does the Ctrl
        // keys in Char.
        if (control && !shift)
            SendMessage(hwnd, WM_COPY, 0, 0);
        else if (shift && !control)
            SendMessage(hwnd, WM_PASTE, 0, 0);
        break;
    case VK_DELETE:
        // Comes before the read-only test because Cut makes that test itself.
        if (shift && !control) {
            SendMessage(hwnd, WM_CUT, 0, 0);
            break;
        }
        if (kit::StyleOf(hwnd) & ES_READONLY)
            break;
        // With nothing selected, the next character becomes the selection, and ReplaceSelection
        // then removes it. A "\r\n" goes as one unit, so no half break is left. At the end of the
        // text the selection stays empty and nothing happens.
        if (s.anchor == s.caret && s.caret < s.text.size()) {
            size_t end = s.caret + kit::Utf8CharLength(s.text, s.caret);
            if (s.text.compare(s.caret, 2, "\r\n") == 0)
                end = s.caret + 2;
            s.anchor = end;
        }
        ReplaceSelection(hwnd, s, {}, true);
        break;
    default:
        break;
    }
}

// The clipboard holds text as CF_TEXT, UTF-8 ended by a NUL.
bool CopyToClipboard(HWND hwnd, const std::string& text) {
    if (!OpenClipboard(hwnd))
        return false;
    bool ok = false;
    if (EmptyClipboard()) {
        // One byte more than the text, for the NUL that CF_TEXT needs. The clipboard requires a
        // movable block.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (void* p = block ? GlobalLock(block) : nullptr) {
            std::memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            // On success the system owns the block and it must not be freed here. It is ours to
            // free only when locking or SetClipboardData failed.
            ok = SetClipboardData(CF_TEXT, block) != nullptr;
        }
        if (block && !ok)
            GlobalFree(block);
    }
    CloseClipboard();
    return ok;
}

// The clipboard's text, read no further than its block (a block without a
// NUL ends with it); false when there is none.
bool TextFromClipboard(HWND hwnd, std::string& text) {
    if (!OpenClipboard(hwnd))
        return false;
    bool ok = false;
    // The block belongs to the clipboard: it is copied before CloseClipboard and never freed here.
    if (HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
            const size_t size = GlobalSize(block);
            const void* nul = std::memchr(p, '\0', size);
            text.assign(p, nul ? static_cast<const char*>(nul) - p : size);
            GlobalUnlock(block);
            ok = true;
        }
    }
    CloseClipboard();
    return ok;
}

// A password is never copied out; a read-only field gives its text but
// takes none.
void Copy(HWND hwnd, const EditState& s) {
    // With nothing selected the clipboard keeps its old content, because CopyToClipboard would
    // empty it first.
    if (SelMin(s) == SelMax(s) || ((kit::StyleOf(hwnd) & ES_PASSWORD) && !Multi(hwnd)))
        return;
    CopyToClipboard(hwnd, s.text.substr(SelMin(s), SelMax(s) - SelMin(s)));
}

void Cut(HWND hwnd, EditState& s) {
    if (SelMin(s) == SelMax(s) || ((kit::StyleOf(hwnd) & ES_PASSWORD) && !Multi(hwnd)) ||
        (kit::StyleOf(hwnd) & ES_READONLY))
        return;
    // The text is deleted only once the clipboard has it, so a clipboard that cannot be opened
    // costs the user nothing.
    if (CopyToClipboard(hwnd, s.text.substr(SelMin(s), SelMax(s) - SelMin(s))))
        ReplaceSelection(hwnd, s, {}, true);
}

void Paste(HWND hwnd, EditState& s) {
    std::string text;
    if ((kit::StyleOf(hwnd) & ES_READONLY) || !TextFromClipboard(hwnd, text))
        return;
    // Filtering and the limit are applied there, so pasting several lines into a single-line field
    // inserts the first one.
    ReplaceSelection(hwnd, s, std::move(text), true);
}

// Swaps the live text with the snapshot, so a second Undo works as redo. After typing "c" behind
// "ab", the first call brings back "ab" and the next "abc". That is why canUndo stays set.
void Undo(HWND hwnd, EditState& s) {
    if (!s.canUndo)
        return;
    std::swap(s.text, s.undoText);
    std::swap(s.caret, s.undoCaret);
    s.caret = std::min(s.caret, s.text.size());
    s.anchor = s.caret;
    s.modified = true;
    Changed(hwnd, s);
}

// Takes one code point from WM_CHAR. Ctrl with a letter arrives as a code from 1 to 26, which is
// why those are tested before ordinary characters.
void Char(HWND hwnd, EditState& s, WPARAM ch) {
    const DWORD style = kit::StyleOf(hwnd);
    if (ch == 1) { // Ctrl+A
        s.anchor = 0;
        MoveCaret(hwnd, s, s.text.size(), true);
        return;
    }
    if (ch == 0x1A) {
        Undo(hwnd, s);
        return;
    }
    // Ctrl+C, Ctrl+X and Ctrl+V go through the messages, which a
    // subclass may take.
    if (ch == 0x03 || ch == 0x18 || ch == 0x16) {
        SendMessage(hwnd, ch == 0x03 ? WM_COPY : ch == 0x18 ? WM_CUT : WM_PASTE, 0, 0);
        return;
    }
    // Select all and copy are dealt with above, so they work in a read-only field too.
    if (style & ES_READONLY)
        return;
    if (ch == 8) {
        if (s.anchor == s.caret && s.caret > 0) {
            // Backspace selects the character before the caret and deletes it as a selection. In
            // "a\r\nb" with the caret at 3, the step back lands on the '\n' at 2; the '\r' before
            // it moves the anchor to 1, and the whole break goes.
            s.anchor = kit::Utf8PrevStart(s.text, s.caret);
            if (s.anchor > 0 && s.text.compare(s.anchor - 1, 2, "\r\n") == 0)
                --s.anchor;
        }
        ReplaceSelection(hwnd, s, {}, true);
        return;
    }
    std::string insert;
    if (ch == '\r' || ch == '\n') {
        if (!Multi(hwnd))
            return;
        // Enter is stored as a full "\r\n" whichever of the two codes arrived.
        insert = "\r\n";
    } else if (ch == '\t') {
        if (!Multi(hwnd))
            return;
        insert = "\t";
    } else if (ch < 0x20 || ch == 0x7F || ch > 0x10FFFF) {
        return;
    } else {
        if ((style & ES_NUMBER) && (ch < '0' || ch > '9'))
            return;
        kit::AppendCodePoint(insert, uint32_t(ch));
    }
    ReplaceSelection(hwnd, s, insert, true);
}

// Draws the line in three runs: before, inside and after the selection. The font must be selected
// already, since the widths of the first two runs place the ones after them.
void PaintLine(HWND hwnd, HDC hdc, const EditState& s, size_t start, size_t end, int x, int y, bool showSel,
               COLORREF ink) {
    // Clamping makes one rule fit every line. For a line from 10 to 20, a selection from 15 to 30
    // marks 15 to 20, while one from 0 to 5 collapses to 10 and leaves the whole line in the last
    // run.
    const size_t selFrom = std::clamp(SelMin(s), start, end), selTo = std::clamp(SelMax(s), start, end);
    const std::string before = Shown(hwnd, s, s.text.substr(start, selFrom - start));
    const std::string inside = Shown(hwnd, s, s.text.substr(selFrom, selTo - selFrom));
    const std::string after = Shown(hwnd, s, s.text.substr(selTo, end - selTo));
    const int h = LineHeight(hwnd);
    const int w0 = Width(hdc, before), w1 = Width(hdc, inside);
    RECT r{x, y, x + w0 + 1, y + h};
    kit::Text(hdc, before, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS, ink);
    if (!inside.empty()) {
        RECT sel{x + w0, y, x + w0 + w1, y + h};
        if (showSel)
            kit::Fill(hdc, sel, kit::kAccent);
        kit::Text(hdc, inside, sel, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS,
                  showSel ? kit::kAccentText : ink);
    }
    RECT rest{x + w0 + w1, y, x + w0 + w1 + Width(hdc, after) + 1, y + h};
    kit::Text(hdc, after, rest, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS, ink);
}

void Paint(HWND hwnd, HDC hdc, EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = kit::StyleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    const bool plain = (style & ES_READONLY) || !enabled;
    // The parent may supply the brush. Read-only and disabled fields ask as static text does, so
    // they can look different from editable ones; without a brush the kit's own colours are used.
    HBRUSH brush = kit::ControlColor(hwnd, hdc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (brush)
        FillRect(hdc, &r, brush);
    else
        kit::Fill(hdc, r, plain ? kit::kFace : kit::kField);
    HGDIOBJ oldFont = SelectObject(hdc, kit::ControlFont(hwnd));
    const bool showSel = s.focused || (style & ES_NOHIDESEL);
    const COLORREF ink = enabled ? kit::kText : kit::kGrayText;
    // Set after the background fill, which must reach the edges. Scrolled text starts left of the
    // field and is drawn with DT_NOCLIP, so this clip keeps it off the border.
    IntersectClipRect(hdc, r.left + 1, r.top, r.right - 1, r.bottom);
    if (!Multi(hwnd)) {
        const int h = LineHeight(hwnd);
        const int y = (style & ES_MULTILINE) ? kMargin : std::max(0, (r.bottom - r.top - h) / 2);
        PaintLine(hwnd, hdc, s, 0, s.text.size(), kMargin - s.scrollX, y, showSel, ink);
    } else {
        const std::vector<size_t> starts = LineStarts(s.text);
        const int h = LineHeight(hwnd);
        for (size_t line = s.firstLine; line < starts.size(); ++line) {
            const int y = kMargin + int(line - s.firstLine) * h;
            // A last row that is only partly visible is still drawn.
            if (y > r.bottom)
                break;
            PaintLine(hwnd, hdc, s, starts[line], LineEnd(s.text, starts, line), kMargin, y, showSel, ink);
        }
    }
    SelectObject(hdc, oldFont);
}

void Click(HWND hwnd, EditState& s, LPARAM lParam, bool extend) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    const int x = GET_X_LPARAM(lParam) - kMargin;
    size_t pos = 0;
    if (!Multi(hwnd)) {
        // Adding scrollX turns a window pixel into a pixel within the text.
        pos = PositionAt(hwnd, s, hdc, 0, s.text.size(), x + s.scrollX);
    } else {
        const std::vector<size_t> starts = LineStarts(s.text);
        const long row = (GET_Y_LPARAM(lParam) - kMargin) / std::max(1, LineHeight(hwnd));
        const size_t line = size_t(std::clamp(long(s.firstLine) + row, 0L, long(starts.size()) - 1));
        pos = PositionAt(hwnd, s, hdc, starts[line], LineEnd(s.text, starts, line), x);
    }
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    MoveCaret(hwnd, s, pos, extend);
}

// Answers EM_GETLINE. The caller puts the buffer's size into its first two bytes, so they are read
// before the text overwrites them. The result is the number of bytes copied; no NUL is added.
LRESULT GetLine(const EditState& s, WPARAM line, char* buffer) {
    if (buffer == nullptr)
        return 0;
    uint16_t size = 0;
    std::memcpy(&size, buffer, sizeof size);
    const std::vector<size_t> starts = LineStarts(s.text);
    if (line >= starts.size())
        return 0;
    const size_t end = LineEnd(s.text, starts, line);
    const size_t n = Utf8PrefixLength(s.text.c_str() + starts[line], end - starts[line], size);
    std::memcpy(buffer, s.text.data() + starts[line], n);
    return LRESULT(n);
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state has to exist before WM_CREATE, which stores the first text in it. Messages that
    // arrive earlier find no state and get the default handling.
    if (message == WM_NCCREATE) {
        kit::MakeState<EditState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    EditState* s = kit::StateOf<EditState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The name can be a resource number instead of a pointer, which must not be read as a
        // string. No notification is sent for this first text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            s->text = Filter(hwnd, cs->lpszName);
        return 0;
    }
    case WM_NCDESTROY:
        kit::DeleteState<EditState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Enter is claimed only with ES_WANTRETURN; otherwise the dialog may use it for its
        // default button. Tab is not claimed, so it can move the focus.
        if (Multi(hwnd) && (kit::StyleOf(hwnd) & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN &&
            msg->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_SETTEXT:
        // Starts afresh: selection, scrolling, undo and the modified flag are all reset. Changed
        // still notifies the parent, so a parent that sets the text from its EN_CHANGE handler
        // must guard against recursion.
        s->text = Filter(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        s->anchor = s->caret = 0;
        s->modified = false;
        s->canUndo = false;
        s->scrollX = 0;
        s->firstLine = 0;
        Changed(hwnd, *s);
        return TRUE;
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<char*>(lParam);
        if (out == nullptr || wParam == 0)
            return 0;
        return LRESULT(CopyTruncated(out, size_t(wParam), s->text.c_str()));
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(s->text.size());
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased, because Paint fills the whole client area itself;
        // erasing first would only flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        // Set first, as UpdateCaret does nothing without it. A new caret is hidden, so it is put
        // in place before ShowCaret makes it visible.
        s->focused = true;
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd));
        UpdateCaret(hwnd, *s);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        kit::FocusTaken(hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // A selection dragged when the focus goes ends here: the release of
        // the button may never come to this window.
        if (s->dragging && GetCapture() == hwnd)
            ReleaseCapture();
        s->dragging = false;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CHAR:
        Char(hwnd, *s, wParam);
        return 0;
    case WM_KEYDOWN:
        KeyDown(hwnd, *s, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        // Brings WM_SETFOCUS before the click is handled, so the caret already exists when Click
        // moves it.
        SetFocus(hwnd);
        Click(hwnd, *s, lParam, GetKeyState(VK_SHIFT) < 0);
        // With the capture, moves and the release arrive even when the mouse is outside the
        // window.
        SetCapture(hwnd);
        s->dragging = true;
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
            Click(hwnd, *s, lParam, true);
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            s->dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        // WordRight still needs the old caret, so only the anchor changes here. With the caret at
        // 1 in "ab cd" this selects "ab " with its blank.
        s->anchor = WordLeft(s->text, s->caret);
        MoveCaret(hwnd, *s, WordRight(s->text, s->caret), true);
        return 0;
    case WM_CAPTURECHANGED:
        s->dragging = false;
        return 0;
    case EM_GETSEL: {
        const size_t from = SelMin(*s), to = SelMax(*s);
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(from);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(to);
        // The return value has only 16 bits for each end, so 70000 is reported as 65535. The
        // pointers give the full values.
        return MAKELRESULT(int(std::min<size_t>(from, 0xFFFF)), int(std::min<size_t>(to, 0xFFFF)));
    }
    case EM_SETSEL: {
        const intptr_t start = intptr_t(wParam), end = lParam;
        // A start of -1 drops the selection and leaves the caret. A negative end means the end of
        // the text, so 0 and -1 select everything. If start lies after end, the caret is at the
        // front of the selection.
        if (start == -1) {
            s->anchor = s->caret;
        } else {
            const size_t n = s->text.size();
            const size_t a = start < 0 ? n : std::min(size_t(start), n);
            const size_t b = end < 0 ? n : std::min(size_t(end), n);
            s->anchor = kit::Utf8Boundary(s->text, a);
            s->caret = kit::Utf8Boundary(s->text, b);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateCaret(hwnd, *s);
        return 0;
    }
    case EM_REPLACESEL:
        // There is no read-only test here, so a program can change a field that the user cannot.
        ReplaceSelection(hwnd, *s, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0);
        return 0;
    case WM_CLEAR:
        if (!(kit::StyleOf(hwnd) & ES_READONLY))
            ReplaceSelection(hwnd, *s, {}, true);
        return 0;
    case WM_COPY:
        Copy(hwnd, *s);
        return 0;
    case WM_CUT:
        Cut(hwnd, *s);
        return 0;
    case WM_PASTE:
        Paste(hwnd, *s);
        return 0;
    case EM_LIMITTEXT:
        // Zero lifts the limit instead of blocking all input.
        s->limit = wParam == 0 ? kNoLimit : size_t(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(s->limit);
    case EM_GETMODIFY:
        return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    case EM_CANUNDO:
        return s->canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        Undo(hwnd, *s);
        return TRUE;
    case EM_EMPTYUNDOBUFFER:
        s->canUndo = false;
        return 0;
    case EM_SETREADONLY: {
        const DWORD style = kit::StyleOf(hwnd);
        // Read-only is kept in the window style and not in EditState, so the handlers that test
        // the style follow the change.
        SetWindowLong(hwnd, GWL_STYLE, LONG(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        s->password = wParam ? char(wParam) : '*';
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR:
        return s->password;
    case EM_GETLINECOUNT:
        return LRESULT(Multi(hwnd) ? LineStarts(s->text).size() : 1);
    case EM_LINEINDEX: {
        const std::vector<size_t> starts = LineStarts(s->text);
        // A negative index asks for the line with the caret. A line past the last one gives -1.
        const size_t line = intptr_t(wParam) < 0 ? LineOf(starts, s->caret) : size_t(wParam);
        return line < starts.size() ? LRESULT(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR: {
        const std::vector<size_t> starts = LineStarts(s->text);
        // Here a negative position stands for the start of the selection, not for the caret.
        const size_t pos = intptr_t(wParam) < 0 ? SelMin(*s) : std::min(size_t(wParam), s->text.size());
        return LRESULT(LineOf(starts, pos));
    }
    case EM_LINELENGTH: {
        const std::vector<size_t> starts = LineStarts(s->text);
        const size_t pos = intptr_t(wParam) < 0 ? s->caret : std::min(size_t(wParam), s->text.size());
        const size_t line = LineOf(starts, pos);
        return LRESULT(LineEnd(s->text, starts, line) - starts[line]);
    }
    case EM_GETLINE:
        return GetLine(*s, Multi(hwnd) ? wParam : 0, reinterpret_cast<char*>(lParam));
    case EM_GETFIRSTVISIBLELINE:
        return LRESULT(s->firstLine);
    case EM_SCROLLCARET:
        UpdateCaret(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Has to run before a window of class "EDIT" is created.
void RegisterEdit() {
    RegisterControlClass("EDIT", EditProc);
}
} // namespace kit

} // namespace plat
