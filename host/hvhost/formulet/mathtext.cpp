// hvhost mathtext [--height H] [--align H,V] [--tabs N] TEXT: parses a label's
// math text with a fixed-metric text interface and prints the runs.
#include "Command.h"

#include <formulet/MTXContext.h>
#include <platform/base/Numbers.h>
#include <toolbase/CallerInstance.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage = "usage: hvhost mathtext [--height H] [--align H,V] [--tabs N] TEXT\n"
                     "\n"
                     "Parses TEXT as math text (backslash directives, { } groups, tabs, line feeds)\n"
                     "and prints every run: its text, baseline position, face, size, colour, weight\n"
                     "and style, then the bounding box of the whole text and where its first\n"
                     "baseline starts for an anchor at (0, 0). The text interface has fixed metrics:\n"
                     "each byte advances half the height, a box reaches 0.8 of the height above the\n"
                     "baseline and 0.2 below, and y points down.\n"
                     "\n"
                     "  --height H   text height (default 10)\n"
                     "  --align H,V  horizontal 1 left, 2 centre, 3 right; vertical 1 top,\n"
                     "               2 baseline, 3 bottom, 4 middle (default 1,2)\n"
                     "  --tabs N     tab step in character widths (default 10)\n"
                     "\n"
                     "A parse error prints its message with the place marker and exits with 1.\n";

// The complete text state, kept in one struct so that preserving and restoring it is a plain copy.
// The initial values are what a text starts with when no option changes them.
struct State {
    unsigned long color = 0;
    std::string face = "Arial";
    unsigned weight = 4, style = 0, charset = 1, pitch = 2, family = 2, horiz = 1, vert = 2;
    double height = 10;
};

// Fixed metrics, y down, nothing drawn.
class FixedTextIF : public hvs::HVTextIF {
public:
    virtual ~FixedTextIF() = default;
    State s;

    void SetColor(unsigned long c) override { s.color = c; }
    unsigned long GetColor() override { return s.color; }
    void SetFace(const char* f) override { s.face = f; }
    // Returns the length without the terminating zero, and with a null buffer does nothing else.
    // Otherwise the buffer must hold that length plus one, since its size is not passed in.
    int GetFace(char* buffer) override {
        if (buffer)
            std::memcpy(buffer, s.face.c_str(), s.face.size() + 1);
        return static_cast<int>(s.face.size());
    }
    void SetWeight(unsigned v) override { s.weight = v; }
    unsigned GetWeight() override { return s.weight; }
    void SetStyle(unsigned v) override { s.style = v; }
    unsigned GetStyle() override { return s.style; }
    void SetCharset(unsigned v) override { s.charset = v; }
    unsigned GetCharset() override { return s.charset; }
    void SetPitch(unsigned v) override { s.pitch = v; }
    unsigned GetPitch() override { return s.pitch; }
    void SetFamily(unsigned v) override { s.family = v; }
    unsigned GetFamily() override { return s.family; }
    void SetHorizAlignment(unsigned v) override { s.horiz = v; }
    unsigned GetHorizAlignment() override { return s.horiz; }
    void SetVertAlignment(unsigned v) override { s.vert = v; }
    unsigned GetVertAlignment() override { return s.vert; }
    void SetHeight(double h) override { s.height = h; }
    double GetHeight() override { return s.height; }
    // Preserved states form a stack, so nested groups come back in reverse order. A restore
    // without a matching preserve leaves the current state as it is.
    void PreserveState() override { stack.push_back(s); }
    void RestoreState() override {
        if (!stack.empty()) {
            s = stack.back();
            stack.pop_back();
        }
    }
    // The box is relative to the baseline origin with y down, hence the negative top. For "ab" at
    // height 10 it is left 0, top -8, right 10, bottom 2.
    void GetBounds(const char* text, hvs::tagGRECT& box) override {
        box = hvs::tagGRECT{0, -0.8 * s.height, Advance(text), 0.2 * s.height};
    }
    void GetExtent(const char* text, hvs::tagGPOINT& extent) override {
        extent = hvs::tagGPOINT{Advance(text), s.height};
    }
    // Uses the same fractions of the height as GetBounds and Advance; change them together, or the
    // layout will mix two sets of metrics.
    void GetMetrics(_TXTMETRICS& m) override {
        m = _TXTMETRICS{};
        m.cellHeight = s.height;
        m.descent = 0.2 * s.height;
        m.charWidth = 0.5 * s.height;
    }
    // Reports success without drawing, as only the positions are of interest here.
    bool Draw(const hvs::GPoint2&, const char*) override { return true; }

private:
    // Counts bytes and not characters, so a character of two UTF-8 bytes advances by a full
    // height.
    double Advance(const char* text) const { return 0.5 * s.height * static_cast<double>(std::strlen(text)); }
    std::vector<State> stack;
};

