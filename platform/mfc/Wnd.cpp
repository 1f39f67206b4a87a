// CWnd: the objects of window handles, the framework's window procedure and
// the dispatch of window messages through the message maps.
#include <platform/mfc/AfxWin.h>

#include <platform/base/MessageBox.h>

#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

namespace plat {

namespace {

// An object the framework made for a handle that has none of its own. The map owns the object, not
// the window.
struct TemporaryWnd {
    std::unique_ptr<CWnd> wnd;
    bool madeInDispatch; // freed when the outermost dispatch returns
};

// Frees the temporaries of a map: all, or those made inside a dispatch.
void FreeTemporaryMap(std::unordered_map<HWND, TemporaryWnd>& map, bool all) {
    // erase returns the next entry, so the iterator advances by itself only when nothing was
    // removed.
    for (auto it = map.begin(); it != map.end();) {
        if (all || it->second.madeInDispatch) {
            it->second.wnd->m_hWnd = nullptr; // a temporary never owns its window
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// Windows belong to the thread that made them, and so do their objects.
struct WndThreadState {
    // These pointers are not owned: Attach enters them, and Detach or the destructor takes them
    // out.
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, TemporaryWnd> temporary;
    // Scroll-bar views of windows whose object is of another class (a
    // scroll message from an up-down control, say), for OnHScroll/OnVScroll.
    std::unordered_map<HWND, TemporaryWnd> temporaryBars;
    // Counts nested AfxCallWndProc calls. Temporaries made at a depth above 0 last until it is
    // back at 0.
    int dispatchDepth = 0;
    // The message being dispatched, which Default and ReflectLastMsg read.
    MSG current{};
    CWnd* wndInit = nullptr; // the object whose window is being created

    // Passing false spares temporaries made outside a dispatch, whose users may still hold them.
    void FreeTemporaries(bool all) {
        AfxFreeTemporaryGdiObjects(all);
        AfxFreeTemporaryMenus(all);
        FreeTemporaryMap(temporary, all);
        FreeTemporaryMap(temporaryBars, all);
    }
    ~WndThreadState() { FreeTemporaries(true); }
};

// Each thread gets its own state on first use, which is why the maps need no lock.
WndThreadState& WndState() {
    thread_local WndThreadState state;
    return state;
}

bool FromHandleIsAttached(HWND hWnd) {
    return WndState().permanent.count(hWnd) != 0;
}

template <class F> F WndHandlerAs(AFX_PMSG pfn) {
    return AfxFromPmsg<F>(pfn);
}

// The macros read signed halves, so points left of or above the origin stay negative.
CPoint PointOfLParam(LPARAM lParam) {
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

CWnd* WndOfParam(uintptr_t value) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(value));
}

bool IsScrollBarClass(HWND hWnd) {
    // Holds "SCROLLBAR" with room to spare. A longer class name is cut at 15 characters and so
    // cannot match.
    char name[16] = {};
    GetClassName(hWnd, name, sizeof name);
    return CString(name).CompareNoCase("SCROLLBAR") == 0;
}

// The scroll-bar object a scroll message names: the control's own CScrollBar,
// else a temporary one; null only for the window's own bars (no control).
CScrollBar* ScrollBarOfParam(LPARAM lParam) {
    const auto hWnd = reinterpret_cast<HWND>(lParam);
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (wnd == nullptr)
        return nullptr;
    if (wnd->IsKindOf(RUNTIME_CLASS(CScrollBar)))
        return static_cast<CScrollBar*>(wnd);
    // The handle has an object of another class, so the cast above is ruled out. A second object
    // for the same handle is kept in a map of its own, leaving FromHandle's answer unchanged.
    auto& st = WndState();
    auto it = st.temporaryBars.find(hWnd);
    if (it == st.temporaryBars.end()) {
        auto bar = std::make_unique<CScrollBar>();
        bar->m_hWnd = hWnd;
        it = st.temporaryBars.emplace(hWnd, TemporaryWnd{std::move(bar), st.dispatchDepth > 0}).first;
    }
    return static_cast<CScrollBar*>(it->second.wnd.get());
}

// What a handler's exception leaves as the message's answer.
LRESULT AnswerAfterException(CException* e, HWND hWnd, UINT nMsg) {
    // A CUserException stops an operation quietly, as the user has been told already.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
        AfxReportDispatchException(e, hWnd);
    if (nMsg == WM_PAINT)
        ::plat::ValidateRect(hWnd, nullptr); // or the paint comes back for ever
    // -1 refuses the window being created; for other messages 0 is the usual answer.
    return nMsg == WM_CREATE ? -1 : 0;
}

} // namespace

// How deep this thread is in dispatches; the drawing objects' temporaries
// follow the same lifetime as the windows'.
int AfxDispatchDepthOfThread() {
    return WndState().dispatchDepth;
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_COMPAREITEM()
ON_WM_DELETEITEM()
END_MESSAGE_MAP()

CWnd::~CWnd() {
    auto& st = WndState();
    // Destroys the window only if the map names this object as its owner. Temporaries get here
    // with a null handle and skip it.
    if (m_hWnd && st.permanent.count(m_hWnd) && st.permanent[m_hWnd] == this) {
        // A copy, because destroying the window runs FinishNcDestroy, which clears m_hWnd. Virtual
        // calls made meanwhile reach CWnd's own versions, so a derived PostNcDestroy cannot delete
        // the object a second time.
        HWND hWnd = m_hWnd;
        ::plat::DestroyWindow(hWnd);
        if (st.permanent.count(hWnd) && st.permanent[hWnd] == this)
            st.permanent.erase(hWnd);
    }
    // An object deleted while it waits for its window must not be given one later.
    if (st.wndInit == this)
        st.wndInit = nullptr;
}

// ---- objects and handles ----

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    // A plain lookup that makes nothing; null means this thread has no lasting object for the
    // handle.
    auto& st = WndState();
    auto it = st.permanent.find(hWnd);
    return it == st.permanent.end() ? nullptr : it->second;
}

// Looks for a permanent object, then a known temporary, and then makes a temporary. The pointer to
// a temporary must not be stored: made inside a dispatch, it dies when the outermost dispatch
// returns.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd || !::plat::IsWindow(hWnd))
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    auto& st = WndState();
    auto it = st.temporary.find(hWnd);
    if (it != st.temporary.end())
        return it->second.wnd.get();
    // A scroll-bar control's temporary is a CScrollBar, so the object a scroll
    // message hands over is the one GetDlgItem answers.
    std::unique_ptr<CWnd> wnd =
        IsScrollBarClass(hWnd) ? std::make_unique<CScrollBar>() : std::make_unique<CWnd>();
    // The handle is set directly, not through Attach, so that the temporary stays out of the
    // permanent map.
    wnd->m_hWnd = hWnd;
    CWnd* p = wnd.get();
    st.temporary.emplace(hWnd, TemporaryWnd{std::move(wnd), st.dispatchDepth > 0});
    return p;
}

void CWnd::DeleteTempMap() {
    // Takes those made outside a dispatch as well, so pointers to temporaries still in use become
    // invalid.
    WndState().FreeTemporaries(true);
}

BOOL CWnd::Attach(HWND hWndNew) {
    // Keeps the pairing one to one: the object must have no window yet and the window no permanent
    // object.
    if (!hWndNew || m_hWnd || !::plat::IsWindow(hWndNew) || FromHandlePermanent(hWndNew))
        return FALSE;
    WndState().permanent[hWndNew] = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// Separates the object from the window without destroying either; the caller gets the handle.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd) {
        auto& st = WndState();
        auto it = st.permanent.find(hWnd);
        if (it != st.permanent.end() && it->second == this)
            st.permanent.erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attached before the procedure changes, so that the first message through AfxWndProc finds
    // its object.
    if (!Attach(hWnd))
        return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::plat::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&AfxWndProc)));
    // A window of the framework's own class already has AfxWndProc. Keeping that as the old
    // procedure would make DefWindowProc call back into it without end.
    if (old != &AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    // The parent must already have its window, or there is no control to look up.
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    HWND hWndControl = ::plat::GetDlgItem(pParent->m_hWnd, int(nID));
    return hWndControl ? SubclassWindow(hWndControl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    // The old procedure goes back first, while m_hWnd still names the window.
    if (m_pfnSuper)
        ::plat::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation ----

LPCTSTR AfxDefaultWndClass() {
    // The initialiser of a static runs once, so the class is registered on the first call and
    // later calls just return the name.
    static const char* const name = [] {
        const char* className = "AfxWnd";
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = &AfxWndProc;
        // A class brush may be a system colour index plus 1, so that index 0 differs from no
        // brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        wc.lpszClassName = className;
        ::plat::RegisterClassEx(&wc);
        return className;
    }();
    return name;
}

// An override may change cs, since CreateEx creates the window from these values; returning FALSE
// stops the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxDefaultWndClass();
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext) {
    // WS_CHILD is added whatever the caller passes; CreateEx leaves the style alone.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // Turns the corners into a size: left 10 and right 110 give a width of 100. The ID travels in
    // the menu argument, which for a child window holds the control ID.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(uintptr_t(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    // An object with a window refuses a second one, as the first would lose its object.
    if (m_hWnd)
        return FALSE;
    // The order is that of CREATESTRUCT, with height before width and y before x.
    CREATESTRUCT cs{lpParam, nullptr, nIDorHMenu,    hWndParent,     nHeight,       nWidth,
                    y,       x,       LONG(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs))
        return FALSE;
    // The creation hook hands the window to this object before its first
    // message, whatever its class, so the object sees WM_NCCREATE and
    // WM_CREATE too.
    AfxHookWindowCreate(this);
    // Passes cs, not the arguments, so that changes made by PreCreateWindow count.
    HWND hWnd =
        ::plat::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Taken back at once, so that a creation which used nothing does not leave the object waiting
    // for some later window.
    AfxUnhookWindowCreate();
    if (!hWnd) {
        // A window refused at WM_NCCREATE or WM_CREATE is gone already.
        if (m_hWnd && !::plat::IsWindow(m_hWnd))
            Detach();
        return FALSE;
    }
    // Fallback for a window the hook did not hand over; it is then attached after its creation
    // messages.
    if (!m_hWnd)
        SubclassWindow(hWnd);
    // Success means that the object holds this very window, not merely that one was created.
    return m_hWnd == hWnd;
}

BOOL CWnd::DestroyWindow() {
    // The object outlives the call unless its PostNcDestroy deletes it.
    return m_hWnd ? ::plat::DestroyWindow(m_hWnd) : FALSE;
}

// Does nothing, so that windows which are members or locals are left alone; a class living on the
// heap deletes itself here, as CView does.
void CWnd::PostNcDestroy() {}

// The end of the bond between window and object, reached from OnNcDestroy or, if a handler skipped
// that, from AfxCallWndProc.
void CWnd::FinishNcDestroy() {
    HWND hWnd = m_hWnd;
    // Puts the old procedure back only while AfxWndProc is still in place; if someone subclassed
    // the window later, that procedure must stay.
    if (m_pfnSuper && ::plat::GetWindowLongPtr(hWnd, GWLP_WNDPROC) == reinterpret_cast<intptr_t>(&AfxWndProc))
        ::plat::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(m_pfnSuper));
    m_pfnSuper = nullptr;
    // Before PostNcDestroy, so that an object deleting itself there no longer counts as the
    // window's owner.
    Detach();
    PostNcDestroy(); // may delete this
}

