// widgetry's attribute tables from outside: the attribute file (its colour,
// line style and fill pattern sections, read as InitWidgetry reads them),
// the archives of the line style, fill pattern and typeface tables, and the
// text forms of the four bundles. drawcore runs on the recorder, which
// writes nothing.
//
// What each one checks besides "no crash, no leak":
// - the attribute file: what was read writes out and reads back the same,
//   and travels through the tables' archives unchanged;
// - an archive: a damaged one ends in the archive exception with the table
//   as it was; one that loads stores, loads back and stores the same bytes;
// - a text form: what reads writes a text that reads back to the same bundle.
#include "FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <drawcore/drawcore.h>
#include <platform/base/Library.h>
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/Bundles.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry.h>

namespace {

// A failed check names its line, then ends the run as a finding.
void Check(bool ok, int line = __builtin_LINE()) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

int Quiet(const _HVERRINFO*) {
    return 0;
}

// The caller instance and a profile with the recorder and the symbol engine.
struct Host {
    fuzz::TempFolder folder;
    std::string profile;
    std::string emptyAttrib;
    Host() {
        profile = folder.Write({"host.ini", "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n"
                                            "[Font Engines]\nSymbols=VYRSYM.DLL\n"
                                            "[Options,HVRECORD]\nCaps10009=0\nCaps10000=0\n"});
        emptyAttrib = folder.Write({"empty.ini", ""});
        // The modules drawcore loads stay loaded for the whole run: the
        // fuzzer counts coverage in each module's own counters, which must
        // not go away when drawcore ends after an input.
        const std::string lib = std::filesystem::path(plat::ProgramFileName()).parent_path() / ".." / "lib";
        for (const char* name : {"HVRECORD.DLL", "VYRSYM.DLL", "HVCACH32.DLL"}) {
            const std::string path = plat::FindModuleInFolder(lib, name);
            Check(!path.empty() && plat::LoadLibrary(path.c_str()) != nullptr);
        }
        _HVCALLERINFO caller{nullptr, "fuzz", profile.c_str(), Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

void EmptyGlobals() {
    hvc::HvcGlobals& g = hvc::Globals();
    g.colorTable.RemoveAll();
    g.lineStyleTable.RemoveAll();
    g.fillPatternTable.RemoveAll();
}

// drawcore, started once and again after every 256 inputs: starting it
// costs more than most inputs, and the styles and patterns inputs register
// must not pile up without bound.
const IMAFNTAB& Drawcore() {
    static IMAFNTAB t{};
    static int inputs = 0;
    static bool started = false;
    if (started && ++inputs % 256 == 0) {
        t.TerminateInstance();
        started = false;
    }
    if (!started) {
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started = ImaInit(&init, &t) == 1;
        Check(started);
    }
    return t;
}

// widgetry started for one input (on attrib, else an empty attribute
// file), the global tables emptied when it ends.
class Started {
public:
    explicit Started(const char* attrib = nullptr) {
        Host& host = TheHost();
        read_ =
            hvc::InitWidgetry(Drawcore(), attrib != nullptr ? attrib : host.emptyAttrib.c_str(), "", nullptr);
        if (attrib == nullptr)
            Check(read_);
    }
    ~Started() { EmptyGlobals(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool Read() const { return read_; }

private:
    bool read_ = false;
};

std::string Stored(plat::CObject& table) {
    plat::CMemFile file;
    {
        plat::CArchive ar(&file, plat::CArchive::store);
        table.Serialize(ar);
    }
    const size_t size = size_t(file.GetLength());
    plat::BYTE* bytes = file.Detach();
    std::string stored(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return stored;
}

// Loads the bytes into the table; false when they are damaged (the archive
// exception). Any other exception escapes to the fuzzer.
bool Loaded(plat::CObject& table, std::string bytes) {
    plat::CMemFile file(reinterpret_cast<plat::BYTE*>(bytes.data()), plat::UINT(bytes.size()));
    try {
        plat::CArchive ar(&file, plat::CArchive::load, 256);
        table.Serialize(ar);
    } catch (plat::CArchiveException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool SameColours(const hvc::CColorTable& a, const hvc::CColorTable& b) {
    if (a.GetSize() != b.GetSize())
        return false;
    for (plat::INT_PTR i = 0; i < a.GetSize(); ++i)
        if (std::strcmp(a[i].name, b[i].name) != 0 || a[i].rgb != b[i].rgb)
            return false;
    return true;
}

// Names as an archive gives them back: an empty one comes back "Unnamed".
bool SameName(const char* a, const char* b, bool archived) {
    if (archived && *a == '\0')
        a = "Unnamed";
    return std::strcmp(a, b) == 0;
}

bool SameLines(const hvc::CLineStyleTable& a, const hvc::CLineStyleTable& b, bool archived = false) {
    if (a.GetSize() != b.GetSize())
        return false;
    for (plat::INT_PTR i = 0; i < a.GetSize(); ++i) {
        const hvc::LINEITEM &x = a[i], &y = b[i];
        if (!SameName(x.name, y.name, archived) || x.imaStyle != y.imaStyle || x.count != y.count ||
            std::memcmp(x.dash, y.dash, sizeof x.dash) != 0)
            return false;
    }
    return true;
}

bool SamePatterns(const hvc::CFillPatternTable& a, const hvc::CFillPatternTable& b, bool archived = false) {
    if (a.GetSize() != b.GetSize())
        return false;
    for (plat::INT_PTR i = 0; i < a.GetSize(); ++i)
        if (!SameName(a[i].GetNamePtr(), b[i].GetNamePtr(), archived) || !a[i].IsDataEqual(b[i]))
            return false;
    return true;
}

[[maybe_unused]] void AttributeFile(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, "Attrib.ini");
    Started started(path.c_str());
    hvc::HvcGlobals& g = hvc::Globals();
    // A colour and a line style of every table item, as a drawing context
    // would be set from them.
    for (int i = 0; i < g.lineStyleTable.GetCount(); ++i)
        Check(g.lineStyleTable.LTtoLS(i + 1000) == g.lineStyleTable.GetImaStyle(i));
    if (!started.Read())
        return;

    // Written out and read back, the tables are what was read.
    const std::string again = folder.Path() + "/again.ini";
    Check(g.colorTable.Export(again.c_str()));
    Check(g.lineStyleTable.Export(again.c_str()));
    Check(g.fillPatternTable.Export(again.c_str()));
    hvc::CColorTable colours;
    hvc::CLineStyleTable lines;
    hvc::CFillPatternTable patterns;
    Check(colours.Import(again.c_str()) && SameColours(colours, g.colorTable));
    Check(lines.Import(again.c_str()) && SameLines(lines, g.lineStyleTable));
    Check(patterns.Import(again.c_str()) && SamePatterns(patterns, g.fillPatternTable));

    // And they travel in archives.
    hvc::CLineStyleTable lineBack;
    hvc::CFillPatternTable patternBack;
    Check(Loaded(lineBack, Stored(g.lineStyleTable)) && SameLines(g.lineStyleTable, lineBack, true));
    Check(Loaded(patternBack, Stored(g.fillPatternTable)) &&
          SamePatterns(g.fillPatternTable, patternBack, true));
}

// Damaged bytes leave the table as it was; bytes that load store, load back
// into another table the same, and store the same again.
template <class Table, class Same> void RoundTrip(Table& table, const std::string& bytes, Same same) {
    const std::string before = Stored(table);
    if (!Loaded(table, bytes)) {
        Check(Stored(table) == before);
        return;
    }
    const std::string stored = Stored(table);
    Table back;
    Check(Loaded(back, stored));
    Check(same(table, back, false));
    Check(Stored(back) == stored);
}

// The first byte picks the table; a table with one item of its own is
// loaded from the rest.
[[maybe_unused]] void Archive(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    Started started;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        hvc::CLineStyleTable t;
        hvc::LINEITEM keep{"Keep", -1, 2, {30, 10}};
        Check(t.Add(keep, true) == 0);
        RoundTrip(t, bytes, SameLines);
        break;
    }
    case 1: {
        hvc::CFillPatternTable t;
        hvc::PATITEM keep("Keep", -3, 0);
        Check(t.Add(keep, true) == 0);
        RoundTrip(t, bytes, SamePatterns);
        break;
    }
    default: {
        hvc::CFontTable t;
        hvc::FONTITEM keep{"Keep", 4, 0x22};
        Check(t.Add(keep, true) == 0);
        RoundTrip(t, bytes, [](const hvc::CFontTable& a, const hvc::CFontTable& b, bool) {
            if (a.GetSize() != b.GetSize())
                return false;
            for (plat::INT_PTR i = 0; i < a.GetSize(); ++i)
                if (std::strcmp(a[i].face, b[i].face) != 0 || a[i].attributes != b[i].attributes ||
                    a[i].pitchAndFamily != b[i].pitchAndFamily)
                    return false;
            return true;
        });
        break;
    }
    }
}

// The global tables the text forms look names up in.
const char* const kBundleAttrib = "[Colors]\nBlack=0 0 0\nSky=135 206 250\nRed=255 0 0\n"
                                  "[Line Styles]\nDash=100 50 \nDot=#2\n"
                                  "[Fill Patterns]\nDiag=!1 1 2 0 0 250 250\nHatch=11 22 44 88 11 22 44 88\n"
                                  "Solid=#-2\n";

bool SameBytes(const void* a, const void* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// The first byte picks the bundle; the rest is its text form.
[[maybe_unused]] void BundleText(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096)
        return;
    fuzz::TempFolder folder;
    const std::string attrib = folder.Write({"Attrib.ini", kBundleAttrib});
    Started started(attrib.c_str());
    Check(started.Read());
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    char out[hvc::kBundleTextSize] = {};
    switch (data[0] % 4) {
    case 0: {
        hvc::CLineStyleTable table;
        hvc::LINEBUNDLE b{}, again{};
        const int used = hvc::AsciiToLineBundle(table, text.c_str(), b);
        Check(used >= 0 && size_t(used) <= text.size());
        if (used == 0)
            return;
        hvc::LineBundleToAscii(table, b, out);
        Check(hvc::AsciiToLineBundle(table, out, again) == int(std::strlen(out)));
        Check(SameBytes(&b, &again, sizeof b));
        break;
    }
    case 1: {
        hvc::CFillPatternTable table;
        hvc::FILLBUNDLE b{}, again{};
        const int used = hvc::AsciiToFillBundle(table, text.c_str(), b);
        Check(used >= 0 && size_t(used) <= text.size());
        if (used == 0)
            return;
        // The scale is written with six digits: from then on the text holds.
        hvc::FillBundleToAscii(table, b, out);
        Check(hvc::AsciiToFillBundle(table, out, again) == int(std::strlen(out)));
        char twice[hvc::kBundleTextSize] = {};
        hvc::FillBundleToAscii(table, again, twice);
        Check(std::strcmp(out, twice) == 0);
        Check(again.pattern == b.pattern && again.foreColor == b.foreColor &&
              again.backColor == b.backColor && again.bkMode == b.bkMode);
        break;
    }
    case 2: {
        hvc::CFontTable table;
        hvc::FONTBUNDLE b{}, again{};
        if (!hvc::AsciiToFontBundle(table, text.c_str(), b))
            return;
        hvc::FontBundleToAscii(table, b, out);
        Check(hvc::AsciiToFontBundle(table, out, again));
        char twice[hvc::kBundleTextSize] = {};
        hvc::FontBundleToAscii(table, again, twice);
        Check(std::strcmp(out, twice) == 0);
        Check(again.font == b.font && again.flags == b.flags && again.color == b.color);
        break;
    }
    default: {
        hvc::CFontTable table;
        hvc::MARKERBUNDLE b{}, again{};
        if (!hvc::AsciiToMarkerBundle(table, text.c_str(), b))
            return;
        hvc::MarkerBundleToAscii(table, b, out);
        Check(hvc::AsciiToMarkerBundle(table, out, again));
        char twice[hvc::kBundleTextSize] = {};
        hvc::MarkerBundleToAscii(table, again, twice);
        Check(std::strcmp(out, twice) == 0);
        Check(again.symbolSet == b.symbolSet && again.symbol == b.symbol && again.color == b.color);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_ATTRIB_FILE)
    AttributeFile(data, size);
#elif defined(FUZZ_ATTRIB_ARCHIVE)
    Archive(data, size);
#else
    BundleText(data, size);
#endif
    return 0;
}
