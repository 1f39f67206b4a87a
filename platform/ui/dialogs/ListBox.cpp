// LISTBOX: single, multiple and extended selection, sorted lists (ignoring
// case), owner-drawn items with their ODS_ states, several columns, and the
// keyboard through WM_VKEYTOITEM when the parent asks for it.
#include "ControlKit.h"

#include <platform/base/Text.h>
#include <platform/ui/ScrollBar.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Runs the list box window class: ListBoxProc keeps a ListState per window, hands LB_ messages to
// ListMessage, and turns input, focus and paint messages into calls on that state. A
// single-selection list keeps its choice in current, while the multiple and extended kinds use the
// selected flag of each item, so code asks MultiSel which one to read. Select is the common route
// for choosing one item: it moves the caret, scrolls it into view, redraws and may notify the
// parent. Scrolling goes through SetTop, and Redraw also brings the scroll bar up to date.
struct Item {
    std::string text;
    uintptr_t data = 0;
    bool selected = false;
    int height = 0; // owner-drawn variable lists
};

struct ListState {
    std::vector<Item> items;
    // Index of the chosen item, or -1 for none. Insert and Delete shift it so that it stays on the
    // same item.
    int current = -1; // the selection of a single-selection list
    // Stays 0 in an empty list, so code that indexes items with it must check the count first.
    int caret = 0;    // the focus item
    int top = 0;
    // Zero means not set, and ItemHeight then uses the font height. A zero columnWidth likewise
    // means half the client width.
    int itemHeight = 0;
    int columnWidth = 0;
    bool focused = false;
    bool tracking = false;
    // The fixed end of a Shift selection. A plain or Ctrl click moves it, and a Shift click leaves
    // it in place.
    int anchor = 0;
};

