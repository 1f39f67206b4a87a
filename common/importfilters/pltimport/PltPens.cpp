// The pen table, its text form in option strings and the profile, the
// option step, and the symbol sets the stroke symbol engine provides.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PltImport.h"

#include <platform/base/Library.h>
#include <platform/base/Numbers.h>
#include <platform/base/Profile.h>
#include <platform/base/Text.h>
#include <toolbase/FileUtil.h>

namespace plt {

namespace {

// Turns pens into text and back, settles the pens for a run, and picks symbol sets through the
// stroke engine. OptionStep starts from the built-in pens, has ReadPen and ParsePen lay the option
// texts over them, runs the dialog if asked, and then saves what differs. On the engine side,
// LoadEngine fills the context's engine record, SelectSymbolSet queries it, and UnloadEngine
// closes it. Failing to load the engine is a warning and not an error, so SelectSymbolSet also has
// to work without one.
struct Colour {
    uint8_t r, g, b;
};
// The index works as three bits, 4 for red, 2 for green and 1 for blue: index 5 is red plus blue,
// {255, 0, 255}.
constexpr Colour kColours[8] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// The fields of a pen text: runs of ';' count as one separator.
std::vector<std::string> PenFields(const char* text) {
    // An empty field does not hold its place: "0;;255;" yields two fields, so a value left out
    // moves the later ones forward. For the same reason the ';' that FormatPen writes at the end
    // adds nothing.
    std::vector<std::string> out;
    std::string field;
    for (const char* p = text; *p; ++p) {
        if (*p == ';') {
            if (!field.empty())
                out.push_back(field);
            field.clear();
        } else {
            field += *p;
        }
    }
    if (!field.empty())
        out.push_back(field);
    return out;
}

std::string PenKey(int n) {
    return HviString(kStrPenKey, "Pen") + std::to_string(n);
}

} // namespace

// Indexes 8 to 15 repeat the colours of 0 to 7 with style 1 in place of 0, so index 9 is blue like
// index 1.
void DefaultPens(Pens& pens) {
    for (int i = 0; i < kPenCount; ++i) {
        HviLineBundle& p = pens[i];
        p = HviLineBundle{};
        p.red = kColours[i % 8].r;
        p.green = kColours[i % 8].g;
        p.blue = kColours[i % 8].b;
        p.style = i < 8 ? 0 : 1;
    }
}

// Expects red, green, blue, style, width and dash count, then that many dash lengths.
// "0;0;255;-1;0.25;2;0.1;0.05" has 6 + 2 = 8 fields and holds; with a count of 3 it would be one
// short and refused.
uint16_t ParsePen(const char* text, HviLineBundle& pen) {
    const std::vector<std::string> f = PenFields(text);
    HviLineBundle out = pen;
    if (f.size() < 6)
        return HVI_MSG_BAD_VALUE;
    uint8_t* colour[3] = {&out.red, &out.green, &out.blue};
    for (int k = 0; k < 3; ++k) {
        if (!HviIsNumber(f[size_t(k)].c_str()))
            return kMsgColourRange;
        // Numbers out of range are clamped and not refused: 300 becomes 255 and -5 becomes 0.
        const long v = std::strtol(f[size_t(k)].c_str(), nullptr, 10);
        *colour[k] = uint8_t(std::clamp<long>(v, 0, 255));
    }
    out.style = int32_t(std::strtol(f[3].c_str(), nullptr, 10));
    if (!HviIsNumber(f[4].c_str()))
        return kMsgWidthRange;
    const double width = std::strtod(f[4].c_str(), nullptr);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(width >= 0.0 && width <= 0.5))
        return kMsgWidthRange;
    out.width = width;
    // Stays a double until it has been compared with kMaxDashes, since converting a huge value to
    // int is undefined. 2.9 counts as 2; anything below 1, a text that is no number included,
    // means no dashes.
    const double count = std::trunc(std::strtod(f[5].c_str(), nullptr));
    out.dashCount = 0;
    std::fill(std::begin(out.dashes), std::end(out.dashes), 0.0f);
    if (count >= 1) {
        if (count > kMaxDashes)
            return HVI_MSG_BAD_VALUE;
        const int n = int(count);
        if (f.size() < size_t(6 + n))
            return HVI_MSG_BAD_VALUE;
        for (int k = 0; k < n; ++k) {
            if (!HviIsNumber(f[size_t(6 + k)].c_str()))
                return kMsgWidthRange;
            out.dashes[k] = float(std::strtod(f[size_t(6 + k)].c_str(), nullptr));
        }
        out.dashCount = n;
    }
    pen = out;
    return 0;
}

