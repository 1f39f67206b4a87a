// The plot-call importer's own parts: the pen table and its text form, the
// symbol sets of the stroke symbol engine, the plot state of the
// interpreter and the run context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <hviframework/HviFramework.h>

namespace plt {

inline constexpr uint16_t kModuleId = 115;
inline constexpr const char* kVersion = "5.00.22";
inline constexpr unsigned kOptionsHelpId = 14699;
inline constexpr int kPenCount = 16;
inline constexpr int kMaxDashes = 10;

// Strings.
enum : unsigned {
    kStrPenKey = 2000,
    kStrPenList = 2001,
    kStrPenWidth = 2002,
    kStrPenLabel = 2003,
    kStrInvalidValue = 2004,
    kStrWidthRange = 2005,
    kStrColourRange = 2006,
    kStrEngineFile = 2007,
    kKeyDefaults = 2008,
    kKeyForgetOptions = 2009,
    kStrFileInfoStatus = 14009,
};

// Messages.
enum : uint16_t {
    kMsgWidthRange = 2005,
    kMsgColourRange = 2006,
    kMsgNoEngine = 14600,
    kMsgEngineLoad = 14601,
    kMsgEngineEntry = 14602,
    kMsgEngineIncompatible = 14603,
    kMsgEngineOpen = 14604,
};

using Pens = HviLineBundle[kPenCount];

// The built-in pens.
void DefaultPens(Pens& pens);
// Reads one pen text into `pen`; 0 when it holds, else the message that
// broke it (the pen is then unchanged).
uint16_t ParsePen(const char* text, HviLineBundle& pen);
std::string FormatPen(const HviLineBundle& pen);
// Colour, style, width and dash count equal (dash lengths not compared).
bool SamePen(const HviLineBundle& a, const HviLineBundle& b);

// The current symbol set.
struct SymbolSet {
    char face[80] = "";
    uint16_t attributes = 260;
    uint16_t pitchAndFamily = 34;
    double aspect = 2.5309734513274;
    uint16_t alignment = 0x102;
    int32_t designHeight = 21;
};

// The stroke symbol engine, when one could be loaded.
struct Engine {
    plat::ModuleHandle module = nullptr;
    VyrFunctionTable table{};
    bool loaded = false;
};

// What one interpreter call completed.
enum class Completed { None, Polyline, Symbol };

struct PlotState {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double current[2] = {0, 0};
    double move[2] = {0, 0};
    double draw[2] = {0, 0};
    double pivot[2] = {0, 0};
    double rotation = 0;
    int pen = 0;
    bool used[kPenCount] = {};
    std::vector<double> points; // x, y pairs of the pending polyline
    size_t capacity = 500;
    bool pending = false;
    bool ended = false; // the input's end was met
    double symbol[2] = {0, 0};
    double symbolHeight = 0, symbolAngle = 0;
    std::string symbolText;
    double extent[4] = {};
    int line = 0;
    bool gathered = false;
    SymbolSet set;
};

struct PltImportContext : HviImportContext {
    Pens pens;
    Pens working;
    PlotState plot;
    Engine engine;
    bool binary = false;
    bool rawOpen = false;
    bool streamOpen = false;
    plat::HWND optionsDialog = nullptr;
    plat::HWND infoDialog = nullptr;
};

// ---- the interpreter and the import pass ----

// Every field of the plot state to its start, the symbol set "DEFAULT.SYM"
// selected.
void ResetPlot(PltImportContext* c);
// The drawing state back to its start; the extent and the used pens stay.
void ResetDrawing(PltImportContext* c);
// The whole pass over the input: header, objects, end marker.
int32_t ImportPass(PltImportContext* c);
// The format test: one interpreter call completes an object.
bool TestPass(PltImportContext* c);

// ---- symbol sets and the engine ----

void LoadEngine(PltImportContext* c);
void UnloadEngine(PltImportContext* c);
void SelectSymbolSet(PltImportContext* c, const char* operand);

// ---- options and dialogs ----

// Reads, edits and saves the pens: 1, 2 for a cancelled dialog, or the
// message that ended the step.
int32_t OptionStep(PltImportContext* c);
bool RunOptionsDialog(PltImportContext* c);
extern const plat::ResourceEntry kDialogResources[];
extern const size_t kDialogResourceCount;

// A message reported with the input's path (and line); its id is the result.
int32_t Fail(PltImportContext* c, uint16_t id, int line = 0);

} // namespace plt
