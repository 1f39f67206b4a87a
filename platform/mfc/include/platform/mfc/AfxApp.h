// The application object, the module chain resources are found through,
// and data exchange over the process clipboard.
//
// Resources (dialog templates, strings, menus) are looked up first in the
// current resource module, then in the application's module, then in every
// extension module in the order they were loaded. A plug-in that is an
// extension module calls AfxInitExtensionModule and makes its
// CDynLinkLibrary entry in its attach function, and AfxTermExtensionModule
// in its detach function.
#pragma once

#include <platform/base/MessageBox.h>
#include <platform/base/Resource.h>
#include <platform/mfc/AfxWin.h>
#include <platform/ui/Clipboard.h>

#include <memory>
#include <vector>

namespace plat {

class CDocTemplate;
class CDocument;

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_FINDER = 0x000B;

class PLATFORM_MFC_API CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The application becomes the process's one; a second is refused with
    // CNotSupportedException.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    HINSTANCE m_hInstance = nullptr;
    // Texts the application owns (set them before InitInstance runs).
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    // The INI file the profile functions read and write.
    LPCTSTR m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the thread's messages until WM_QUIT; its exit code.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    BOOL PumpMessage();

    // ---- profile ----
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    // A null value deletes the entry; a null entry the whole section.
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    // Binary values are kept as hexadecimal text. The caller frees *ppData
    // with delete[]; FALSE (and null) when there is no valid value.
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes);

    // ---- documents ----
    // The application owns the templates it is given.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    int GetDocTemplateCount() const { return int(m_templates.size()); }
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    // The recent files, newest first, each once, at most m_nMaxMRU.
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    int GetRecentFileCount() const { return int(m_recentFiles.size()); }
    CString GetRecentFile(int nIndex) const;
    int m_nMaxMRU = 4;

    // ---- help and messages ----
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    // The framework's message box: the prompt with the application's name
    // as the caption, owned by the main window.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

protected:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_recentFiles;

private:
    CString m_appName;
    CString m_profileName;
};

// One loaded extension module.
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HMODULE hModule = nullptr;
    HMODULE hResource = nullptr;
};

// An extension module's place in the resource chain.
class PLATFORM_MFC_API CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    // Joins the chain at its end; leaves it when deleted.
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource);
    ~CDynLinkLibrary() override;

    HMODULE m_hModule = nullptr;
    HMODULE m_hResource = nullptr;
    BOOL m_bSystem = FALSE;
};

// FALSE for a null module; initialising twice does nothing more.
PLATFORM_MFC_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Deletes the module's chain entries.
PLATFORM_MFC_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);
// The chain in load order (application first is not included).
PLATFORM_MFC_API std::vector<CDynLinkLibrary*> AfxGetExtensionChain();

PLATFORM_MFC_API CWinApp* AfxGetApp();
PLATFORM_MFC_API CWnd* AfxGetMainWnd();
PLATFORM_MFC_API LPCTSTR AfxGetAppName();
// The application's module (the program's when there is no application).
PLATFORM_MFC_API HINSTANCE AfxGetInstanceHandle();
PLATFORM_MFC_API void AfxSetInstanceHandle(HINSTANCE hInstance);
// The module searched first for resources (the application's by default).
PLATFORM_MFC_API HINSTANCE AfxGetResourceHandle();
PLATFORM_MFC_API void AfxSetResourceHandle(HINSTANCE hInstResource);
// The first module of the chain with the resource; null when none has it.
PLATFORM_MFC_API HINSTANCE AfxFindResourceHandle(LPCTSTR lpszName, ResourceType type);
PLATFORM_MFC_API HINSTANCE AfxFindStringResourceHandle(UINT nID);
// A string of the chain into rString; FALSE (rString empty) when none has it.
PLATFORM_MFC_API BOOL AfxLoadString(UINT nID, CString& rString);

// Message boxes through the application's DoMessageBox.
PLATFORM_MFC_API int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The string nIDPrompt of the chain; a missing string shows its number.
PLATFORM_MFC_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));

// ---- data over the clipboard ----

using CLIPFORMAT = UINT;

inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD DVASPECT_CONTENT = 1;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

// Data offered in several formats. SetClipboard hands the data to the
// clipboard; the clipboard then keeps the source (the caller made it with
// new) until another source replaces it or FlushClipboard.
class PLATFORM_MFC_API COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource() = default;
    ~COleDataSource() override;

    // The source owns the block from now on; a format given twice keeps
    // the newer block.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    // Frees the cached data.
    void Empty();
    // FALSE (the data stays with the source) when the clipboard cannot be
    // opened.
    BOOL SetClipboard();
    static void FlushClipboard();
    static COleDataSource* GetClipboardOwner();

private:
    struct Cached {
        CLIPFORMAT format;
        HGLOBAL data;
    };
    std::vector<Cached> m_cache;
};

// Reads the clipboard's data.
class PLATFORM_MFC_API COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    BOOL AttachClipboard();
    void Release() { m_bAttached = FALSE; }
    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr) const;
    // A copy of the format's block, which the caller frees; null when the
    // format is absent.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr) const;
    // A memory file over a copy of the block (the caller deletes it); null
    // when the format is absent.
    CFile* GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr) const;
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

private:
    BOOL m_bAttached = FALSE;
    CLIPFORMAT m_enumAt = 0;
};

} // namespace plat
