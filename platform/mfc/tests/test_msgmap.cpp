// Windows with message maps: what runs for each message through a chain of
// maps, reflection to the control that sent a notification, exceptions at
// dispatch, and the objects of handles.
#include <platform/mfc/AfxWin.h>

#include <platform/base/MessageBox.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace plat;

namespace {

// The handlers append here through Note, and tests compare the whole vector, so both the order of
// calls and any extra call matter. It is one static shared by all tests, so each must start by
// clearing it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

void Note(const std::string& s) {
    Log().push_back(s);
}

constexpr UINT kCodeChange = 5;   // a control notification in WM_COMMAND
constexpr UINT kNotifyValue = 1;  // a WM_NOTIFY code
constexpr UINT kIdOwned = 100;    // handled by the base and the derived map
constexpr UINT kIdBaseOnly = 101; // handled by the base map only
constexpr UINT kIdRangeFirst = 200;
// Both ends belong to the range; the dispatch cases also try 199 and 211, which must find no
// handler.
constexpr UINT kIdRangeLast = 210;
constexpr UINT kIdChild = 300;
// The derived map gives this id the same handlers as kIdChild, so a difference in outcome comes
// from the control and its reflection entries, not from the parent.
constexpr UINT kIdPlainChild = 301;
constexpr UINT WM_APP_BASE = WM_APP + 1;
constexpr UINT WM_APP_DERIVED = WM_APP + 2;

// The lower link of the map chain. It shares kIdOwned with CDerivedWnd to show hiding, and has
// kIdBaseOnly, the mouse message and WM_APP_BASE to itself to show that a search reaches it.
class CBaseWnd : public CWnd {
public:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        Note("base lbutton " + std::to_string(nFlags) + " " + std::to_string(point.x) + "," +
             std::to_string(point.y));
    }
    afx_msg void OnOwned() { Note("base owned"); }
    afx_msg void OnBaseOnly() { Note("base only"); }
    afx_msg LRESULT OnAppBase(WPARAM wParam, LPARAM) {
        Note("base app " + std::to_string(wParam));
        // The return value becomes the result of SendMessage. It differs from the 9 of
        // OnAppDerived so that a test can tell which handler answered.
        return 7;
    }
    DECLARE_MESSAGE_MAP()
};

// The second argument links this map to the next one searched, so an entry here is reached only
// when the map of CDerivedWnd has no match.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_COMMAND(kIdOwned, &CBaseWnd::OnOwned)
ON_COMMAND(kIdBaseOnly, &CBaseWnd::OnBaseOnly)
ON_MESSAGE(WM_APP_BASE, &CBaseWnd::OnAppBase)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    afx_msg void OnOwned() { Note("derived owned"); }
    afx_msg void OnRange(UINT nID) { Note("range " + std::to_string(nID)); }
    afx_msg void OnChildChange() { Note("parent change"); }
    // The value stored through pResult is what the sender of WM_NOTIFY gets back. 11 marks the
    // parent's answer, against 22 from the reflecting control.
    afx_msg void OnChildValue(NMHDR* pNMHDR, LRESULT* pResult) {
        Note("parent value " + std::to_string(pNMHDR->idFrom));
        *pResult = 11;
    }
    // Disables the item explicitly, so the test can tell an update handler's decision from the
    // state DoUpdate leaves when there is no such handler.
    afx_msg void OnUpdateOwned(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    afx_msg LRESULT OnAppDerived(WPARAM, LPARAM lParam) {
        Note("derived app " + std::to_string(lParam));
        return 9;
    }
    DECLARE_MESSAGE_MAP()
};

// This map is searched before the base one, so its kIdOwned entry wins over the entry in CBaseWnd
// for the same id.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_COMMAND(kIdOwned, &CDerivedWnd::OnOwned)
ON_COMMAND_RANGE(kIdRangeFirst, kIdRangeLast, &CDerivedWnd::OnRange)
ON_CONTROL(kCodeChange, kIdChild, &CDerivedWnd::OnChildChange)
ON_CONTROL(kCodeChange, kIdPlainChild, &CDerivedWnd::OnChildChange)
ON_NOTIFY(kNotifyValue, kIdChild, &CDerivedWnd::OnChildValue)
ON_NOTIFY(kNotifyValue, kIdPlainChild, &CDerivedWnd::OnChildValue)
ON_UPDATE_COMMAND_UI(kIdOwned, &CDerivedWnd::OnUpdateOwned)
ON_MESSAGE(WM_APP_DERIVED, &CDerivedWnd::OnAppDerived)
END_MESSAGE_MAP()

