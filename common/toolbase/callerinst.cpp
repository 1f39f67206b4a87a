// The caller instance: created by the host first of all, destroyed last.
#include "Module.h"

#include <toolbase/CallerInstance.h>

#include <platform/base/MessageBox.h>
#include <platform/base/Text.h>

#include <cstdlib>
#include <new>

namespace {

// Null before TOOLBASEInitialize and again after TOOLBASETerminate, which HVGetCallerInstancePtr
// passes on to its callers.
HVCallerInstance* g_instance = nullptr;

constexpr unsigned kInternalErrorStyle = plat::MB_OK | plat::MB_ICONHAND | plat::MB_TASKMODAL;

void ShowInternalError(const char* what) {
    std::string text = std::string(what) + "\r\nContact Halvorn Technical Support.";
    plat::MessageBox(nullptr, text.c_str(), "Internal Error!", kInternalErrorStyle);
}

// Indexed by the help type. HVValidHelpType holds the count 2 as a literal, so a new name here
// needs that limit raised too.
const char* const kHelpFiles[] = {"subsys.hlp", "subsys.chm"};

} // namespace

bool HVValidHelpType(int helpType) {
    return helpType >= 0 && helpType < 2;
}

// The help type is stored unchecked; GetHelpFileNamePtr raises if it is out of range. Null names
// become empty strings.
HVCallerInstance::HVCallerInstance(const _HVCALLERINFO& info, HELPTYPE helpType)
    : m_hInstance(info.hInstance), m_pfnErrorFunc(info.pfnErrorFunc), m_hMainWnd(info.hMainWnd),
      m_helpType(helpType) {
    // Longer names are cut at a character boundary rather than overflowing
    // the fixed fields.
    plat::CopyTruncated(m_szName, kFieldSize, info.pszName ? info.pszName : "");
    plat::CopyTruncated(m_szProfile, kFieldSize, info.pszProfile ? info.pszProfile : "");
}

HVCallerInstance::~HVCallerInstance() {
    if (m_stackCount != 0) {
        ShowInternalError("HVCallerInstance error function stack not empty!");
        m_stackCount = 0;
    }
    // A mutex must not die locked: give back the pushes this thread still holds.
    if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        for (; m_depth != 0; --m_depth)
            m_lock.unlock();
    }
    std::free(m_stack);
}

const char* HVCallerInstance::GetHelpFileNamePtr() const {
    if (!HVValidHelpType(m_helpType))
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
    return kHelpFiles[m_helpType];
}

bool HVCallerInstance::GrowStack() {
    // The capacity runs 1, 2, 4, 8. The result goes to a local first, because a failed realloc
    // leaves the old block valid and still owned by m_stack.
    size_t capacity = m_stackCapacity == 0 ? 1 : m_stackCapacity * 2;
    void* grown = std::realloc(m_stack, capacity * sizeof(HVErrorFunc));
    if (grown == nullptr)
        return false;
    m_stack = static_cast<HVErrorFunc*>(grown);
    m_stackCapacity = capacity;
    return true;
}

// A successful push keeps the lock until the matching PopErrorFunc, so other threads wait to push
// meanwhile. A failed push gives the lock back and changes no handler, so it must not be popped.
bool HVCallerInstance::PushErrorFunc(HVErrorFunc fn) {
    m_lock.lock();
    if (m_stackCount == m_stackCapacity && !GrowStack()) {
        m_lock.unlock();
        return false;
    }
    // The stack holds the replaced handlers, not the current one. With A current, pushing B and
    // then C leaves A, B on the stack and C current; a pop brings B back.
    m_stack[m_stackCount++] = GetErrorFunc();
    m_pfnErrorFunc.store(fn, std::memory_order_release);
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_depth;
    return true;
}

bool HVCallerInstance::PopErrorFunc() {
    // Only the thread whose push holds the lock may pop; anyone else would
    // release a lock it does not own.
    if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id() || m_depth == 0)
        return false;
    bool popped = false;
    if (m_stackCount != 0) {
        m_pfnErrorFunc.store(m_stack[--m_stackCount], std::memory_order_release);
        popped = true;
    }
    // The owner is cleared while the lock is still held. After the unlock another thread may have
    // stored its own id, which this store would wipe out.
    if (--m_depth == 0)
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_lock.unlock();
    return popped;
}

bool TOOLBASEInitialize(const _HVCALLERINFO& info, HVCallerInstance::HELPTYPE helpType) {
    // A second call leaves the existing instance as it is and ignores the new info.
    if (g_instance != nullptr) {
        ShowInternalError("TOOLBASEInit: Global caller instance object already exists!");
        return false;
    }
    g_instance = new (std::nothrow) HVCallerInstance(info, helpType);
    if (g_instance == nullptr) {
        ShowInternalError("TOOLBASEInit: Can't create global caller instance object!");
        return false;
    }
    return true;
}

void TOOLBASETerminate() {
    // Deleting null does nothing, so a repeated call is harmless, and the reset lets
    // TOOLBASEInitialize run again.
    delete g_instance;
    g_instance = nullptr;
}

HVCallerInstance* HVGetCallerInstancePtr() {
    return g_instance;
}