// ---- the creation hook ----

namespace {

// Attaches the object waiting for a window to the first one the thread
// makes, and routes the window's messages through it.
void FrameworkCreationHook(HWND hWnd, const CREATESTRUCT&) {
    auto& st = WndState();
    CWnd* pWnd = st.wndInit;
    // Returns for windows made with no object waiting, and for handles that already have one.
    if (!pWnd || FromHandleIsAttached(hWnd))
        return;
    // Cleared before subclassing, so that a child window made during creation is not taken for
    // this object's.
    st.wndInit = nullptr;
    pWnd->SubclassWindow(hWnd);
}

} // namespace

void AfxHookWindowCreate(CWnd* pWnd) {
    // The hook is installed once for the process, while the waiting object is kept per thread.
    static const bool installed = [] {
        ::plat::SetCreationHook(&FrameworkCreationHook);
        return true;
    }();
    (void)installed;
    WndState().wndInit = pWnd;
}

// TRUE means that the waiting object was taken by a window, or that none was waiting.
BOOL AfxUnhookWindowCreate() {
    auto& st = WndState();
    const bool waiting = st.wndInit != nullptr;
    st.wndInit = nullptr;
    return waiting ? FALSE : TRUE;
}

// ---- the procedure and dispatch ----

const MSG* AfxGetCurrentMessage() {
    // Points at live state: a nested dispatch overwrites it until that returns, so copy it to keep
    // it.
    return &WndState().current;
}