// Drops carriage returns and keeps the line feeds, so a message with CR LF line ends prints
// cleanly on a terminal.
std::string Unix(const char* text) {
    std::string out;
    for (; *text; ++text)
        if (*text != '\r')
            out += *text;
    return out;
}

// Asks for the details and prints the message.
int PrintError(const _HVERRINFO* info) {
    // The first report is answered with a request for details; the message is printed when the
    // report comes again with them.
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::fprintf(stderr, "hvhost mathtext: error %u: %s\n", info->wMessageID,
                 Unix(info->pszMessage ? info->pszMessage : "").c_str());
    return 0;
}

bool ParseNumber(const std::string& text, double& value) {
    return plat::ParseDouble(text, value);
}

// Prints a line of the transcript, '.' as the decimal point whatever the locale.
__attribute__((format(printf, 1, 2))) void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is formatted in full before va_end, and the finished line goes to stdout unchanged.
    const std::string line = plat::FormatCV(format, args);
    va_end(args);
    std::fputs(line.c_str(), stdout);
}

void PrintRun(int line, const hvs::CMTXSubString& run) {
    hvs::tagGPOINT p = run.GetPosition();
    Print("line %d  \"%s\"  at (%g, %g)  face \"%s\" size %g colour 0x%06lx weight %d style %d\n", line,
          run.GetTextPtr(), p.x, p.y, run.GetFacePtr(), run.GetHeight(), run.GetColor(), run.GetWeight(),
          run.GetStyle());
}

int Run(const hvhost::Args& args) {
    FixedTextIF textIF;
    double charsPerTab = 10;
    const std::string* text = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option in last place has no value and matches none of the option branches, so it is
        // taken as the text if none was given yet: "mathtext --height" lays out the word
        // "--height".
        bool hasValue = i + 1 < args.size();
        if (a == "--height" && hasValue) {
            // Written straight into the interface's state, which the context works on later, so
            // the options have to be read before the context is built.
            if (!ParseNumber(args[++i], textIF.s.height))
                return hvhost::UsageError("mathtext", "bad height");
        } else if (a == "--tabs" && hasValue) {
            if (!ParseNumber(args[++i], charsPerTab))
                return hvhost::UsageError("mathtext", "bad tab step");
        } else if (a == "--align" && hasValue) {
            unsigned h = 0, v = 0;
            char extra;
            // The trailing %c catches leftovers: "1,2" converts two fields and passes, "1,2x"
            // converts three and is refused. The range checks then keep both numbers within the
            // documented choices.
            if (std::sscanf(args[++i].c_str(), "%u,%u%c", &h, &v, &extra) != 2 || h < 1 || h > 3 || v < 1 ||
                v > 4)
                return hvhost::UsageError("mathtext", "bad alignment");
            textIF.s.horiz = h;
            textIF.s.vert = v;
        } else if (text == nullptr) {
            // Points into args, which outlives this function's use of it.
            text = &a;
        } else {
            return hvhost::UsageError("mathtext", "too many arguments");
        }
    }
    if (text == nullptr)
        return hvhost::UsageError("mathtext", "expected the text");

    _HVCALLERINFO caller{nullptr, "hvhost", "", PrintError, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    int status = hvhost::kOk;
    // The context lives inside this block, so it is gone before the toolbase is terminated below.
    // An HVException becomes a failed status here, so that TOOLBASETerminate still runs.
    try {
        hvs::CMTXContext context(textIF, charsPerTab, 7);
        std::vector<hvs::CMTXSubStringList> lines;
        // On a parse error nothing goes to stdout; the message comes from PrintError, and the
        // status alone marks the failure.
        if (context.Parse(text->c_str(), lines) != hvs::CMTXContext::MTX_OK) {
            status = hvhost::kFailed;
        } else {
            // Lines are numbered from 1 in the output, though the list counts from 0.
            for (size_t l = 0; l < lines.size(); ++l)
                for (int r = 0; r < lines[l].GetNumItems(); ++r)
                    PrintRun(static_cast<int>(l + 1), *lines[l].GetItemPtr(r));
            hvs::tagGRECT b = context.GetBBox();
            // Shows the effect of --align: the anchor is the origin, so the printed point is the
            // offset from the anchor to the start of the first baseline.
            hvs::tagGPOINT start = context.CalcLeftBaseline(hvs::tagGPOINT{0, 0});
            Print("bounds  left %g top %g right %g bottom %g\n", b.left, b.top, b.right, b.bottom);
            Print("extent  %g\n", context.GetHorizontalExtent());
            Print("baseline  (%g, %g)\n", start.x, start.y);
        }
    } catch (const HVException& e) {
        std::fprintf(stderr, "hvhost mathtext: internal error (type %d)\n", static_cast<int>(e.GetType()));
        status = hvhost::kFailed;
    }
    TOOLBASETerminate();
    return status;
}

const hvhost::Registration reg{{"mathtext", "lay out a label's math text and print its runs", kUsage, Run}};

} // namespace
