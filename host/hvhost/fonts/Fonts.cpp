// hvhost fonts and hvhost text measure: the type manager's font table as
// drawcore builds it from a profile's font engines, and the measures of one
// text in a face at a height.
#include "Command.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>
#include <platform/base/Files.h>
#include <platform/base/Numbers.h>
#include <toolbase/CallerInstance.h>

namespace {

constexpr const char* kFontsUsage =
    "usage: hvhost fonts [--profile FILE]\n"
    "\n"
    "Lists every font of the type manager: index, face, weight class, italic,\n"
    "charset, pitch and family, the drawing bits (P positioned processor\n"
    "text, S strokes, B bitmaps) and the engine that serves it (its file as\n"
    "the profile lists it). --profile names a\n"
    "host profile with a [Font Engines] section; by default the FreeType\n"
    "engine and the stroke symbol engine are listed.\n"
    "Exit status: 0 listed, 1 drawcore refused, 2 bad usage.\n";

constexpr const char* kTextUsage = "usage: hvhost text measure FACE HEIGHT TEXT [--mtx] [--profile FILE]\n"
                                   "\n"
                                   "Measures TEXT (UTF-8) in the font drawcore picks for FACE at HEIGHT\n"
                                   "drawing units: the face picked, the extent (advance width and cell\n"
                                   "height) and the bounds (left, top, right, bottom; y down from the\n"
                                   "baseline). --mtx measures it as math text.\n"
                                   "Exit status: 0 measured, 1 drawcore refused, 2 bad usage.\n";

constexpr const char* kProfileText = "[Output Processors]\nScreen=HVSCREEN.DLL N\n"
                                     "[Font Engines]\nFreeType=VYRFT.DLL\nSymbols=VYRSYM.DLL\n";

// Answers an error report in two steps: a report without HVERR_DETAILS gets HVERR_ANSWER_DETAILS
// back and prints nothing, and the one that carries the details is written to stderr. Reports
// whose flags are exactly 0x8004 are dropped before that. A null message prints as an empty text.
int FontsReport(const _HVERRINFO* info) {
    if (info->wFlags == 0x8004)
        return 0;
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::fprintf(stderr, "hvhost: drawcore error %u: %s\n", info->wMessageID,
                 info->pszMessage ? info->pszMessage : "");
    return 0;
}

// drawcore started on a profile for the length of one command.
class Session {
public:
    // Has to succeed before T() is used. On false, error says why, and the destructor undoes just
    // the steps whose flags were set.
    bool Start(const std::string& profile, std::string& error) {
        path_ = profile;
        if (path_.empty()) {
            if (!temp_.Create(error, "hvfonts", ".ini"))
                return false;
            // The file is closed here and written again through its path. The stream is a
            // temporary, so the profile is flushed and closed at the end of that statement, before
            // the toolbase gets the path.
            temp_.Close();
            path_ = temp_.Path();
            std::ofstream(path_) << kProfileText;
        }
        // path_ is a member, so the pointer in the caller record stays valid for as long as the
        // session lives.
        _HVCALLERINFO caller{nullptr, "hvhost", path_.c_str(), FontsReport, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        // Set before ImaInit is tried, so that a refused start still ends the toolbase in the
        // destructor.
        initialised_ = true;
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started_ = ImaInit(&init, &t_) == 1;
        if (!started_)
            error = "drawcore did not start";
        return started_;
    }
    // Undoes Start in reverse order, drawcore before the toolbase. The members are destroyed after
    // this body, so the table and the path still exist during both calls.
    ~Session() {
        if (started_)
            t_.TerminateInstance();
        if (initialised_)
            TOOLBASETerminate();
    }
    const IMAFNTAB& T() const { return t_; }

private:
    plat::TempFile temp_;
    std::string path_;
    IMAFNTAB t_{};
    bool initialised_ = false;
    bool started_ = false;
};

// Takes "--profile FILE" out of the arguments.
bool TakeProfile(hvhost::Args& args, std::string& profile, std::string& error) {
    // Takes out the first --profile and its value; a second one stays among the arguments. For
    // "measure Arial 10 Hi --profile p.ini", i is 4 and entries 4 and 5 are erased, which leaves
    // the four arguments RunText expects.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--profile")
            continue;
        if (i + 1 >= args.size()) {
            error = "--profile needs a file";
            return false;
        }
        profile = args[i + 1];
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        return true;
    }
    return true;
}

// Three places in a fixed order with a dash for a bit that is not set: strokes and bitmaps without
// positioned text give "-SB".
std::string Bits(uint16_t a) {
    std::string s;
    s += (a & VYR_POSITIONED_TEXT) ? 'P' : '-';
    s += (a & VYR_STROKES) ? 'S' : '-';
    s += (a & VYR_BITMAPS) ? 'B' : '-';
    return s;
}

int RunFonts(const hvhost::Args& given) {
    hvhost::Args args = given;
    std::string profile, error;
    if (!TakeProfile(args, profile, error))
        return hvhost::UsageError("fonts", error);
    if (!args.empty())
        return hvhost::UsageError("fonts", "unknown option '" + args[0] + "'");
    Session s;
    if (!s.Start(profile, error)) {
        std::fprintf(stderr, "hvhost fonts: %s\n", error.c_str());
        return hvhost::kFailed;
    }
    const int count = s.T().GetFontCount();
    std::printf("index\tface\tweight\titalic\tcharset\tpitch\tfamily\tbits\tengine\n");
    for (int i = 0; i < count; ++i) {
        _IMAFONTINFO f{};
        // A font whose details are refused is left out, so the index column can have gaps while
        // the exit status stays kOk.
        if (!s.T().GetFontInfo(i, &f))
            continue;
        char engine[128] = "?";
        // A negative result puts the question mark back, whatever the call left in the buffer.
        if (ImaGetFontEngine(i, engine, sizeof engine) < 0)
            std::snprintf(engine, sizeof engine, "?");
        // The face is cut at 31 characters. The numbers are unpacked from shared fields: a
        // pitchAndFamily of 0x22 prints pitch 2 and family 0x20, and bits 8 to 10 of the
        // attributes are the charset, so 0x0200 there prints 2.
        std::printf("%d\t%.31s\t%d\t%s\t%d\t%d\t0x%X\t%s\t%s\n", i, f.face, f.attributes & VYR_WEIGHT_MASK,
                    (f.attributes & VYR_ITALIC) ? "yes" : "no", (f.attributes >> 8) & 7, f.pitchAndFamily & 3,
                    f.pitchAndFamily & 0xF0, Bits(f.attributes).c_str(), engine);
    }
    return hvhost::kOk;
}

int Measure(const IMAFNTAB& t, GDCHANDLE h, const std::string& text, bool mtx) {
    hvs::tagGPOINT extent{};
    hvs::tagGRECT bounds{};
    bool ok;
    if (mtx) {
        // The table's math entries can be null, so both are checked before either is called.
        if (!t.MTXGetTextExtent || !t.MTXGetTextBounds) {
            std::fprintf(stderr, "hvhost text measure: math text is not available\n");
            return hvhost::kFailed;
        }
        ok = t.MTXGetTextExtent(h, text.c_str(), &extent) &&
             t.MTXGetTextBounds(h, text.c_str(), &bounds, nullptr);
    } else {
        ok = t.GetTextExtent(h, text.c_str(), &extent) && t.GetTextBounds(h, text.c_str(), &bounds);
    }
    if (!ok) {
        std::fprintf(stderr, "hvhost text measure: drawcore could not measure the text\n");
        return hvhost::kFailed;
    }
    char face[64] = {};
    _IMAMETRICS m{};
    // Read back from the handle, so the line shows the face that was picked, which can differ from
    // the FACE asked for.
    t.GetTextMetrics(h, &m);
    t.GetTextFace(h, face);
    std::printf("face %s (%d units per height)\nextent %.6g %.6g\nbounds %.6g %.6g %.6g %.6g\n", face,
                m.unitsPerHeight, extent.x, extent.y, bounds.left, bounds.top, bounds.right, bounds.bottom);
    return hvhost::kOk;
}

int RunText(const hvhost::Args& given) {
    hvhost::Args args = given;
    std::string profile, error;
    if (!TakeProfile(args, profile, error))
        return hvhost::UsageError("text", error);
    bool mtx = false;
    // The predicate sets mtx as it matches, so one pass both removes --mtx and records it. It runs
    // before the arguments are counted, which lets the option stand anywhere.
    std::erase_if(args, [&](const std::string& a) { return a == "--mtx" ? (mtx = true) : false; });
    if (args.empty() || args[0] != "measure")
        return hvhost::UsageError("text", "expected 'measure'");
    if (args.size() != 4)
        return hvhost::UsageError("text", "expected FACE HEIGHT TEXT");
    double height = 0;
    // The negated comparison refuses a NaN along with zero and negative heights.
    if (!plat::ParseDouble(args[2], height) || !(height > 0))
        return hvhost::UsageError("text", "HEIGHT must be a positive number");
    Session s;
    if (!s.Start(profile, error)) {
        std::fprintf(stderr, "hvhost text measure: %s\n", error.c_str());
        return hvhost::kFailed;
    }
    const IMAFNTAB& t = s.T();
    GDCHANDLE h = t.CreateWindowGDC(nullptr, 0, 0);
    if (!h) {
        std::fprintf(stderr, "hvhost text measure: no drawing handle\n");
        return hvhost::kFailed;
    }
    // The handle's own pitch and family, as a drawing's text has them.
    t.SetTextFace(h, args[1].c_str());
    t.SetTextHeight(h, height);
    const int status = Measure(t, h, args[3], mtx);
    // The handle is released on success and failure alike, and before the session's destructor
    // ends drawcore at the return.
    t.DestroyGDC(h);
    return status;
}

const hvhost::Registration fontsCommand{
    {"fonts", "list the fonts of drawcore's type manager", kFontsUsage, RunFonts}};
const hvhost::Registration textCommand{
    {"text", "measure a text in a face of drawcore's type manager", kTextUsage, RunText}};

} // namespace