void AfxReportDispatchException(CException* e, HWND hWndOwner) {
    char text[512] = {};
    // Covers a null exception as well as one without text; the box then shows a general message.
    if (!e || !e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "%s", "An unexpected error stopped the operation.");
    ::plat::MessageBox(hWndOwner, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) {
        auto& st = WndState();
        // A window whose class names AfxWndProc directly can get here before it has an object, and
        // the waiting object is attached then. Without one, the message gets default processing.
        if (!st.wndInit || !st.wndInit->Attach(hWnd))
            return ::plat::DefWindowProc(hWnd, nMsg, wParam, lParam);
        // Read before the next line clears it.
        pWnd = st.wndInit;
        st.wndInit = nullptr;
    }
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Runs one message through its object, keeping the thread's current message and depth, and turns
// exceptions into an answer. Handlers may send messages, so calls nest.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    auto& st = WndState();
    // Kept on the stack, so that nested messages restore in the right order.
    const MSG outer = st.current;
    st.current = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
    ++st.dispatchDepth;
    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        result = AnswerAfterException(e, hWnd, nMsg);
        // These exceptions are thrown as pointers, so the one who catches them must dispose of
        // them.
        e->Delete();
    } catch (const std::bad_alloc&) {
        // Lives on the stack and so gets no Delete; reporting needs a CException.
        CMemoryException memory(FALSE);
        result = AnswerAfterException(&memory, hWnd, nMsg);
    }
    // A handler that replaced OnNcDestroy still lets go of the window.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd)
        pWnd->FinishNcDestroy();
    // By now pWnd may have deleted itself, so only the thread state is used. The outer handler
    // gets its own message back, which its later call to Default needs.
    WndState().current = outer;
    // Nested dispatches leave the temporaries alone, as the handlers around them may still use
    // those pointers.
    if (--WndState().dispatchDepth == 0)
        WndState().FreeTemporaries(false);
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The default processing runs only when no handler took the message.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its built-in behaviour through its former procedure.
    if (m_pfnSuper)
        return ::plat::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::plat::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the current message with its original parameters, so changing a handler's by-value
