// The probe host of one output processor and its script.
#include <testkit/HvoProbe.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include <drawcore/Fonts.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaPolygon.h>
#include <geoxform/Datum.h>
#include <geoxform/Georef.h>
#include <geoxform/Projection.h>
#include <platform/base/Library.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/GdiTypes.h>
#include <shapemath/Geometry.h>
#include <toolbase/CallerInstance.h>

namespace testkit {

namespace {

// The service functions are plain function pointers that get no pointer to the probe, so the
// answers they give live here. The script's setup calls fill it in.
HvoProbe::Stand g_stand;
// The probe that Notify works for, as the callback brings no pointer to it. With two probes alive,
// the one built last receives the notifications.
HvoProbe* g_current = nullptr;

// ---- the service stand-in --------------------------------------------------

hvs::GMat3& M3(hvs::tagGMAT3* m) {
    // Views the plain record as the class derived from it, so the services can use the class's
    // matrix methods on the processor's own matrix.
    return static_cast<hvs::GMat3&>(*m);
}

void IdentityGMat3(hvs::tagGMAT3* m) {
    M3(m).SetIdentity();
}

// A nonzero post applies the step after the matrix's present transform, zero before it; ScaleGMat3
// reads the flag the same way.
int32_t TranslateGMat3(hvs::tagGMAT3* m, double dx, double dy, double dz, int32_t post) {
    post ? M3(m).PostTranslate(dx, dy, dz) : M3(m).PreTranslate(dx, dy, dz);
    return 1;
}

int32_t ScaleGMat3(hvs::tagGMAT3* m, double sx, double sy, double sz, int32_t post) {
    post ? M3(m).PostScale(sx, sy, sz) : M3(m).PreScale(sx, sy, sz);
    return 1;
}

// Format 0 succeeds without touching the output. Format 17 treats both arrays as GPoint2 and needs
// a count of zero or more. Other formats are refused with 0.
int32_t TransformPoints(const hvs::tagGMAT3* m, const void* in, void* out, int32_t count, int32_t format) {
    if (format == 0)
        return 1;
    if (format != 17 || count < 0)
        return 0;
    static_cast<const hvs::GMat3&>(*m).Transform(static_cast<const hvs::GPoint2*>(in),
                                                 static_cast<hvs::GPoint2*>(out), count);
    return 1;
}

double GetLineScale(GDCHANDLE) {
    return g_stand.lineScale;
}

// A null record asks for the number of styles. Ids start at 1000 in the order the script added
// them: with two styles, 1000 and 1001 are found and 1002 gives 0. A found style also answers the
// number of styles, which is then at least 1.
int32_t GetLineStyleInfo(ImaLineStyleRecord* out, int32_t id) {
    const int32_t n = static_cast<int32_t>(g_stand.styles.size());
    if (!out)
        return n;
    if (id < 1000 || id >= 1000 + n)
        return 0;
    *out = g_stand.styles[size_t(id - 1000)];
    return n;
}

// Refuses until the script has given its four metrics, so a processor's way of coping without them
// can be tested. Fields the script does not set are zero.
int32_t GetTextMetrics(GDCHANDLE, _IMAMETRICS* out) {
    if (!g_stand.hasMetrics || !out)
        return 0;
    *out = _IMAMETRICS{};
    out->cellHeight = g_stand.metrics[0];
    out->metric2 = g_stand.metrics[1];
    out->descent = g_stand.metrics[2];
    out->metric4 = g_stand.metrics[3];
    return 1;
}

int32_t GetGlyphMetrics(GDCHANDLE, uint32_t, _IMAGLYPHMETRICS* out) {
    // Written as a negated comparison so that a capital height that is not a number is refused
    // too.
    if (!(g_stand.capital > 0) || !out)
        return 0;
    *out = _IMAGLYPHMETRICS{};
    out->blackBoxHeight = g_stand.capital;
    return 1;
}

// Decompose passes one unsigned long to its callback, but the processor's callback and its own
// user value both have to travel. This record holds the two, and its address is passed instead.
struct StripForward {
    ImaDecomposeCallback callback;
    unsigned long user;
};

// Adapts the callback types: the processor's callback answers an integer, Decompose expects a
// bool.
bool ForwardStrip(const hvs::tagGPOINT* points, unsigned count, unsigned long user) {
    auto* f = reinterpret_cast<StripForward*>(user);
    return f->callback(points, count, f->user) != 0;
}

int32_t DecomposePolyPolygon(const hvs::tagGPOINT* points, const unsigned* counts, unsigned contours,
                             ImaDecomposeCallback callback, unsigned long user) {
    if (!points || !counts || !callback)
        return 0;
    hvs::GPolygon polygon;
    polygon.AddContours(points, counts, contours);
    // Lives on the stack, so its address is good only while Decompose is running.
    StripForward forward{callback, user};
    return polygon.Decompose(ForwardStrip, reinterpret_cast<unsigned long>(&forward)) ? 1 : 0;
}

void TriangleStripToPolygon(const hvs::tagGPOINT* strip, unsigned count, hvs::tagGPOINT* out) {
    if (strip && out)
        hvs::GTriStripToCWPolygon(strip, count, out);
}

// Output processor 0 is the module the probe was told of.
int32_t GetOutputProcessorInfo(int32_t index, HvoProcessorInfo* out) {
    // Other indexes are refused, and so is index 0 until SetProcessor0 has named a library.
    if (index != 0 || !out || g_stand.processor0.empty())
        return 0;
    out->entry = HvoOpEntryPublic{};
    std::snprintf(out->entry.name, sizeof out->entry.name, "%s", "Screen");
    std::snprintf(out->entry.library, sizeof out->entry.library, "%s", g_stand.processor0.c_str());
    out->info.hostVersion = HVO_PROTOCOL_VERSION;
    return 1;
}

// Starts from a zeroed table, so a service not assigned here is a null pointer to the processor. A
// new service needs its function above and a line here.
IMAFNTAB MakeServices() {
    IMAFNTAB t{};
    t.GetOutputProcessorInfo = GetOutputProcessorInfo;
    t.IdentityGMat3 = IdentityGMat3;
    t.TranslateGMat3 = TranslateGMat3;
    t.ScaleGMat3 = ScaleGMat3;
    t.TransformPoints = TransformPoints;
    t.GetLineScale = GetLineScale;
    t.GetLineStyleInfo = GetLineStyleInfo;
    t.DecomposePolyPolygon = DecomposePolyPolygon;
    t.TriangleStripToPolygon = TriangleStripToPolygon;
    t.GetTextMetrics = GetTextMetrics;
    t.GetGlyphMetrics = GetGlyphMetrics;
    return t;
}

// ---- script reading ----------------------------------------------------------

std::vector<std::string> Tokens(const std::string& line, bool& ok) {
    // Splits at spaces and tabs outside quotes. A quote may open inside a token, so options="a b"
    // is the one token options=a b, and "" gives an empty token.
    std::vector<std::string> out;
    ok = true;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string token;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else if (line[i] == '\\' && quoted && i + 1 < line.size()) {
                const char next = line[++i];
                token += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            } else {
                token += line[i];
            }
            ++i;
        }
        // The token is still added; the caller has to look at ok before it uses the list.
        if (quoted)
            ok = false;
        out.push_back(token);
    }
    return out;
}

