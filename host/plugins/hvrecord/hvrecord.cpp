// The recording output processor. Each call of one of its slots writes one
// line: the slot, its name, the arguments in order and " -> " with the
// answer. Its answers are those of the file processors unless the host
// profile's section "Options,HVRECORD" says otherwise:
//   Capabilities=N   the handshake's capability bits (default 0x0001)
//   Caps<index>=N    the answer to one output-caps query
//   Null=a,b,...     slots nulled in each handle's table copy
//   ClipBox=x1,y1,x2,y2  the device clip box slot 69 reports
//   Log=path         where the lines of non-export contexts go (appended)
// An export context writes its lines into the export file when it closes.
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <strings.h>
#include <type_traits>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/HvoProcessor.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/drawcore.h>
#include <platform/base/Files.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>

namespace {

// Host calls arrive through a function table, and nearly all of them build a Line, append their
// arguments and finish it with an answer or without one. The Line decides at construction where
// its text goes: into the export context's own buffer, into the instance's log file, or nowhere.
// An instance holds the options read from the profile and the open log, and its contexts point
// back to it, so they must be deleted before it is closed. Contexts also keep the few attributes
// that getters and capability queries answer from.
plat::ModuleHandle g_strings; // the module whose string table names the processor

constexpr const char* kSection = "Options,HVRECORD";

struct Options {
    uint16_t capabilities = 0x0001;
    // Overrides by query index. An index that is absent falls through to DefaultCaps, so an
    // override of 0 differs from having none.
    std::map<int, int32_t> caps;
    std::vector<int> nulled;
    bool hasClipBox = false;
    RECT clipBox{};
    std::string log;
};

// Owns the log file. A null log means that contexts which are not exporting write nothing.
struct Instance {
    Options options;
    std::FILE* log = nullptr;
};

// One output context, made by NewOdc and freed by DeleteODC. The instance pointer is borrowed.
struct Odc {
    Instance* inst;
    bool exporting = false;
    std::string exportFile;
    // Lines gather here while the context is open and reach the file in one write in DeleteODC.
    std::string exportLines;
    // Replaced by the export request's value; the default capability answers scale with it.
    int32_t resolution = 1000;
    // Set by SetClipPolygon and read by DefaultCaps; 0 means no clipping contours.
    int clipContours = 0;
    // The attributes kept so that getters answer what was set.
    uint32_t colours[4] = {0, 0xFFFFFF, 0, 0xFFFFFF};
    int32_t ints[8] = {1, 0, 0, 1, 1, 0, 0, 0}; // line bk mode, style, width; fill bk mode, style; map mode
    POINT fillOrigin{0, 0};
    std::vector<uint8_t> fillBitmap;
    int depth = 0;
};

Options ReadOptions(const char* ini) {
    Options o;
    if (!ini)
        return o;
    o.capabilities = static_cast<uint16_t>(plat::GetPrivateProfileInt(kSection, "Capabilities", 0x0001, ini));
    char keys[4000];
    plat::GetPrivateProfileString(kSection, nullptr, "", keys, sizeof keys, ini);
    // A null key name asks for the names of all keys in the section, each ended by a zero byte,
    // with an empty name closing the list. Stepping by the length plus one lands on the next name.
    for (const char* k = keys; *k; k += std::strlen(k) + 1) {
        // The digit test keeps out other names that start with the same four letters. "Caps88=300"
        // is stored as 300 under index 88.
        if (strncasecmp(k, "Caps", 4) == 0 && k[4] >= '0' && k[4] <= '9')
            o.caps[std::atoi(k + 4)] = static_cast<int32_t>(plat::GetPrivateProfileInt(kSection, k, 0, ini));
    }
    char value[512];
    plat::GetPrivateProfileString(kSection, "Null", "", value, sizeof value, ini);
    for (char* p = value; *p;) {
        char* end = nullptr;
        long slot = std::strtol(p, &end, 10);
        // No digits were consumed, so the rest is not a number and the scan ends; without this the
        // loop would not advance. "9, 43,x,50" yields 9 and 43 and stops at the x.
        if (end == p)
            break;
        // NewOdc writes through these numbers without a further check, so the range must be
        // enforced here. Numbers outside it are skipped and the scan goes on.
        if (slot >= 0 && slot < static_cast<long>(HVO_TABLE_SLOTS))
            o.nulled.push_back(static_cast<int>(slot));
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    plat::GetPrivateProfileString(kSection, "ClipBox", "", value, sizeof value, ini);
    RECT r{};
    // All four numbers are needed. "0,0,100" matches only three, so hasClipBox stays false and the
    // partly filled rectangle is dropped.
    if (std::sscanf(value, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) == 4) {
        o.hasClipBox = true;
        o.clipBox = r;
    }
    plat::GetPrivateProfileString(kSection, "Log", "", value, sizeof value, ini);
    o.log = value;
    return o;
}

// One log line, built argument by argument.
class Line {
public:
    // A null context is allowed and gives a silent line, which is what a failed allocation in
    // CreateExportODC leads to.
    Line(Odc* odc, int slot, const char* name) : odc_(odc), inst_(odc ? odc->inst : nullptr) {
        Start(slot, name);
    }
    // With no context the line can only go to the instance's log.
    Line(Instance* inst, int slot, const char* name) : inst_(inst) { Start(slot, name); }

    // Without a place for the line nothing is formatted: a recorder without
    // a log costs next to nothing, so drawcore's own cost can be timed.
    bool Silent() const { return !(odc_ && odc_->exporting) && !(inst_ && inst_->log); }

    // "key=" glued to the value that follows.
    Line& Key(const char* k) {
        if (silent_)
            return *this;
        Sep();
        text_ += k;
        text_ += '=';
        // Tells the next Sep to leave out its space, so Key("n").Int(3) gives " n=3".
        glue_ = true;
        return *this;
    }
    Line& Int(long long v) {
        if (silent_)
            return *this;
        Sep();
        text_ += std::to_string(v);
        return *this;
    }
    Line& Colour(uint32_t c) {
        if (silent_)
            return *this;
        // "0x", eight digits and the closing zero take 11 bytes.
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", c);
        Sep();
        text_ += b;
        return *this;
    }
    Line& Double(double v) {
        if (silent_)
            return *this;
        Sep();
        AppendDouble(v);
        return *this;
    }
    // A null string is written as an empty pair of quotes, so the log shows null and empty alike.
    Line& Text(const char* s) {
        if (silent_)
            return *this;
        Sep();
        text_ += '"';
        text_ += s ? s : "";
        text_ += '"';
        return *this;
    }
    Line& Word(const char* s) {
        if (silent_)
            return *this;
        Sep();
        text_ += s;
        return *this;
    }
    Line& Point(double x, double y) {
        if (silent_)
            return *this;
        Sep();
        AppendDouble(x);
        text_ += ',';
        AppendDouble(y);
        return *this;
    }
    // The count is written even when the array is null. Three points come out as " n=3 0,0 10,0
    // 10,5".
    Line& Points(const hvs::tagGPOINT* p, long long n) {
        if (silent_)
            return *this;
        Key("n").Int(n);
        for (long long i = 0; p && i < n; ++i)
            Point(p[i].x, p[i].y);
        return *this;
    }
    Line& Counts(const unsigned* c, int n) {
        if (silent_)
            return *this;
        Key("counts");
        // The numbers below are appended without Sep, so the glue is cleared by hand; otherwise
        // the next argument would stick to the last count. {4, 3} gives " counts=4,3".
        glue_ = false;
        for (int i = 0; c && i < n; ++i)
            text_ += (i ? "," : "") + std::to_string(c[i]);
        return *this;
    }
    Line& Rect(const hvs::tagGRECT* r) {
        if (silent_)
            return *this;
        if (!r)
            return Word("null");
        // Two corner points, so the order is left,top and then right,bottom.
        return Point(r->left, r->top).Point(r->right, r->bottom);
    }
    // Finishes the line and hands the value back unchanged, so a slot can record and return in one
    // expression. The silent path must return the same value, or logging would alter what the host
    // sees.
    template <class T> T Answer(T v) {
        if (silent_)
            return v;
        text_ += " -> ";
        glue_ = false;
        // Pointers are reduced to a word; an address would make the lines differ from run to run.
        if constexpr (std::is_pointer_v<T>)
            text_ += v ? "odc" : "null";
        else
            text_ += std::to_string(v);
        Emit();
        return v;
    }
    // Ends a line for calls that have no answer, or that have already written one as a word.
    void Done() { Emit(); }

private:
    // The choice of silence is made once, here, and not looked at again. A context's exporting
    // flag must therefore be set before a Line is built on it.
    void Start(int slot, const char* name) {
        silent_ = Silent();
        if (!silent_)
            text_ = std::to_string(slot) + ' ' + name;
    }
    void Sep() {
        if (!glue_)
            text_ += ' ';
        glue_ = false;
    }
    void AppendDouble(double v) {
        char b[32];
        // Writes the shortest digits that read back as the same double, whatever the locale: 0.1
        // stays "0.1" and 10.0 becomes "10". The longest such text is 24 characters, so 32 are
        // enough.
        auto r = std::to_chars(b, b + sizeof b, v);
        text_.append(b, r.ptr);
    }
    void Emit() {
        if (silent_)
            return;
        text_ += '\n';
        // Exporting takes precedence: such a context's lines stay out of the instance's log even
        // when one is open.
        if (odc_ && odc_->exporting) {
            odc_->exportLines += text_;
        } else if (inst_ && inst_->log) {
            std::fputs(text_.c_str(), inst_->log);
            // Flushed line by line, so the log is complete up to the last call even if the process
            // then dies.
            std::fflush(inst_->log);
        }
    }

    Odc* odc_ = nullptr;
    Instance* inst_ = nullptr;
    std::string text_;
    bool glue_ = false;
    bool silent_ = false;
};

// A plain cast without a check: the handle must be one that NewOdc made and DeleteODC has not yet
// freed.
Odc* O(HVOODC odc) {
    return static_cast<Odc*>(odc);
}

// Refuses null parameters and any protocol version other than its own, before anything is
// allocated.
HVOINSTANCE OpenInstance(const HvPluginOpenParams* params) {
    if (!params || params->version != HVO_PROTOCOL_VERSION)
        return nullptr;
    auto* inst = new (std::nothrow) Instance;
    if (!inst)
        return nullptr;
    inst->options = ReadOptions(params->iniPath);
    // If the file cannot be opened the pointer stays null and the instance works on without a log.
    if (!inst->options.log.empty())
        inst->log = std::fopen(inst->options.log.c_str(), "a");
    // The line records 1 for success; the caller receives the instance pointer.
    Line(inst, 0, "OpenInstance").Text(params->appName).Answer(1);
    return inst;
}

void CloseInstance(HVOINSTANCE h) {
    auto* inst = static_cast<Instance*>(h);
    // Must come before the file is closed, since this line still goes into it.
    Line(inst, 1, "CloseInstance").Done();
    if (inst->log)
        std::fclose(inst->log);
    delete inst;
}

// Common part of the create slots: makes the context, ties it to the instance and applies the Null
// option to the caller's copy of the table. On failed allocation the copy is left as it was.
HVOODC NewOdc(HVOINSTANCE h, HvoFunctionTable* copy) {
    auto* inst = static_cast<Instance*>(h);
    auto* odc = new (std::nothrow) Odc{};
    if (!odc)
        return nullptr;
    odc->inst = inst;
    if (copy) {
        // The table is treated as an array of pointers, so a slot number is simply an index into
        // it. This needs the table to hold nothing but pointer-sized slots in order.
        auto** slots = reinterpret_cast<void**>(copy);
        for (int s : inst->options.nulled)
            slots[s] = nullptr;
    }
    return odc;
}

HVOODC CreateWindowODC(HVOINSTANCE h, plat::HWND window, const IMAFNTAB*, HvoFunctionTable* copy) {
    Odc* o = static_cast<Odc*>(NewOdc(h, copy));
    return Line(static_cast<Instance*>(h), 3, "CreateWindowODC")
        .Word(window ? "window" : "null")
        .Answer<HVOODC>(o);
}
HVOODC CreateBeginPaintODC(HVOINSTANCE h, void*, const IMAFNTAB*, HvoFunctionTable* copy) {
    return Line(static_cast<Instance*>(h), 4, "CreateBeginPaintODC").Answer(NewOdc(h, copy));
}
HVOODC CreateMetafileODC(HVOINSTANCE h, const IMAFNTAB*, HvoFunctionTable* copy) {
    return Line(static_cast<Instance*>(h), 5, "CreateMetafileODC").Answer(NewOdc(h, copy));
}
HVOODC CreatePrinterODC(HVOINSTANCE h, const char* driver, const char* device, const char* port, const void*,
                        const IMAFNTAB*, HvoFunctionTable* copy) {
    return Line(static_cast<Instance*>(h), 6, "CreatePrinterODC")
        .Text(driver)
        .Text(device)
        .Text(port)
        .Answer(NewOdc(h, copy));
}
HVOODC CreateBitmapODC(HVOINSTANCE h, HVOODC, const IMAFNTAB*, HvoFunctionTable* copy) {
    return Line(static_cast<Instance*>(h), 7, "CreateBitmapODC").Answer(NewOdc(h, copy));
}
HVOODC CreateExportODC(HVOINSTANCE h, const char* file, HvoExportRequest* request, const IMAFNTAB*,
                       HvoFunctionTable* copy) {
    Odc* o = static_cast<Odc*>(NewOdc(h, copy));
    if (o) {
        o->exporting = true;
        o->exportFile = file ? file : "";
        // Feeds DefaultCaps: with 600 here, query 88 answers 600 and query 4 answers 5100.
        if (request)
            o->resolution = request->logicalResolution;
    }
    // Built on the context, after exporting was set, so this becomes the first line of the export
    // file. The other create slots build theirs on the instance and land in its log.
    Line line(o, 8, "CreateExportODC");
    line.Text(file);
    if (request) {
        line.Key("scale").Double(request->scale);
        line.Key("origin").Point(request->originX, request->originY);
        line.Key("resolution").Int(request->logicalResolution);
        line.Key("options").Int(request->controlOptions);
        line.Key("processor").Text(request->opEntry.name);
        line.Key("gdc").Word(request->gdc ? "set" : "null");
    }
    return line.Answer<HVOODC>(o);
}
HVOODC CreateODC(HVOINSTANCE h, void*, int32_t code, const IMAFNTAB*, HvoFunctionTable* copy) {
    return Line(static_cast<Instance*>(h), 57, "CreateODC").Int(code).Answer(NewOdc(h, copy));
}
HVOODC CreateEnhMetafileODC(HVOINSTANCE h, const IMAFNTAB*, HvoFunctionTable* copy, const hvs::tagGPOINT*,
                            int32_t a, int32_t b) {
    return Line(static_cast<Instance*>(h), 62, "CreateEnhMetafileODC").Int(a).Int(b).Answer(NewOdc(h, copy));
}

void* GetAssociatedDC(HVOODC odc) {
    // The arrow is part of the word, which gives the same layout as Answer would for a null
    // pointer.
    Line(O(odc), 9, "GetAssociatedDC").Word("-> null").Done();
    return nullptr;
}

int32_t DeleteODC(HVOODC odc) {
    Odc* o = O(odc);
    int32_t ok = 1;
    // This line has to join the others before they are written, so it cannot know how the write
    // will end. A failed write shows only in the return value.
    Line(o, 10, "DeleteODC").Answer(1);
    if (o->exporting) {
        std::string error;
        ok = plat::WriteFileReplacing(o->exportFile, o->exportLines, error) ? 1 : 0;
    }
    delete o;
    return ok;
}

// Push and pop keep only a nesting count; attributes are not saved with it.
int32_t PushODC(HVOODC odc) {
    ++O(odc)->depth;
    return Line(O(odc), 11, "PushODC").Answer(1);
}
int32_t PopODC(HVOODC odc) {
    Odc* o = O(odc);
    // A pop without a matching push answers 0 and leaves the count at 0, so it does not go
    // negative.
    if (o->depth == 0)
        return Line(o, 12, "PopODC").Answer(0);
    --o->depth;
    return Line(o, 12, "PopODC").Answer(1);
}

// Answers for queries that the profile does not override. Indexes not listed here answer 0.
int32_t DefaultCaps(Odc* o, int32_t index) {
    switch (index) {
    case 2:
        return 5;
    case 4:
    case 6:
        // 8.5 times the resolution, so 8500 with the default of 1000.
        return static_cast<int32_t>(8.5 * o->resolution);
    case 8:
    case 10:
        return INT_MAX;
    case 40:
    case 42:
        return 100;
    case 44:
        return 141;
    case 88:
    case 90:
        return o->resolution;
    case HVOCAPS_META_TYPES:
        return 3267;
    case HVOCAPS_AREAS_WHOLE:
        // Depends on the clip: 1 while no contours are set, 0 once SetClipPolygon has set some.
        // The answer can therefore change during a context's life.
        return o->clipContours > 0 ? 0 : 1;
    case HVOCAPS_USER_DASHES:
    case HVOCAPS_POINTS:
    case HVOCAPS_RESERVED_4:
    case HVOCAPS_LINE_ENDS:
    case HVOCAPS_MARKERS:
    case HVOCAPS_NO_TEXT:
    case HVOCAPS_UNDERLINE:
    case HVOCAPS_STRIKEOUT:
    case HVOCAPS_RESERVED_14:
        return 1;
    default:
        return 0;
    }
}

int32_t GetOutputCaps(HVOODC odc, int32_t index) {
    Odc* o = O(odc);
    // The profile wins over the defaults, even over those that follow the resolution: with
    // Caps88=300, query 88 answers 300 for a context at 600. A find is used because indexing the
    // map would insert entries into options shared by all contexts.
    auto it = o->inst->options.caps.find(index);
    int32_t v = it != o->inst->options.caps.end() ? it->second : DefaultCaps(o, index);
    return Line(o, 13, "GetOutputCaps").Int(index).Answer(v);
}

// Answers the previous mode, where the setters made by HVRECORD_INT answer 1; that is why this
// pair is written out by hand.
int32_t SetMapMode(HVOODC odc, int32_t mode) {
    int32_t old = O(odc)->ints[5];
    O(odc)->ints[5] = mode;
    return Line(O(odc), 14, "SetMapMode").Int(mode).Answer(old);
}
int32_t GetMapMode(HVOODC odc) {
    return Line(O(odc), 15, "GetMapMode").Answer(O(odc)->ints[5]);
}

// Shared by the four window and viewport slots. The points are only read, and either may be null,
// in which case it is left out of the line.
int32_t PointPair(HVOODC odc, int slot, const char* name, POINT* a, POINT* b) {
    Line line(O(odc), slot, name);
    if (a)
        line.Point(a->x, a->y);
    if (b)
        line.Point(b->x, b->y);
    return line.Answer(1);
}
int32_t SetWindow(HVOODC odc, POINT* o, POINT* e) {
    return PointPair(odc, 16, "SetWindow", o, e);
}
int32_t GetWindow(HVOODC odc, POINT* o, POINT* e) {
    return PointPair(odc, 17, "GetWindow", o, e);
}
int32_t SetViewport(HVOODC odc, POINT* o, POINT* e) {
    return PointPair(odc, 18, "SetViewport", o, e);
}
int32_t GetViewport(HVOODC odc, POINT* o, POINT* e) {
    return PointPair(odc, 19, "GetViewport", o, e);
}
int32_t LogToDev(HVOODC odc, POINT* in, POINT* out, int32_t n) {
    // Logical and device units are the same here, so the points are copied as they are. memmove
    // allows both pointers to name the same or overlapping arrays; a null pointer or a count of 0
    // or less copies nothing and is still answered with 1.
    if (in && out && n > 0)
        std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(n));
    return Line(O(odc), 20, "LogToDev").Int(n).Answer(1);
}
int32_t DevToLog(HVOODC odc, POINT* in, POINT* out, int32_t n) {
    if (in && out && n > 0)
        std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(n));
    return Line(O(odc), 21, "DevToLog").Int(n).Answer(1);
}