// A control that takes its own notifications: the change plainly, the value
// through an _EX entry whose answer the test sets.
class CReflectingCtrl : public CWnd {
public:
    // The return value of OnReflectedValue: TRUE ends the notification at the control, FALSE lets
    // the parent's map see it too.
    BOOL m_bTakeValue = TRUE;
    afx_msg void OnReflectedChange() { Note("child change"); }
    // Stores 22 whether or not it takes the message. When it passes, the parent's handler runs
    // afterwards and overwrites the result with 11.
    afx_msg BOOL OnReflectedValue(NMHDR*, LRESULT* pResult) {
        Note(m_bTakeValue ? "child value taken" : "child value passed");
        *pResult = 22;
        return m_bTakeValue;
    }
    DECLARE_MESSAGE_MAP()
};

// The plain entry has a void handler and can't decline, so a match ends the message. The _EX entry
// returns BOOL and can pass the message on.
BEGIN_MESSAGE_MAP(CReflectingCtrl, CWnd)
ON_CONTROL_REFLECT(kCodeChange, &CReflectingCtrl::OnReflectedChange)
ON_NOTIFY_REFLECT_EX(kNotifyValue, &CReflectingCtrl::OnReflectedValue)
END_MESSAGE_MAP()

class MsgMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        ASSERT_TRUE(
            parent_.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, CRect(10, 10, 310, 210), nullptr, 0));
        ASSERT_TRUE(child_.Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 50, 20), &parent_, kIdChild));
        ASSERT_TRUE(
            plain_.Create(nullptr, "plain", WS_VISIBLE, CRect(0, 30, 50, 50), &parent_, kIdPlainChild));
        // Drops whatever was logged while the windows were created, so a test sees only what its
        // own messages cause.
        Log().clear();
    }
    void TearDown() override {
        // The child windows go down with their parent. The temporary objects are then cleared by
        // hand, because those made by a test body outside any dispatch would otherwise remain for
        // the next test.
        parent_.DestroyWindow();
        CWnd::DeleteTempMap();
    }

    // Packs a WM_COMMAND the way a control sends it, with the id in the low word, the code in the
    // high word and the control's handle in lParam. That handle leads reflection to the control; a
    // null from gives the lParam of a menu command.
    LRESULT SendCommand(UINT nID, UINT code, const CWnd* from) {
        return parent_.SendMessage(WM_COMMAND, MAKEWPARAM(int(nID), int(code)),
                                   from ? reinterpret_cast<LPARAM>(from->m_hWnd) : 0);
    }
    LRESULT SendNotify(const CWnd& from, UINT code) {
        // The header can live on the stack because SendMessage returns only after the message is
        // handled.
        NMHDR header{from.m_hWnd, UINT_PTR(from.GetDlgCtrlID()), code};
        return parent_.SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }

    CDerivedWnd parent_;
    CReflectingCtrl child_;
    CWnd plain_; // an object with no reflected entries
};

// One message with the log and result it must produce. An empty log means that no handler may run.
struct DispatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> log;
    LRESULT result;
};

// Joins the window fixture to the table below, so each row gets newly created windows and a
// cleared log.
class MapDispatch : public MsgMapTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(MapDispatch, RunsTheFirstEntryAlongTheChain) {
    const DispatchCase& c = GetParam();
    LRESULT result = parent_.SendMessage(c.message, c.wParam, c.lParam);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(result, c.result);
}