bool Real(const std::string& text, double& value) {
    return plat::ParseDouble(text, value);
}

// Accepts a hexadecimal number after 0x, so 0xFF gives 255, or else a decimal one. A bare "0x" is
// refused. Callers narrow the 64-bit value themselves.
bool Int(const std::string& text, int64_t& value) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        char* end = nullptr;
        value = static_cast<int64_t>(std::strtoull(text.c_str() + 2, &end, 16));
        return end && *end == '\0' && text.size() > 2;
    }
    return plat::ParseInt(text, value);
}

// Reads a comma-separated list. Empty text is refused, and after a bad part out still holds the
// values before it, so it is of use only when the answer is true.
bool Reals(const std::string& text, std::vector<double>& out) {
    std::stringstream s(text);
    std::string part;
    out.clear();
    while (std::getline(s, part, ',')) {
        double v;
        if (!Real(part, v))
            return false;
        out.push_back(v);
    }
    return !out.empty();
}

bool PointOf(const std::string& text, hvs::tagGPOINT& p) {
    std::vector<double> v;
    if (!Reals(text, v) || v.size() != 2)
        return false;
    // Reached only with exactly two numbers, so a refused text leaves p as it was.
    p = {v[0], v[1]};
    return true;
}

// Reads the tokens from index from to the end as points. No tokens at all is a success with an
// empty list, which lets a script send a polygon of 0 points to the processor.
bool Points(const std::vector<std::string>& t, size_t from, std::vector<hvs::tagGPOINT>& out) {
    out.clear();
    for (size_t i = from; i < t.size(); ++i) {
        hvs::tagGPOINT p;
        if (!PointOf(t[i], p))
            return false;
        out.push_back(p);
    }
    return true;
}

// The four numbers fill the record in its order: left, top, right, bottom. A bad text leaves r
// alone, so a refused request key keeps its earlier box.
bool Box(const std::string& text, hvs::tagGRECT& r) {
    std::vector<double> v;
    if (!Reals(text, v) || v.size() != 4)
        return false;
    r = {v[0], v[1], v[2], v[3]};
    return true;
}

std::string Answer(const std::string& name, long long value) {
    return name + " -> " + std::to_string(value);
}

} // namespace

// Clears the shared answers, so styles, metrics and the processor name of an earlier probe do not
// leak into this one. The default boxes have top 1000 and bottom 0, so y grows upwards.
HvoProbe::HvoProbe() : services_(MakeServices()) {
    g_stand = Stand{};
    g_current = this;
    SetRequest({0, 1000, 1000, 0}, {0, 1000, 1000, 0});
}