DWORD Style(HWND hwnd) {
    return kit::StyleOf(hwnd);
}
bool MultiSel(HWND hwnd) {
    return (Style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool OwnerDraw(HWND hwnd) {
    return (Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// Decides what the pointer in LB_ADDSTRING and its relatives means: text to copy, or, for an
// owner-drawn list without LBS_HASSTRINGS, the item's data value itself.
bool HasStrings(HWND hwnd) {
    return !OwnerDraw(hwnd) || (Style(hwnd) & LBS_HASSTRINGS);
}
bool Sorted(HWND hwnd) {
    return (Style(hwnd) & LBS_SORT) && HasStrings(hwnd);
}
bool Columns(HWND hwnd) {
    return (Style(hwnd) & LBS_MULTICOLUMN) != 0;
}

int ItemHeight(HWND hwnd, const ListState& s) {
    return s.itemHeight > 0 ? s.itemHeight : kit::FontHeight(kit::ControlFont(hwnd));
}

int RowsVisible(HWND hwnd, const ListState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Counts whole rows: a height of 100 with rows of 16 gives 6. The minimum of 1 matters because
    // other methods divide by this result.
    return std::max(1, (r.bottom - r.top) / ItemHeight(hwnd, s));
}

int ColumnWidth(HWND hwnd, const ListState& s) {
    if (s.columnWidth > 0)
        return s.columnWidth;
    RECT r;
    GetClientRect(hwnd, &r);
    // Also at least 1, since IndexAt and EnsureVisible divide by the column width.
    return std::max(1, (r.right - r.left) / 2);
}

// Works by arithmetic from the top item and never reads the item, so it also works for an empty
// list. Columns fill downwards first: with 5 rows and top 5, item 12 is 7 places on, in the second
// column, third row.
RECT ItemRect(HWND hwnd, const ListState& s, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int h = ItemHeight(hwnd, s);
    if (Columns(hwnd)) {
        const int rows = RowsVisible(hwnd, s);
        const int column = (index - s.top) / rows - (index < s.top ? 1 : 0);
        // The remainder of a negative number is negative in C++, so rows is added before taking it
        // again. With top 5 and 5 rows, item 3 gives -2, then 3.
        const int row = ((index - s.top) % rows + rows) % rows;
        const int w = ColumnWidth(hwnd, s);
        return {column * w, row * h, column * w + w, row * h + h};
    }
    return {client.left, (index - s.top) * h, client.right, (index - s.top + 1) * h};
}

int IndexAt(HWND hwnd, const ListState& s, int x, int y) {
    const int h = ItemHeight(hwnd, s);
    int index;
    if (Columns(hwnd))
        index = s.top + (x / ColumnWidth(hwnd, s)) * RowsVisible(hwnd, s) + y / h;
    else
        index = s.top + (y >= 0 ? y / h : -1);
    // Points beyond the last item give -1, which callers take as no item.
    return index >= 0 && index < int(s.items.size()) ? index : -1;
}

void UpdateScroll(HWND hwnd, const ListState& s) {
    if (!(Style(hwnd) & WS_VSCROLL) || Columns(hwnd))
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask =
        SIF_RANGE | SIF_PAGE | SIF_POS | ((Style(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // With 20 items and 6 rows the range is 0 to 19 and the page 6, so the thumb stops at 14, the
    // same limit SetTop uses for a one-column list.
    si.nMax = std::max(0, int(s.items.size()) - 1);
    si.nPage = UINT(RowsVisible(hwnd, s));
    si.nPos = s.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void Redraw(HWND hwnd, const ListState& s) {
    // Runs even under LBS_NOREDRAW, which holds back just the repainting of the items.
    UpdateScroll(hwnd, s);
    if (!(Style(hwnd) & LBS_NOREDRAW))
        InvalidateRect(hwnd, nullptr, TRUE);
}

void SetTop(HWND hwnd, ListState& s, int top) {
    const int count = int(s.items.size());
    const int rows = RowsVisible(hwnd, s);
    // One column stops scrolling when the last page is full: 20 items in 6 rows give 14 at most.
    const int most = Columns(hwnd) ? std::max(0, count - 1) : std::max(0, count - rows);
    top = std::clamp(top, 0, most);
    if (Columns(hwnd))
        top -= top % rows;
    // An unchanged top causes no redraw, so a caller that has altered the items must call Redraw
    // itself.
    if (top != s.top) {
        s.top = top;
        Redraw(hwnd, s);
    }
}

void EnsureVisible(HWND hwnd, ListState& s, int index) {
    const int rows = RowsVisible(hwnd, s);
    const int page = Columns(hwnd) ? rows * std::max(1,
                                                     [&] {
                                                         RECT r;
                                                         GetClientRect(hwnd, &r);
                                                         return (r.right - r.left) / ColumnWidth(hwnd, s);
                                                     }())
                                   : rows;
    // Scrolls no further than needed. In a one-column list with 6 rows and top 0, asking for item
    // 8 sets top to 3, which puts it on the last row.
    if (index < s.top)
        SetTop(hwnd, s, index);
    else if (index >= s.top + page)
        SetTop(hwnd, s, index - page + 1);
}

// Asks the parent for a height. Index -1 stands for the whole list and fills the shared
// itemHeight; for a variable list the item must already be inserted, as its data is read and its
// height written here.
void Measure(HWND hwnd, ListState& s, int index) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = UINT(GetDlgCtrlID(hwnd));
    mis.itemID = UINT(index);
    // The font height is filled in beforehand and stays in force if the parent leaves the field
    // alone.
    mis.itemHeight = UINT(kit::FontHeight(kit::ControlFont(hwnd)));
    mis.itemData = index >= 0 && index < int(s.items.size()) ? s.items[size_t(index)].data : 0;
    SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, LPARAM(&mis));
    if (index < 0 || (Style(hwnd) & LBS_OWNERDRAWFIXED))
        s.itemHeight = int(mis.itemHeight);
    else
        s.items[size_t(index)].height = int(mis.itemHeight);
}

void DrawItem(HWND hwnd, HDC hdc, const ListState& s, int index, UINT action) {
    const RECT r = ItemRect(hwnd, s, index);
    const Item& item = s.items[size_t(index)];
    // The two kinds of list store their selection in different places, and the flag in the item
    // means nothing for a single-selection list.
    const bool selected = MultiSel(hwnd) ? item.selected : index == s.current;
    const bool focus = s.focused && index == s.caret;
    if (OwnerDraw(hwnd)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemID = UINT(index);
        dis.itemAction = action;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = r;
        dis.itemData = item.data;
        // The parent draws the whole item, including selection and focus, from the state flags, so
        // nothing is drawn here afterwards.
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, LPARAM(&dis));
        return;
    }
    // A disabled list marks its selection with the border grey instead of the accent, and the text
    // colour below is chosen to match.
    if (selected)
        kit::Fill(hdc, r, IsWindowEnabled(hwnd) ? kit::kAccent : kit::kLightBorder);
    RECT text = r;
    text.left += 2;
    kit::Text(hdc, item.text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS,
              !IsWindowEnabled(hwnd) ? (selected ? kit::kText : kit::kGrayText)
              : selected             ? kit::kAccentText
                                     : kit::kText);
    if (focus)
        DrawFocusRect(hdc, &r);
}

void Paint(HWND hwnd, HDC hdc, const ListState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORLISTBOX, r);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    for (int i = s.top; i < int(s.items.size()); ++i) {
        const RECT ir = ItemRect(hwnd, s, i);
        // The test uses the top edge, so a partly visible last row is still drawn. In one column
        // the first item below the client area ends the loop; with several columns, the loop ends
        // at the first column beyond the right edge.
        if (ir.top >= r.bottom || ir.left >= r.right) {
            if (!Columns(hwnd) || ir.left >= r.right)
                break;
            continue;
        }
        DrawItem(hwnd, hdc, s, i, ODA_DRAWENTIRE);
    }
    SelectObject(hdc, old);
}

void Notify(HWND hwnd, WORD code) {
    if (Style(hwnd) & LBS_NOTIFY)
        kit::NotifyParent(hwnd, code);
}

// Common end of adding and inserting; returns the position used. In a list without strings the
// text pointer's value becomes the item data and the data argument is ignored.
LRESULT Insert(HWND hwnd, ListState& s, int index, const char* text, uintptr_t data) {
    if (s.items.size() >= 0x7FFFFFF)
        return LB_ERRSPACE;
    Item item;
    if (HasStrings(hwnd))
        item.text = text ? text : "";
    else
        item.data = uintptr_t(reinterpret_cast<intptr_t>(text));
    if (HasStrings(hwnd))
        item.data = data;
    // Any index outside 0 to the item count appends, and AddString relies on this by passing -1
    // for unsorted lists.
    if (index < 0 || index > int(s.items.size()))
        index = int(s.items.size());
    s.items.insert(s.items.begin() + index, item);
    // Inserting at or before the selection moves it along: with current 3, an insert at 2 makes it
    // 4. With no selection, -1 is below any index and stays.
    if (s.current >= index)
        ++s.current;
    // Must follow the insertion, because Measure writes the height into the item at this index.
    if (Style(hwnd) & LBS_OWNERDRAWVARIABLE)
        Measure(hwnd, s, index);
    Redraw(hwnd, s);
    return index;
}

// An owner-drawn sorted list without strings has its parent order the
// items: WM_COMPAREITEM answers -1, 0 or 1 as item 1 comes before, with or
// after item 2 (item 1 is -1 while it is not in the list yet).
bool ParentSorts(HWND hwnd) {
    return (Style(hwnd) & LBS_SORT) && !HasStrings(hwnd);
}

// Sends both data values to the parent and waits for its answer. An index of -1 marks the value
// that is not in the list.
int CompareItems(HWND hwnd, int index1, uintptr_t data1, int index2, uintptr_t data2) {
    COMPAREITEMSTRUCT cis{
        ODT_LISTBOX, UINT(GetDlgCtrlID(hwnd)), hwnd, UINT(index1), data1, UINT(index2), data2, 0};
    return int(SendMessage(GetParent(hwnd), WM_COMPAREITEM, cis.CtlID, LPARAM(&cis)));
}

LRESULT AddString(HWND hwnd, ListState& s, const char* text) {
    if (ParentSorts(hwnd)) {
        // After the items it equals, as a sorted list of strings puts it.
        const auto data = uintptr_t(reinterpret_cast<intptr_t>(text));
        // Binary search for the first item that the new one comes before. If items 2 and 3 of 5
        // equal the new one, the steps are low 3, high 4, low 4, and it goes in at 4.
        size_t low = 0, high = s.items.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (CompareItems(hwnd, -1, data, int(mid), s.items[mid].data) < 0)
                high = mid;
            else
                low = mid + 1;
        }
        return Insert(hwnd, s, int(low), text, 0);
    }
    if (!Sorted(hwnd))
        return Insert(hwnd, s, -1, text, 0);
    const std::string t = text ? text : "";
    // Lands after equal texts: adding "b" to a, B, c gives position 2. The search needs the items
    // in this order already, and LB_INSERTSTRING places an item by index without sorting it.
    const auto at =
        std::upper_bound(s.items.begin(), s.items.end(), t, [](const std::string& a, const Item& b) {
            return kit::CompareNoCase(a, b.text) < 0;
        });
    return Insert(hwnd, s, int(at - s.items.begin()), text, 0);
}

// Must run while the item is still in the list, since it reads the data the parent may need in
// order to free what it attached.
void DeleteNotify(HWND hwnd, const ListState& s, int index) {
    if (!OwnerDraw(hwnd))
        return;
    DELETEITEMSTRUCT dis{ODT_LISTBOX, UINT(GetDlgCtrlID(hwnd)), UINT(index), hwnd,
                         s.items[size_t(index)].data};
    SendMessage(GetParent(hwnd), WM_DELETEITEM, dis.CtlID, LPARAM(&dis));
}

LRESULT Delete(HWND hwnd, ListState& s, WPARAM index) {
    if (index >= s.items.size())
        return LB_ERR;
    DeleteNotify(hwnd, s, int(index));
    s.items.erase(s.items.begin() + long(index));
    // Deleting the selected item leaves no selection, and deleting one before it moves the index
    // down by one.
    if (s.current == int(index))
        s.current = -1;
    else if (s.current > int(index))
        --s.current;
    s.caret = std::min(s.caret, std::max(0, int(s.items.size()) - 1));
    // The list is shorter now, so the old top may be too far down. With 6 rows, going from 20 to
    // 19 items lowers the limit from 14 to 13.
    SetTop(hwnd, s, s.top);
    Redraw(hwnd, s);
    return LRESULT(s.items.size());
}

// The first item after `start` (wrapping round) that matches: by its text,
// or in a list without strings by its data, which the parent compares when
// it sorts the list.
LRESULT Find(HWND hwnd, const ListState& s, WPARAM start, const char* text, bool exact) {
    const bool strings = HasStrings(hwnd);
    if ((strings && text == nullptr) || s.items.empty())
        return LB_ERR;
    const std::string t = strings ? text : "";
    const auto data = uintptr_t(reinterpret_cast<intptr_t>(text));
    const size_t n = s.items.size();
    // A start of -1, or one past the end, begins at item 0. Otherwise the start item is tried
    // last: with 5 items and start 3 the order is 4, 0, 1, 2, 3.
    const size_t first = intptr_t(start) < 0 || start >= n ? 0 : size_t(start) + 1;
    const auto matches = [&](size_t i) {
        if (strings)
            return exact ? kit::CompareNoCase(s.items[i].text, t) == 0
                         : kit::StartsNoCase(s.items[i].text, t);
        if (ParentSorts(hwnd))
            return CompareItems(hwnd, -1, data, int(i), s.items[i].data) == 0;
        // Without strings or sorting, the pointer argument is compared directly with the stored
        // data value.
        return s.items[i].data == data;
    };
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (first + k) % n;
        if (matches(i))
            return LRESULT(i);
    }
    return LB_ERR;
}

// Makes one item the caret and, except in an LBS_MULTIPLESEL list, the selection. An index outside
// the list is ignored. Messages sent by the program pass notify as false, while keys and the mouse
// pass true.
void Select(HWND hwnd, ListState& s, int index, bool notify) {
    if (index < 0 || index >= int(s.items.size()))
        return;
    s.caret = index;
    if (MultiSel(hwnd)) {
        if (Style(hwnd) & LBS_EXTENDEDSEL) {
            // Choosing an item without modifiers in an extended list replaces the whole selection
            // and starts a new Shift range here.
            for (auto& item : s.items)
                item.selected = false;
            s.items[size_t(index)].selected = true;
            s.anchor = index;
        }
    } else if (s.current != index) {
        s.current = index;
    } else {
        // Choosing the current item again is no change, so dragging within one row does not send
        // repeated notifications.
        notify = false;
    }
    EnsureVisible(hwnd, s, index);
    Redraw(hwnd, s);
    if (notify)
        Notify(hwnd, LBN_SELCHANGE);
}

void Key(HWND hwnd, ListState& s, WPARAM vk) {
    if (Style(hwnd) & LBS_WANTKEYBOARDINPUT) {
        const LRESULT answer =
            SendMessage(GetParent(hwnd), WM_VKEYTOITEM, MAKEWPARAM(int(vk), s.caret), LPARAM(hwnd));
        // The parent answers -2 when it has dealt with the key. An item index moves the caret
        // there first, and the key then acts from that item; -1 leaves the key to the list.
        if (answer == -2)
            return;
        if (answer >= 0 && answer < LRESULT(s.items.size()))
            s.caret = int(answer);
    }
    const int count = int(s.items.size());
    if (count == 0)
        return;
    const int rows = RowsVisible(hwnd, s);
    int target = s.caret;
    switch (vk) {
    case VK_UP:
        target -= 1;
        break;
    case VK_DOWN:
        target += 1;
        break;
    case VK_LEFT:
        target -= Columns(hwnd) ? rows : 1;
        // In a multicolumn list the item beside this one is a full column of rows away.
        break;
    case VK_RIGHT:
        target += Columns(hwnd) ? rows : 1;
        break;
    case VK_PRIOR:
        // Paging moves one row less than the view holds, so one row carries over: with 6 rows,
        // Page Down from 10 goes to 15.
        target -= rows - 1;
        break;
    case VK_NEXT:
        target += rows - 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    case VK_SPACE:
        // Space toggles the caret item in a multiple-selection list and does nothing in the other
        // kinds.
        if (Style(hwnd) & LBS_MULTIPLESEL) {
            s.items[size_t(s.caret)].selected = !s.items[size_t(s.caret)].selected;
            Redraw(hwnd, s);
            Notify(hwnd, LBN_SELCHANGE);
        }
        return;
    default:
        return;
    }
    // The steps above may run past either end, so Up on the first item stays at 0 and Down on the
    // last stays there.
    target = std::clamp(target, 0, count - 1);
    // Here the arrows move just the caret, and the selection waits for Space or a click.
    if (Style(hwnd) & LBS_MULTIPLESEL) {
        s.caret = target;
        EnsureVisible(hwnd, s, target);
        Redraw(hwnd, s);
        return;
    }
    Select(hwnd, s, target, true);
}

void CharKey(HWND hwnd, ListState& s, WPARAM ch) {
    if (!HasStrings(hwnd) || ch < 0x20 || ch > 0x7E)
        return;
    const char prefix[2] = {char(ch), 0};
    // Searching from the caret makes repeated presses cycle. In apple, ant, bee with the caret on
    // apple, "a" goes to ant and the next "a" wraps round to apple.
    const LRESULT found = Find(hwnd, s, WPARAM(s.caret), prefix, false);
    if (found >= 0)
        Select(hwnd, s, int(found), true);
}

void MouseDown(HWND hwnd, ListState& s, LPARAM lParam, bool dbl) {
    // Focus is taken before the hit test, so clicking the empty part of the list focuses it too.
    SetFocus(hwnd);
    const int index = IndexAt(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (index < 0 || (Style(hwnd) & LBS_NOSEL))
        return;
    // The first click of the pair has already come through as a normal press and handled the
    // selection, so the second one just reports.
    if (dbl) {
        Notify(hwnd, LBN_DBLCLK);
        return;
    }
    if (Style(hwnd) & LBS_MULTIPLESEL) {
        s.items[size_t(index)].selected = !s.items[size_t(index)].selected;
        s.caret = index;
        Redraw(hwnd, s);
        Notify(hwnd, LBN_SELCHANGE);
        return;
    }
    if ((Style(hwnd) & LBS_EXTENDEDSEL) && (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0)) {
        // Shift is tested first and wins when both keys are down. With the anchor at 7, a Shift
        // click on 3 selects 3 to 7 and clears the rest.
        if (GetKeyState(VK_SHIFT) < 0) {
            for (int i = 0; i < int(s.items.size()); ++i)
                s.items[size_t(i)].selected =
                    i >= std::min(s.anchor, index) && i <= std::max(s.anchor, index);
        } else {
            s.items[size_t(index)].selected = !s.items[size_t(index)].selected;
            s.anchor = index;
        }
        s.caret = index;
        Redraw(hwnd, s);
        Notify(hwnd, LBN_SELCHANGE);
        return;
    }
    // The capture keeps mouse moves coming outside the window, so a drag past the edge of the list
    // can go on selecting and scrolling.
    SetCapture(hwnd);
    s.tracking = true;
    Select(hwnd, s, index, true);
}

// Writes the indices of selected items in ascending order and returns how many it wrote. The
// caller's array must have room for the given maximum.
LRESULT SelItems(const ListState& s, WPARAM most, int* out) {
    LRESULT n = 0;
    for (size_t i = 0; i < s.items.size() && size_t(n) < most; ++i)
        if (s.items[i].selected)
            out[n++] = int(i);
    return n;
}

// Computes the wanted top without range checks, because SetTop clamps it. SB_BOTTOM depends on
// this when it passes the full item count.
void Scroll(HWND hwnd, ListState& s, WPARAM wParam) {
    const int rows = RowsVisible(hwnd, s);
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        SetTop(hwnd, s, s.top - 1);
        break;
    case SB_LINEDOWN:
        SetTop(hwnd, s, s.top + 1);
        break;
    case SB_PAGEUP:
        SetTop(hwnd, s, s.top - rows);
        break;
    case SB_PAGEDOWN:
        SetTop(hwnd, s, s.top + rows);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        SetTop(hwnd, s, int(int16_t(HIWORD(wParam))));
        break;
    case SB_TOP:
        SetTop(hwnd, s, 0);
        break;
    case SB_BOTTOM:
        SetTop(hwnd, s, int(s.items.size()));
        break;
    default:
        break;
    }
}

LRESULT GetText(HWND hwnd, const ListState& s, WPARAM index, LPARAM out) {
    if (index >= s.items.size() || out == 0)
        return LB_ERR;
    if (!HasStrings(hwnd)) {
        *reinterpret_cast<uintptr_t*>(out) = s.items[index].data;
        return LRESULT(sizeof(uintptr_t));
    }
    const std::string& t = s.items[index].text;
    // Copies the terminating zero as well, so the caller's buffer needs one byte more than the
    // length returned here and by LB_GETTEXTLEN.
    std::memcpy(reinterpret_cast<char*>(out), t.c_str(), t.size() + 1);
    return LRESULT(t.size());
}

LRESULT ListMessage(HWND hwnd, ListState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    const int count = int(s.items.size());
    switch (message) {
    case LB_ADDSTRING:
        return AddString(hwnd, s, reinterpret_cast<const char*>(lParam));
    case LB_INSERTSTRING:
        return Insert(hwnd, s, int(intptr_t(wParam)), reinterpret_cast<const char*>(lParam), 0);
    case LB_DELETESTRING:
        return Delete(hwnd, s, wParam);
    case LB_RESETCONTENT:
        // The parent hears about each item before the clear, while the data it may want to release
        // is still there.
        for (int i = 0; i < count; ++i)
            DeleteNotify(hwnd, s, i);
        s.items.clear();
        s.current = -1;
        s.caret = 0;
        s.top = 0;
        Redraw(hwnd, s);
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETTEXT:
        return GetText(hwnd, s, wParam, lParam);
    case LB_GETTEXTLEN:
        return wParam < s.items.size()
                   ? LRESULT(HasStrings(hwnd) ? s.items[wParam].text.size() : sizeof(uintptr_t))
                   : LB_ERR;
    case LB_GETITEMDATA:
        return wParam < s.items.size() ? LRESULT(s.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (wParam >= s.items.size())
            return LB_ERR;
        s.items[wParam].data = uintptr_t(lParam);
        return TRUE;
    case LB_SETCURSEL:
        if (MultiSel(hwnd))
            return LB_ERR;
        // An index of -1 is the way to clear the selection, and LB_ERR is returned in that case as
        // well.
        if (intptr_t(wParam) < 0 || int(wParam) >= count) {
            s.current = -1;
            Redraw(hwnd, s);
            return LB_ERR;
        }
        Select(hwnd, s, int(wParam), false);
        return LRESULT(wParam);
    case LB_GETCURSEL:
        // With multiple selection there is no single choice, so the caret item is reported.
        // Otherwise current is returned, and its -1 equals LB_ERR.
        return MultiSel(hwnd) ? (count ? s.caret : LB_ERR) : s.current;
    case LB_GETSEL:
        if (wParam >= s.items.size())
            return LB_ERR;
        return MultiSel(hwnd) ? s.items[wParam].selected : int(wParam) == s.current;
    case LB_SETSEL:
        if (!MultiSel(hwnd))
            return LB_ERR;
        // An lParam of -1 applies the state to the whole list and leaves the caret where it was.
        if (lParam == -1) {
            for (auto& item : s.items)
                item.selected = wParam != 0;
        } else if (lParam >= 0 && lParam < count) {
            s.items[size_t(lParam)].selected = wParam != 0;
            s.caret = int(lParam);
        } else {
            return LB_ERR;
        }
        Redraw(hwnd, s);
        return 0;
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!MultiSel(hwnd))
            return LB_ERR;
        int first = message == LB_SELITEMRANGE ? LOWORD(uintptr_t(lParam)) : int(wParam);
        int last = message == LB_SELITEMRANGE ? HIWORD(uintptr_t(lParam)) : int(lParam);
        // The plain message packs both ends into lParam and takes the state from wParam. The EX
        // form tells it by order: 2 to 6 selects, 6 to 2 deselects. This must be worked out before
        // the ends are swapped.
        const bool on = message == LB_SELITEMRANGE ? wParam != 0 : first <= last;
        if (first > last)
            std::swap(first, last);
        // The range is cut to the existing items, so an end beyond the list is accepted.
        for (int i = std::max(0, first); i <= std::min(last, count - 1); ++i)
            s.items[size_t(i)].selected = on;
        Redraw(hwnd, s);
        return 0;
    }
    case LB_GETSELCOUNT:
        return MultiSel(hwnd)
                   ? std::count_if(s.items.begin(), s.items.end(), [](const Item& i) { return i.selected; })
                   : LB_ERR;
    case LB_GETSELITEMS:
        return MultiSel(hwnd) && lParam ? SelItems(s, wParam, reinterpret_cast<int*>(lParam)) : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(hwnd, s, wParam, reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        const LRESULT found = Find(hwnd, s, wParam, reinterpret_cast<const char*>(lParam), false);
        if (found >= 0 && !MultiSel(hwnd))
            Select(hwnd, s, int(found), false);
        return found;
    }
    case LB_GETTOPINDEX:
        return s.top;
    case LB_SETTOPINDEX:
        // An empty list accepts any index that is not negative, and SetTop then clamps it to 0.
        if (intptr_t(wParam) < 0 || (count && int(wParam) >= count))
            return LB_ERR;
        SetTop(hwnd, s, int(wParam));
        return 0;
    case LB_GETITEMRECT:
        if (lParam == 0 || intptr_t(wParam) < 0 || (int(wParam) >= count && count))
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, s, int(wParam));
        return 1;
    case LB_GETITEMHEIGHT:
        return (Style(hwnd) & LBS_OWNERDRAWVARIABLE) && wParam < s.items.size() ? s.items[wParam].height
                                                                                : ItemHeight(hwnd, s);
    case LB_SETITEMHEIGHT:
        if (LOWORD(uintptr_t(lParam)) == 0 || LOWORD(uintptr_t(lParam)) > 255)
            return LB_ERR;
        // In a variable list the height belongs to one item. In other cases, or with an index past
        // the end, it sets the shared height.
        if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && wParam < s.items.size())
            s.items[wParam].height = LOWORD(uintptr_t(lParam));
        else
            s.itemHeight = LOWORD(uintptr_t(lParam));
        Redraw(hwnd, s);
        return 0;
    case LB_SETCOLUMNWIDTH:
        s.columnWidth = int(wParam);
        Redraw(hwnd, s);
        return 0;
    case LB_SETCARETINDEX:
        if (intptr_t(wParam) < 0 || int(wParam) >= count)
            return LB_ERR;
        s.caret = int(wParam);
        EnsureVisible(hwnd, s, s.caret);
        Redraw(hwnd, s);
        return 0;
    case LB_GETCARETINDEX:
        return count ? s.caret : 0;
    case LB_SETTABSTOPS:
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<ListState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ListState* s = kit::StateOf<ListState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    // List messages are split off by number before the switch. Those that ListMessage does not
    // handle still reach DefWindowProc from there.
    if (message >= LB_ADDSTRING && message <= LB_FINDSTRINGEXACT)
        return ListMessage(hwnd, *s, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // A fixed owner-drawn list is measured once, here, before it has items. A variable one is
        // measured item by item in Insert.
        if (Style(hwnd) & LBS_OWNERDRAWFIXED)
            Measure(hwnd, *s, -1);
        UpdateScroll(hwnd, *s);
        return 0;
    case WM_NCDESTROY:
        kit::DeleteState<ListState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Tells the dialog manager to leave arrow keys and characters to the list instead of using
        // them to move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        // For WM_SETFONT, lParam says whether the sender wants an immediate redraw.
        if (lParam)
            Redraw(hwnd, *s);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        // A new size changes how many rows fit, and so the page size of the scroll bar.
        UpdateScroll(hwnd, *s);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd, *s);
        return 0;
    case WM_SETFOCUS:
        // Set before the redraw, because DrawItem reads it to decide on the focus rectangle.
        s->focused = true;
        kit::FocusTaken(hwnd);
        Redraw(hwnd, *s);
        Notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        Redraw(hwnd, *s);
        Notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *s, wParam);
        return 0;
    case WM_CHAR:
        CharKey(hwnd, *s, wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        MouseDown(hwnd, *s, lParam, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        if (s->tracking) {
            // Above a one-column list IndexAt returns the item just before the top one, so
            // dragging upwards scrolls by one item for each move.
            const int index = IndexAt(hwnd, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (index >= 0)
                Select(hwnd, *s, index, true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // When the capture goes elsewhere the drag is over, even though no button-up arrives here.
        s->tracking = false;
        return 0;
    case WM_VSCROLL:
        Scroll(hwnd, *s, wParam);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterListBox() {
    RegisterControlClass("LISTBOX", ListBoxProc);
    // The drop-down list of a combo box uses the same procedure. CS_SAVEBITS has the system keep
    // the screen behind it, which suits a window shown briefly.
    RegisterControlClass("ComboLBox", ListBoxProc, CS_DBLCLKS | CS_SAVEBITS);
}
} // namespace kit

} // namespace plat