// A handled command answers 1 and an unhandled one 0, while ON_MESSAGE handlers give their own
// result. MAKELPARAM(-3, 40) stores -3 as the 16-bit word 0xFFFD, which has to be widened with its
// sign to come out as -3 again. The accelerator row puts 1 in the high word, and ON_COMMAND must
// still match it.
const DispatchCase kDispatchCases[] = {
    {"DerivedEntryHidesBase", WM_COMMAND, kIdOwned, 0, {"derived owned"}, 1},
    {"BaseEntryThroughChain", WM_COMMAND, kIdBaseOnly, 0, {"base only"}, 1},
    {"RangeFirst", WM_COMMAND, kIdRangeFirst, 0, {"range 200"}, 1},
    {"RangeLast", WM_COMMAND, kIdRangeLast, 0, {"range 210"}, 1},
    {"BelowRange", WM_COMMAND, kIdRangeFirst - 1, 0, {}, 0},
    {"AboveRange", WM_COMMAND, kIdRangeLast + 1, 0, {}, 0},
    {"AcceleratorCodeIsACommand", WM_COMMAND, MAKEWPARAM(int(kIdOwned), 1), 0, {"derived owned"}, 1},
    {"BaseMouseHandlerGetsSignedPoint",
     WM_LBUTTONDOWN,
     MK_LBUTTON,
     MAKELPARAM(-3, 40),
     {"base lbutton 1 -3,40"},
     0},
    {"BaseMessage", WM_APP_BASE, 4, 0, {"base app 4"}, 7},
    {"DerivedMessage", WM_APP_DERIVED, 0, 6, {"derived app 6"}, 9},
    {"UnmappedGoesToDefault", WM_APP + 9, 0, 0, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Maps, MapDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parent maps the same code and id to OnChildChange, so the missing "parent change" shows that
// the control's handler ended the message.
TEST_F(MsgMapTest, PlainReflectedCommandEndsTheMessage) {
    EXPECT_EQ(SendCommand(kIdChild, kCodeChange, &child_), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"child change"}));
}

// plain_ has no reflected entries, so the search goes on to the parent's own map and its handler
// answers.
TEST_F(MsgMapTest, ControlWithoutReflectionLeavesTheParentItsMap) {
    EXPECT_EQ(SendCommand(kIdPlainChild, kCodeChange, &plain_), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"parent change"}));
}

TEST_F(MsgMapTest, ReflectedExNotificationAnswersWhetherTheParentRuns) {
    struct Case {
        BOOL take;
        std::vector<std::string> log;
        LRESULT result;
    };
    const Case cases[] = {
        {TRUE, {"child value taken"}, 22},
        {FALSE, {"child value passed", "parent value 300"}, 11},
    };
    // With TRUE the control's 22 is the answer and the parent is not called. With FALSE both
    // handlers run, the control first, and the parent's 11 replaces the 22.
    for (const Case& c : cases) {
        Log().clear();
        child_.m_bTakeValue = c.take;
        EXPECT_EQ(SendNotify(child_, kNotifyValue), c.result) << c.take;
        EXPECT_EQ(Log(), c.log) << c.take;
    }
}

