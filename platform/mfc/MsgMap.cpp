// Command routing through the message maps: the search along the chain of
// base-class tables and the calls of command, notification and update
// handlers.
#include <platform/mfc/AfxWin.h>

namespace plat {

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    // The root of the chain: classes with a message map override this to return their own table,
    // so a search starts at the most derived class.
    return GetThisMessageMap();
}

// An empty table with no base, which ends every search that climbs this far. The static objects
// outlive all callers, so the pointer can be kept.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode,
                                            UINT nID) {
    // The table has no count, so it must end with an AfxSig_end entry or the loop runs past it.
    // Ids match an inclusive range, and the first match wins, so a narrow entry belongs before a
    // wider one that covers it.
    for (; lpEntry->nSig != AfxSig_end; ++lpEntry)
        if (lpEntry->nMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID &&
            nID <= lpEntry->nLastID)
            return lpEntry;
    return nullptr;
}

namespace {

template <class F> F CmdHandlerAs(AFX_PMSG pfn) {
    return AfxFromPmsg<F>(pfn);
}

// The message and code an OnCmdMsg code stands for.
void SplitCommandCode(int nCode, UINT& nMsg, UINT& nCodeOut) {
    // The update code is a special value taken whole; splitting it into words below would give a
    // wrong message number.
    if (nCode == CN_UPDATE_COMMAND_UI) {
        nMsg = WM_COMMAND;
        nCodeOut = UINT(CN_UPDATE_COMMAND_UI);
        return;
    }
    // The high word carries the message and the low word the code: 0x004E0005 becomes message 0x4E
    // with code 5. A zero high word means a plain command, so 0x0300 becomes WM_COMMAND with code
    // 0x0300.
    nMsg = HIWORD(UINT(nCode));
    nCodeOut = LOWORD(UINT(nCode));
    if (nMsg == 0)
        nMsg = WM_COMMAND;
}

} // namespace

BOOL CCmdTarget::DispatchCmdEntry(const AFX_MSGMAP_ENTRY& entry, UINT nID, void* pExtra) {
    // What pExtra points to depends on the signature, so this pointer is used just in the
    // notification cases; the update case casts pExtra to CCmdUI instead.
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    // The signature selects the type the stored pointer is cast back to, so it must match the
    // handler's real declaration; a mismatch is undefined behaviour. Void handlers count as having
    // handled the command, while BOOL handlers decide for themselves.
    switch (entry.nSig) {
    case AfxSig_v_v:
        (this->*CmdHandlerAs<void (CCmdTarget::*)()>(entry.pfn))();
        return TRUE;
    case AfxSig_b_v:
        return (this->*CmdHandlerAs<BOOL (CCmdTarget::*)()>(entry.pfn))();
    case AfxSig_v_u:
        (this->*CmdHandlerAs<void (CCmdTarget::*)(UINT)>(entry.pfn))(nID);
        return TRUE;
    case AfxSig_b_u:
        return (this->*CmdHandlerAs<BOOL (CCmdTarget::*)(UINT)>(entry.pfn))(nID);
    case AfxSig_cmdui: {
        auto* cmdUI = static_cast<CCmdUI*>(pExtra);
        if (!cmdUI)
            return FALSE;
        // Cleared before the call so that the handler can set it to decline. That turns the result
        // into FALSE, and a caller such as the frame then asks its next target.
        cmdUI->m_bContinueRouting = FALSE;
        (this->*CmdHandlerAs<void (CCmdTarget::*)(CCmdUI*)>(entry.pfn))(cmdUI);
        return !cmdUI->m_bContinueRouting;
    }
    case AfxSig_v_NMHDR_pl:
        if (!notify)
            return FALSE;
        (this->*CmdHandlerAs<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(entry.pfn))(notify->pNMHDR,
                                                                                 notify->pResult);
        return TRUE;
    case AfxSig_b_NMHDR_pl:
        if (!notify)
            return FALSE;
        return (this->*CmdHandlerAs<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(entry.pfn))(notify->pNMHDR,
                                                                                        notify->pResult);
    case AfxSig_v_u_NMHDR_pl:
        if (!notify)
            return FALSE;
        (this->*CmdHandlerAs<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(entry.pfn))(nID, notify->pNMHDR,
                                                                                       notify->pResult);
        return TRUE;
    case AfxSig_b_u_NMHDR_pl:
        if (!notify)
            return FALSE;
        return (this->*CmdHandlerAs<BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(entry.pfn))(
            nID, notify->pNMHDR, notify->pResult);
    default:
        // A window-message signature in a command slot: nothing to call.
        return FALSE;
    }
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT nMsg = 0;
    UINT code = 0;
    SplitCommandCode(nCode, nMsg, code);
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(map->lpEntries, nMsg, code, nID);
        if (!entry)
            continue;
        // With pHandlerInfo the call is a lookup: it reports the target and handler without
        // running anything. DoUpdate uses this to learn whether a command could be carried out.
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pmf = entry->pfn;
            return TRUE;
        }
        // The nearest entry settles the matter: if its handler returns FALSE, the base classes'
        // tables are not searched for another.
        return DispatchCmdEntry(*entry, nID, pExtra);
    }
    return FALSE;
}

// ---- CCmdUI ----

void CCmdUI::Enable(BOOL bOn) {
    m_bEnabled = bOn;
    // Marks that a state was chosen, whether on or off, so that DoUpdate does not override it.
    m_bEnableChanged = TRUE;
    if (m_pOther)
        m_pOther->EnableWindow(bOn);
}

void CCmdUI::SetCheck(int nCheck) {
    // Only recorded here; a derived class, such as the one for menu items, carries it to the
    // screen.
    m_nCheck = nCheck;
}

void CCmdUI::SetRadio(BOOL bOn) {
    m_nCheck = bOn ? 1 : 0;
}

void CCmdUI::SetText(LPCTSTR lpszText) {
    if (m_pOther)
        m_pOther->SetWindowText(lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (!pTarget)
        return FALSE;
    // Reset on each run, so a choice from an earlier update through the same object does not count
    // for this one.
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A handler may call Enable and still pass the request on. Its choice then stands, even though
    // the update counts as unhandled.
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        // Enables the item exactly when some target on the route has a handler for the command.
        // Enable is virtual, so a menu item is grayed or restored by this same call.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
    }
    return handled;
}

} // namespace plat
