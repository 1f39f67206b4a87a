// Command targets and message maps. A class lists the messages it handles in
// a table; a message the table does not name goes on to the table of the base
// class, up to CCmdTarget's empty one.
//
//     class CMyWnd : public CWnd {
//         afx_msg void OnPaint();
//         afx_msg void OnOK();
//         DECLARE_MESSAGE_MAP()
//     };
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//         ON_WM_PAINT()
//         ON_COMMAND(IDOK, &CMyWnd::OnOK)
//     END_MESSAGE_MAP()
//
// Every entry converts its handler to the exact type its message calls, so a
// handler of the wrong signature does not compile.
#pragma once

#include <platform/mfc/AfxRuntime.h>
#include <platform/ui/Messages.h>

#include <cstring>

namespace plat {

// Builds the tables that connect messages and commands to member functions. Entry macros write
// rows of message, code, id range, signature and handler; BEGIN_MESSAGE_MAP and END_MESSAGE_MAP
// wrap the rows in a static function that also points to the base class's table. A lookup finds a
// row, and its signature value tells the caller which type to restore the handler to before
// calling it. Commands and notifications go through CCmdTarget::OnCmdMsg, and CCmdUI uses the same
// route to ask for a command's state. CCmdTarget is named here first because the common handler
// type is a pointer to its members.
class CCmdTarget;
class CCmdUI;

#define afx_msg

using AFX_PMSG = void (CCmdTarget::*)();

// How a handler is called: its return type and parameters.
enum AfxSig : UINT {
    // Zero marks the row that closes a table, so no real signature may use it. The other values
    // record which function type went into the row; taking the handler out as another type would
    // call it with the wrong arguments.
    AfxSig_end = 0,
    AfxSig_l_w_l,        // LRESULT (WPARAM, LPARAM)
    AfxSig_v_v,          // void ()
    // Differs from AfxSig_v_v only in the answer: a BOOL lets the handler say whether it dealt
    // with the message, which a void handler cannot.
    AfxSig_b_v,          // BOOL ()
    AfxSig_v_u,          // void (UINT)
    // Serves both ON_COMMAND_EX and its range form, since the id is passed in either case.
    AfxSig_b_u,          // BOOL (UINT)
    AfxSig_cmdui,        // void (CCmdUI*)
    AfxSig_v_NMHDR_pl,   // void (NMHDR*, LRESULT*)
    AfxSig_b_NMHDR_pl,   // BOOL (NMHDR*, LRESULT*)
    // The leading UINT is the control's id, which a handler for a range of controls needs to tell
    // them apart.
    AfxSig_v_u_NMHDR_pl, // void (UINT, NMHDR*, LRESULT*)
    AfxSig_b_u_NMHDR_pl, // BOOL (UINT, NMHDR*, LRESULT*)
    AfxSig_i_CREATE,     // int (LPCREATESTRUCT)
    AfxSig_v_u_ii,       // void (UINT, int, int)
    AfxSig_v_ii,         // void (int, int)
    AfxSig_v_u_p,        // void (UINT, CPoint)
    AfxSig_b_u_s_p,      // BOOL (UINT, short, CPoint)
    AfxSig_v_uuu,        // void (UINT, UINT, UINT)
    AfxSig_v_W,          // void (CWnd*)
    AfxSig_v_up,         // void (UINT_PTR)
    // Carries the scroll bar as a third argument. The reflected form has its own value,
    // AfxSig_v_uu_SBr, because that handler takes two arguments.
    AfxSig_v_uu_SB,      // void (UINT, UINT, CScrollBar*)
    AfxSig_v_b_u,        // void (BOOL, UINT)
    AfxSig_v_b,          // void (BOOL)
    AfxSig_b_W_uu,       // BOOL (CWnd*, UINT, UINT)
    AfxSig_i_W_uu,       // int (CWnd*, UINT, UINT)
    AfxSig_u_v,          // UINT ()
    AfxSig_v_W_p,        // void (CWnd*, CPoint)
    AfxSig_l_p,          // LRESULT (CPoint)
    AfxSig_v_MINMAX,     // void (MINMAXINFO*)
    AfxSig_v_POS,        // void (WINDOWPOS*)
    AfxSig_v_u_W_b,      // void (UINT, CWnd*, BOOL)
    AfxSig_v_u_l,        // void (UINT, LPARAM)
    AfxSig_b_HELPINFO,   // BOOL (HELPINFO*)
    AfxSig_v_uu_SBr,     // void (UINT, UINT): a reflected scroll message
    AfxSig_v_i_DRAW,     // void (int, LPDRAWITEMSTRUCT)
    AfxSig_v_i_MEASURE,  // void (int, LPMEASUREITEMSTRUCT)
    AfxSig_i_i_COMPARE,  // int (int, LPCOMPAREITEMSTRUCT)
    AfxSig_v_i_DELETE,   // void (int, LPDELETEITEMSTRUCT)
    AfxSig_v_M_u_b,      // void (CMenu*, UINT, BOOL)
    AfxSig_v_DRAW,       // void (LPDRAWITEMSTRUCT): reflected
    AfxSig_v_MEASURE,    // void (LPMEASUREITEMSTRUCT): reflected
    AfxSig_i_COMPARE,    // int (LPCOMPAREITEMSTRUCT): reflected
};

struct AFX_MSGMAP_ENTRY {
    // The macros fill the fields by position, so their order here must match every entry macro and
    // the closing row of END_MESSAGE_MAP. The message is compared together with the code and id;
    // plain window messages leave those at 0.
    UINT nMessage; // the window message
    UINT nCode;    // the control code, or the WM_NOTIFY code
    UINT nID;      // the control id (0 for window messages)
    UINT nLastID;  // the last id of a range; nID for one id
    // Must name the exact signature pfn was converted from, since the pointer itself no longer
    // shows it. The entry macros keep the two in step by writing both in one place.
    UINT_PTR nSig; // an AfxSig
    AFX_PMSG pfn;  // the handler
};

struct AFX_MSGMAP {
    // A function rather than a pointer to the base map, so the derived table can be built without
    // the base table existing yet; the base map is built when it is first asked for.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // Points at the first row and carries no count, so a walk relies on the AfxSig_end row to
    // stop.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg's pExtra points at for WM_NOTIFY.
struct AFX_NOTIFY {
    // The handler writes its answer through this pointer, separately from the BOOL that tells
    // whether the notification was handled.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled by OnCmdMsg, instead of calling the handler, when a caller only
// asks whether one exists.
struct AFX_CMDHANDLERINFO {
    // The object is needed beside the function: a member function cannot be called without one,
    // and the target that has the handler may not be the one first asked.
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

// The codes OnCmdMsg takes: a WM_COMMAND code in the low word and the
// message in the high word (0 for WM_COMMAND).
inline constexpr int CN_COMMAND = 0;
// Becomes 0xFFFFFFFF when stored in a row. Control and notification codes are cut to 16 bits by
// their macros and reach at most 0xFFFF, so they cannot be mistaken for it.
inline constexpr int CN_UPDATE_COMMAND_UI = -1;
// The OnCmdMsg code of a notification code under a message.
constexpr int AfxCommandCode(int code, UINT nMsg) {
    // Both parts are cut to 16 bits first, or the sign bits of a negative code would overwrite the
    // message. Code -2 under message 0x004E gives 0x004EFFFE: 0xFFFE in the low word and 0x004E in
    // the high word.
    return int(DWORD(WORD(code)) | (DWORD(WORD(nMsg)) << 16));
}
// Notifications a parent sends back to the child that raised them arrive
// as this base plus the parent's message.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// A handler kept in the table's one type and taken back out as the type it
// was made with; the bits travel unchanged, which a pointer to a member
// function of one class allows whatever its signature.
template <class F> AFX_PMSG AfxToPmsg(F f) {
    // Member function pointers can differ in size between classes under some ABIs; a mismatch must
    // stop the build, because the copy below moves exactly one AFX_PMSG.
    static_assert(sizeof(F) == sizeof(AFX_PMSG));
    AFX_PMSG p;
    // Copies the representation instead of casting, so the value can be restored bit for bit.
    // Calling it through AFX_PMSG directly would use the wrong type; AfxFromPmsg must come first.
    std::memcpy(static_cast<void*>(&p), static_cast<const void*>(&f), sizeof p);
    return p;
}
// F cannot be deduced from the argument, so the caller names it, and it must be the type given to
// AfxToPmsg. Nothing here can check that; the row's nSig is what tells the right one.
template <class F> F AfxFromPmsg(AFX_PMSG p) {
    static_assert(sizeof(F) == sizeof(AFX_PMSG));
    F f;
    std::memcpy(static_cast<void*>(&f), static_cast<const void*>(&p), sizeof f);
    return f;
}

// The entry of a table that matches a message, code and id; null for none.
PLATFORM_MFC_API const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg,
                                                             UINT nCode, UINT nID);

} // namespace plat

// Leaves the class in protected access, so members declared after it need their own access label.
// The static function gives one class's own map, while the virtual one gives the map of the
// object's real class, which is where a lookup has to start. No override is written, so
// CCmdTarget, which begins the chain, can use the same macro.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const ::plat::AFX_MSGMAP* GetThisMessageMap();                                                    \
    AFX_OVERRIDE_QUIET_BEGIN                                                                                 \
    virtual const ::plat::AFX_MSGMAP* GetMessageMap() const;                                                 \
    AFX_OVERRIDE_QUIET_END

// Opens a function and an array that END_MESSAGE_MAP closes, so neither works alone and only entry
// macros belong between them. The ThisClass alias is what the entries use to name handlers, and
// TheBaseClass is used by the closing macro. The rows are a local static, built once on first use.
// Naming the wrong baseClass still compiles when that class has a map, but skips the handlers of
// the classes in between.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const ::plat::AFX_MSGMAP* theClass::GetMessageMap() const {                                              \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const ::plat::AFX_MSGMAP* theClass::GetThisMessageMap() {                                                \
        using ThisClass = theClass;                                                                          \
        using TheBaseClass = baseClass;                                                                      \
        static const ::plat::AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the end row, which also keeps the array from being empty when a class lists no messages.
// The map holds the address of the base's GetThisMessageMap without calling it, and being static
// it stays valid after the return.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, ::plat::AfxSig_end, nullptr }                                                              \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::plat::AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};    \
    return &messageMap;                                                                                      \
    }

// The handler as the type its signature calls, then as the table's type.
#define AFX_PMSG_OF(ret, params, fn)                                                                         \
    ::plat::AfxToPmsg(                                                                                       \
        static_cast<ret(::plat::CCmdTarget::*) params>(static_cast<ret(ThisClass::*) params>(fn)))

// The row ends in a comma, so entries are written one after another without separators. Code and
// ids are 0 because a window message is told apart by its number alone. Pass sig without a
// namespace, since the macro adds it, and params with its parentheses, which keep its commas from
// splitting the macro's arguments.
#define AFX_WM_ENTRY(msg, sig, ret, params, fn) {msg, 0, 0, 0, ::plat::sig, AFX_PMSG_OF(ret, params, fn)},

// ---- messages, commands and notifications ----

#define ON_MESSAGE(message, memberFxn)                                                                       \
    AFX_WM_ENTRY(message, AfxSig_l_w_l, ::plat::LRESULT, (::plat::WPARAM, ::plat::LPARAM), memberFxn)

// Stores the id as both ends of the range, so single ids and ranges can be matched by one test.
// The handler gets no arguments; use a range form when it must know which command arrived.
#define ON_COMMAND(id, memberFxn)                                                                            \
    {::plat::WM_COMMAND, ::plat::UINT(::plat::CN_COMMAND), ::plat::UINT(id), ::plat::UINT(id),               \
     ::plat::AfxSig_v_v, AFX_PMSG_OF(void, (), memberFxn)},
// The BOOL answer becomes the result of the dispatch, so a handler can look at the command and
// decline it. A void handler always counts as having handled it.
#define ON_COMMAND_EX(id, memberFxn)                                                                         \
    {::plat::WM_COMMAND, ::plat::UINT(::plat::CN_COMMAND),                                                   \
     ::plat::UINT(id),   ::plat::UINT(id),                                                                   \
     ::plat::AfxSig_b_u, AFX_PMSG_OF(::plat::BOOL, (::plat::UINT), memberFxn)},
// The last id is part of the range: 100 and 103 cover four commands. The handler receives the id
// so that one function can serve them all.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    {::plat::WM_COMMAND, ::plat::UINT(::plat::CN_COMMAND),                                                   \
     ::plat::UINT(id),   ::plat::UINT(idLast),                                                               \
     ::plat::AfxSig_v_u, AFX_PMSG_OF(void, (::plat::UINT), memberFxn)},