// Makes a setter at the given slot and its getter at the next: (32, FillColor, 2) gives
// SetFillColor as 32 and GetFillColor as 33, both on colours[2]. The getter writes its arrow as a
// word because Answer would print the colour in decimal.
#define HVRECORD_COLOUR(slot, Name, index)                                                                   \
    int32_t Set##Name(HVOODC odc, uint32_t c) {                                                              \
        O(odc)->colours[index] = c;                                                                          \
        return Line(O(odc), slot, "Set" #Name).Colour(c).Answer(1);                                          \
    }                                                                                                        \
    uint32_t Get##Name(HVOODC odc) {                                                                         \
        Line(O(odc), slot + 1, "Get" #Name).Word("->").Colour(O(odc)->colours[index]).Done();                \
        return O(odc)->colours[index];                                                                       \
    }
// The same pairing for plain integers. Values are kept as given, without a range check, and the
// getter can use Answer because decimal is wanted.
#define HVRECORD_INT(slot, Name, index)                                                                      \
    int32_t Set##Name(HVOODC odc, int32_t v) {                                                               \
        O(odc)->ints[index] = v;                                                                             \
        return Line(O(odc), slot, "Set" #Name).Int(v).Answer(1);                                             \
    }                                                                                                        \
    int32_t Get##Name(HVOODC odc) {                                                                          \
        return Line(O(odc), slot + 1, "Get" #Name).Answer(O(odc)->ints[index]);                              \
    }