// A dashed pen is written with style -1 whatever its style field holds. The field order has to
// match what ParsePen reads.
std::string FormatPen(const HviLineBundle& pen) {
    std::string s = plat::FormatC("%d;%d;%d;%d;", int(pen.red), int(pen.green), int(pen.blue),
                                  pen.dashCount > 0 ? -1 : int(pen.style));
    s += plat::FormatC("%lf;%d;", pen.width, int(pen.dashCount));
    for (int k = 0; k < std::clamp(pen.dashCount, 0, kMaxDashes); ++k)
        s += plat::FormatC("%f;", double(pen.dashes[k]));
    return s;
}

bool SamePen(const HviLineBundle& a, const HviLineBundle& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.style == b.style &&
           a.width == b.width && a.dashCount == b.dashCount;
}

// ---- options ----

namespace {

// Reads pen n's key; false (reported) when its text is broken.
bool ReadPen(PltImportContext* c, int n) {
    char value[160];
    // A missing or empty text is no error and keeps the built-in pen that OptionStep put there. n
    // counts from 1 as in the keys, while the array counts from 0.
    if (!HviReadOptionString(c, HVI_STR_SECTION, PenKey(n).c_str(), value, sizeof value) || value[0] == '\0')
        return true;
    const uint16_t broken = ParsePen(value, c->pens[n - 1]);
    if (broken == 0)
        return true;
    HVI_REPORT(c, broken, HVI_REPORT_ERROR);
    return false;
}

void SavePens(PltImportContext* c) {
    Pens defaults;
    DefaultPens(defaults);
    const std::string section = HviString(HVI_STR_SECTION);
    for (int n = 1; n <= kPenCount; ++n) {
        const std::string key = PenKey(n);
        const bool same = SamePen(c->pens[n - 1], defaults[n - 1]);
        const std::string text = FormatPen(c->pens[n - 1]);
        // A null text deletes the key, so a pen set back to its built-in form leaves no old entry
        // behind. A failed write ends the loop, and the later keys keep their old text.
        if (!plat::WritePrivateProfileString(section.c_str(), key.c_str(), same ? nullptr : text.c_str(),
                                             c->instance->iniPath))
            return;
    }
}

} // namespace

int32_t OptionStep(PltImportContext* c) {
    char key[16];
    // The text itself is not used, as PenKey loads it again; the call tests that the string
    // resources can be read.
    if (HviLoadString(kStrPenKey, key, sizeof key) == 0)
        return Fail(c, HVI_MSG_RESOURCES);
    DefaultPens(c->pens);
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, kKeyDefaults, 0) != 0;
    for (int n = 1; n <= kPenCount; ++n) {
        // With the defaults option on, a pen is read only if HviOptionGiven reports its key; the
        // others stay built-in.
        if (defaults && !HviOptionGiven(c, PenKey(n).c_str()))
            continue;
        if (!ReadPen(c, n))
            return HVI_MSG_BAD_VALUE;
    }
    // Comes after the reads, so the dialog starts from the merged pens, and before the save, so a
    // cancelled dialog writes nothing.
    if ((c->flags & HviRequestFlag::OptionsDialog) && !RunOptionsDialog(c))
        return HviResult::OptionsCancelled;
    if (HviReadOptionInt(c, HVI_STR_SECTION, kKeyForgetOptions, 0) == 0)
        SavePens(c);
    return HviResult::Ok;
}

// ---- the engine and its symbol sets ----

namespace {

void Warn(PltImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_WARNING);
}

} // namespace

