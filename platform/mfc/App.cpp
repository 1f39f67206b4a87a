// The application object with its profile on an INI file, the module chain
// resources are found through (the current resource module, the
// application, then the extension modules in load order), and the
// framework's message box.
#include <platform/mfc/AfxDoc.h>

#include <platform/base/Help.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace plat {

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

namespace {

// What the framework knows of the process: its application, modules and
// the chain of extension modules.
struct ModuleState {
    // Held while the chain is copied, searched or changed, and while an application registers or
    // leaves.
    std::mutex lock;
    CWinApp* app = nullptr;
    HINSTANCE instance = nullptr;
    // Null means that none was set; AfxGetResourceHandle then falls back to the instance.
    HINSTANCE resource = nullptr;
    // The chain does not own its entries: each CDynLinkLibrary adds itself when constructed and
    // removes itself when destroyed.
    std::vector<CDynLinkLibrary*> chain;
};

ModuleState& State() {
    // The state is built on first use, so an application or extension object that is itself a
    // global can register before main, whatever the order of initialisation. Being finished before
    // that object's constructor is, it is also destroyed after it.
    static ModuleState state;
    return state;
}

// The modules resources are searched in, in order, each once.
std::vector<HINSTANCE> SearchOrder() {
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    std::vector<HINSTANCE> order;
    // Null handles and repeats are dropped. With the resource module set to the application
    // itself, the order holds that module once, at the front.
    auto add = [&order](HINSTANCE h) {
        if (h && std::find(order.begin(), order.end(), h) == order.end())
            order.push_back(h);
    };
    add(st.resource);
    add(st.instance);
    // An extension without a separate resource module is searched through its own handle.
    for (CDynLinkLibrary* lib : st.chain)
        add(lib->m_hResource ? lib->m_hResource : lib->m_hModule);
    // The caller gets a list of its own, so the lookups that follow run without the lock.
    return order;
}

// The icon the framework adds to a box that names none.
UINT WithDefaultIcon(UINT nType) {
    // An icon the caller chose is kept. Otherwise the two yes/no types get the question mark and
    // the other types, OK/Cancel among them, the exclamation mark.
    if (nType & MB_ICONMASK)
        return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return nType | MB_ICONQUESTION;
    default:
        return nType | MB_ICONEXCLAMATION;
    }
}

HWND MessageBoxOwner() {
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->GetSafeHwnd() : nullptr;
    // The handle is tested as well as the pointer, since a CWnd may still carry the handle of a
    // window that is gone. In that case the active window is tried below, and if there is none the
    // box has no owner.
    if (owner && ::plat::IsWindow(owner)) {
        // A modal window in front of the main window owns the box.
        if (HWND active = ::plat::GetActiveWindow(); active && ::plat::IsWindowEnabled(active))
            return active;
        return owner;
    }
    HWND active = ::plat::GetActiveWindow();
    return active && ::plat::IsWindow(active) ? active : nullptr;
}

CString ReadProfile(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue, LPCTSTR file) {
    // A value longer than the buffer comes back cut to size - 1; grow.
    for (uint32_t size = 256; size <= (1u << 20); size *= 4) {
        std::string buffer(size, '\0');
        const uint32_t n = GetPrivateProfileString(section, entry, defaultValue, buffer.data(), size, file);
        // A result of size - 1 counts as cut. A value of exactly 255 characters is thus read again
        // with 1024, because it looks the same as a longer one that was shortened.
        if (n + 1 < size) {
            buffer.resize(n);
            return CString(std::move(buffer));
        }
    }
    // A value too long for the largest buffer is given up, and the caller gets the default.
    return CString(defaultValue ? defaultValue : "");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // GetProfileBinary takes the negative value as the sign of a character that is not a hex
    // digit.
    return -1;
}

} // namespace

// ---- globals ----

CWinApp* AfxGetApp() {
    return State().app;
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

LPCTSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle() {
    return State().instance;
}

void AfxSetInstanceHandle(HINSTANCE hInstance) {
    State().instance = hInstance;
    // The application copies the instance when it is constructed, so a later change has to be
    // passed on to it here.
    if (CWinApp* app = AfxGetApp())
        app->m_hInstance = hInstance;
}

HINSTANCE AfxGetResourceHandle() {
    ModuleState& st = State();
    return st.resource ? st.resource : st.instance;
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    State().resource = hInstResource;
}

HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, ResourceType type) {
    if (!lpszName)
        return nullptr;
    for (HINSTANCE module : SearchOrder()) {
        // A small number may be packed into the name pointer. It must be looked up as a number,
        // because reading it as text would dereference an address that is not a string.
        const ResourceEntry* found = IS_INTRESOURCE(lpszName)
                                         ? FindResource(module, type, unsigned(uintptr_t(lpszName)))
                                         : FindResource(module, type, lpszName);
        if (found)
            return module;
    }
    return nullptr;
}