TEST_F(MsgMapTest, NotifyWithoutHeaderIsLeftToDefault) {
    // With lParam 0 there is no NMHDR to read, so neither the control nor the parent's entry for
    // kIdChild may be called.
    EXPECT_EQ(parent_.SendMessage(WM_NOTIFY, kIdChild, 0), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(MsgMapTest, UpdateHandlerDecidesAndMissingOneDisables) {
    CCmdUI owned;
    owned.m_nID = kIdOwned;
    // DoUpdate returns whether an update handler ran, not whether the item is enabled: here it is
    // TRUE although the handler disabled the item.
    EXPECT_TRUE(owned.DoUpdate(&parent_, TRUE));
    EXPECT_FALSE(owned.m_bEnabled);

    CCmdUI baseOnly; // a command handler but no update handler: stays enabled
    baseOnly.m_nID = kIdBaseOnly;
    EXPECT_FALSE(baseOnly.DoUpdate(&parent_, TRUE));
    EXPECT_TRUE(baseOnly.m_bEnabled);

    CCmdUI none;
    // This id is in neither map. With TRUE as the second argument, an item that has no command
    // handler is disabled.
    none.m_nID = 999;
    EXPECT_FALSE(none.DoUpdate(&parent_, TRUE));
    EXPECT_FALSE(none.m_bEnabled);
}

TEST_F(MsgMapTest, HandlerInfoFindsWithoutCalling) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    // Passing an info block turns the call into a query: it names the object that would handle
    // command 203, and the empty log proves that OnRange was not run.
    EXPECT_TRUE(parent_.OnCmdMsg(kIdRangeFirst + 3, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &parent_);
    EXPECT_TRUE(Log().empty());
}

// ---- exceptions at dispatch ----

enum class Throw { User, File, Memory };

// Throws from its WM_CREATE handler, so the exception has to be stopped by the message dispatch
// before creation can report failure.
class CThrowingWnd : public CWnd {
public:
    explicit CThrowingWnd(Throw what) : m_what(what) {}
    afx_msg int OnCreate(LPCREATESTRUCT) {
        // Each case leaves by an exception, so none runs on into the next. The return of 0, which
        // would let creation go on, is not reached for the three values of Throw.
        switch (m_what) {
        case Throw::User:
            AfxThrowUserException();
        case Throw::File:
            AfxThrowFileException(CFileException::fileNotFound, 2, "missing.dat");
        case Throw::Memory:
            throw std::bad_alloc();
        }
        return 0;
    }
    Throw m_what;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

struct ThrowCase {
    const char* name;
    Throw what;
    // How many message boxes the exception must raise. With 0, textPart is not looked at.
    int boxes;
    const char* textPart;
};

// Printed by name, so test listings hold no addresses.
void PrintTo(const ThrowCase& c, std::ostream* os) {
    *os << c.name;
}

class DispatchException : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(DispatchException, ReachesTheResponderAndFailsCreation) {
    const ThrowCase& c = GetParam();
    std::vector<MessageBoxRequest> boxes;
    // Takes the place of the real message box, so nothing waits for a user. It records each
    // request and answers IDOK at once.
    MessageBoxResponder old = SetMessageBoxResponder([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    CThrowingWnd wnd(c.what);
    // The exception must not escape from here: creation returns false and the object is left
    // without a handle.
    EXPECT_FALSE(wnd.CreateEx(0, nullptr, "thrower", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    // Put back before the ASSERT, which can leave the function early. The responder refers to the
    // local vector boxes and must not stay installed after it is gone.
    SetMessageBoxResponder(old);
    ASSERT_EQ(int(boxes.size()), c.boxes);
    if (c.boxes) {
        EXPECT_NE(boxes[0].text.find(c.textPart), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
}

// A user exception ends the operation without a box. The file case looks for the name passed to
// the throw, and std::bad_alloc, which is not an MFC exception, must still be reported with a text
// that mentions memory.
INSTANTIATE_TEST_SUITE_P(Throws, DispatchException,
                         ::testing::Values(ThrowCase{"UserIsSilent", Throw::User, 0, ""},
                                           ThrowCase{"FileException", Throw::File, 1, "missing.dat"},
                                           ThrowCase{"BadAlloc", Throw::Memory, 1, "memory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- objects of handles ----

TEST_F(MsgMapTest, AttachRefusesWhatIsNotItsToTake) {
    // This object has no window yet, so the three refusals that follow are due to the handle and
    // not to the object.
    CWnd other;
    EXPECT_FALSE(other.Attach(nullptr));
    EXPECT_FALSE(other.Attach(child_.m_hWnd)); // owned by child_
    EXPECT_FALSE(other.Attach(reinterpret_cast<HWND>(uintptr_t(0x7FFF0))));
    EXPECT_FALSE(child_.Attach(plain_.m_hWnd)); // child_ has a window already
    // The refused attempts must leave the existing link between handle and object as it was.
    EXPECT_EQ(CWnd::FromHandlePermanent(child_.m_hWnd), &child_);
}

TEST_F(MsgMapTest, DetachLeavesTheWindowAndFromHandleMakesATemporary) {
    // Detach breaks the link between object and handle but leaves the window alive, so the
    // permanent lookup finds nothing and FromHandle has to make another object.
    HWND hWnd = plain_.Detach();
    ASSERT_TRUE(IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    CWnd* temp = CWnd::FromHandle(hWnd);
    ASSERT_NE(temp, nullptr);
    EXPECT_NE(temp, &plain_);
    EXPECT_EQ(temp->m_hWnd, hWnd);
    // Made outside any dispatch, it outlives the dispatches that follow.
    parent_.SendMessage(WM_APP_BASE, 1, 0);
    EXPECT_EQ(CWnd::FromHandle(hWnd), temp);
    EXPECT_EQ(temp->GetDlgCtrlID(), int(kIdPlainChild));
    // Attaching works although a temporary object exists for the handle. From then on FromHandle
    // returns the permanent one, and temp is not used again.
    EXPECT_TRUE(plain_.Attach(hWnd));
    EXPECT_EQ(CWnd::FromHandle(hWnd), &plain_);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

// Sends itself the same message from inside its handler, to check that a nested dispatch neither
// replaces nor frees the temporary object that the outer one is using.
class CTempProbeWnd : public CWnd {
public:
    HWND m_hWndOther = nullptr;
    CWnd* m_pSeen = nullptr;
    // depth counts the nested sends still to make: starting at 3, the handler runs four times,
    // with 3, 2, 1 and 0. The first run stores the object and the inner ones must get the same
    // pointer.
    afx_msg LRESULT OnProbe(WPARAM depth, LPARAM) {
        CWnd* temp = CWnd::FromHandle(m_hWndOther);
        if (m_pSeen) {
            EXPECT_EQ(temp, m_pSeen); // the same object while the outer dispatch runs
        }
        m_pSeen = temp;
        if (depth > 0)
            SendMessage(WM_APP_BASE, depth - 1, 0);
        // Reads through the pointer after the inner send has returned, which would go wrong if
        // each dispatch cleared the temporaries at its end.
        EXPECT_EQ(temp->m_hWnd, m_hWndOther); // still alive after the inner dispatch
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTempProbeWnd, CWnd)
ON_MESSAGE(WM_APP_BASE, &CTempProbeWnd::OnProbe)
END_MESSAGE_MAP()

TEST_F(MsgMapTest, TemporariesLiveUntilTheOutermostDispatchReturns) {
    CTempProbeWnd probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, "probe", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    // Detaching leaves a live window with no permanent object, so FromHandle in the probe has to
    // make a temporary one.
    probe.m_hWndOther = other.Detach();
    probe.SendMessage(WM_APP_BASE, 3, 0);
    // The temporary's life ended with the outermost dispatch, so the pointer is only compared with
    // null here and not followed.
    EXPECT_NE(probe.m_pSeen, nullptr);
    ::plat::DestroyWindow(probe.m_hWndOther);
}

// Records what each scroll message hands its handler.
class CScrollHostWnd : public CWnd {
public:
    // Holds copies taken while the handler runs, because the bar object may be a temporary that is
    // gone when the test looks at the record.
    struct Seen {
        UINT code;
        CScrollBar* bar;
        HWND barWindow; // the bar's window while the handler runs
        bool sameAsFromHandle;
    };
    std::vector<Seen> m_seen;
    afx_msg void OnHScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) { Record(nSBCode, pScrollBar); }
    afx_msg void OnVScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) { Record(nSBCode, pScrollBar); }
    void Record(UINT code, CScrollBar* bar) {
        // The handler's arguments don't include the raw handle, so it is taken from the message
        // being dispatched.
        const HWND lParam = reinterpret_cast<HWND>(AfxGetCurrentMessage()->lParam);
        // For the window's own bar lParam is null; FromHandle then returns null, which equals the
        // null bar, so sameAsFromHandle is true in that case too.
        m_seen.push_back({code, bar, bar ? bar->m_hWnd : nullptr, bar == CWnd::FromHandle(lParam)});
        if (bar) {
            EXPECT_TRUE(bar->IsKindOf(RUNTIME_CLASS(CScrollBar)));
            EXPECT_EQ(bar->GetDlgCtrlID(), ::plat::GetDlgCtrlID(lParam));
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScrollHostWnd, CWnd)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST_F(MsgMapTest, ScrollHandlersGetAScrollBarObjectForEveryControl) {
    CScrollHostWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200), nullptr, 0));
    // Creates the controls through the plain window function, so they start with no CWnd object.
    // For a child window the menu argument carries the control id.
    auto make = [&](const char* cls, int id) {
        return ::plat::CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 16, host.m_hWnd,
                                      reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    };
    HWND bare = make("SCROLLBAR", 401);    // no object of its own
    // Window class names ignore case, so this is the same kind of control as the one above.
    HWND wrapped = make("ScrollBar", 402); // a permanent CScrollBar
    HWND otherKind = make("STATIC", 403);  // an object of another class, as an up-down's would be
    CScrollBar bar;
    ASSERT_TRUE(bar.Attach(wrapped));
    CWnd other;
    ASSERT_TRUE(other.Attach(otherKind));
    struct Case {
        const char* name;
        UINT message;
        HWND control;
        // A wrong object shows up here only when this is set; the other rows rely on the null,
        // barWindow and sameAsFromHandle checks.
        CScrollBar* expected; // null: any object but the control's own
        bool null;
        bool sameAsFromHandle;
    } const cases[] = {
        {"a bare scroll bar", WM_HSCROLL, bare, nullptr, false, true},
        {"a wrapped scroll bar", WM_VSCROLL, wrapped, &bar, false, true},
        {"another kind of control", WM_VSCROLL, otherKind, nullptr, false, false},
        {"the window's own bar", WM_HSCROLL, nullptr, nullptr, true, true},
    };
    for (const Case& c : cases) {
        host.m_seen.clear();
        host.SendMessage(c.message, SB_LINEDOWN, reinterpret_cast<LPARAM>(c.control));
        ASSERT_EQ(host.m_seen.size(), 1u) << c.name;
        const auto& seen = host.m_seen[0];
        EXPECT_EQ(seen.code, UINT(SB_LINEDOWN)) << c.name;
        EXPECT_EQ(seen.bar == nullptr, c.null) << c.name;
        EXPECT_EQ(seen.barWindow, c.control) << c.name;
        if (c.expected) {
            EXPECT_EQ(seen.bar, c.expected) << c.name;
        }
        EXPECT_EQ(seen.sameAsFromHandle, c.sameAsFromHandle) << c.name;
    }
    // Lending the handler a scroll bar object must not have displaced the permanent object of the
    // control.
    EXPECT_EQ(CWnd::FromHandle(otherKind), &other);
    // Both objects give up their handles first, so neither is tied to a window when the host takes
    // its children down.
    bar.Detach();
    other.Detach();
    host.DestroyWindow();
}

// Deletes itself when its window ends, so it must be created with new and not be touched after the
// window is destroyed. The flag lives outside the object so that it can still be read then.
class CSelfDeletingWnd : public CWnd {
public:
    explicit CSelfDeletingWnd(bool* deleted) : m_pDeleted(deleted) {}
    ~CSelfDeletingWnd() override { *m_pDeleted = true; }
    void PostNcDestroy() override { delete this; }
    bool* m_pDeleted;
};

TEST_F(MsgMapTest, LastMessageDetachesAndRunsPostNcDestroy) {
    bool deleted = false;
    auto* wnd = new CSelfDeletingWnd(&deleted);
    ASSERT_TRUE(wnd->Create(nullptr, "self", WS_VISIBLE, CRect(0, 0, 5, 5), &parent_, 400));
    // The handle is copied now because wnd no longer exists once the window is destroyed.
    HWND hWnd = wnd->m_hWnd;
    ::plat::DestroyWindow(hWnd);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

// ---- subclassing and default processing ----

std::vector<UINT>& OldProcSeen() {
    static std::vector<UINT> seen;
    return seen;
}

LRESULT OldProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Window creation and destruction send system messages here too. Recording from WM_APP upward
    // keeps them out of the comparison.
    if (message >= WM_APP)
        OldProcSeen().push_back(message);
    // A distinct answer for a message that CSubclassWnd does not map, to show that the old
    // procedure's result reaches the sender unchanged.
    if (message == WM_APP_DERIVED)
        return 55;
    return DefWindowProc(hWnd, message, wParam, lParam);
}

class CSubclassWnd : public CWnd {
public:
    afx_msg LRESULT OnAppBase(WPARAM, LPARAM) {
        Note("map");
        // Default hands the current message on to the procedure the window had before subclassing.
        // That one answers 0 for WM_APP_BASE, so the sender gets 1, which shows that both ran.
        return Default() + 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSubclassWnd, CWnd)
ON_MESSAGE(WM_APP_BASE, &CSubclassWnd::OnAppBase)
END_MESSAGE_MAP()

TEST_F(MsgMapTest, SubclassedWindowRunsTheMapThenTheOldProcedure) {
    // The vector is static and outlives a test, so entries from an earlier run have to go.
    OldProcSeen().clear();
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &OldProc;
    wc.lpszClassName = "MsgMapOldProc";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND hWnd = CreateWindowEx(0, "MsgMapOldProc", "", WS_CHILD, 0, 0, 5, 5, parent_.m_hWnd,
                               reinterpret_cast<HMENU>(uintptr_t(500)), nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);

    CSubclassWnd wnd;
    // Finds the child of parent_ with id 500, attaches the object to it and puts the message map
    // in front of OldProc.
    ASSERT_TRUE(wnd.SubclassDlgItem(500, &parent_));
    EXPECT_EQ(SendMessage(hWnd, WM_APP_BASE, 0, 0), 1); // map, then Default's old-procedure answer 0
    EXPECT_EQ(SendMessage(hWnd, WM_APP_DERIVED, 0, 0), 55);
    EXPECT_EQ(Log(), (std::vector<std::string>{"map"}));
    // Both messages reached the old procedure: the first through Default in the handler, the
    // second because the map has no entry for it.
    EXPECT_EQ(OldProcSeen(), (std::vector<UINT>{WM_APP_BASE, WM_APP_DERIVED}));

    EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    // The window must have its original procedure back, so the next message adds nothing to the
    // log.
    EXPECT_EQ(GetWindowLongPtr(hWnd, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&OldProc));
    SendMessage(hWnd, WM_APP_BASE, 0, 0);
    EXPECT_EQ(Log().size(), 1u);
    // The window has to go before its class, because a class can't be unregistered while a window
    // of it exists.
    DestroyWindow(hWnd);
    UnregisterClass("MsgMapOldProc", nullptr);
}

// ---- the walk before dispatch ----

class CPreTranslateWnd : public CWnd {
public:
    explicit CPreTranslateWnd(const char* name, bool take) : m_name(name), m_take(take) {}
    // Logs before answering, so the log lists each window that was asked, including the one whose
    // TRUE ends the walk.
    BOOL PreTranslateMessage(MSG*) override {
        Note(m_name);
        return m_take;
    }
    const char* m_name;
    bool m_take;
};

TEST(PreTranslate, WalksFromTheTargetUpToTheStop) {
    struct Case {
        const char* name;
        bool childTakes, middleTakes, topTakes;
        // Makes middle the stop window in place of top. The stop window is still asked, but
        // nothing above it is.
        bool stopAtMiddle;
        std::vector<std::string> log;
        BOOL taken;
    };
    const Case cases[] = {
        {"ChildTakes", true, false, false, false, {"child"}, TRUE},
        {"TopTakes", false, false, true, false, {"child", "middle", "top"}, TRUE},
        {"StopsAtMiddle", false, false, true, true, {"child", "middle"}, FALSE},
        {"MiddleTakesAtStop", false, true, true, true, {"child", "middle"}, TRUE},
    };
    for (const Case& c : cases) {
        Log().clear();
        // Declared from parent to child, so the objects are destroyed in the opposite order, child
        // first.
        CPreTranslateWnd top("top", c.topTakes), middle("middle", c.middleTakes),
            child("child", c.childTakes);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
        ASSERT_TRUE(middle.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 40, 40), &top, 1));
        ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 30, 30), &middle, 2));
        // The message is addressed to the innermost window, where the walk starts before it climbs
        // through the parents.
        MSG msg{child.m_hWnd, WM_KEYDOWN, 13, 0, 0, {0, 0}};
        EXPECT_EQ(CWnd::WalkPreTranslateTree(c.stopAtMiddle ? middle.m_hWnd : top.m_hWnd, &msg), c.taken)
            << c.name;
        EXPECT_EQ(Log(), c.log) << c.name;
    }
}

} // namespace
