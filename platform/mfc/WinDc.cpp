// The DCs of windows and the window calls that hand out drawing objects.
#include <platform/mfc/AfxWin.h>

namespace plat {

IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {

// Lets the constructors below take a null window, for which they pass on a null handle.
HWND HandleOfWnd(CWnd* pWnd) {
    return pWnd ? pWnd->m_hWnd : nullptr;
}

} // namespace

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(HandleOfWnd(pWnd)) {
    // After the throw the destructor of this class does not run, so no DC is released that was not
    // obtained.
    if (!Attach(::plat::GetDC(m_hWnd)))
        AfxThrowResourceException();
}

CClientDC::~CClientDC() {
    ::plat::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(HandleOfWnd(pWnd)) {
    if (!Attach(::plat::GetWindowDC(m_hWnd)))
        AfxThrowResourceException();
}

CWindowDC::~CWindowDC() {
    ::plat::ReleaseDC(m_hWnd, Detach());
}

// m_ps must stay unchanged until the destructor, since EndPaint needs what BeginPaint wrote.
CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(HandleOfWnd(pWnd)) {
    if (!Attach(::plat::BeginPaint(m_hWnd, &m_ps)))
        AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
    // Detached first, so that the CDC base does not delete a DC that EndPaint gives back.
    Detach();
    ::plat::EndPaint(m_hWnd, &m_ps);
}

// The caller hands the DC back through ReleaseDC; the CDC object itself is a temporary.
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::plat::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::plat::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC) {
    return pDC ? ::plat::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    // A null font sends 0, which asks the control for the system font.
    SendMessage(WM_SETFONT, pFont ? reinterpret_cast<WPARAM>(pFont->m_hObject) : 0, bRedraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

} // namespace plat