void LoadEngine(PltImportContext* c) {
    // Overwrites the record without freeing a module it may hold, so an engine already loaded must
    // go through UnloadEngine first.
    c->engine = Engine{};
    char name[64];
    if (HviLoadString(kStrEngineFile, name, sizeof name) == 0)
        return Warn(c, HVI_MSG_RESOURCES);
    char path[256];
    if (!LocateSharedFile(HviModule(), name, path, sizeof path, 0, 0))
        return Warn(c, kMsgNoEngine);
    plat::ModuleHandle module = plat::LoadModule(path, HviModule());
    if (module == nullptr)
        return Warn(c, kMsgEngineLoad);
    auto entry = reinterpret_cast<VyrInfoFunction>(plat::GetProcAddress(module, VYR_INFO_NAME));
    if (entry == nullptr) {
        plat::FreeModule(module);
        return Warn(c, kMsgEngineEntry);
    }
    HvPluginInfo block{};
    block.hostVersion = 5;
    VyrFunctionTable table{};
    // The later calls use these five entries without testing them, so a table lacking one is
    // refused here.
    if (!entry(&block, &table) || !table.OpenEngine || !table.CloseEngine || !table.EnumFonts ||
        !table.GetFontMetrics || !table.FindFontByName) {
        plat::FreeModule(module);
        return Warn(c, kMsgEngineIncompatible);
    }
    c->engine.module = module;
    c->engine.table = table;
    c->engine.loaded = true;
    if (!table.OpenEngine())
        Warn(c, kMsgEngineOpen);
}

void UnloadEngine(PltImportContext* c) {
    if (!c->engine.loaded)
        return;
    // Closing comes before freeing because the function table points into the module; the reset
    // then drops those pointers.
    c->engine.table.CloseEngine();
    plat::FreeModule(c->engine.module);
    c->engine = Engine{};
}

namespace {

// The set's record from the engine's list and its design height.
bool EngineSet(PltImportContext* c, const char* file, SymbolSet& set) {
    const VyrFunctionTable& t = c->engine.table;
    // Keeping the low 16 bits turns a result of -1 into 0xFFFF, the value taken as not found.
    const int32_t index = t.FindFontByName(file) & 0xFFFF;
    if (index == 0xFFFF)
        return false;
    const int32_t bytes = t.EnumFonts(nullptr);
    // The size is in bytes: index 3 needs room for four records.
    if (bytes <= 0 || size_t(bytes) < size_t(index + 1) * sizeof(VyrFontRecord))
        return false;
    // The extra record covers a byte count that is not a whole multiple of the record size.
    std::vector<VyrFontRecord> list(size_t(bytes) / sizeof(VyrFontRecord) + 1);
    t.EnumFonts(list.data());
    const VyrFontRecord& r = list[size_t(index)];
    plat::CopyTruncated(set.face, sizeof set.face,
                        std::string(r.face, strnlen(r.face, sizeof r.face)).c_str());
    set.attributes = r.attributes;
    set.pitchAndFamily = r.pitchAndFamily;
    set.aspect = r.aspect;
    if (t.GetFontMetrics(r.fontId, nullptr) != 0) {
        std::vector<uint8_t> details(VYR_METRICS_FIXED_BYTES + 1024);
        // Details too large for the buffer are not fetched, and the set keeps its starting design
        // height of 21.
        if (size_t(t.GetFontMetrics(r.fontId, nullptr)) <= details.size()) {
            t.GetFontMetrics(r.fontId, details.data());
            std::memcpy(&set.designHeight, details.data() + 4, 4);
        }
    }
    return true;
}

} // namespace

void SelectSymbolSet(PltImportContext* c, const char* operand) {
    SymbolSet& set = c->plot.set;
    set = SymbolSet{};
    char file[256];
    HviFileNamePart(operand, file, sizeof file);
    // "ROMANS" becomes "ROMANS.SYM", while a name with a dot stays as it is. The length test
    // leaves room for four characters and the terminator.
    if (std::strchr(file, '.') == nullptr && std::strlen(file) + 4 < sizeof file)
        std::strcat(file, ".SYM");
    if (!c->engine.loaded) {
        plat::CopyTruncated(set.face, sizeof set.face, "Arial");
        return;
    }
    if (EngineSet(c, file, set))
        return;
    set = SymbolSet{};
    HviStripExtension(file);
    // The cast is needed because toupper is undefined for negative char values.
    for (char* p = file; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    const std::string face = HviTextUndeclared(file, std::strlen(file));
    // A set the engine cannot supply gets a face built from "HV " and the upper-cased name, with
    // the other fields at their starting values.
    plat::CopyTruncated(set.face, sizeof set.face, ("HV " + face).c_str());
}

} // namespace plt