// Each pair needs an index of its own within its array, or two attributes would overwrite each
// other. The slots run without a gap from 22 to 39, since each use takes two.
HVRECORD_COLOUR(22, LineColor, 0)
HVRECORD_COLOUR(24, LineBkColor, 1)
HVRECORD_INT(26, LineBkMode, 0)
HVRECORD_INT(28, LineStyle, 1)
HVRECORD_INT(30, LineWidth, 2)
HVRECORD_COLOUR(32, FillColor, 2)
HVRECORD_COLOUR(34, FillBkColor, 3)
HVRECORD_INT(36, FillBkMode, 3)
HVRECORD_INT(38, FillStyle, 4)

int32_t SetFillBitmap(HVOODC odc, const void* dib, int32_t length) {
    auto* b = static_cast<const uint8_t*>(dib);
    // A null pointer or a length of 0 or less leaves the earlier bitmap in place.
    if (b && length > 0)
        O(odc)->fillBitmap.assign(b, b + length);
    return Line(O(odc), 40, "SetFillBitmap").Int(length).Answer(1);
}
// Answers the size in bytes, also when out is null, so a caller can ask first and then pass a
// buffer of at least that size.
int32_t GetFillBitmap(HVOODC odc, void* out) {
    auto& b = O(odc)->fillBitmap;
    if (out && !b.empty())
        std::memcpy(out, b.data(), b.size());
    return Line(O(odc), 41, "GetFillBitmap").Answer(static_cast<int32_t>(b.size()));
}
int32_t SetFillPatternOrg(HVOODC odc, const POINT* p) {
    if (p)
        O(odc)->fillOrigin = *p;
    return Line(O(odc), 42, "SetFillPatternOrg").Point(p ? p->x : 0, p ? p->y : 0).Answer(1);
}
int32_t GetFillPatternOrg(HVOODC odc, POINT* p) {
    // The stored origin starts at 0,0, so a getter called before the setter still fills the point.
    if (p)
        *p = O(odc)->fillOrigin;
    return Line(O(odc), 43, "GetFillPatternOrg").Answer(1);
}

