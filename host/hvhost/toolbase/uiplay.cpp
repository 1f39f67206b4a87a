// hvhost ui play SCRIPT: toolbase's window classes under scripted input on
// the test clock, with a trace of what they tell their parent.
#include "Command.h"
#include "PlayScript.h"
#include "ToolbaseGallery.h"

#include <toolbase/MsgBox.h>
#include <toolbase/Palette.h>
#include <toolbase/Progress.h>

#include <platform/base/Files.h>
#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace hvhost {

namespace {

using namespace plat;

// Runs a parsed script one step at a time against real windows in a frame of its own and collects
// the result as text lines. RunUi reads the options and script, and Play then sets up the clock
// and frame, hands each step to RunStep and writes the lines out at the end. The lines come from
// two sides: the step functions add answers directly, while PlayFrameProc adds what the children
// send to their parent. Both meet in one Player, which the window procedure can reach only through
// g_player, so that pointer has to be set before the frame exists and stay set until it is
// destroyed.
const char kUsageText[] = "usage: hvhost ui play SCRIPT [--trace FILE] [--test-font]\n"
                          "\n"
                          "Runs toolbase's window classes under the actions of SCRIPT, one a line, on\n"
                          "the test clock, and prints what the windows tell their frame:\n"
                          "  window NAME CLASS X,Y,W,H [STYLE] [TEXT]   a child of the frame\n"
                          "  send NAME MSG WPARAM LPARAM  MSG a name or number; LPARAM a number or\n"
                          "                               ints:, doubles:, bytes:, text: or out:N\n"
                          "  mouse NAME down|up|move|dblclk X,Y   at a point of the window\n"
                          "  key NAME VK [up]             VK a number or SPACE, NEXT, PRIOR, LEFT, ...\n"
                          "  focus NAME                   advance MS        png NAME FILE\n"
                          "  respond ACTION               a responder line for the next msgbox\n"
                          "  msgbox TYPE FLAGS TEXT       progress start|title|at F|end\n"
                          "\n"
                          "Output, a line each: '= ANSWER' after a send; 'TIME CHILD MESSAGE A B' for\n"
                          "what the frame gets (WM_COMMAND CODE ID, WM_VSCROLL CODE POS, NOTIFY CODE\n"
                          "ARG); 'progress ANSWER CANCELLED SHOWN'; 'msgbox ANSWER STATE'.\n"
                          "\n"
                          "  --trace FILE   write the lines to FILE instead of standard output\n"
                          "  --test-font    draw every face with the test font\n";

constexpr const char* kPlayFrame = "HvPlayFrame";
// Children are numbered upwards from here, so the first gets 0x7100 and the second 0x7101.
// PlayFrameProc uses the same base to tell child notifications from ordinary messages.
constexpr int kFirstId = 0x7100;

// State of one run, living on Play's stack. The two maps are inverses: script steps look up a
// handle by name, while messages arrive with a handle that needs a name for the trace.
struct Player {
    std::map<std::string, HWND> windows;
    std::map<HWND, std::string> names;
    std::vector<std::string> out;
    // Kept until the run ends, so a window that holds on to a pointer from an earlier message
    // still reads live memory.
    std::deque<std::vector<uint8_t>> buffers; // what sent messages point at
    std::vector<std::string> responses;
    HWND frame = nullptr;
    uint32_t start = 0;
    // One record serves all progress steps, because pInternal has to carry over from one call of
    // the gauge to the next.
    _HVPROGRESS progress{};
    std::string failure;
};

Player* g_player = nullptr;

// Yields "?" for a handle not in the map, including null and a child that speaks while
// CreateWindowEx is still running, since MakeWindow records the name only afterwards.
std::string ChildName(HWND child) {
    auto it = g_player->names.find(child);
    return it == g_player->names.end() ? "?" : it->second;
}

void Trace(HWND child, const char* message, long long a, long long b) {
    char line[160];
    // The time is milliseconds since player.start, not the raw tick count. snprintf cuts a line
    // longer than the buffer instead of overrunning it.
    std::snprintf(line, sizeof line, "%u %s %s %lld %lld", unsigned(GetTickCount() - g_player->start),
                  ChildName(child).c_str(), message, a, b);
    g_player->out.push_back(line);
}

LRESULT PlayFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Drawing requests are answered first and leave no trace line. WM_DRAWITEM has to return TRUE
    // to say it was handled.
    if (g_player && DrawChildRequest(hwnd, message, wParam, lParam))
        return message == WM_DRAWITEM ? TRUE : 0;
    // Everything below writes through g_player, so without a player the frame falls back to
    // default handling.
    if (!g_player)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        HWND child = reinterpret_cast<HWND>(lParam);
        // With no handle in lParam, the child is looked up by the identifier in the low word of
        // wParam.
        if (!child)
            child = GetDlgItem(hwnd, LOWORD(wParam));
        // The code is in the high word and the identifier in the low one: a wParam of 0x03007101
        // is traced as 768 28929.
        Trace(child, "WM_COMMAND", HIWORD(wParam), LOWORD(wParam));
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        Trace(reinterpret_cast<HWND>(lParam), message == WM_VSCROLL ? "WM_VSCROLL" : "WM_HSCROLL",
              LOWORD(wParam), HIWORD(wParam));
        return 0;
    default:
        break;
    }
    // Notifications numbered by the child's identifier; the paint bracket
    // of a palette says nothing worth a line.
    if (message >= UINT(kFirstId) && message <= 0xFFFF) {
        // The range also covers numbers that belong to no child, so a message counts as a
        // notification only if a child with that identifier exists. Otherwise it goes on to
        // DefWindowProc.
        if (HWND child = GetDlgItem(hwnd, int(message))) {
            if (wParam != PALN_BEGINPAINT && wParam != PALN_ENDPAINT)
                Trace(child, "NOTIFY", (long long)wParam, (long long)lParam);
            return 0;
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Delivers what is queued and then paints, so the effects of one step are in the trace before the
// next begins. The limit of 100000 messages ends the loop even if a window keeps posting to
// itself.
void Pump() {
    MSG msg;
    for (int guard = 0; guard < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    UpdateAllWindows();
}

// Turns a script parameter into an LPARAM. A number is passed as it is; the other kinds are copied
// into a new buffer owned by the player, and its address is passed.
LPARAM Buffer(Player& p, const PlayParam& param) {
    std::vector<uint8_t> bytes;
    auto append = [&](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    switch (param.kind) {
    case PlayParam::Number:
        return LPARAM(param.number);
    case PlayParam::Ints:
        append(param.ints.data(), param.ints.size() * sizeof(int32_t));
        break;
    case PlayParam::Doubles:
        append(param.doubles.data(), param.doubles.size() * sizeof(double));
        break;
    case PlayParam::Bytes:
        append(param.bytes.data(), param.bytes.size());
        break;
    case PlayParam::Text:
        // The added one copies the terminating zero too, so "ab" takes 3 bytes, and 67 with the
        // spare room below.
        append(param.text.c_str(), param.text.size() + 1);
        break;
    case PlayParam::Out:
        bytes.assign(param.outSize, 0);
        break;
    }
    // Room to spare for a message that reads a whole record.
    bytes.resize(bytes.size() + 64, 0);
    p.buffers.push_back(std::move(bytes));
    // The address is taken after the last resize and the move into the deque, as growing the
    // vector could have moved its data.
    return reinterpret_cast<LPARAM>(p.buffers.back().data());
}

bool MakeWindow(Player& p, const PlayStep& s) {
    const int id = kFirstId + int(p.windows.size());
    // For a WS_CHILD window the menu argument carries the child's identifier, which is how
    // GetDlgItem finds it later.
    HWND hwnd = CreateWindowEx(0, s.cls.c_str(), s.text.c_str(), WS_CHILD | WS_VISIBLE | s.style, s.rect[0],
                               s.rect[1], s.rect[2], s.rect[3], p.frame,
                               reinterpret_cast<HMENU>(uintptr_t(id)), PLAT_THIS_MODULE(), nullptr);
    if (!hwnd) {
        p.failure = "cannot make the " + s.cls + " window '" + s.name + "'";
        return false;
    }
    p.windows[s.name] = hwnd;
    p.names[hwnd] = s.name;
    return true;
}

void SendStep(Player& p, HWND hwnd, const PlayStep& s) {
    const LPARAM lParam = Buffer(p, s.lParam);
    const LRESULT answer = SendMessage(hwnd, UINT(s.message), WPARAM(s.wParam), lParam);
    std::string line = "= " + std::to_string(static_cast<long long>(answer));
    // An out: parameter is a buffer the window writes text into. Reading stops at the first zero
    // or at outSize, so an answer that fills the buffer without a terminator is still cut at the
    // requested size.
    if (s.lParam.kind == PlayParam::Out) {
        const auto* text = reinterpret_cast<const char*>(lParam);
        line += " \"" + std::string(text, ::strnlen(text, s.lParam.outSize)) + "\"";
    }
    p.out.push_back(line);
}

void MouseStep(HWND hwnd, const PlayStep& s) {
    // For mouse steps the first two rect values are a client point of the window, while injected
    // input takes screen coordinates.
    POINT at{s.rect[0], s.rect[1]};
    ClientToScreen(hwnd, &at);
    InjectMouseMove(at);
    // Going by the tests here, 0 presses, 1 releases, 3 double-clicks and any other value only
    // moves. The move comes first, so the pointer is already at the point when the button changes.
    if (s.mouse == 0 || s.mouse == 3)
        InjectMouseButton(VK_LBUTTON, true, at);
    if (s.mouse == 1 || s.mouse == 3)
        InjectMouseButton(VK_LBUTTON, false, at);
    // The tests above have already made the first click of a double-click. This adds the second at
    // the same point, with no clock advance between them.
    if (s.mouse == 3) {
        InjectMouseButton(VK_LBUTTON, true, at);
        InjectMouseButton(VK_LBUTTON, false, at);
    }
}

// Looks through the thread's top-level windows for a visible one holding the gauge's description
// control. The callback captures nothing, so the result travels through the LPARAM.
bool ProgressShown() {
    bool shown = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) {
            if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, HVPROG_IDDESCRIPTION))
                *reinterpret_cast<bool*>(out) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

void ProgressStep(Player& p, const PlayStep& s) {
    _HVPROGRESS& r = p.progress;
    // The common fields are set afresh on each step, so the changed title of a "title" step does
    // not carry over to the next one.
    r.hParentWnd = p.frame;
    r.pszTitle = "hvhost";
    r.pszDescription = "Working";
    if (s.text == "start") {
        r.wType = HVPROG_START;
    } else if (s.text == "title") {
        r.wType = HVPROG_RETITLE;
        r.pszTitle = "hvhost (again)";
    } else if (s.text == "at") {
        r.wType = HVPROG_PROGRESS;
        r.dFraction = s.fraction;
    } else {
        // Any word other than start, title or at ends the gauge.
        r.wType = HVPROG_END;
    }
    const int answer = HVShowProgressGauge(&r);
    char line[64];
    std::snprintf(line, sizeof line, "progress %d %d %d", answer, int(r.bCancelled), ProgressShown() ? 1 : 0);
    p.out.push_back(line);
}

void MsgBoxStep(Player& p, const PlayStep& s) {
    MSGBOXEXTRA extra{};
    extra.flags = s.flags;
    extra.checkText = "Do not show this again";
    extra.menuText1 = "First item";
    extra.menuText2 = "Second item";
    extra.hInstance = PLAT_THIS_MODULE();
    std::shared_ptr<ScriptResponder> script;
    // Declared outside the block so that the responder stays in force during the HVMessageBox call
    // and is taken down when the function returns.
    std::unique_ptr<ScopedResponder> scope;
    if (!p.responses.empty()) {
        script = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Default);
        std::string text;
        for (const std::string& line : p.responses)
            text += line + "\n";
        std::string error;
        // If the lines do not parse, the error goes into the output and the box is still called,
        // without the script.
        if (script->AddText(text, &error))
            scope = std::make_unique<ScopedResponder>(script);
        else
            p.out.push_back("respond: " + error);
        // A message box uses up all the respond lines gathered so far, whether or not they parsed,
        // so the next box starts with none.
        p.responses.clear();
    }
    const int answer = HVMessageBox(p.frame, s.text.c_str(), "hvhost", s.amount, &extra);
    p.out.push_back("msgbox " + std::to_string(answer) + " " + std::to_string(extra.state));
}

// Carries out one step and returns false to stop the run, after setting p.failure. The window
// lookup is done for every verb; verbs that use no existing window ignore the null it may give.
bool RunStep(Player& p, const PlayStep& s) {
    const auto known = p.windows.find(s.name);
    HWND hwnd = known == p.windows.end() ? nullptr : known->second;
    switch (s.verb) {
    case PlayVerb::Window:
        // Returns without pumping, so messages posted during creation wait for the next step that
        // reaches Pump.
        return MakeWindow(p, s);
    case PlayVerb::Send:
        SendStep(p, hwnd, s);
        break;
    case PlayVerb::Mouse:
        MouseStep(hwnd, s);
        break;
    case PlayVerb::Key:
        // Injected keys go to the window with the focus, so the focus is moved before the key.
        SetFocus(hwnd);
        InjectKey(s.key, !s.keyUp);
        break;
    case PlayVerb::Focus:
        SetFocus(hwnd);
        break;
    case PlayVerb::Advance:
        // Only the clock moves here; the Pump below then delivers whatever is waiting.
        AdvanceTickCount(s.amount);
        break;
    case PlayVerb::Png: {
        std::string error;
        // Paints outstanding changes first, so the picture shows the state the earlier steps left.
        UpdateAllWindows();
        if (!SaveWindowAsPng(hwnd, s.text, error)) {
            p.failure = "cannot write " + s.text + ": " + error;
            return false;
        }
        break;
    }
    case PlayVerb::Respond:
        p.responses.push_back(s.text);
        break;
    case PlayVerb::MsgBox:
        MsgBoxStep(p, s);
        break;
    case PlayVerb::Progress:
        ProgressStep(p, s);
        break;
    }
    Pump();
    return true;
}

// The frame holds every child with a margin.
SIZE FrameSize(const std::vector<PlayStep>& steps) {
    // Starts from a minimum of 100 by 60. A window at 10,10 of 200 by 50 gives 220 by 70, from
    // position plus size plus 10. Beyond 4096 the frame stops growing and clips its children.
    SIZE size{100, 60};
    for (const PlayStep& s : steps)
        if (s.verb == PlayVerb::Window) {
            size.cx = std::max<LONG>(size.cx, s.rect[0] + s.rect[2] + 10);
            size.cy = std::max<LONG>(size.cy, s.rect[1] + s.rect[3] + 10);
        }
    size.cx = std::min<LONG>(size.cx, 4096);
    size.cy = std::min<LONG>(size.cy, 4096);
    return size;
}

int Play(const std::vector<PlayStep>& steps, const std::string& tracePath) {
    RegisterToolbaseWindows();
    WNDCLASS wc{};
    wc.lpfnWndProc = PlayFrameProc;
    wc.lpszClassName = kPlayFrame;
    wc.hInstance = PLAT_THIS_MODULE();
    // A class background may be a system colour index plus one instead of a brush handle; the one
    // keeps index 0 apart from null.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    RegisterClass(&wc);
    Player player;
    // Set before the frame is created, because its procedure already receives messages inside
    // CreateWindowEx.
    g_player = &player;
    // The test clock has to be in place before start is read, or the traced times would mix two
    // clocks.
    UseManualTickCount(0);
    player.start = GetTickCount();
    const SIZE size = FrameSize(steps);
    player.frame = CreateWindowEx(0, kPlayFrame, "hvhost", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  size.cx, size.cy, nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
    bool ok = player.frame != nullptr;
    if (ok) {
        SetActiveWindow(player.frame);
        Pump();
    }
    // The first step that fails ends the loop, but the cleanup and the output below still run.
    for (size_t i = 0; ok && i < steps.size(); ++i)
        ok = RunStep(player, steps[i]);
    // A script may stop with the gauge still open, and a non-null pInternal shows that. It is
    // ended while its parent frame still exists.
    if (player.progress.pInternal) {
        player.progress.wType = HVPROG_END;
        HVShowProgressGauge(&player.progress);
    }
    // Destroyed and pumped while g_player is still set, so what the children send on their way out
    // is traced too.
    DestroyWindow(player.frame);
    Pump();
    g_player = nullptr;
    UseRealTickCount();
    std::string text;
    for (const std::string& line : player.out)
        text += line + "\n";
    if (tracePath.empty()) {
        std::fputs(text.c_str(), stdout);
    } else {
        std::string error;
        // The lines are written before a failed step is reported, so the trace up to the failure
        // is kept.
        if (!WriteFileReplacing(tracePath, text, error)) {
            std::fprintf(stderr, "hvhost ui play: %s\n", error.c_str());
            return kFailed;
        }
    }
    if (!ok) {
        // Each step that returns false sets a failure text, so an empty one means the frame itself
        // was not made.
        std::fprintf(stderr, "hvhost ui play: %s\n",
                     player.failure.empty() ? "cannot make the frame" : player.failure.c_str());
        return kFailed;
    }
    return kOk;
}

int RunUi(const Args& args) {
    if (args.empty() || args[0] != "play")
        return UsageError("ui",
                          args.empty() ? "no subcommand (play)" : "unknown subcommand '" + args[0] + "'");
    std::string script, trace;
    bool testFont = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--trace") {
            if (i + 1 >= args.size())
                return UsageError("ui", "--trace needs a file");
            // Takes the next argument whatever it looks like, even with a leading dash. If the
            // option is repeated, the last file wins.
            trace = args[++i];
        } else if (args[i] == "--test-font") {
            testFont = true;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return UsageError("ui", "unknown option '" + args[i] + "'");
        } else if (script.empty()) {
            script = args[i];
        } else {
            return UsageError("ui", "one script only");
        }
    }
    if (script.empty())
        return UsageError("ui", "no script");
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hvhost ui play: cannot read the script '%s'\n", script.c_str());
        // A script that cannot be read or parsed returns kUsage, while a run that starts and then
        // fails returns kFailed.
        return kUsage;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<PlayStep> steps;
    std::string error;
    if (!ParsePlayScript(text.str(), steps, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kUsage;
    }
    if (testFont)
        UseTestFontForAllFaces(true);
    const int status = Play(steps, trace);
    // The font switch applies to all faces, so it is turned back once the run is over, whatever
    // its status.
    if (testFont)
        UseTestFontForAllFaces(false);
    return status;
}

// Ties the word "ui" to its summary, usage text and RunUi, which nothing else here calls.
const Registration kUi{{"ui", "toolbase's window classes under scripted input (ui play)", kUsageText, RunUi}};

} // namespace

} // namespace hvhost