HINSTANCE AfxFindStringResourceHandle(UINT nID) {
    for (HINSTANCE module : SearchOrder())
        if (FindString(module, nID))
            return module;
    return nullptr;
}

BOOL AfxLoadString(UINT nID, CString& rString) {
    HINSTANCE module = AfxFindStringResourceHandle(nID);
    // The string is emptied on failure, so a caller who ignores the result does not go on with old
    // text.
    if (!module) {
        rString.Empty();
        return FALSE;
    }
    return rString.LoadString(module, nID);
}

BOOL CString::LoadString(UINT nID) {
    return AfxLoadString(nID, *this);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    // Without an application object there is no name for the title, so the box gets an empty one.
    return ::plat::MessageBox(MessageBoxOwner(), lpszText ? lpszText : "", "", WithDefaultIcon(nType));
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    // A missing string shows its number, for example "1204", so the box still says which message
    // was meant.
    if (!AfxLoadString(nIDPrompt, text))
        text.Format("%u", nIDPrompt);
    // UINT(-1) stands for no help topic given, and the prompt's own number is used instead.
    return AfxMessageBox(text, nType, nIDHelp == UINT(-1) ? nIDPrompt : nIDHelp);
}

// ---- CWinApp ----

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    ModuleState& st = State();
    {
        std::lock_guard guard(st.lock);
        // There can be one application at a time. A second one throws before it registers; its
        // destructor does not run then, and the first stays in place.
        if (st.app)
            AfxThrowNotSupportedException();
        st.app = this;
    }
    if (lpszAppName) {
        // The name is copied, and the public pointer refers to the copy, so the caller's buffer
        // need not outlive this call.
        m_appName = lpszAppName;
        m_pszAppName = m_appName;
    }
    m_hInstance = st.instance;
}

CWinApp::~CWinApp() {
    // The templates go first, while AfxGetApp() still returns this object and before the lock is
    // taken, so their destructors can use both.
    m_templates.clear();
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    if (st.app == this)
        st.app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    HWND main = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    return CWnd::WalkPreTranslateTree(main, pMsg);
}

BOOL CWinApp::PumpMessage() {
    MSG msg;
    // FALSE here is what ends the loop in Run(), which then returns the result of ExitInstance().
    if (!::plat::GetMessage(&msg, nullptr, 0, 0))
        return FALSE;
    // A message that was handled in advance must not be dispatched as well, or it would take
    // effect twice.
    if (!PreTranslateMessage(&msg)) {
        ::plat::TranslateMessage(&msg);
        ::plat::DispatchMessage(&msg);
    }
    return TRUE;
}

int CWinApp::Run() {
    while (PumpMessage()) {
    }
    return ExitInstance();
}

// ---- profile ----

namespace {

// An explicit profile name wins. Otherwise the name is built from the application's, "Notes"
// giving "Notes.INI", and stored in `kept`, because the returned pointer refers to that string and
// must stay valid for the caller's call. It is built anew each time, so a changed application name
// takes effect.
LPCTSTR ProfileFile(CWinApp& app, CString& kept) {
    if (app.m_pszProfileName)
        return app.m_pszProfileName;
    kept = app.m_pszAppName ? app.m_pszAppName : "";
    kept += ".INI";
    return kept;
}

} // namespace

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
    return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, ProfileFile(*this, m_profileName));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
    // The longest value, -2147483648, needs eleven characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", nValue);
    return WritePrivateProfileString(lpszSection, lpszEntry, text, ProfileFile(*this, m_profileName));
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
    return ReadProfile(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "",
                       ProfileFile(*this, m_profileName));
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
    // A missing section is refused here, while entry and value are passed on as they are, null
    // included.
    if (!lpszSection)
        return FALSE;
    return WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, ProfileFile(*this, m_profileName));
}

BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes) {
    if (!ppData || !pBytes)
        return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    const CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    const std::string& hex = text.str();
    // An empty value fails like a missing one, so a block of zero bytes that was written does not
    // read back as a success. An odd length cannot be whole bytes.
    if (hex.empty() || hex.size() % 2)
        return FALSE;
    // Decoding goes into a local vector first, so a bad digit halfway leaves the caller with a
    // null pointer and a zero count. On success the caller owns the new array and has to release
    // it with delete[].
    std::vector<BYTE> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return FALSE;
        // The first digit is the high half: "1F" gives 1 * 16 + 15 = 31.
        bytes[i] = BYTE(hi * 16 + lo);
    }
    *ppData = new BYTE[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), *ppData);
    *pBytes = UINT(bytes.size());
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size_t(nBytes) * 2);
    // A null pointer writes an empty value, whatever nBytes says.
    for (UINT i = 0; pData && i < nBytes; ++i) {
        hex += kDigits[pData[i] >> 4];
        hex += kDigits[pData[i] & 0xF];
    }
    return WriteProfileString(lpszSection, lpszEntry, hex.c_str());
}

// ---- documents ----

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (!pTemplate)
        AfxThrowInvalidArgException();
    // The application owns the template from here on and destroys it with itself.
    m_templates.emplace_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
    // A position is the index plus one, which leaves null free to mean the end. Three templates
    // have the positions 1, 2 and 3.
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    // A null position wraps round to a huge index here, and the test below catches it before the
    // index is used.
    const size_t index = size_t(reinterpret_cast<uintptr_t>(pos)) - 1;
    if (!pos || index >= m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < m_templates.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return m_templates[index].get();
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    if (m_templates.empty())
        return nullptr;
    // The first template added gets the file; the others are not asked.
    return m_templates.front()->OpenDocumentFile(lpszFileName, TRUE);
}

BOOL CWinApp::SaveAllModified() {
    // The first template that refuses ends the round, and those after it are not asked.
    for (auto& t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (auto& t : m_templates)
        t->CloseAllDocuments(bEndSession);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
    if (!lpszPathName || !*lpszPathName)
        return;
    const CString path(lpszPathName);
    // Removing the path before it goes to the front keeps it in the list once: opening B with A,
    // B, C listed gives B, A, C.
    m_recentFiles.erase(std::remove(m_recentFiles.begin(), m_recentFiles.end(), path), m_recentFiles.end());
    m_recentFiles.insert(m_recentFiles.begin(), path);
    // A negative limit means no limit, and zero leaves the list empty.
    if (m_nMaxMRU >= 0 && m_recentFiles.size() > size_t(m_nMaxMRU))
        m_recentFiles.resize(size_t(m_nMaxMRU));
}

CString CWinApp::GetRecentFile(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetRecentFileCount())
        AfxThrowInvalidArgException();
    return m_recentFiles[size_t(nIndex)];
}

// ---- help and messages ----

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    CWnd* main = m_pMainWnd;
    ::plat::WinHelp(main ? main->GetSafeHwnd() : nullptr, m_pszHelpFilePath ? m_pszHelpFilePath : "", nCmd,
                    dwData);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    return ::plat::MessageBox(MessageBoxOwner(), lpszPrompt ? lpszPrompt : "",
                              m_pszAppName ? m_pszAppName : "", WithDefaultIcon(nType));
}

// ---- extension modules ----

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    if (!hModule)
        return FALSE;
    // Repeating the call for an initialised module succeeds and leaves its handles as they are.
    if (state.bInitialized)
        return TRUE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
    if (!state.bInitialized)
        return;
    // The matching entries are collected under the lock but deleted after it is released, because
    // each destructor takes the same lock to leave the chain and would otherwise block for good.
    // Since they are deleted here, they must have been created with new.
    std::vector<CDynLinkLibrary*> mine;
    {
        ModuleState& st = State();
        std::lock_guard guard(st.lock);
        for (CDynLinkLibrary* lib : st.chain)
            if (lib->m_hModule == state.hModule)
                mine.push_back(lib);
    }
    for (CDynLinkLibrary* lib : mine)
        delete lib;
    state.bInitialized = FALSE;
}

std::vector<CDynLinkLibrary*> AfxGetExtensionChain() {
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    // This is a copy of the chain, so it does not follow later changes, and its pointers are good
    // only as long as the libraries live.
    return st.chain;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem) {
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    // Adding at the end makes the order of construction the order of search.
    st.chain.push_back(this);
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource)
    : m_hModule(hModule), m_hResource(hResource) {
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    st.chain.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    ModuleState& st = State();
    std::lock_guard guard(st.lock);
    st.chain.erase(std::remove(st.chain.begin(), st.chain.end(), this), st.chain.end());
}

} // namespace plat