int32_t Polyline(HVOODC odc, const hvs::tagGPOINT* p, int32_t n) {
    return Line(O(odc), 44, "Polyline").Points(p, n).Answer(1);
}
int32_t Polygon(HVOODC odc, const hvs::tagGPOINT* p, int32_t n) {
    return Line(O(odc), 46, "Polygon").Points(p, n).Answer(1);
}
// Number of points over all contours, summed in 64 bits so that large counts do not wrap; {4, 3}
// gives 7. A null array gives 0.
long long Total(const unsigned* c, int n) {
    long long t = 0;
    for (int i = 0; c && i < n; ++i)
        t += c[i];
    return t;
}
int32_t PolyPolygon(HVOODC odc, const hvs::tagGPOINT* p, const unsigned* c, int32_t n) {
    // The points of all contours lie back to back in one array, so its length is the sum of the
    // counts.
    return Line(O(odc), 48, "PolyPolygon").Counts(c, n).Points(p, Total(c, n)).Answer(1);
}
int32_t PolyPolyline(HVOODC odc, const hvs::tagGPOINT* p, const unsigned* c, int32_t n) {
    return Line(O(odc), 63, "PolyPolyline").Counts(c, n).Points(p, Total(c, n)).Answer(1);
}
int32_t Ellipse(HVOODC odc, const hvs::tagGRECT* r) {
    return Line(O(odc), 50, "Ellipse").Rect(r).Answer(1);
}
int32_t RoundRect(HVOODC odc, const hvs::tagGRECT* r, const hvs::tagGPOINT* c) {
    // A null corner size is recorded as 0,0.
    return Line(O(odc), 51, "RoundRect").Rect(r).Point(c ? c->x : 0, c ? c->y : 0).Answer(1);
}
int32_t DrawGlyphBitmap(HVOODC odc, double x, double y, int32_t, int32_t, const void* bits,
                        const void* header, uint32_t rop) {
    Line line(O(odc), 52, "DrawGlyphBitmap");
    line.Point(x, y).Colour(rop);
    if (header) {
        VyrBitmapGlyphHeader h;
        // Copied out because the untyped pointer promises no alignment for the header's fields.
        // The pixels themselves are not recorded.
        std::memcpy(&h, header, sizeof h);
        line.Key("size").Point(h.biWidth, h.biHeight);
        line.Key("offset").Point(h.offsetX, h.offsetY);
    }
    (void)bits;
    return line.Answer(1);
}
// Writes one list of doubles after its key, the first value joined to it: {5, 6.5} under dx gives
// " dx=5 6.5".
Line& Offsets(Line& line, const char* key, const double* v, int32_t n) {
    line.Key(key);
    for (int32_t i = 0; v && i < n; ++i)
        line.Double(v[i]);
    return line;
}
// Body of both text slots, 53 and 54, which differ only in number and name.
int32_t TextAny(HVOODC odc, int slot, const char* name, hvs::tagGPOINT at, const double* dx, const double* dy,
                const char* text, int32_t n, const _IMAFONTINFO* face, double em, double width,
                int32_t rotation, uint32_t colour) {
    Line line(O(odc), slot, name);
    line.Point(at.x, at.y).Text(text).Int(n);
    if (face) {
        // The face name may fill all 32 bytes without a closing zero. The 33rd byte, zeroed here
        // and not copied over, ends it.
        char name32[33] = {};
        std::memcpy(name32, face->face, 32);
        char attributes[16];
        std::snprintf(attributes, sizeof attributes, "0x%04X", face->attributes);
        line.Key("face").Text(name32).Key("attributes").Word(attributes);
    }
    line.Key("em").Double(em).Key("width").Double(width).Key("rotation").Int(rotation).Colour(colour);
    Offsets(line, "dx", dx, n);
    Offsets(line, "dy", dy, n);
    return line.Answer(1);
}
int32_t TextOutPositioned(HVOODC odc, hvs::tagGPOINT at, const double* dx, const double* dy, const char* text,
                          int32_t n, const _IMAFONTINFO* face, double em, double width, int32_t rotation,
                          uint32_t colour) {
    return TextAny(odc, 53, "TextOutPositioned", at, dx, dy, text, n, face, em, width, rotation, colour);
}
int32_t TextOut(HVOODC odc, hvs::tagGPOINT at, const double* dx, const double* dy, const char* text,
                int32_t n, const _IMAFONTINFO* face, double em, double width, int32_t rotation,
                uint32_t colour) {
    return TextAny(odc, 54, "TextOut", at, dx, dy, text, n, face, em, width, rotation, colour);
}
int32_t Pie(HVOODC odc, const hvs::tagGRECT* r, const hvs::tagGPOINT* a, const hvs::tagGPOINT* b) {
    return Line(O(odc), 55, "Pie").Rect(r).Point(a->x, a->y).Point(b->x, b->y).Answer(1);
}
// The source rectangle and flags of a bitmap record, and the clip polygon's
// contours (-1 for none).
template <class Record> Line& Source(Line& line, const Record* b) {
    if (!b)
        return line.Word("null");
    // Joined into one string first, because separate Int calls would put spaces between the
    // numbers. The result reads like " src=0,0,16,16 flags=0".
    std::string src = std::to_string(b->srcX) + "," + std::to_string(b->srcY) + "," +
                      std::to_string(b->srcWidth) + "," + std::to_string(b->srcHeight);
    return line.Key("src").Word(src.c_str()).Key("flags").Int(b->flags);
}
Line& Clip(Line& line, const CImaPolygon* p) {
    // -1 sets a missing polygon apart from one that has no contours, which is recorded as 0.
    return line.Key("clip").Int(p ? static_cast<long long>(p->GetNumContours()) : -1);
}