// Joins the range with the declining answer. It stores the same signature as ON_COMMAND_EX,
// because the handler's type is identical and only nLastID differs.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                           \
    {::plat::WM_COMMAND, ::plat::UINT(::plat::CN_COMMAND),                                                   \
     ::plat::UINT(id),   ::plat::UINT(idLast),                                                               \
     ::plat::AfxSig_b_u, AFX_PMSG_OF(::plat::BOOL, (::plat::UINT), memberFxn)},
// Shares WM_COMMAND and the id with the command's own entry and differs in the code, so one id can
// have both a handler and an update handler. The handler answers by calling methods of the CCmdUI
// it is given.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    {                                                                                                        \
        ::plat::WM_COMMAND,   ::plat::UINT(::plat::CN_UPDATE_COMMAND_UI),                                    \
        ::plat::UINT(id),     ::plat::UINT(id),                                                              \
        ::plat::AfxSig_cmdui, AFX_PMSG_OF(void, (::plat::CCmdUI*), memberFxn)},
// One update handler for several commands; it reads m_nID from the CCmdUI to see which one is
// being asked about, as the id is not passed separately.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                    \
    {::plat::WM_COMMAND,   ::plat::UINT(::plat::CN_UPDATE_COMMAND_UI),                                       \
     ::plat::UINT(id),     ::plat::UINT(idLast),                                                             \
     ::plat::AfxSig_cmdui, AFX_PMSG_OF(void, (::plat::CCmdUI*), memberFxn)},