// The order matters: the context belongs to the instance, and the calls that end both are code
// inside the module, so the module is released last.
HvoProbe::~HvoProbe() {
    if (odc_)
        Delete();
    if (instance_ && table_.CloseInstance)
        table_.CloseInstance(instance_);
    if (module_)
        plat::FreeModule(module_);
    if (g_current == this)
        g_current = nullptr;
}

// Loads the module, finds its info function, lets the handshake fill the call table, and opens an
// instance through that table. Each step needs the one before. On failure error says why, and what
// was already loaded stays with the probe until its destructor.
bool HvoProbe::Load(const std::string& module, std::string& error) {
    module_ = plat::LoadModule(module.c_str(), nullptr);
    if (!module_) {
        error = "cannot load " + module + ": " + plat::LastLoadError();
        return false;
    }
    auto info = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(module_, HVO_INFO_NAME));
    if (!info) {
        error = module + " has no " HVO_INFO_NAME;
        return false;
    }
    info_ = HvPluginInfo{};
    // Set before the handshake, so the processor can see which protocol version the host speaks.
    info_.hostVersion = HVO_PROTOCOL_VERSION;
    if (!info(&info_, &table_)) {
        error = "the handshake was refused";
        return false;
    }
    // There may be no caller instance; the processor then gets empty strings and a null handle.
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    HvPluginOpenParams params{3,
                              caller ? caller->GetInstHandle() : nullptr,
                              caller ? caller->GetNamePtr() : "",
                              caller ? caller->GetProfilePtr() : "",
                              nullptr,
                              nullptr};
    instance_ = table_.OpenInstance ? table_.OpenInstance(&params) : nullptr;
    if (!instance_) {
        error = "no instance";
        return false;
    }
    return true;
}

// Builds the request anew, so a scale, origin or control value set earlier is lost, while the
// options and the extension are put back from their members. Both logical boxes start equal; the
// script can change them separately with box and scalebox.
void HvoProbe::SetRequest(const hvs::tagGRECT& box, const hvs::tagGRECT& world, int32_t resolution) {
    request_ = HvoExportRequest{};
    request_.controlOptions = 0x100;
    request_.scale = 1.0;
    request_.logicalResolution = resolution;
    request_.logBox = box;
    request_.scaleLogBox = box;
    request_.worldBox = world;
    request_.notifyCallback = Notify;
    request_.options = options_.empty() ? nullptr : options_.c_str();
    std::snprintf(request_.opEntry.extension, sizeof request_.opEntry.extension, "%s", extension_.c_str());
}

void HvoProbe::SetProcessor0(const std::string& library) {
    g_stand.processor0 = library;
}

void HvoProbe::SetExtension(const std::string& extension) {
    // Kept in the member for the next SetRequest and also written into the present request, so the
    // two calls may come in either order.
    extension_ = extension;
    std::snprintf(request_.opEntry.extension, sizeof request_.opEntry.extension, "%s", extension.c_str());
}

void HvoProbe::SetOptions(const std::string& options) {
    options_ = options;
    // The request holds a bare pointer into options_, and assigning the string may move its text,
    // so the pointer is taken again after each change.
    request_.options = options_.c_str();
}

// The processor calls this through the request. It counts the notifications and, if a cancel is
// armed, marks the next progress block as cancelled.
void HvoProbe::Notify(_HVOCOM*, int32_t code, void* data) {
    HvoProbe* self = g_current;
    if (!self)
        return;
    ++self->notifications_;
    if (code == HVO_NOTIFY_PROGRESS && data && self->cancelAtNext_) {
        static_cast<HvoProgressBlock*>(data)->progress->bCancelled = 1;
        // One request to cancel marks one block; the blocks after it are left alone.
        self->cancelAtNext_ = false;
    }
}

HVOODC HvoProbe::Create(const std::string& path) {
    // A host ends one export before it starts the next.
    if (odc_)
        Delete();
    path_ = path;
    // Records the attempt whatever its outcome, so that Run does not try again by itself after a
    // failed create.
    created_ = true;
    // Taken again just before the call, so that empty options reach the processor as null and not
    // as an empty string.
    request_.options = options_.empty() ? nullptr : options_.c_str();
    odc_ = table_.CreateExportODC
               ? table_.CreateExportODC(instance_, path_.c_str(), &request_, &services_, &gdcTable_)
               : nullptr;
    return odc_;
}

// Without a context this answers 0 and calls nothing. Clearing odc_ keeps the destructor and a
// later Create from deleting the same context twice.
int32_t HvoProbe::Delete() {
    if (!odc_)
        return 0;
    int32_t result = Calls().DeleteODC(odc_);
    odc_ = nullptr;
    return result;
}

