// The caller instance: the one record per process through which every
// library knows its host (module handle, name, profile file, error function,
// main window, help type), with a stack of temporarily replaced error
// functions.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

#include <platform/base/Handles.h>
#include <toolbase/Error.h>
#include <toolbase/toolbase_export.h>

// What the host passes to TOOLBASEInitialize (read once, not kept).
struct _HVCALLERINFO {
    plat::HINSTANCE hInstance;
    const char* pszName;
    const char* pszProfile;
    HVErrorFunc pfnErrorFunc; // null: errors are not reported
    plat::HWND hMainWnd;
};

class TOOLBASE_API HVCallerInstance {
public:
    enum HELPTYPE : int { HELPTYPE_WINHELP = 0, HELPTYPE_HTMLHELP = 1 };
    enum HELPCMD : int {
        HELPCMD_CONTENTS = 0,
        HELPCMD_INDEX = 1,
        HELPCMD_HELP_ON_HELP = 2,
        HELPCMD_WM_HELP = 3,
        HELPCMD_CONTEXT_MENU = 4,
        HELPCMD_CONTEXT = 5
    };

    // Fixed field size of the name and the profile path, terminator included.
    static constexpr size_t kFieldSize = 256;

    HVCallerInstance(const _HVCALLERINFO& info, HELPTYPE helpType);
    ~HVCallerInstance();

    plat::HINSTANCE GetInstHandle() const { return m_hInstance; }
    const char* GetNamePtr() const { return m_szName; }
    const char* GetProfilePtr() const { return m_szProfile; }
    HVErrorFunc GetErrorFunc() const { return m_pfnErrorFunc.load(std::memory_order_acquire); }
    plat::HWND GetMainWnd() const { return m_hMainWnd; }
    HELPTYPE GetHelpType() const { return m_helpType; }
    // "subsys.hlp" or "subsys.chm"; any other help type raises
    // INTERNAL_INCONSISTENCY.
    const char* GetHelpFileNamePtr() const;

    // Runs a help command on the help file beside the host program (or on
    // the search path); does nothing when there is none or cmd is unknown.
    // A null window stands for the host's main window.
    void InvokeHelp(plat::HWND hwnd, HELPCMD cmd, unsigned int data);

    // Push makes fn current and keeps the instance lock until the matching
    // pop on the same thread; false (lock not held) when memory runs out.
    // Pop without a push of this thread returns false and releases nothing.
    bool PushErrorFunc(HVErrorFunc fn);
    bool PopErrorFunc();

private:
    HVCallerInstance(const HVCallerInstance&);
    HVCallerInstance& operator=(const HVCallerInstance&);

    bool GrowStack();

    plat::HINSTANCE m_hInstance;
    char m_szName[kFieldSize];
    char m_szProfile[kFieldSize];
    std::atomic<HVErrorFunc> m_pfnErrorFunc;
    plat::HWND m_hMainWnd;
    HELPTYPE m_helpType;
    // The error-function stack: a buffer that doubles from one entry.
    HVErrorFunc* m_stack = nullptr;
    size_t m_stackCount = 0;
    size_t m_stackCapacity = 0;
    // The instance lock, re-entrant, held from a push to its pop. The owner
    // and depth say which thread holds it through pushes.
    std::recursive_mutex m_lock;
    std::atomic<std::thread::id> m_owner{};
    size_t m_depth = 0;
};

// Whether a help type is one of the table (and so has a help file).
TOOLBASE_API bool HVValidHelpType(int helpType);

TOOLBASE_API bool TOOLBASEInitialize(const _HVCALLERINFO& info, HVCallerInstance::HELPTYPE helpType);
TOOLBASE_API void TOOLBASETerminate();
// The instance, or null before TOOLBASEInitialize and after TOOLBASETerminate.
TOOLBASE_API HVCallerInstance* HVGetCallerInstancePtr();