// Keeps the low 16 bits of the code and leaves the high word 0, the form OnCmdMsg expects for
// WM_COMMAND. A notification code of 0 therefore gives the same key as ON_COMMAND for that id.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                               \
    {::plat::WM_COMMAND, ::plat::UINT(::plat::WORD(wNotifyCode)), ::plat::UINT(id), ::plat::UINT(id),        \
     ::plat::AfxSig_v_v, AFX_PMSG_OF(void, (), memberFxn)},
// Passes the control's id, which the single form leaves out, so a row of similar controls can
// share a handler.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                                 \
    {                                                                                                        \
        ::plat::WM_COMMAND, ::plat::UINT(::plat::WORD(wNotifyCode)),                                         \
        ::plat::UINT(id),   ::plat::UINT(idLast),                                                            \
        ::plat::AfxSig_v_u, AFX_PMSG_OF(void, (::plat::UINT), memberFxn)},

// Notification codes are often negative, so the code goes through int and is then cut to 16 bits:
// -2 is stored as 0xFFFE. AfxCommandCode cuts its low word in the same way, which lets the two
// match.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                                \
    {::plat::WM_NOTIFY,         ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                \
     ::plat::UINT(id),          ::plat::UINT(id),                                                            \
     ::plat::AfxSig_v_NMHDR_pl, AFX_PMSG_OF(void, (::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},
// As with commands, the range form puts the id before the usual two arguments.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                                  \
    {::plat::WM_NOTIFY,                                                                                      \
     ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                                           \
     ::plat::UINT(id),                                                                                       \
     ::plat::UINT(idLast),                                                                                   \
     ::plat::AfxSig_v_u_NMHDR_pl,                                                                            \
     AFX_PMSG_OF(void, (::plat::UINT, ::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},
// Unlike ON_NOTIFY this passes the id even though there is only one, so it shares a signature with
// the range form below. FALSE from the handler leaves the notification unhandled.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                             \
    {::plat::WM_NOTIFY,                                                                                      \
     ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                                           \
     ::plat::UINT(id),                                                                                       \
     ::plat::UINT(id),                                                                                       \
     ::plat::AfxSig_b_u_NMHDR_pl,                                                                            \
     AFX_PMSG_OF(::plat::BOOL, (::plat::UINT, ::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},
// Only nLastID sets this apart from ON_NOTIFY_EX; the handler has the same type and the same say
// over whether the search ends.
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                                               \
    {::plat::WM_NOTIFY,                                                                                      \
     ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                                           \
     ::plat::UINT(id),                                                                                       \
     ::plat::UINT(idLast),                                                                                   \
     ::plat::AfxSig_b_u_NMHDR_pl,                                                                            \
     AFX_PMSG_OF(::plat::BOOL, (::plat::UINT, ::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},

// ---- notifications reflected back to the control that sent them ----

#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                           \
    {::plat::WM_REFLECT_BASE + ::plat::WM_COMMAND,                                                           \
     ::plat::UINT(::plat::WORD(wNotifyCode)),                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     ::plat::AfxSig_v_v,                                                                                     \
     AFX_PMSG_OF(void, (), memberFxn)},
// The BOOL answer lets the control report whether it dealt with the notification, where
// ON_CONTROL_REFLECT has no way to decline. The ids are 0 because the receiver is the control
// itself.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                                        \
    {::plat::WM_REFLECT_BASE + ::plat::WM_COMMAND,                                                           \
     ::plat::UINT(::plat::WORD(wNotifyCode)),                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     ::plat::AfxSig_b_v,                                                                                     \
     AFX_PMSG_OF(::plat::BOOL, (), memberFxn)},
// Adding the base keeps reflected notifications apart from those the control gets from its own
// children: a parent message of 0x004E is looked up as 0xBC4E. The handler still writes its result
// through the LRESULT pointer.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                            \
    {::plat::WM_REFLECT_BASE + ::plat::WM_NOTIFY,                                                            \
     ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                                           \
     0,                                                                                                      \
     0,                                                                                                      \
     ::plat::AfxSig_v_NMHDR_pl,                                                                              \
     AFX_PMSG_OF(void, (::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},
// Here the handler gives two answers: the LRESULT goes to the sender, and the BOOL says whether
// the notification counts as handled.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                         \
    {::plat::WM_REFLECT_BASE + ::plat::WM_NOTIFY,                                                            \
     ::plat::UINT(::plat::WORD(int(wNotifyCode))),                                                           \
     0,                                                                                                      \
     0,                                                                                                      \
     ::plat::AfxSig_b_NMHDR_pl,                                                                              \
     AFX_PMSG_OF(::plat::BOOL, (::plat::NMHDR*, ::plat::LRESULT*), memberFxn)},
// Calls HScroll, not OnHScroll, so one class can handle both its own scroll messages and reflected
// ones. There is no scroll bar argument because the object called is the scroll bar.
#define ON_WM_HSCROLL_REFLECT()                                                                              \
    AFX_WM_ENTRY(::plat::WM_REFLECT_BASE + ::plat::WM_HSCROLL, AfxSig_v_uu_SBr, void,                        \
                 (::plat::UINT, ::plat::UINT), &ThisClass::HScroll)
// The vertical twin; its row differs in the message and the handler name.
#define ON_WM_VSCROLL_REFLECT()                                                                              \
    AFX_WM_ENTRY(::plat::WM_REFLECT_BASE + ::plat::WM_VSCROLL, AfxSig_v_uu_SBr, void,                        \
                 (::plat::UINT, ::plat::UINT), &ThisClass::VScroll)

// ---- control notifications by control kind ----

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(::plat::BN_CLICKED, id, memberFxn)
// The entries from here down fix the notification code and leave the rest to ON_CONTROL, so their
// handlers are void and take no arguments. Use ON_CONTROL_RANGE directly when several controls
// share a handler.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(::plat::BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(::plat::BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(::plat::BN_KILLFOCUS, id, memberFxn)
// EN_CHANGE comes after the edit control has redrawn and EN_UPDATE, below, before it does, so a
// handler that affects the display picks between them on that ground.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(::plat::EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(::plat::EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(::plat::EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(::plat::EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(::plat::EN_MAXTEXT, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(::plat::EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(::plat::EN_VSCROLL, id, memberFxn)
// Edit, combo and list box codes are separate sets of numbers that may overlap, so use the macro
// of the control's own kind; the row keeps just the number and the id.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(::plat::CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(::plat::CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(::plat::CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(::plat::CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(::plat::CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(::plat::CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(::plat::CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(::plat::CBN_CLOSEUP, id, memberFxn)
// SELENDOK and SELENDCANCEL tell whether the user accepted the choice, which CBN_CLOSEUP on its
// own does not.
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(::plat::CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(::plat::CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(::plat::LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(::plat::LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(::plat::LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(::plat::LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(::plat::LBN_KILLFOCUS, id, memberFxn)

// ---- window messages ----

#define ON_WM_CREATE()                                                                                       \
    AFX_WM_ENTRY(::plat::WM_CREATE, AfxSig_i_CREATE, int, (::plat::CREATESTRUCT*), &ThisClass::OnCreate)
// From here the handler's name is fixed: the macro takes the address of ThisClass::OnDestroy, so
// the class must declare or inherit a function with that name and signature. An inherited one is
// accepted because the pointer converts to the derived class.
#define ON_WM_DESTROY() AFX_WM_ENTRY(::plat::WM_DESTROY, AfxSig_v_v, void, (), &ThisClass::OnDestroy)
// WM_NCDESTROY arrives after WM_DESTROY and is the last message a window normally gets, so cleanup
// of the object itself fits here, not in OnDestroy.
#define ON_WM_NCDESTROY() AFX_WM_ENTRY(::plat::WM_NCDESTROY, AfxSig_v_v, void, (), &ThisClass::OnNcDestroy)
#define ON_WM_CLOSE() AFX_WM_ENTRY(::plat::WM_CLOSE, AfxSig_v_v, void, (), &ThisClass::OnClose)
#define ON_WM_PAINT() AFX_WM_ENTRY(::plat::WM_PAINT, AfxSig_v_v, void, (), &ThisClass::OnPaint)
// Size arrives as a kind followed by width and height; ON_WM_MOVE below has just the two
// coordinates and so another signature.
#define ON_WM_SIZE()                                                                                         \
    AFX_WM_ENTRY(::plat::WM_SIZE, AfxSig_v_u_ii, void, (::plat::UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE() AFX_WM_ENTRY(::plat::WM_MOVE, AfxSig_v_ii, void, (int, int), &ThisClass::OnMove)
// Holds the signature shared by mouse messages with key flags and a point, so an entry adds only
// its message and handler. The wheel is not among them, as its handler takes a distance and
// returns a BOOL.
#define AFX_MOUSE_ENTRY(msg, fn) AFX_WM_ENTRY(msg, AfxSig_v_u_p, void, (::plat::UINT, ::plat::CPoint), fn)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(::plat::WM_MOUSEMOVE, &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(::plat::WM_LBUTTONDOWN, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(::plat::WM_LBUTTONUP, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(::plat::WM_LBUTTONDBLCLK, &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(::plat::WM_RBUTTONDOWN, &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(::plat::WM_RBUTTONUP, &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(::plat::WM_RBUTTONDBLCLK, &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(::plat::WM_MBUTTONDOWN, &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(::plat::WM_MBUTTONUP, &ThisClass::OnMButtonUp)
// The middle argument is a signed short because the wheel turns both ways; an unsigned type would
// make a backward turn of -120 read as 65416.
#define ON_WM_MOUSEWHEEL()                                                                                   \
    AFX_WM_ENTRY(::plat::WM_MOUSEWHEEL, AfxSig_b_u_s_p, ::plat::BOOL, (::plat::UINT, short, ::plat::CPoint), \
                 &ThisClass::OnMouseWheel)
// Shared by key and character messages, whose handlers take three UINTs: the key or character, the
// repeat count and the flags.
#define AFX_KEY_ENTRY(msg, fn)                                                                               \
    AFX_WM_ENTRY(msg, AfxSig_v_uuu, void, (::plat::UINT, ::plat::UINT, ::plat::UINT), fn)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(::plat::WM_KEYDOWN, &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(::plat::WM_KEYUP, &ThisClass::OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(::plat::WM_CHAR, &ThisClass::OnChar)
// The SYS variants are for keys pressed with Alt and for keys sent when no window has the focus.
// They need entries of their own, as ON_WM_KEYDOWN does not match them.
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(::plat::WM_SYSKEYDOWN, &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(::plat::WM_SYSKEYUP, &ThisClass::OnSysKeyUp)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(::plat::WM_SYSCHAR, &ThisClass::OnSysChar)
// The window passed is the other party: the one losing the focus here, the one gaining it in
// ON_WM_KILLFOCUS. Either may be absent, so the handler should expect null.
#define ON_WM_SETFOCUS()                                                                                     \
    AFX_WM_ENTRY(::plat::WM_SETFOCUS, AfxSig_v_W, void, (::plat::CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS()                                                                                    \
    AFX_WM_ENTRY(::plat::WM_KILLFOCUS, AfxSig_v_W, void, (::plat::CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_CAPTURECHANGED()                                                                               \
    AFX_WM_ENTRY(::plat::WM_CAPTURECHANGED, AfxSig_v_W, void, (::plat::CWnd*), &ThisClass::OnCaptureChanged)
// The timer id is pointer-sized, which is why it has a signature apart from the UINT ones; a
// handler taking UINT does not compile.
#define ON_WM_TIMER()                                                                                        \
    AFX_WM_ENTRY(::plat::WM_TIMER, AfxSig_v_up, void, (::plat::UINT_PTR), &ThisClass::OnTimer)
// The third argument separates a scroll bar control from the window's own bars, for which the
// framework's convention is null.
#define ON_WM_HSCROLL()                                                                                      \
    AFX_WM_ENTRY(::plat::WM_HSCROLL, AfxSig_v_uu_SB, void,                                                   \
                 (::plat::UINT, ::plat::UINT, ::plat::CScrollBar*), &ThisClass::OnHScroll)
#define ON_WM_VSCROLL()                                                                                      \
    AFX_WM_ENTRY(::plat::WM_VSCROLL, AfxSig_v_uu_SB, void,                                                   \
                 (::plat::UINT, ::plat::UINT, ::plat::CScrollBar*), &ThisClass::OnVScroll)
#define ON_WM_SHOWWINDOW()                                                                                   \
    AFX_WM_ENTRY(::plat::WM_SHOWWINDOW, AfxSig_v_b_u, void, (::plat::BOOL, ::plat::UINT),                    \
                 &ThisClass::OnShowWindow)
#define ON_WM_ENABLE() AFX_WM_ENTRY(::plat::WM_ENABLE, AfxSig_v_b, void, (::plat::BOOL), &ThisClass::OnEnable)
// BOOL because the handler's answer decides whether the cursor is settled; the two UINTs are the
// hit-test code and the mouse message that caused it.
#define ON_WM_SETCURSOR()                                                                                    \
    AFX_WM_ENTRY(::plat::WM_SETCURSOR, AfxSig_b_W_uu, ::plat::BOOL,                                          \
                 (::plat::CWnd*, ::plat::UINT, ::plat::UINT), &ThisClass::OnSetCursor)
// Takes the same arguments as ON_WM_SETCURSOR but returns an int, one of the activation codes,
// hence the separate signature.
#define ON_WM_MOUSEACTIVATE()                                                                                \
    AFX_WM_ENTRY(::plat::WM_MOUSEACTIVATE, AfxSig_i_W_uu, int, (::plat::CWnd*, ::plat::UINT, ::plat::UINT),  \
                 &ThisClass::OnMouseActivate)
#define ON_WM_GETDLGCODE()                                                                                   \
    AFX_WM_ENTRY(::plat::WM_GETDLGCODE, AfxSig_u_v, ::plat::UINT, (), &ThisClass::OnGetDlgCode)
#define ON_WM_CONTEXTMENU()                                                                                  \
    AFX_WM_ENTRY(::plat::WM_CONTEXTMENU, AfxSig_v_W_p, void, (::plat::CWnd*, ::plat::CPoint),                \
                 &ThisClass::OnContextMenu)
// Returns an LRESULT naming the part of the window under the point, and the point is in screen
// coordinates, unlike the client coordinates of most mouse messages.
#define ON_WM_NCHITTEST()                                                                                    \
    AFX_WM_ENTRY(::plat::WM_NCHITTEST, AfxSig_l_p, ::plat::LRESULT, (::plat::CPoint), &ThisClass::OnNcHitTest)
// The handler answers by editing the structure it is given and returns nothing; the same goes for
// WINDOWPOS in the next entry.
#define ON_WM_GETMINMAXINFO()                                                                                \
    AFX_WM_ENTRY(::plat::WM_GETMINMAXINFO, AfxSig_v_MINMAX, void, (::plat::MINMAXINFO*),                     \
                 &ThisClass::OnGetMinMaxInfo)
#define ON_WM_WINDOWPOSCHANGING()                                                                            \
    AFX_WM_ENTRY(::plat::WM_WINDOWPOSCHANGING, AfxSig_v_POS, void, (::plat::WINDOWPOS*),                     \
                 &ThisClass::OnWindowPosChanging)
// Uses the same signature as the CHANGING entry, though by this time the change has been made and
// editing the structure no longer alters it.
#define ON_WM_WINDOWPOSCHANGED()                                                                             \
    AFX_WM_ENTRY(::plat::WM_WINDOWPOSCHANGED, AfxSig_v_POS, void, (::plat::WINDOWPOS*),                      \
                 &ThisClass::OnWindowPosChanged)
#define ON_WM_ACTIVATE()                                                                                     \
    AFX_WM_ENTRY(::plat::WM_ACTIVATE, AfxSig_v_u_W_b, void, (::plat::UINT, ::plat::CWnd*, ::plat::BOOL),     \
                 &ThisClass::OnActivate)
// The LPARAM is passed undecoded, because its meaning depends on the system command.
#define ON_WM_SYSCOMMAND()                                                                                   \
    AFX_WM_ENTRY(::plat::WM_SYSCOMMAND, AfxSig_v_u_l, void, (::plat::UINT, ::plat::LPARAM),                  \
                 &ThisClass::OnSysCommand)
// The message is WM_HELP although the macro and its handler are named after HELPINFO, so a search
// for the message name leads here.
#define ON_WM_HELPINFO()                                                                                     \
    AFX_WM_ENTRY(::plat::WM_HELP, AfxSig_b_HELPINFO, ::plat::BOOL, (::plat::HELPINFO*),                      \
                 &ThisClass::OnHelpInfo)

// Sent to the owner of the control or menu, so the int names the control that needs drawing. The
// reflected form below drops it, since there the control draws itself.
#define ON_WM_DRAWITEM()                                                                                     \
    AFX_WM_ENTRY(::plat::WM_DRAWITEM, AfxSig_v_i_DRAW, void, (int, ::plat::DRAWITEMSTRUCT*),                 \
                 &ThisClass::OnDrawItem)
#define ON_WM_MEASUREITEM()                                                                                  \
    AFX_WM_ENTRY(::plat::WM_MEASUREITEM, AfxSig_v_i_MEASURE, void, (int, ::plat::MEASUREITEMSTRUCT*),        \
                 &ThisClass::OnMeasureItem)
// The answer orders two items: negative, 0 or positive for before, equal or after. It needs an
// int, unlike the other item messages.
#define ON_WM_COMPAREITEM()                                                                                  \
    AFX_WM_ENTRY(::plat::WM_COMPAREITEM, AfxSig_i_i_COMPARE, int, (int, ::plat::COMPAREITEMSTRUCT*),         \
                 &ThisClass::OnCompareItem)
#define ON_WM_DELETEITEM()                                                                                   \
    AFX_WM_ENTRY(::plat::WM_DELETEITEM, AfxSig_v_i_DELETE, void, (int, ::plat::DELETEITEMSTRUCT*),           \
                 &ThisClass::OnDeleteItem)
// The BOOL tells the window's system menu from an ordinary one, and the UINT is the popup's
// position in its parent menu.
#define ON_WM_INITMENUPOPUP()                                                                                \
    AFX_WM_ENTRY(::plat::WM_INITMENUPOPUP, AfxSig_v_M_u_b, void,                                             \
                 (::plat::CMenu*, ::plat::UINT, ::plat::BOOL), &ThisClass::OnInitMenuPopup)
// A control that draws its own items: the parent's WM_DRAWITEM, WM_MEASUREITEM
// and WM_COMPAREITEM come back to it.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    AFX_WM_ENTRY(::plat::WM_REFLECT_BASE + ::plat::WM_DRAWITEM, AfxSig_v_DRAW, void,                         \
                 (::plat::DRAWITEMSTRUCT*), &ThisClass::DrawItem)
// Calls MeasureItem, without the On prefix that the parent's handler carries, so a class can
// provide both.
#define ON_WM_MEASUREITEM_REFLECT()                                                                          \
    AFX_WM_ENTRY(::plat::WM_REFLECT_BASE + ::plat::WM_MEASUREITEM, AfxSig_v_MEASURE, void,                   \
                 (::plat::MEASUREITEMSTRUCT*), &ThisClass::MeasureItem)
// The reflected comparison keeps the int result and loses only the control id.
#define ON_WM_COMPAREITEM_REFLECT()                                                                          \
    AFX_WM_ENTRY(::plat::WM_REFLECT_BASE + ::plat::WM_COMPAREITEM, AfxSig_i_COMPARE, int,                    \
                 (::plat::COMPAREITEMSTRUCT*), &ThisClass::CompareItem)

namespace plat {

// The entry macros above use these names, but a macro needs them only where it is expanded, so
// declaring them here is early enough. Pointers alone are used, and the full definitions are not
// required to build a table.
class CWnd;
class CScrollBar;
class CMenu;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;
struct COMPAREITEMSTRUCT;
struct DELETEITEMSTRUCT;

// The root of everything that takes commands: it owns the empty table every
// chain of message maps ends in.
class PLATFORM_MFC_API CCmdTarget : public CObject {
    // Gives type information without creation by class name; a derived class that must be
    // creatable declares that for itself.
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Runs the handler of a command (nCode CN_COMMAND, a control code, or
    // AfxCommandCode(code, WM_NOTIFY) with pExtra an AFX_NOTIFY) or of a command's
    // user-interface update (CN_UPDATE_COMMAND_UI with pExtra the CCmdUI).
    // With pHandlerInfo, only finds the handler. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The same macro that derived classes use, so a map chain can end in this class's
    // GetThisMessageMap like any other. It switches access to protected, and the label below
    // states that again for the reader.
    DECLARE_MESSAGE_MAP()

protected:
    // Calls a command entry's handler; the answer of an _EX handler, else
    // TRUE.
    BOOL DispatchCmdEntry(const AFX_MSGMAP_ENTRY& entry, UINT nID, void* pExtra);
};

// The state of one command's user interface (a menu item, a button) while
// its handler decides it.
class PLATFORM_MFC_API CCmdUI {
public:
    CCmdUI() = default;
    // Virtual because derived states, for a menu item or a control say, may be destroyed through a
    // CCmdUI pointer.
    virtual ~CCmdUI() = default;

    // The four setters are virtual so that a derived class can apply the state to a real menu item
    // or control, while handlers keep calling them through CCmdUI. The default arguments come from
    // the type used at the call, so an override should repeat the same ones.
    virtual void Enable(BOOL bOn = TRUE);
    // An int, not a BOOL, leaves room for a third state besides off and on; m_nCheck has the same
    // type for that reason.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    // Lets a handler that has run ask that the search go on to other targets. It only sets the
    // flag and has no counterpart that clears it.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks pTarget for the state; with no handler and bDisableIfNoHndler,
    // the command is disabled. TRUE when a handler answered.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // Set this before calling DoUpdate, since it is the id the target is asked about; 0 is just
    // the starting value.
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CWnd* m_pOther = nullptr;
    // Starts FALSE, as does m_bContinueRouting, so a new object describes a command no handler has
    // answered yet. Take care when one object is used for several commands, as these flags
    // describe a single update.
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    // What the handlers set, for an update without a menu or control.
    BOOL m_bEnabled = TRUE;
    // Unchecked unless a handler says otherwise, just as m_bEnabled starts TRUE; a handler that
    // sets nothing leaves the command enabled and unchecked.
    int m_nCheck = 0;
};

} // namespace plat