// Runs one script line. False with an error means that the line itself is wrong; a call the
// processor refuses is still true, and its answer goes into result as a number. Calls with nothing
// to report leave result empty. Calls that set up the request or the service answers come first,
// since they must work before a context exists.
bool HvoProbe::Run(const std::string& line, std::string& result, std::string& error) {
    bool ok = true;
    const std::vector<std::string> t = Tokens(line, ok);
    result.clear();
    if (!ok) {
        error = "unclosed quote";
        return false;
    }
    // Blank lines and lines starting with # do nothing.
    if (t.empty() || t[0][0] == '#')
        return true;
    const std::string& op = t[0];
    auto bad = [&](const char* why) {
        error = op + ": " + why;
        return false;
    };
    auto needOdc = [&]() { return odc_ != nullptr; };
    // Wraps a drawing call in BeginPrimitive and EndPrimitive when brackets are on, skipping
    // either one if its slot is null. The answer is that of the drawing call.
    auto bracket = [&](auto call) {
        if (brackets_ && Calls().BeginPrimitive)
            Calls().BeginPrimitive(odc_);
        long long r = call();
        if (brackets_ && Calls().EndPrimitive)
            Calls().EndPrimitive(odc_);
        return r;
    };
    std::vector<hvs::tagGPOINT> points;
    // Keys take effect from left to right, so those before a bad one stay changed. The branches
    // with an empty body have already stored their value in the condition, and a known key with a
    // bad value falls through to the error.
    if (op == "request") {
        for (size_t i = 1; i < t.size(); ++i) {
            const size_t eq = t[i].find('=');
            if (eq == std::string::npos)
                return bad("KEY=VALUE expected");
            const std::string key = t[i].substr(0, eq), value = t[i].substr(eq + 1);
            std::vector<double> v;
            int64_t n = 0;
            if (key == "options") {
                SetOptions(value);
            } else if (key == "scale" && Real(value, request_.scale)) {
            } else if (key == "resolution" && Int(value, n)) {
                request_.logicalResolution = static_cast<int32_t>(n);
            } else if (key == "control" && Int(value, n)) {
                request_.controlOptions = static_cast<int32_t>(n);
            } else if (key == "origin" && Reals(value, v) && v.size() == 2) {
                request_.originX = v[0];
                request_.originY = v[1];
            } else if (key == "box" && Box(value, request_.logBox)) {
            } else if (key == "scalebox" && Box(value, request_.scaleLogBox)) {
            } else if (key == "world" && Box(value, request_.worldBox)) {
            } else {
                return bad("unknown key or bad value");
            }
        }
        return true;
    }
    if (op == "linestyle") {
        ImaLineStyleRecord r{};
        // The call name is one token, so 11 tokens are ten lengths. "linestyle 4 2" stores a count
        // of 2 with lengths 4 and 2, and the first style added gets id 1000.
        if (t.size() < 2 || t.size() > 11)
            return bad("one to ten lengths");
        r.count = static_cast<int32_t>(t.size() - 1);
        for (size_t i = 1; i < t.size(); ++i)
            if (!Real(t[i], r.lengths[i - 1]))
                return bad("bad length");
        g_stand.styles.push_back(r);
        return true;
    }
    if (op == "badlinestyle") { // a style record the host should never hand out
        ImaLineStyleRecord r{};
        // One more than the ten lengths that linestyle accepts, to see whether a processor checks
        // the count before it reads the lengths.
        r.count = 11;
        g_stand.styles.push_back(r);
        return true;
    }
    if (op == "metrics") {
        if (t.size() != 5)
            return bad("four metrics");
        for (int i = 0; i < 4; ++i)
            if (!Real(t[size_t(i + 1)], g_stand.metrics[i]))
                return bad("bad metric");
        // Set once all four have been read, so a first metrics line with a bad value does not make
        // GetTextMetrics answer.
        g_stand.hasMetrics = true;
        return true;
    }
    // With a height of 0, GetGlyphMetrics refuses, as if the font gave no answer.
    if (op == "capital")
        return t.size() == 2 && Real(t[1], g_stand.capital) ? true : bad("one value");
    if (op == "linescale")
        return t.size() == 2 && Real(t[1], g_stand.lineScale) ? true : bad("one value");
    if (op == "brackets") {
        // Any other word than "on", or none, turns the brackets off.
        brackets_ = t.size() == 2 && t[1] == "on";
        return true;
    }
    if (op == "create") {
        created_ = true;
        result = std::string("create -> ") + (Create(path_) ? "odc" : "null");
        return true;
    }
    // The first call that needs a context makes one.
    if (!odc_ && !created_) {
        // Runs the same line again once a context exists; as odc_ is then set, this happens one
        // level deep. A first "polyline 0,0 5,5" gives two result lines, the create and the
        // polyline.
        created_ = true;
        std::string rest;
        Create(path_);
        result = std::string("create -> ") + (odc_ ? "odc" : "null");
        // The failed create is the result, and the line that asked for the context is dropped
        // without an error.
        if (!odc_)
            return true;
        if (!Run(line, rest, error))
            return false;
        if (!rest.empty())
            result += "\n" + rest;
        return true;
    }
    // Reached after a delete or a failed create. No context is made silently here, so a script has
    // to say "create" to start another export.
    if (!needOdc())
        return bad("no context (create first)");
    if (op == "delete") {
        result = Answer("delete", Delete());
        return true;
    }
    if (op == "cancel") {
        // Makes no call to the processor; it arms Notify for the next progress block.
        CancelAtNextProgress();
        return true;
    }
    if (op == "polyline" || op == "polygon") {
        if (!Points(t, 1, points))
            return bad("points x,y expected");
        // Both slots take the same arguments, so one path serves them.
        auto slot = op == "polyline" ? Calls().Polyline : Calls().Polygon;
        if (!slot)
            return bad("slot is null");
        const int32_t n = static_cast<int32_t>(points.size());
        result = Answer(op, bracket([&] { return slot(odc_, points.data(), n); }));
        return true;
    }
    if (op == "polypolygon") {
        std::vector<double> c;
        if (t.size() < 2 || !Reals(t[1], c) || !Points(t, 2, points))
            return bad("counts then points");
        std::vector<unsigned> counts;
        size_t total = 0;
        // The counts come through the reader for real numbers, so negative and fractional ones are
        // turned away before the conversion to unsigned.
        for (double v : c) {
            if (v < 0 || v != std::floor(v))
                return bad("bad count");
            counts.push_back(static_cast<unsigned>(v));
            total += counts.back();
        }
        // The counts "3,4" need exactly seven points; with fewer, the processor would read past
        // the array.
        if (total != points.size())
            return bad("counts do not match the points");
        if (!Calls().PolyPolygon)
            return bad("slot is null");
        result = Answer(op, bracket([&] {
                            return Calls().PolyPolygon(odc_, points.data(), counts.data(),
                                                       static_cast<int32_t>(counts.size()));
                        }));
        return true;
    }
    if (op == "rectangle" || op == "ellipse") {
        std::vector<double> v;
        for (size_t i = 1; i < t.size(); ++i) {
            double d;
            if (!Real(t[i], d))
                return bad("l t r b");
            v.push_back(d);
        }
        if (v.size() != 4)
            return bad("l t r b");
        const hvs::tagGRECT r{v[0], v[1], v[2], v[3]};
        auto slot = op == "rectangle" ? Calls().Rectangle : Calls().Ellipse;
        if (!slot)
            return bad("slot is null");
        result = Answer(op, bracket([&] { return slot(odc_, &r); }));
        return true;
    }
    if (op == "dib") { // DrawDIB of a two-row image, red above blue, into the output rectangle l t r b
        std::vector<double> v;
        for (size_t i = 1; i < t.size(); ++i) {
            double d;
            if (!Real(t[i], d))
                return bad("l t r b");
            v.push_back(d);
        }
        if (v.size() != 4)
            return bad("l t r b");
        if (!Calls().DrawDIB)
            return bad("slot is null");
        // A bottom-up 1 x 2 DIB of 24 bits: the blue row first in memory.
        struct {
            plat::BITMAPINFOHEADER header;
            // A pixel takes 3 bytes and DIB rows are padded to 4, so two rows fill 8 bytes. The
            // bytes run blue, green, red: FF 00 00 is the blue row and 00 00 FF the red one.
            uint8_t rows[8];
        } packed{{40, 1, 2, 1, 24, 0, 8, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}};
        IMADIB record;
        record.srcWidth = 1;
        record.srcHeight = 2;
        record.dib = &packed;
        const hvs::tagGRECT r{v[0], v[1], v[2], v[3]};
        result = Answer(op, bracket([&] { return Calls().DrawDIB(odc_, &r, &record); }));
        return true;
    }
    if (op == "roundrect") {
        std::vector<double> v;
        for (size_t i = 1; i < t.size(); ++i) {
            double d;
            if (!Real(t[i], d))
                return bad("l t r b rx ry");
            v.push_back(d);
        }
        if (v.size() != 6)
            return bad("l t r b rx ry");
        const hvs::tagGRECT r{v[0], v[1], v[2], v[3]};
        const hvs::tagGPOINT radii{v[4], v[5]};
        if (!Calls().RoundRect)
            return bad("slot is null");
        result = Answer(op, bracket([&] { return Calls().RoundRect(odc_, &r, &radii); }));
        return true;
    }
    if (op == "columns") { // MetaData 12: the attribute columns of an interchange export
        struct Column {
            char name[256];
            int32_t type;
            int32_t width;
        };
        struct {
            int32_t count;
            const Column* columns;
        } record{};
        // No names gives an empty list with a count of 0. The record below only points into this
        // vector, so it has to outlive the MetaData call.
        std::vector<Column> columns(t.size() - 1);
        for (size_t i = 1; i < t.size(); ++i) {
            // Names longer than 255 bytes are cut to fit with their terminator. The type stays 0,
            // as the vector zeroes its elements.
            std::snprintf(columns[i - 1].name, sizeof columns[i - 1].name, "%s", t[i].c_str());
            columns[i - 1].width = 32;
        }
        record.count = static_cast<int32_t>(columns.size());
        record.columns = columns.data();
        result = Answer("meta 12", Calls().MetaData(odc_, 12, &record));
        return true;
    }
    if (op == "font") { // the face of later texts: NAME ATTRIBUTES
        int64_t attributes = 0;
        if (t.size() != 3 || !Int(t[2], attributes))
            return bad("NAME ATTRIBUTES");
        // Replaces the whole record and makes no call to the processor. The face holds for texts
        // until the next font line; before the first one, TextOut gets a null font.
        font_ = _IMAFONTINFO{};
        std::snprintf(font_.face, sizeof font_.face, "%s", t[1].c_str());
        font_.attributes = static_cast<uint16_t>(attributes);
        hasFont_ = true;
        return true;
    }
    if (op == "fillbitmap") { // the packed bitmap as hexadecimal bytes
        if (t.size() != 2 || t[1].size() % 2)
            return bad("HEX");
        std::vector<uint8_t> bytes;
        // Two digits make one byte, so "2800" gives the bytes 0x28 and 0x00. An odd number of
        // digits was refused above.
        for (size_t i = 0; i < t[1].size(); i += 2) {
            int64_t b = 0;
            if (!Int("0x" + t[1].substr(i, 2), b))
                return bad("HEX");
            bytes.push_back(static_cast<uint8_t>(b));
        }
        result = Answer("set fillbitmap",
                        Calls().SetFillBitmap(odc_, bytes.data(), static_cast<int32_t>(bytes.size())));
        return true;
    }
    if (op == "point" || op == "marker") {
        hvs::tagGPOINT p;
        if (t.size() != 2 || !PointOf(t[1], p))
            return bad("one point");
        if (op == "point")
            result = Answer(op, bracket([&] { return Calls().Point(odc_, p); }));
        else
            result = Answer(op, bracket([&] { return Calls().PolyMarker(odc_, p, 0, 1.0, nullptr); }));
        return true;
    }
    if (op == "text") {
        hvs::tagGPOINT p;
        double height = 0, width = 0;
        int64_t angle = 0, colour = 0;
        // "10:4" means height 10 and width 4. Without a colon the width stays 0 and the whole
        // token is the height.
        const size_t colon = t.size() > 2 ? t[2].find(':') : std::string::npos;
        if (colon != std::string::npos && !Real(t[2].substr(colon + 1), width))
            return bad("HEIGHT[:WIDTH]");
        if (t.size() < 6 || !PointOf(t[1], p) || !Real(t[2].substr(0, colon), height) || !Int(t[3], angle) ||
            !Int(t[4], colour))
            return bad("P HEIGHT ANGLE COLOUR TEXT [DX,DY ...]");
        std::vector<double> dx, dy;
        for (size_t i = 6; i < t.size(); ++i) {
            hvs::tagGPOINT a;
            if (!PointOf(t[i], a))
                return bad("advances DX,DY");
            dx.push_back(a.x);
            dy.push_back(a.y);
        }
        const std::string& text = t[5];
        // Pads the advances with zeros to one per byte of text, so a processor that reads one for
        // each byte stays inside the arrays. The text "abc" with the single advance 5,0 passes dx
        // 5, 0, 0. Advances beyond the text are kept.
        dx.resize(std::max(dx.size(), text.size()), 0.0);
        dy.resize(std::max(dy.size(), text.size()), 0.0);
        if (!Calls().TextOut)
            return bad("slot is null");
        result = Answer(op, bracket([&] {
                            return Calls().TextOut(
                                odc_, p, dx.data(), dy.data(), text.c_str(),
                                static_cast<int32_t>(text.size()), hasFont_ ? &font_ : nullptr, height, width,
                                static_cast<int32_t>(angle), static_cast<uint32_t>(colour));
                        }));
        return true;
    }
    if (op == "id") {
        int64_t type = 0;
        if (t.size() < 3 || t.size() > 4 || (t.size() == 4 && !Int(t[3], type)))
            return bad("NAME VALUE [TYPE]");
        // The record points at the tokens of this line, so it is good only during the call. TYPE
        // is 0 when left out.
        const HvoNamedIdRecord record{t[1].c_str(), static_cast<int32_t>(type), t[2].c_str()};
        result = Answer("meta 11", Calls().MetaData(odc_, 11, &record));
        return true;
    }
    if (op == "z" || op == "long") {
        double v = 0;
        if (t.size() != 2 || !Real(t[1], v))
            return bad("one value");
        // z passes its value as a double, long cuts it to a 32-bit integer; each record is that
        // bare number.
        if (op == "z") {
            result = Answer("meta 5", Calls().MetaData(odc_, 5, &v));
        } else {
            int32_t n = static_cast<int32_t>(v);
            result = Answer("meta 9", Calls().MetaData(odc_, 9, &n));
        }
        return true;
    }
    if (op == "layer") {
        int64_t n = 0;
        if (t.size() != 3 || !Int(t[1], n))
            return bad("NUMBER NAME");
        struct {
            int32_t number;
            const char* text;
        } record{static_cast<int32_t>(n), t[2].c_str()};
        result = Answer("meta 8", Calls().MetaData(odc_, 8, &record));
        return true;
    }
    if (op == "projection") {
        int64_t type = 0;
        if (t.size() < 2 || !Int(t[1], type))
            return bad("TYPE [SCALE]");
        Geoxform::PROJDATA p{};
        p.Type = static_cast<Geoxform::ProjType>(type);
        p.Scale = 1.0;
        size_t next = 2;
        // The scale is told from a parameter by its lack of "=". In "projection 3 2.5 lat0=40" it
        // is 2.5 and the parameters start at the fourth token; in "projection 3 lat0=40" it stays
        // 1.
        if (t.size() > 2 && t[2].find('=') == std::string::npos) {
            double scale = 0;
            if (!Real(t[next++], scale))
                return bad("bad scale");
            p.Scale = scale;
        }
        // Parameters as NAME=VALUE (degrees, metres).
        // The record is packed: its doubles are copied in, not assigned.
        struct Field {
            const char* name;
            size_t offset;
        };
        // Maps script names to places in the record, so a further parameter of type double needs
        // just one more entry.
        static const Field kFields[] = {
            {"lat0", offsetof(Geoxform::PROJDATA, Lat0)}, {"lon0", offsetof(Geoxform::PROJDATA, Lon0)},
            {"lat1", offsetof(Geoxform::PROJDATA, Lat1)}, {"lat2", offsetof(Geoxform::PROJDATA, Lat2)},
            {"k0", offsetof(Geoxform::PROJDATA, K0)},     {"xorg", offsetof(Geoxform::PROJDATA, xOrg)},
            {"yorg", offsetof(Geoxform::PROJDATA, yOrg)}, {"alpha", offsetof(Geoxform::PROJDATA, Alpha)}};
        for (size_t i = next; i < t.size(); ++i) {
            const size_t eq = t[i].find('=');
            double v = 0;
            if (eq == std::string::npos || !Real(t[i].substr(eq + 1), v))
                return bad("NAME=VALUE expected");
            const std::string name = t[i].substr(0, eq);
            bool known = false;
            for (const Field& f : kFields)
                if (name == f.name) {
                    std::memcpy(reinterpret_cast<char*>(&p) + f.offset, &v, sizeof v);
                    known = true;
                }
            // Handled apart from the table because it is a flag, not a double; any nonzero value
            // sets it.
            if (name == "south") {
                p.bSouth = v != 0;
                known = true;
            }
            if (!known)
                return bad("unknown parameter");
        }
        result = Answer("meta 6", Calls().MetaData(odc_, 6, &p));
        return true;
    }
    if (op == "datum") {
        int64_t type = 0;
        if (t.size() != 2 || !Int(t[1], type))
            return bad("TYPE");
        struct {
            Geoxform::DatumType type;
            Geoxform::DATUM2WGS84 datum;
        } record{};
        record.type = static_cast<Geoxform::DatumType>(type);
        // The record carries both the type and the parameters looked up for it.
        Geoxform::DatGetDatumParams(record.type, &record.datum);
        result = Answer("meta 7", Calls().MetaData(odc_, 7, &record));
        return true;
    }
    if (op == "georef") {
        int64_t n = 0;
        if (t.size() < 2 || !Int(t[1], n) || n < -1 || n > 1000)
            return bad("N then N source,target pairs");
        std::vector<Geoxform::GEOREFPOINT> source, target;
        // Takes the points two at a time; a last source without a target is ignored.
        for (size_t i = 2; i + 1 < t.size(); i += 2) {
            hvs::tagGPOINT s, d;
            if (!PointOf(t[i], s) || !PointOf(t[i + 1], d))
                return bad("points");
            source.push_back({s.x, s.y});
            target.push_back({d.x, d.y});
        }
        // No pairs passes no arrays (for the processor to refuse); pairs
        // given must be at least N, or the processor would read past them.
        if (!source.empty() && int64_t(source.size()) < n)
            return bad("fewer than N pairs");
        Geoxform::GEOREF g{};
        g.Method = Geoxform::GEOREF_AFFINE;
        // N is passed as the script gave it, so it may be below the number of pairs, or 0 or -1 to
        // see how the processor treats such a count.
        g.nPoints = static_cast<int32_t>(n);
        g.pSource = source.empty() ? nullptr : source.data();
        g.pTarget = target.empty() ? nullptr : target.data();
        g.A = 1;
        g.E = 1;
        result = Answer("meta 10", Calls().MetaData(odc_, 10, &g));
        return true;
    }
    if (op == "meta") {
        int64_t type = 0;
        if (t.size() != 2 || !Int(t[1], type))
            return bad("TYPE");
        // Sends any record type filled with zeros. The 512 bytes give the processor room to read a
        // record of that size, in which pointers are null and counts are 0.
        const double zeros[64] = {};
        result = Answer("meta " + t[1], Calls().MetaData(odc_, static_cast<int32_t>(type), zeros));
        return true;
    }
    if (op == "set") {
        int64_t v = 0;
        if (t.size() != 3 || !Int(t[2], v))
            return bad("ATTRIBUTE VALUE");
        // Pairs a script word with a slot of the function table, so a new attribute needs one row
        // and no new branch. Colours have a table of their own because their slots take an
        // unsigned value.
        struct Setter {
            const char* name;
            int32_t (*HvoFunctionTable::*slot)(HVOODC, int32_t);
        };
        static const Setter kIntSetters[] = {
            {"linebkmode", &HvoFunctionTable::SetLineBkMode},
            {"linestyle", &HvoFunctionTable::SetLineStyle},
            {"linewidth", &HvoFunctionTable::SetLineWidth},
            {"fillbkmode", &HvoFunctionTable::SetFillBkMode},
            {"fillstyle", &HvoFunctionTable::SetFillStyle},
            {"mapmode", &HvoFunctionTable::SetMapMode},
        };
        struct ColourSetter {
            const char* name;
            int32_t (*HvoFunctionTable::*slot)(HVOODC, uint32_t);
        };
        static const ColourSetter kColourSetters[] = {
            {"linecolor", &HvoFunctionTable::SetLineColor},
            {"linebkcolor", &HvoFunctionTable::SetLineBkColor},
            {"fillcolor", &HvoFunctionTable::SetFillColor},
            {"fillbkcolor", &HvoFunctionTable::SetFillBkColor},
        };
        for (const Setter& s : kIntSetters)
            if (t[1] == s.name) {
                result = Answer("set " + t[1], (Calls().*s.slot)(odc_, static_cast<int32_t>(v)));
                return true;
            }
        for (const ColourSetter& s : kColourSetters)
            if (t[1] == s.name) {
                result = Answer("set " + t[1], (Calls().*s.slot)(odc_, static_cast<uint32_t>(v)));
                return true;
            }
        return bad("unknown attribute");
    }
    if (op == "clip") {
        // For "none" the polygon stays empty and is still sent, so SetClipPolygon is called either
        // way.
        CImaPolygon polygon;
        if (!(t.size() == 2 && t[1] == "none")) {
            if (!Points(t, 1, points) || points.size() < 3)
                return bad("three points or none");
            polygon = CImaPolygon(points.data(), static_cast<unsigned>(points.size()));
        }
        result = Answer("clip", Calls().SetClipPolygon(odc_, &polygon));
        return true;
    }
    if (op == "window") { // SetWindow: origin and extent in logical units
        std::vector<double> o, e;
        if (t.size() != 3 || !Reals(t[1], o) || !Reals(t[2], e) || o.size() != 2 || e.size() != 2)
            return bad("OX,OY EX,EY");
        // Fractions are cut off towards zero: an origin of 1.9,-1.9 becomes 1,-1.
        POINT origin{static_cast<int32_t>(o[0]), static_cast<int32_t>(o[1])};
        POINT extent{static_cast<int32_t>(e[0]), static_cast<int32_t>(e[1])};
        // A processor without this slot gives the answer 0, not a script error.
        result = Answer("window", Calls().SetWindow ? Calls().SetWindow(odc_, &origin, &extent) : 0);
        return true;
    }
    if (op == "push" || op == "pop") {
        result = Answer(op, op == "push" ? Calls().PushODC(odc_) : Calls().PopODC(odc_));
        return true;
    }
    if (op == "caps") {
        int64_t index = 0;
        if (t.size() != 2 || !Int(t[1], index))
            return bad("INDEX");
        result = Answer("caps " + t[1], Calls().GetOutputCaps(odc_, static_cast<int32_t>(index)));
        return true;
    }
    // Lets a script group several drawing calls itself. Neither call adds to the output.
    if (op == "begin" || op == "end") {
        (op == "begin" ? Calls().BeginPrimitive : Calls().EndPrimitive)(odc_);
        return true;
    }
    return bad("unknown call");
}

// Runs the lines in order and answers how many were bad. A bad line goes to err with its number,
// counted from 1 with blank and comment lines included, and the script carries on after it.
int HvoProbe::RunScript(std::istream& script, std::ostream& out, std::ostream& err) {
    int bad = 0;
    int number = 0;
    for (std::string line; std::getline(script, line);) {
        ++number;
        // Scripts saved with CR LF line ends would otherwise carry the CR into their last token.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string result, error;
        if (!Run(line, result, error)) {
            err << "line " << number << ": " << error << "\n";
            ++bad;
        } else if (!result.empty()) {
            out << result << "\n";
        }
    }
    return bad;
}

} // namespace testkit
