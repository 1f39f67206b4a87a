/*
 * Answers a modal window by script instead of by a user. Snapshot records the caption and
 * controls, the current responder turns that record into a list of actions, and RunLoop performs
 * them one at a time, draining the message queue through Pump after each. Perform finds the
 * control by id and then either injects input or sets a selection by message and sends the
 * notifications a user's choice would cause. Actions that fail report to stderr and return false,
 * which RunLoop does not treat as a reason to stop. The one piece of state kept between calls is a
 * per-thread message filter that Pump consults.
 */
#include "DialogRun.h"

#include "ControlKit.h"

#include <platform/ui/Input.h>
#include <platform/ui/PropSheet.h>

#include <cstdio>

namespace plat::dlg {

namespace {

struct NamedKey {
    const char* name;
    int vk;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", VK_RETURN},  {"return", VK_RETURN}, {"esc", VK_ESCAPE},    {"escape", VK_ESCAPE},
    {"tab", VK_TAB},       {"space", VK_SPACE},   {"up", VK_UP},         {"down", VK_DOWN},
    {"left", VK_LEFT},     {"right", VK_RIGHT},   {"home", VK_HOME},     {"end", VK_END},
    {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"delete", VK_DELETE}, {"backspace", VK_BACK},
    {"insert", VK_INSERT},
};

bool SameNoCase(const std::string& a, const char* b) {
    return kit::CompareNoCase(a, b) == 0;
}

// A class name longer than 63 characters is cut to fit the buffer, which is enough for the
// comparisons with built-in class names made here.
std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    return name;
}

// Push buttons and group boxes share the class BUTTON, so the class alone does not decide. The
// button types are numbers packed in the low style bits, not separate flags, hence the mask
// followed by comparisons for equality.
bool IsCheckable(HWND hwnd) {
    if (!SameNoCase(ClassOf(hwnd), "BUTTON"))
        return false;
    const DWORD type = kit::StyleOf(hwnd) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// The caller passes the message pair, so one routine serves list boxes and combo boxes. A negative
// length is the control's error answer and gives an empty string.
std::string ItemText(HWND hwnd, UINT lenMessage, UINT textMessage, int index) {
    const LRESULT length = SendMessage(hwnd, lenMessage, WPARAM(index), 0);
    if (length < 0)
        return {};
    // One byte more than the length, because the control also writes a terminator; the resize
    // below cuts it off again.
    std::string text(size_t(length) + 1, '\0');
    const LRESULT got = SendMessage(hwnd, textMessage, WPARAM(index), LPARAM(text.data()));
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

// Expects c.className to be filled in already, as CollectShown does. For other classes the items
// and selection keep their defaults.
void ReadItems(HWND hwnd, ShownControl& c) {
    const bool list = SameNoCase(c.className, "LISTBOX");
    const bool combo = SameNoCase(c.className, "COMBOBOX");
    if (!list && !combo)
        return;
    const LRESULT count = SendMessage(hwnd, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    // The cap bounds the cost of a snapshot; items past the first 10000 are left out, while the
    // selection below is still the control's own index.
    for (LRESULT i = 0; i < count && i < 10000; ++i)
        c.items.push_back(
            ItemText(hwnd, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, list ? LB_GETTEXT : CB_GETLBTEXT, int(i)));
    c.selection = int(SendMessage(hwnd, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
}

// Walks the children in sibling order and goes down only into those marked WS_EX_CONTROLPARENT,
// such as pages. A container is pushed before the recursion, so it comes ahead of its own controls
// in the list.
void CollectShown(HWND parent, Shown& shown) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ShownControl c;
        c.id = GetDlgCtrlID(child);
        c.className = ClassOf(child);
        c.text = GetWindowTextString(child);
        if (IsCheckable(child))
            c.check = int(SendMessage(child, BM_GETCHECK, 0, 0));
        ReadItems(child, c);
        c.enabled = IsWindowEnabled(child) != 0;
        c.visible = IsWindowVisible(child) != 0;
        shown.controls.push_back(std::move(c));
        if (GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
            CollectShown(child, shown);
    }
}

// The control a script names: a child of the window at any depth, so that
// the pages of a sheet and a dialog's child template are reached too.
HWND FindControl(HWND window, int id) {
    // GetDlgItem looks at immediate children only, so a direct child wins over a deeper control
    // with the same id.
    if (HWND direct = GetDlgItem(window, id))
        return direct;
    // Hidden containers are skipped: pages of a sheet may reuse ids, and the control on the page
    // being shown is the one meant.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && GetWindow(child, GW_CHILD))
            if (HWND deep = FindControl(child, id))
                return deep;
    return nullptr;
}

// Returns false in every case, so that Perform can report and fail in a single expression.
bool Missing(const char* action, int id) {
    std::fprintf(stderr, "responder: %s %d: no such control\n", action, id);
    return false;
}

// Works in client coordinates, where left and top are 0: a 75 by 23 button is clicked at 37, 11.
void ClickCentre(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    InjectClientClick(control, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

// Decides whether InjectText can type the string. Newline and tab pass, other control characters
// below 0x20 do not. The cast matters because char may be signed, which would make bytes from 0x80
// up negative.
bool IsAscii(const std::string& text) {
    for (char c : text)
        if (uint8_t(c) >= 0x80 || (uint8_t(c) < 0x20 && c != '\n' && c != '\t'))
            return false;
    return true;
}

// Replaces the content instead of adding to it: everything is selected first, so the first
// character typed overwrites it. An empty value has no such character, so Delete clears the
// selection.
void TypeText(HWND control, const std::string& value) {
    SetFocus(control);
    SendMessage(control, EM_SETSEL, 0, -1);
    if (value.empty()) {
        InjectKeyPress(VK_DELETE);
        return;
    }
    if (IsAscii(value)) {
        InjectText(value.c_str());
        return;
    }
    // Characters a US keyboard cannot type arrive as the characters an
    // input method would send.
    for (size_t i = 0; i < value.size();) {
        const size_t n = kit::Utf8CharLength(value, i);
        uint32_t c = uint8_t(value[i]);
        // Decodes one UTF-8 sequence; the mask strips the length bits of the lead byte. For the
        // bytes C3 A9, n is 2, the mask is 0x1F, C3 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        if (n > 1) {
            c &= 0xFF >> (n + 1);
            for (size_t k = 1; k < n; ++k)
                c = (c << 6) | (uint8_t(value[i + k]) & 0x3F);
        }
        // Posted, not sent, so the characters reach the control in order when the queue is next
        // pumped.
        PostMessage(control, WM_CHAR, WPARAM(c), 1);
        i += n;
    }
}

// The edit inside a combo box takes the typing.
HWND TypingTarget(HWND control) {
    // A combo box without an edit child gets the input itself.
    if (SameNoCase(ClassOf(control), "COMBOBOX"))
        if (HWND edit = GetDlgItem(control, kComboEditId))
            return edit;
    return control;
}

// A tab is chosen as a click on it would: the parent may refuse the change.
bool SelectTab(HWND tab, const std::string& item) {
    const LRESULT count = SendMessage(tab, TCM_GETITEMCOUNT, 0, 0);
    LRESULT index = -1;
    // "#2" means the tab at zero-based index 2, the third one. A lone "#" is too short for that
    // and is looked up as a label.
    if (item.size() > 1 && item[0] == '#') {
        index = std::atol(item.c_str() + 1);
    } else {
        for (LRESULT i = 0; i < count && index < 0; ++i) {
            char text[256] = {};
            TCITEM t{TCIF_TEXT, 0, 0, text, int(sizeof text), 0, 0};
            SendMessage(tab, TCM_GETITEM, WPARAM(i), LPARAM(&t));
            if (kit::CompareNoCase(text, item) == 0)
                index = i;
        }
    }
    // Catches both a label that was not found, still -1, and a numeric index outside the tabs.
    if (index < 0 || index >= count) {
        std::fprintf(stderr, "responder: select %d: no tab '%s'\n", GetDlgCtrlID(tab), item.c_str());
        return false;
    }
    // Choosing the current tab changes nothing, so the parent gets no notifications.
    if (index == SendMessage(tab, TCM_GETCURSEL, 0, 0))
        return true;
    NMHDR hdr{tab, uintptr_t(GetDlgCtrlID(tab)), TCN_SELCHANGING};
    // A nonzero answer to TCN_SELCHANGING refuses the change. The action still counts as
    // performed, since a user's click would have ended the same way.
    if (SendMessage(GetParent(tab), WM_NOTIFY, hdr.idFrom, LPARAM(&hdr)))
        return true;
    // TCM_SETCURSEL sends no notifications of its own, so TCN_SELCHANGE follows by hand, after the
    // move, when the parent can already read the new index.
    SendMessage(tab, TCM_SETCURSEL, WPARAM(index), 0);
    hdr.code = TCN_SELCHANGE;
    SendMessage(GetParent(tab), WM_NOTIFY, hdr.idFrom, LPARAM(&hdr));
    return true;
}

bool SelectItem(HWND control, const std::string& item) {
    const std::string cls = ClassOf(control);
    const bool list = SameNoCase(cls, "LISTBOX");
    const bool combo = SameNoCase(cls, "COMBOBOX");
    if (SameNoCase(cls, WC_TABCONTROL))
        return SelectTab(control, item);
    if (!list && !combo) {
        std::fprintf(stderr, "responder: select %d: not a list or combo box\n", GetDlgCtrlID(control));
        return false;
    }
    LRESULT index = -1;
    if (item.size() > 1 && item[0] == '#') {
        index = std::atol(item.c_str() + 1);
        // An index past the end becomes -1 and so shares the "no item" report with a failed text
        // search.
        if (index >= SendMessage(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0))
            index = -1;
    } else {
        // Starting at -1 searches from the first item; the whole text has to match, not just a
        // prefix.
        index = SendMessage(control, list ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, WPARAM(-1),
                            LPARAM(item.c_str()));
    }
    if (index < 0) {
        std::fprintf(stderr, "responder: select %d: no item '%s'\n", GetDlgCtrlID(control), item.c_str());
        return false;
    }
    SetFocus(control);
    if (list) {
        // LB_SETCURSEL works on single-selection lists only. In a multiple-selection list
        // LB_SETSEL adds the item and leaves the others selected.
        if (kit::StyleOf(control) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
            SendMessage(control, LB_SETSEL, TRUE, index);
        else
            SendMessage(control, LB_SETCURSEL, WPARAM(index), 0);
        if (kit::StyleOf(control) & LBS_NOTIFY)
            kit::NotifyParent(control, LBN_SELCHANGE);
    } else {
        SendMessage(control, CB_SETCURSEL, WPARAM(index), 0);
        // Setting the selection by message does not notify the parent, so the notifications a
        // user's choice would cause are sent here.
        kit::NotifyParent(control, CBN_SELCHANGE);
        kit::NotifyParent(control, CBN_SELENDOK);
    }
    return true;
}

// Clicks until the box shows the wanted state, because a click runs the control's own logic and
// notifies its parent. A three-state box cycles, so going from 0 to 2 takes two clicks. An
// automatic radio button that is on cannot be clicked off, so asking it for 0 fails after three
// tries.
bool CheckTo(HWND control, int state) {
    for (int tries = 0; tries < 3 && SendMessage(control, BM_GETCHECK, 0, 0) != state; ++tries) {
        ClickCentre(control);
        // The injected click has to be processed before the state is read again.
        Pump(GetParent(control));
    }
    if (SendMessage(control, BM_GETCHECK, 0, 0) == state)
        return true;
    std::fprintf(stderr, "responder: check %d: the box does not take state %d\n", GetDlgCtrlID(control),
                 state);
    return false;
}

// Set by SetModalMessageFilter and read by Pump, separately for each thread; null means no filter.
thread_local ModalMessageFilter t_modalFilter = nullptr;

} // namespace

// Strips modifiers from the front, then tries the named keys, F1 to F12 and single characters in
// that order. vk is written only on success, but modifiers may hold a partial result after a
// failure.
bool KeyFromName(const std::string& name, int& vk, unsigned& modifiers) {
    modifiers = 0;
    std::string key = name;
    for (;;) {
        const size_t plus = key.find('+');
        // A plus at the very end is the key, not a separator: "ctrl++" loses "ctrl+", and the
        // remaining "+" ends the loop.
        if (plus == std::string::npos || plus + 1 == key.size())
            break;
        const std::string modifier = key.substr(0, plus);
        if (SameNoCase(modifier, "shift"))
            modifiers |= INJECT_SHIFT;
        else if (SameNoCase(modifier, "ctrl"))
            modifiers |= INJECT_CONTROL;
        else if (SameNoCase(modifier, "alt"))
            modifiers |= INJECT_ALT;
        else
            return false;
        key = key.substr(plus + 1);
    }
    for (const auto& k : kNamedKeys)
        if (SameNoCase(key, k.name)) {
            vk = k.vk;
            return true;
        }
    // The length test leaves a lone "f" to the single-character case below. "F5" gives VK_F1 + 4,
    // and "F13" matches nothing.
    if ((key[0] == 'F' || key[0] == 'f') && key.size() >= 2 && key.size() <= 3) {
        const int n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 12) {
            vk = VK_F1 + n - 1;
            return true;
        }
    }
    if (key.size() == 1) {
        // The low byte is the virtual key and bit 0x100 says Shift is needed: "A" gives 0x141, key
        // 0x41 with Shift. A negative result means the layout has no key for the character.
        const int16_t scan = VkKeyScan(key[0]);
        if (scan < 0)
            return false;
        vk = scan & 0xFF;
        if (scan & 0x100)
            modifiers |= INJECT_SHIFT;
        return true;
    }
    return false;
}

Shown Snapshot(HWND window, ShownKind kind) {
    Shown shown;
    shown.kind = kind;
    shown.window = window;
    shown.caption = GetWindowTextString(window);
    CollectShown(window, shown);
    return shown;
}

bool Pump(HWND window) {
    MSG msg;
    // Takes messages for any window of the thread. The guard keeps windows that go on posting to
    // themselves from holding the loop forever.
    for (int guard = 0; guard < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (msg.message == WM_QUIT) {
            // The program is ending: so does the modal window, and the loop
            // outside gets the quit again.
            PostQuitMessage(int(msg.wParam));
            if (IsWindow(window))
                EndDialog(window, IDCANCEL);
            return true;
        }
        // The filter comes before the dialog's keyboard handling, and a message it accepts goes no
        // further. IsWindow is asked again for each message, since handling the last one may have
        // destroyed the window.
        if (t_modalFilter && IsWindow(window) && t_modalFilter(window, &msg))
            continue;
        if (!IsWindow(window) || !IsDialogMessage(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return false;
}

// Looks the control up when the action runs, so a control created by an earlier action can be
// found. For text, clicks and keys, true means the input was issued, not that it has taken effect;
// the effect comes with the next Pump.
bool Perform(HWND window, const ResponderAction& action) {
    switch (action.kind) {
    case ActionKind::Text: {
        HWND control = FindControl(window, action.id);
        if (control == nullptr)
            return Missing("text", action.id);
        TypeText(TypingTarget(control), action.value);
        return true;
    }
    case ActionKind::Check: {
        HWND control = FindControl(window, action.id);
        return control ? CheckTo(control, action.state) : Missing("check", action.id);
    }
    case ActionKind::Select: {
        HWND control = FindControl(window, action.id);
        return control ? SelectItem(control, action.value) : Missing("select", action.id);
    }
    case ActionKind::Click:
    case ActionKind::Answer: {
        HWND control = FindControl(window, action.id);
        if (control == nullptr)
            return Missing(action.kind == ActionKind::Click ? "click" : "answer", action.id);
        ClickCentre(control);
        return true;
    }
    case ActionKind::Key: {
        int vk = 0;
        unsigned modifiers = 0;
        if (!KeyFromName(action.value, vk, modifiers)) {
            std::fprintf(stderr, "responder: unknown key '%s'\n", action.value.c_str());
            return false;
        }
        // No control is looked up: the key is injected as keyboard input, not aimed at an id.
        InjectKeyPress(vk, modifiers);
        return true;
    }
    case ActionKind::Call:
        if (action.call)
            action.call(window);
        return true;
    // RunLoop stops before it would perform this kind, so the case serves direct callers.
    case ActionKind::End:
        return true;
    }
    return false;
}

void RunLoop(HWND window, Shown& shown, std::function<bool()> done, std::function<void()> close) {
    if (!done)
        done = [window] {
            intptr_t result;
            return !IsWindow(window) || Ended(window, result);
        };
    if (!close)
        close = [window] { EndDialog(window, IDCANCEL); };
    // Asked before the first Pump, so the responder answers the snapshot as the caller took it.
    std::vector<ResponderAction> actions = CurrentResponder()->Respond(shown);
    size_t next = 0;
    bool quit = Pump(window);
    // The end is tested before each action, so actions left over once the window has closed are
    // dropped.
    while (!quit && !done()) {
        // An explicit End takes the same path as running out of actions: the window is marked as
        // left open and closed.
        if (next < actions.size() && actions[next].kind != ActionKind::End) {
            Perform(window, actions[next++]);
            quit = Pump(window);
            continue;
        }
        shown.leftOpen = true;
        std::fprintf(stderr, "responder: %s left open; closed with Cancel\n", DescribeShown(shown).c_str());
        close();
        Pump(window);
        // Leaves the loop after one attempt to close, even if the window is still there.
        break;
    }
    // WM_QUIT ended the loop: the window closes as Cancel would close it.
    if (quit && !done())
        close();
}

} // namespace plat::dlg

namespace plat {

Shown SnapshotShown(HWND window, ShownKind kind) {
    return dlg::Snapshot(window, kind);
}

bool PerformResponderAction(HWND window, const ResponderAction& action) {
    return dlg::Perform(window, action);
}

// The quit result can be dropped because Pump has already posted WM_QUIT again for the outer loop.
void PumpModalMessages(HWND window) {
    dlg::Pump(window);
}

// Returns the previous filter so that a nested modal loop can put it back when it ends.
ModalMessageFilter SetModalMessageFilter(ModalMessageFilter filter) {
    ModalMessageFilter old = dlg::t_modalFilter;
    dlg::t_modalFilter = filter;
    return old;
}

} // namespace plat