// arguments has no effect on it. Meant to be called during a dispatch.
LRESULT CWnd::Default() {
    const MSG& msg = WndState().current;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    BOOL handled = FALSE;
    // Commands and notifications are routed by control ID and code, so they bypass the search by
    // message number.
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
        result = handled ? 1 : 0;
    } else if (message == WM_NOTIFY) {
        handled = OnNotify(wParam, lParam, &result);
    } else {
        // Goes from the most derived class to its bases, and the first entry found wins. A base
        // handler then runs only if the derived one calls it.
        for (const AFX_MSGMAP* map = GetMessageMap(); map && !handled;
             map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
            if (const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(map->lpEntries, message, 0, 0)) {
                result = DispatchWndEntry(*entry, wParam, lParam);
                // Counts as handled whatever the handler returned, so a handler that wants the
                // default processing calls Default.
                handled = TRUE;
            }
        }
    }
    if (pResult)
        *pResult = result;
    return handled;
}

// Unpacks wParam and lParam as the entry's signature says and calls the handler. The signature
// must match the handler's real type, because the cast back from the stored pointer cannot be
// checked.
LRESULT CWnd::DispatchWndEntry(const AFX_MSGMAP_ENTRY& entry, WPARAM wParam, LPARAM lParam) {
    CCmdTarget* self = this;
    const AFX_PMSG pfn = entry.pfn;
    const UINT lo = LOWORD(wParam);
    const UINT hi = HIWORD(wParam);
    switch (entry.nSig) {
    // The raw form for ON_MESSAGE handlers: both parameters in, the result out.
    case AfxSig_l_w_l:
        return (self->*WndHandlerAs<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
    case AfxSig_v_v:
        (self->*WndHandlerAs<void (CCmdTarget::*)()>(pfn))();
        return 0;
    case AfxSig_b_v:
        return (self->*WndHandlerAs<BOOL (CCmdTarget::*)()>(pfn))();
    case AfxSig_u_v:
        return LRESULT((self->*WndHandlerAs<UINT (CCmdTarget::*)()>(pfn))());
    // The handler's value goes back as it is, so -1 refuses the window.
    case AfxSig_i_CREATE:
        return (self->*WndHandlerAs<int (CCmdTarget::*)(CREATESTRUCT*)>(pfn))(
            reinterpret_cast<CREATESTRUCT*>(lParam));
    // The halves of lParam are read as signed numbers; this is the shape of OnSize.
    case AfxSig_v_u_ii:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, int, int)>(pfn))(UINT(wParam), GET_X_LPARAM(lParam),
                                                                         GET_Y_LPARAM(lParam));
        return 0;
    case AfxSig_v_ii:
        (self->*WndHandlerAs<void (CCmdTarget::*)(int, int)>(pfn))(GET_X_LPARAM(lParam),
                                                                   GET_Y_LPARAM(lParam));
        return 0;
    case AfxSig_v_u_p:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, CPoint)>(pfn))(UINT(wParam), PointOfLParam(lParam));
        return 0;
    case AfxSig_b_u_s_p:
        // The high word is signed: 0xFF88 becomes -120, a wheel turned towards the user.
        return (self->*WndHandlerAs<BOOL (CCmdTarget::*)(UINT, short, CPoint)>(pfn))(lo, short(hi),
                                                                                     PointOfLParam(lParam));
    // The shape of the key handlers: the key or character, then the repeat count and the flags
    // from the halves of lParam.
    case AfxSig_v_uuu:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, UINT, UINT)>(pfn))(
            UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        return 0;
    // The window may be null, and may be a temporary object the handler must not keep.
    case AfxSig_v_W:
        (self->*WndHandlerAs<void (CCmdTarget::*)(CWnd*)>(pfn))(WndOfParam(wParam));
        return 0;
    case AfxSig_v_up:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT_PTR)>(pfn))(UINT_PTR(wParam));
        return 0;
    // The low word is the scroll code and the high word the position. The position has 16 bits, so
    // a longer range needs the scroll information of the bar.
    case AfxSig_v_uu_SB:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, UINT, CScrollBar*)>(pfn))(lo, hi,
                                                                                  ScrollBarOfParam(lParam));
        return 0;
    case AfxSig_v_uu_SBr:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, UINT)>(pfn))(lo, hi);
        return 0;
    case AfxSig_v_b_u:
        (self->*WndHandlerAs<void (CCmdTarget::*)(BOOL, UINT)>(pfn))(BOOL(wParam != 0), UINT(lParam));
        return 0;
    case AfxSig_v_b:
        (self->*WndHandlerAs<void (CCmdTarget::*)(BOOL)>(pfn))(BOOL(wParam != 0));
        return 0;
    // The two halves of lParam are the hit-test code and the mouse message, as OnSetCursor takes
    // them.
    case AfxSig_b_W_uu:
        return (self->*WndHandlerAs<BOOL (CCmdTarget::*)(CWnd*, UINT, UINT)>(pfn))(
            WndOfParam(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
    case AfxSig_i_W_uu:
        return (self->*WndHandlerAs<int (CCmdTarget::*)(CWnd*, UINT, UINT)>(pfn))(
            WndOfParam(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
    case AfxSig_v_W_p:
        (self->*WndHandlerAs<void (CCmdTarget::*)(CWnd*, CPoint)>(pfn))(WndOfParam(wParam),
                                                                        PointOfLParam(lParam));
        return 0;
    case AfxSig_l_p:
        return (self->*WndHandlerAs<LRESULT (CCmdTarget::*)(CPoint)>(pfn))(PointOfLParam(lParam));
    case AfxSig_v_MINMAX:
        (self->*WndHandlerAs<void (CCmdTarget::*)(MINMAXINFO*)>(pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case AfxSig_v_POS:
        (self->*WndHandlerAs<void (CCmdTarget::*)(WINDOWPOS*)>(pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    // Here lParam holds the window, and wParam both the state and, in its high word, the minimised
    // flag, as OnActivate takes them.
    case AfxSig_v_u_W_b:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, CWnd*, BOOL)>(pfn))(lo, WndOfParam(uintptr_t(lParam)),
                                                                            BOOL(hi != 0));
        return 0;
    case AfxSig_v_u_l:
        (self->*WndHandlerAs<void (CCmdTarget::*)(UINT, LPARAM)>(pfn))(UINT(wParam), lParam);
        return 0;
    case AfxSig_b_HELPINFO:
        return (self->*WndHandlerAs<BOOL (CCmdTarget::*)(HELPINFO*)>(pfn))(
            reinterpret_cast<HELPINFO*>(lParam));
    // The handler returns nothing, so TRUE is answered for it to say that the item was processed.
    case AfxSig_v_i_DRAW:
        (self->*WndHandlerAs<void (CCmdTarget::*)(int, DRAWITEMSTRUCT*)>(pfn))(
            int(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case AfxSig_v_i_MEASURE:
        (self->*WndHandlerAs<void (CCmdTarget::*)(int, MEASUREITEMSTRUCT*)>(pfn))(
            int(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    // The result is the sort order, so it is passed back, unlike in the drawing and measuring
    // cases.
    case AfxSig_i_i_COMPARE:
        return (self->*WndHandlerAs<int (CCmdTarget::*)(int, COMPAREITEMSTRUCT*)>(pfn))(
            int(wParam), reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
    case AfxSig_v_i_DELETE:
        (self->*WndHandlerAs<void (CCmdTarget::*)(int, DELETEITEMSTRUCT*)>(pfn))(
            int(wParam), reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        return TRUE;
    // The high word of lParam tells whether the menu is the window menu.
    case AfxSig_v_M_u_b:
        (self->*WndHandlerAs<void (CCmdTarget::*)(CMenu*, UINT, BOOL)>(pfn))(
            CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(uintptr_t(lParam)),
            BOOL(HIWORD(uintptr_t(lParam)) != 0));
        return 0;
    // The same structures without the control ID, for handlers that take the structure alone.
    case AfxSig_v_DRAW:
        (self->*WndHandlerAs<void (CCmdTarget::*)(DRAWITEMSTRUCT*)>(pfn))(
            reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case AfxSig_v_MEASURE:
        (self->*WndHandlerAs<void (CCmdTarget::*)(MEASUREITEMSTRUCT*)>(pfn))(
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case AfxSig_i_COMPARE:
        return (self->*WndHandlerAs<int (CCmdTarget::*)(COMPAREITEMSTRUCT*)>(pfn))(
            reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
    // An unknown signature calls nothing, yet OnWndMsg still reports the message as handled with
    // 0.
    default:
        return 0;
    }
}

// Offers a command to the control that sent it, then routes it by ID through OnCmdMsg, which
// derived classes extend, as CView does with its document.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    auto hWndCtrl = reinterpret_cast<HWND>(lParam);
    if (!hWndCtrl) {
        nCode = CN_COMMAND; // a menu item or an accelerator
    } else {
        if (ReflectLastMsg(hWndCtrl))
            return TRUE; // the control took its own notification
        // ID 0 is what reflected entries use, so a control without an ID is not routed here.
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return FALSE;
    // The control's own object comes first, and the parent sees what it leaves.
    if (header->hwndFrom && ReflectLastMsg(header->hwndFrom, pResult))
        return TRUE;
    // Carries the result pointer along, as OnCmdMsg itself returns just whether the notification
    // was handled.
    AFX_NOTIFY notify{pResult, header};
    // Packs the message into the code, so that a notification does not match an entry for a
    // WM_COMMAND code of the same value.
    return OnCmdMsg(UINT(header->idFrom), AfxCommandCode(int(header->code), WM_NOTIFY), &notify, nullptr);
}

// Sends the current message back to the control it came from. It works only for a child with a
// permanent object, and only while the parent is handling that message.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    CWnd* child = FromHandlePermanent(hWndChild);
    if (!child)
        return FALSE;
    // A copy, as the child's handler may cause further dispatches that write to the current
    // message.
    const MSG msg = WndState().current;
    // Gives the handlers a place to write when the caller, such as OnCommand, wants no result.
    LRESULT ignored = 0;
    return child->OnChildNotify(msg.message, msg.wParam, msg.lParam, pResult ? pResult : &ignored);
}

// The point where a control class can take its own notifications before its message map is
// searched.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Searches the control's own map under numbers shifted by WM_REFLECT_BASE. The shift keeps a
// control's own notifications apart from those it receives as a parent.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case WM_COMMAND: {
        int code = HIWORD(wParam);
        // ID 0 stands for the control itself, whose reflected entries need not know the ID the
        // parent gave it.
        if (!OnCmdMsg(0, AfxCommandCode(code, WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header)
            return FALSE;
        AFX_NOTIFY notify{pResult, header};
        return OnCmdMsg(0, AfxCommandCode(int(header->code), WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // Passed through the ordinary map search with the shifted number; the parameters stay as
        // the parent got them.
        return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    default:
        return FALSE;
    }
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
    if ((m_nFlags & WF_TOOLTIPS) && pMsg)
        FilterToolTipMessage(pMsg);
    // FALSE lets the message go on to be dispatched; an override returns TRUE for one it has used
    // up.
    return FALSE;
}

// Gives the target window and then each ancestor with a permanent object a chance to take the
// message, and stops at the first that does.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg)
        return FALSE;
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::plat::GetParent(hWnd)) {
        if (CWnd* wnd = FromHandlePermanent(hWnd); wnd && wnd->PreTranslateMessage(pMsg))
            return TRUE;
        // Tested after the window's turn, so hWndStop itself is asked too. With a null hWndStop
        // the walk goes on to the top.
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

// ---- thin calls on the handle ----

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::plat::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::plat::PostMessage(m_hWnd, message, wParam, lParam);
}

// Sends in depth-first order: a child gets the message before its own children do.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    for (HWND child = ::plat::GetWindow(m_hWnd, GW_CHILD); child;
         child = ::plat::GetWindow(child, GW_HWNDNEXT)) {
        ::plat::SendMessage(child, message, wParam, lParam);
        // The children of a child are walked through its object, for which FromHandle may make a
        // temporary.
        if (bDeep)
            if (CWnd* wnd = FromHandle(child))
                wnd->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

DWORD CWnd::GetStyle() const {
    return DWORD(::plat::GetWindowLong(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return DWORD(::plat::GetWindowLong(m_hWnd, GWL_EXSTYLE));
}

namespace {

BOOL ModifyWindowStyle(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD old = DWORD(::plat::GetWindowLong(hWnd, index));
    // Adds after removing, so a bit in both masks ends up set: 5 with 4 removed and 2 added gives
    // 3.
    DWORD now = (old & ~dwRemove) | dwAdd;
    // FALSE here means that nothing changed, so the window is not redrawn for nothing.
    if (old == now)
        return FALSE;
    ::plat::SetWindowLong(hWnd, index, LONG(now));
    // Some style changes show only after SetWindowPos with a flag such as SWP_FRAMECHANGED. The
    // fixed flags keep size, place, order and activation as they are.
    if (nFlags)
        ::plat::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyWindowStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyWindowStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

int CWnd::GetDlgCtrlID() const {
    return ::plat::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int nID) {
    // Returns the former ID.
    return int(::plat::SetWindowLongPtr(m_hWnd, GWLP_ID, nID));
}

CWnd* CWnd::GetDlgItem(int nID) const {
    // May answer with a temporary object; for lasting use, attach an object with SubclassDlgItem.
    return FromHandle(::plat::GetDlgItem(m_hWnd, nID));
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::plat::GetParent(m_hWnd));
}

// A null argument passes a null parent handle; the result is the former parent, or null.
CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
    return FromHandle(::plat::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetOwner() const {
    return FromHandle(::plat::GetWindow(m_hWnd, GW_OWNER));
}

CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(::plat::GetAncestor(m_hWnd, GA_ROOT));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
    return pWnd ? ::plat::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
    return FromHandle(::plat::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::plat::GetFocus());
}

CWnd* CWnd::SetFocus() {
    // The result is the window that had the focus before, or null.
    return FromHandle(::plat::SetFocus(m_hWnd));
}

CWnd* CWnd::GetCapture() {
    return FromHandle(::plat::GetCapture());
}

CWnd* CWnd::SetCapture() {
    return FromHandle(::plat::SetCapture(m_hWnd));
}

CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::plat::GetActiveWindow());
}

CWnd* CWnd::SetActiveWindow() {
    return FromHandle(::plat::SetActiveWindow(m_hWnd));
}

CWnd* CWnd::GetDesktopWindow() {
    return FromHandle(::plat::GetDesktopWindow());
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::plat::SetWindowText(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::plat::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const {
    rString = ::plat::GetWindowTextString(m_hWnd).c_str();
}

int CWnd::GetWindowTextLength() const {
    return ::plat::GetWindowTextLength(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    ::plat::SetDlgItemText(m_hWnd, nID, lpszString);
}

// A missing control gives empty text and length 0, so the result does not tell it from an empty
// one.
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    HWND item = ::plat::GetDlgItem(m_hWnd, nID);
    rString = item ? ::plat::GetWindowTextString(item).c_str() : "";
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    // The longest text, "-2147483648", takes 12 characters with its terminator.
    char text[16];
    if (bSigned)
        std::snprintf(text, sizeof text, "%d", int(nValue));
    else
        std::snprintf(text, sizeof text, "%u", nValue);
    SetDlgItemText(nID, text);
}

// Reads leading spaces, a minus sign if bSigned, and then digits up to the end of the text.
// Anything else gives 0 with *lpTrans false, so only lpTrans tells a failure from a real 0.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    CString text;
    GetDlgItemText(nID, text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    bool negative = bSigned && *p == '-';
    if (negative)
        ++p;
    long long value = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        value = value * 10 + (*p - '0');
        // Stops beyond 32 bits, long before the 64-bit value could overflow; the range test below
        // then refuses the number.
        if (value > 0xFFFFFFFFLL)
            break;
    }
    if (negative)
        value = -value;
    // The limits depend on bSigned: 4294967295 fits unsigned but not signed, and -2147483648 fits
    // signed.
    bool fits = bSigned ? (value >= INT32_MIN && value <= INT32_MAX) : value <= 0xFFFFFFFFLL;
    // Refuses text without digits, such as "-", and trailing characters, as in "12a".
    bool ok = digits && *p == 0 && fits;
    if (lpTrans)
        *lpTrans = ok;
    // A negative number comes back as its unsigned pattern, -1 as 0xFFFFFFFF, and the caller casts
    // it to int.
    return ok ? UINT(value) : 0;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::plat::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const {
    return ::plat::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::plat::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::plat::IsWindowEnabled(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::plat::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    // A null rectangle is ignored. The corners are turned into width and height for the other
    // overload.
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                   bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // A null pWndInsertAfter passes a null handle, which is HWND_TOP, so use SWP_NOZORDER to keep
    // the order.
    return ::plat::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy,
                                nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::plat::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::plat::GetClientRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::plat::ClientToScreen(m_hWnd, lpPoint);
}

// Treats the rectangle as its two corner points and maps both; the null target is the screen.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::plat::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(lpRect), 2);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::plat::ScreenToClient(m_hWnd, lpPoint);
}

// The same mapping with source and target exchanged.
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::plat::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(lpRect), 2);
}

// The null rectangle marks the whole client area for painting.
void CWnd::Invalidate(BOOL bErase) {
    ::plat::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::plat::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    ::plat::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow() {
    ::plat::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags) {
    return ::plat::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::plat::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::plat::KillTimer(m_hWnd, nIDEvent);
}

// ---- default handlers: the default processing ----

int CWnd::OnCreate(LPCREATESTRUCT) {
    // Like the handlers below, passes the message on by Default, so an override that calls its
    // base class keeps the behaviour of the window's former procedure.
    return int(Default());
}
void CWnd::OnDestroy() {
    Default();
}
// The default processing needs the handle, so it comes before the detaching. FinishNcDestroy may
// delete the object, so an override must not touch members after calling this.
void CWnd::OnNcDestroy() {
    Default();
    FinishNcDestroy();
}
// The default processing destroys the window, so an override that asks the user first simply does
// not call this to keep it open.
void CWnd::OnClose() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return BOOL(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
// A bar that is a control names itself in lParam and gets the message first, reflected. The
// window's own bars send 0 there and go straight to the default.
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    auto control = reinterpret_cast<HWND>(AfxGetCurrentMessage()->lParam);
    if (control && ReflectLastMsg(control))
        return;
    Default();
}
// The vertical twin of OnHScroll, with the same order of control first and default second.
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    auto control = reinterpret_cast<HWND>(AfxGetCurrentMessage()->lParam);
    if (control && ReflectLastMsg(control))
        return;
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnEnable(BOOL) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return BOOL(Default());
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) {
    return int(Default());
}
UINT CWnd::OnGetDlgCode() {
    return UINT(Default());
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
// The answer names the part of the window under the point, so an override can make client area act
// as a caption.
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
// The structure is passed by pointer, so changes an override makes before calling this are seen by
// the default processing, unlike changes to by-value arguments.
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
// Moving, sizing and closing from the window menu happen in the default processing, so an override
// must pass on the commands it does not use.
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
BOOL CWnd::OnHelpInfo(HELPINFO*) {
    return BOOL(Default());
}

} // namespace plat