int32_t DrawDIB(HVOODC odc, const hvs::tagGRECT* r, const IMADIB* b) {
    Line line(O(odc), 56, "DrawDIB");
    return Source(line.Rect(r), b).Answer(1);
}
int32_t DrawHVBitmap(HVOODC odc, const hvs::tagGRECT* r, IMABITMAP* b) {
    Line line(O(odc), 58, "DrawHVBitmap");
    return Source(line.Rect(r), b).Answer(1);
}
int32_t PointSlot(HVOODC odc, hvs::tagGPOINT p) {
    return Line(O(odc), 59, "Point").Point(p.x, p.y).Answer(1);
}

int32_t MetaData(HVOODC odc, int32_t kind, const void* data) {
    Line line(O(odc), 60, "MetaData");
    line.Int(kind);
    // Only this kind is read as a named record. For other kinds the data pointer is not touched
    // and just the number is recorded.
    if (kind == 11 && data) {
        auto* a = static_cast<const HvoNamedIdRecord*>(data);
        line.Text(a->name).Int(a->contentType).Text(a->value);
    }
    return line.Answer(1);
}
int32_t PolyMarker(HVOODC odc, hvs::tagGPOINT p, uint32_t marker, double size, const char* text) {
    return Line(O(odc), 61, "PolyMarker").Point(p.x, p.y).Int(marker).Double(size).Text(text).Answer(1);
}
int32_t DrawHVBitmapTransformed(HVOODC odc, const hvs::tagGMAT3*, const hvs::tagGRECT* r, IMABITMAP* b,
                                CImaPolygon* p) {
    Line line(O(odc), 64, "DrawHVBitmapTransformed");
    return Clip(Source(line.Rect(r), b), p).Answer(1);
}
int32_t SetClipPolygon(HVOODC odc, const CImaPolygon* p) {
    Odc* o = O(odc);
    // Remembered for the capability query on whole areas. A null polygon resets it to 0, which
    // turns that answer back to 1.
    o->clipContours = p ? static_cast<int>(p->GetNumContours()) : 0;
    Line line(o, 65, "SetClipPolygon");
    line.Int(o->clipContours);
    if (p) {
        std::vector<hvs::tagGPOINT> points;
        std::vector<unsigned> counts;
        // If the polygon cannot be broken into points, the line keeps just the number of contours.
        if (p->GetPolyPolygon(points, counts, false))
            line.Counts(counts.data(), static_cast<int>(counts.size()))
                .Points(points.data(), static_cast<long long>(points.size()));
    }
    return line.Answer(1);
}
int32_t DrawDIBTransformed(HVOODC odc, const hvs::tagGMAT3*, const hvs::tagGRECT* r, IMADIB* b,
                           CImaPolygon* p) {
    Line line(O(odc), 66, "DrawDIBTransformed");
    return Clip(Source(line.Rect(r), b), p).Answer(1);
}
void BeginPrimitive(HVOODC odc) {
    Line(O(odc), 67, "BeginPrimitive").Done();
}
void EndPrimitive(HVOODC odc) {
    Line(O(odc), 68, "EndPrimitive").Done();
}
int32_t GetDeviceClipBox(HVOODC odc, RECT* box) {
    const Options& opt = O(odc)->inst->options;
    // Without the option the box is left untouched and the answer is 0. With it the answer is 1,
    // even when box is null and nothing can be copied.
    if (opt.hasClipBox && box)
        *box = opt.clipBox;
    return Line(O(odc), 69, "GetDeviceClipBox").Answer(opt.hasClipBox ? 1 : 0);
}
int32_t PlayEnhMetafile(HVOODC odc, void*, const hvs::tagGRECT* r, const hvs::tagGMAT3*) {
    return Line(O(odc), 70, "PlayEnhMetafile").Rect(r).Answer(1);
}
int32_t PlayMetafile(HVOODC odc, void*, const hvs::tagGRECT* r, const hvs::tagGMAT3*) {
    return Line(O(odc), 71, "PlayMetafile").Rect(r).Answer(1);
}

// Declared ahead because the table contains QueryInfo, which in turn needs the table.
HvoFunctionTable MakeTable();

// The handshake comes before any instance, so its capability bits are read
// from the host's profile through the caller instance.
uint16_t HandshakeCapabilities() {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    // Without a caller the answer is the same default that ReadOptions uses, so handshake and
    // instance agree.
    if (!caller)
        return 0x0001;
    return static_cast<uint16_t>(
        plat::GetPrivateProfileInt(kSection, "Capabilities", 0x0001, caller->GetProfilePtr()));
}

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_OUTPUT_PROCESSOR.descriptionId, "Call recorder"},
    {HVPLUGIN_OUTPUT_PROCESSOR.shortNameId, "Recorder"},
};

int32_t QueryInfo(HvPluginInfo* info, HvoFunctionTable* table) {
    const HvoFunctionTable source = MakeTable();
    // g_strings must already be set, which happens when the module is attached.
    return HvPluginHandshake(info, table, &source, HVPLUGIN_OUTPUT_PROCESSOR, {HandshakeCapabilities(), 181},
                             g_strings);
}

HvoFunctionTable MakeTable() {
    // Zeroed first, so a slot that is not assigned below is null and not garbage. A new slot
    // function has to be added here to be reachable by the host.
    HvoFunctionTable t{};
    t.OpenInstance = OpenInstance;
    t.CloseInstance = CloseInstance;
    t.QueryInfo = QueryInfo;
    t.CreateWindowODC = CreateWindowODC;
    t.CreateBeginPaintODC = CreateBeginPaintODC;
    t.CreateMetafileODC = CreateMetafileODC;
    t.CreatePrinterODC = CreatePrinterODC;
    t.CreateBitmapODC = CreateBitmapODC;
    t.CreateExportODC = CreateExportODC;
    t.GetAssociatedDC = GetAssociatedDC;
    t.DeleteODC = DeleteODC;
    t.PushODC = PushODC;
    t.PopODC = PopODC;
    t.GetOutputCaps = GetOutputCaps;
    t.SetMapMode = SetMapMode;
    t.GetMapMode = GetMapMode;
    t.SetWindow = SetWindow;
    t.GetWindow = GetWindow;
    t.SetViewport = SetViewport;
    t.GetViewport = GetViewport;
    t.LogToDev = LogToDev;
    t.DevToLog = DevToLog;
    t.SetLineColor = SetLineColor;
    t.GetLineColor = GetLineColor;
    t.SetLineBkColor = SetLineBkColor;
    t.GetLineBkColor = GetLineBkColor;
    t.SetLineBkMode = SetLineBkMode;
    t.GetLineBkMode = GetLineBkMode;
    t.SetLineStyle = SetLineStyle;
    t.GetLineStyle = GetLineStyle;
    t.SetLineWidth = SetLineWidth;
    t.GetLineWidth = GetLineWidth;
    t.SetFillColor = SetFillColor;
    t.GetFillColor = GetFillColor;
    t.SetFillBkColor = SetFillBkColor;
    t.GetFillBkColor = GetFillBkColor;
    t.SetFillBkMode = SetFillBkMode;
    t.GetFillBkMode = GetFillBkMode;
    t.SetFillStyle = SetFillStyle;
    t.GetFillStyle = GetFillStyle;
    t.SetFillBitmap = SetFillBitmap;
    t.GetFillBitmap = GetFillBitmap;
    t.SetFillPatternOrg = SetFillPatternOrg;
    t.GetFillPatternOrg = GetFillPatternOrg;
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Ellipse = Ellipse;
    t.RoundRect = RoundRect;
    t.DrawGlyphBitmap = DrawGlyphBitmap;
    t.TextOutPositioned = TextOutPositioned;
    t.TextOut = TextOut;
    t.Pie = Pie;
    t.DrawDIB = DrawDIB;
    t.CreateODC = CreateODC;
    t.DrawHVBitmap = DrawHVBitmap;
    t.Point = PointSlot;
    t.MetaData = MetaData;
    t.PolyMarker = PolyMarker;
    t.CreateEnhMetafileODC = CreateEnhMetafileODC;
    t.PolyPolyline = PolyPolyline;
    t.DrawHVBitmapTransformed = DrawHVBitmapTransformed;
    t.SetClipPolygon = SetClipPolygon;
    t.DrawDIBTransformed = DrawDIBTransformed;
    t.BeginPrimitive = BeginPrimitive;
    t.EndPrimitive = EndPrimitive;
    t.GetDeviceClipBox = GetDeviceClipBox;
    t.PlayEnhMetafile = PlayEnhMetafile;
    t.PlayMetafile = PlayMetafile;
    return t;
}

} // namespace

// The one entry point exported by name; the host gets the other functions from the table it fills.
extern "C" __attribute__((visibility("default"))) int32_t HVO_INFO(HvPluginInfo* info,
                                                                   HvoFunctionTable* table) {
    return QueryInfo(info, table);
}

HV_MODULE_ATTACH(module) {
    g_strings = module;
    plat::RegisterStringTable(module, kStrings, std::size(kStrings));
    return true;
}

HV_MODULE_DETACH(module) {
    // Undoes the registration made on attach, while the module that holds the strings is still
    // loaded.
    plat::UnregisterStringTable(module);
}
