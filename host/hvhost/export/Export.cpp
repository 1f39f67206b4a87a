// hvhost export: files read through their import filters and drawn object by
// object through drawcore onto one export of the output processor that
// OUT's extension names, reprojected on request. The export is written into
// a private folder beside OUT and its files (OUT, its attribute file, its
// reference and world files) are moved into place together once everything
// succeeded.
#include "Command.h"
#include "Filters.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "Reproject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/GDC.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaExport.h>
#include <drawcore/drawcore.h>
#include <hviframework/HviProtocol.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>
#include <toolbase/Arc.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace {

namespace fs = std::filesystem;
using hvhost::road::Reprojector;
using hvhost::road::SpatialReference;

constexpr const char* kName = "export";

constexpr const char* kUsage =
    "usage: hvhost export IN... OUT [--filter NAME] [--processor NAME] [--options \"K=V,...\"]\n"
    "                     [--import-options \"K=V,...\"] [--keep-options] [--profile FILE]\n"
    "                     [--source-projection SPEC] [--source-datum D]\n"
    "                     [--target-projection SPEC] [--target-datum D]\n"
    "                     [--layer ATTR] [--columns LIST] [--strict]\n"
    "                     [--size W[xH]] [--dpi N] [--depth 1|4|8|24] [--quality Q]\n"
    "       hvhost export --list [--profile FILE]\n"
    "\n"
    "Reads each IN through its import filter (\"HV Import Filters\" of the\n"
    "profile, or --filter) and draws its objects through drawcore into OUT,\n"
    "written by the output processor of OUT's extension (\"Output Processors\",\n"
    "or --processor). Coordinates come out as in IN; the inputs' union is the\n"
    "world box and each of several inputs a layer named after its file.\n"
    "  --source-projection SPEC, --source-datum D  give or replace IN's own\n"
    "  --target-projection SPEC, --target-datum D  convert every point (SPEC as\n"
    "      'hvhost project' takes it, \"Type=0\" longitude/latitude; D a number or\n"
    "      name of 'hvhost datum list'); an object that cannot be converted is\n"
    "      skipped and counted, --strict makes that a failure\n"
    "  --layer ATTR       the layer of each object from its attribute ATTR\n"
    "  --columns LIST     the attribute columns of a MIF after Primary, Secondary\n"
    "  --size, --dpi, --depth, --quality  the image of a bitmap export\n"
    "  --options          the processor's option text (\"ForgetOptions=1\" is\n"
    "      added unless --keep-options); --import-options the filters'\n"
    "--list loads and lists each output processor of the profile (by default\n"
    "hvhost.ini beside the program).\n"
    "OUT and its companion files appear together on success, none after a\n"
    "failure or Ctrl-C; an earlier OUT stays then.\n"
    "Exit status: 0 exported, 1 failed (the library's report on stderr), 2 bad usage.\n";

constexpr const char* kProcessorSection = "Output Processors";
constexpr double kDefaultPageInches = 10;
constexpr int kShapePoints = 360;
constexpr int kArcPoints = 300;

// What the bitmap processor takes as its export data (control option 0x40),
// and control option 0x20: the drawing carries a spatial reference.
struct BitmapExportData {
    int32_t flags; // 1: the initial size is given, 2: the georeference may be rescaled
    int32_t initialWidth;
    int32_t initialHeight;
    void* tags;
};
constexpr int kCtlSpatial = 0x20;
constexpr int kCtlExportData = 0x40;

// MetaData records the processors read.
constexpr int32_t kMetaProjection = 6, kMetaDatum = 7, kMetaLayer = 8, kMetaGeoref = 10, kMetaNamedId = 11,
                  kMetaColumns = 12;
struct DatumRecord {
    Geoxform::DatumType type;
    Geoxform::DATUM2WGS84 datum;
};
struct NumberedText {
    int32_t number;
    const char* text;
};
struct Column {
    char name[256];
    int32_t type;
    int32_t width;
};
struct ColumnList {
    int32_t count;
    const Column* columns;
};

struct Options {
    std::vector<std::string> inputs;
    std::string out, filter, processor, options, importOptions, profile;
    bool hasImportOptions = false, keepOptions = false, strict = false, list = false;
    std::string sourceProjection, sourceDatum, targetProjection, targetDatum, layer;
    std::vector<std::string> columns;
    bool columnsGiven = false;
    int width = 0, height = 0, depth = 0, quality = -1;
    double dpi = 0;
};

int Usage(const std::string& message) {
    return hvhost::UsageError(kName, message);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return hvhost::kFailed;
}

std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        out.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

bool WholeNumber(const std::string& text, int low, int high, int& value) {
    int64_t n = 0;
    if (!plat::ParseInt(text, n) || n < low || n > high)
        return false;
    value = static_cast<int>(n);
    return true;
}

int ParseSize(const std::string& text, Options& o) {
    const size_t x = text.find_first_of("xX");
    if (!WholeNumber(text.substr(0, x), 1, 32767, o.width) ||
        (x != std::string::npos && !WholeNumber(text.substr(x + 1), 1, 32767, o.height)))
        return Usage("--size takes W or WxH, each from 1 to 32767");
    return hvhost::kOk;
}

int ParseArgs(const hvhost::Args& args, Options& o) {
    static const char* const kValued[] = {"--filter",
                                          "--processor",
                                          "--options",
                                          "--import-options",
                                          "--profile",
                                          "--layer",
                                          "--columns",
                                          "--source-projection",
                                          "--source-datum",
                                          "--target-datum",
                                          "--target-projection",
                                          "--size",
                                          "--dpi",
                                          "--depth",
                                          "--quality"};
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = std::find_if(std::begin(kValued), std::end(kValued),
                                         [&](const char* k) { return a == k; }) != std::end(kValued);
        if (valued) {
            if (i + 1 >= args.size())
                return Usage(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--filter")
                o.filter = v;
            else if (a == "--processor")
                o.processor = v;
            else if (a == "--options")
                o.options = v;
            else if (a == "--import-options")
                o.importOptions = v, o.hasImportOptions = true;
            else if (a == "--profile")
                o.profile = v;
            else if (a == "--layer")
                o.layer = v;
            else if (a == "--columns")
                o.columns = SplitComma(v), o.columnsGiven = true;
            else if (a == "--source-projection")
                o.sourceProjection = v;
            else if (a == "--source-datum")
                o.sourceDatum = v;
            else if (a == "--target-projection")
                o.targetProjection = v;
            else if (a == "--target-datum")
                o.targetDatum = v;
            else if (a == "--size") {
                if (int status = ParseSize(v, o))
                    return status;
            } else if (a == "--dpi") {
                if (!plat::ParseDouble(v, o.dpi) || !(o.dpi > 0) || o.dpi > 100000)
                    return Usage("--dpi takes a number above 0");
            } else if (a == "--depth") {
                if (!WholeNumber(v, 1, 24, o.depth) ||
                    (o.depth != 1 && o.depth != 4 && o.depth != 8 && o.depth != 24))
                    return Usage("--depth takes 1, 4, 8 or 24");
            } else if (!WholeNumber(v, 0, 100, o.quality)) {
                return Usage("--quality takes a number from 0 to 100");
            }
        } else if (a == "--keep-options") {
            o.keepOptions = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (o.list)
        return positional.empty() ? hvhost::kOk : Usage("--list takes no files");
    if (positional.size() < 2)
        return Usage(positional.empty() ? "no input file" : "no output file (IN... OUT)");
    o.out = positional.back();
    positional.pop_back();
    o.inputs = positional;
    for (const std::string& c : o.columns)
        if (c.empty() || c.size() > 255)
            return Usage("--columns takes names of 1 to 255 bytes separated by commas");
    return hvhost::kOk;
}

// ---- one input: what its header said ---------------------------------------

struct Input {
    std::string path, module, stem;
    bool hasExtent = false;
    hvs::GRect extent; // y up
    double inchesWide = 0, inchesHigh = 0;
    SpatialReference reference;
    Geoxform::GEOREF georef{};
    bool hasGeoref = false;
    std::vector<Geoxform::GEOREFPOINT> georefSource, georefTarget;
    std::vector<std::string> columns; // the attribute names the header lists
    bool headerSeen = false;
};

void TakeHeader(const HviObject& o, Input& in) {
    in.headerSeen = true;
    if (o.headerFlags & HVIHDR_EXTENT) {
        const double x1 = o.extent[0], y1 = o.extent[1], x2 = o.extent[2], y2 = o.extent[3];
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x1 != x2 &&
            y1 != y2) {
            in.hasExtent = true;
            in.extent = hvs::GRect(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
        }
    }
    if ((o.headerFlags & HVIHDR_WIDTH) && std::isfinite(o.width) && o.width > 0 && o.width < 1e4)
        in.inchesWide = o.width;
    if ((o.headerFlags & HVIHDR_HEIGHT) && std::isfinite(o.height) && o.height > 0 && o.height < 1e4)
        in.inchesHigh = o.height;
    if ((o.headerFlags & HVIHDR_PROJECTION) && !in.reference.hasProjection) {
        in.reference.hasProjection = true;
        in.reference.projection = o.projection;
    }
    if ((o.headerFlags & HVIHDR_DATUM) && !in.reference.hasDatum) {
        in.reference.hasDatum = true;
        in.reference.datum = o.datum;
        in.reference.datumParams = o.datumParams;
    }
    if (o.headerFlags & HVIHDR_GEOREF) {
        const HviHeaderGeoref& g = o.georef;
        in.georef = Geoxform::GEOREF{};
        if ((g.flags & 0x01) && g.count > 0 && g.source && g.target) {
            for (int32_t i = 0; i < g.count; ++i) {
                in.georefSource.push_back({g.source[2 * i], g.source[2 * i + 1]});
                in.georefTarget.push_back({g.target[2 * i], g.target[2 * i + 1]});
            }
            in.georef.Method = Geoxform::GEOREF_AFFINE;
            in.hasGeoref = true;
        } else if (g.flags & 0x02) {
            in.georef.Method = Geoxform::GEOREF_KNOWN_COEFFICIENTS;
            in.hasGeoref = true;
        }
        in.georef.A = g.A, in.georef.B = g.B, in.georef.C = g.C;
        in.georef.D = g.D, in.georef.E = g.E, in.georef.F = g.F;
    }
    if ((o.headerFlags2 & 0x02) && o.headerNamedIds)
        for (int i = 0; i < o.headerNamedIds->GetNumItems(); ++i)
            if (const HVNamedID* id = o.headerNamedIds->GetItemPtr(i); id && id->GetNamePtr())
                in.columns.emplace_back(id->GetNamePtr());
}

// ---- the road: import, convert, draw ---------------------------------------

enum class Pass { Survey, Draw };

struct Counts {
    long long read = 0, drawn = 0, skipped = 0;
};

class Road {
public:
    Road(const Options& options, const IMAFNTAB& table) : o_(options), t_(table) {}

    // Pass 1 of an input: its header, and the extent of its objects when the
    // header gives none or the points are converted.
    int32_t Survey(Input& in, hvhost::imp::LoadedFilter& filter, bool measure, int index, int passes);
    // Pass 2: every object drawn on h.
    int32_t Draw(Input& in, hvhost::imp::LoadedFilter& filter, GDCHANDLE h, int index, int passes);

    Reprojector* converter = nullptr;
    // Called at each input's header in the survey; false stops the run.
    std::function<bool(Input&)> onHeader;
    hvs::GRect box;       // the world box so far (y up)
    hvs::GRect sourceBox; // the extent before conversion
    Counts counts;
    std::string failure; // why the run stopped, when it did not fail in a filter
    bool several = false;
    double markerSize = 0, widthScale = 0; // world units of a marker; output units per source unit
    bool nativeText = false;               // the processor writes text itself
    std::string importOptions;             // the filters' option text

    void EndProgress() {
        if (lastPercent_ >= 0 && terminal_ && !hvhost::HostCallback::Quiet())
            std::fputc('\n', stderr);
        lastPercent_ = -1;
    }

private:
    int32_t Run(Input& in, hvhost::imp::LoadedFilter& filter, int index, int passes);
    bool Receive(const HviObject& o);
    bool Measure(const HviObject& o);
    bool DrawObject(const HviObject& o);
    bool SendAttributes(const HviObject& o);
    bool ApplyLine(const HviLineBundle& b);
    void ApplyFill(const HviFillBundle& b);
    bool ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill);
    bool Converted(std::vector<double>& xy);
    bool DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed);
    bool DrawText(const HviObject& o);
    bool DrawShape(const HviObject& o);
    void Accumulate(const double* xy, size_t n);
    void Skip();
    void Progress(double fraction);

    static int32_t OnObject(const HviObject* object, void* context);
    static int32_t OnStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status);

    const Options& o_;
    const IMAFNTAB& t_;
    Pass pass_ = Pass::Survey;
    bool measure_ = false;
    Input* input_ = nullptr;
    GDCHANDLE h_ = nullptr;
    std::map<int32_t, std::string> layerNames_;
    std::map<std::string, int32_t> layerNumbers_;
    std::string layer_;
    int32_t layerNumber_ = 0;
    std::map<std::vector<double>, int32_t> dashStyles_;
    std::vector<double> scratch_;
    std::vector<unsigned> contourScratch_;
    int index_ = 0, passes_ = 1;
    int lastPercent_ = -1;
    bool terminal_ = ::isatty(2) != 0;
};

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}

bool FiniteMatrix(const hvs::GMat3& m) {
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The points of all contours of an area, -1 for a bad count list.
long long AreaPointCount(const HviObject& o) {
    if (o.count < 0 || (o.count > 0 && (!o.contourCounts || !o.points)))
        return -1;
    long long total = 0;
    for (int i = 0; i < o.count; ++i) {
        if (o.contourCounts[i] < 0)
            return -1;
        total += o.contourCounts[i];
        if (total > (1ll << 28))
            return -1;
    }
    return total;
}

bool IsShape(HviObjectKind kind) {
    switch (kind) {
    case HviObjectKind::Ellipse:
    case HviObjectKind::Arc:
    case HviObjectKind::Pie:
    case HviObjectKind::Chord:
    case HviObjectKind::Rectangle:
    case HviObjectKind::RoundRect:
        return true;
    default:
        return false;
    }
}

// The turn drawcore gives a shape: by -angle about the box's centre.
hvs::GMat3 ShapeTurn(const HviObject& o) {
    const double cx = (o.box[0] + o.box[2]) / 2, cy = (o.box[1] + o.box[3]) / 2;
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-cx, -cy, 0);
    m.RotateZ(-o.rotation);
    m.PostTranslate(cx, cy, 0);
    return m;
}

// A shape as an outline of points (x, y pairs), turned as drawcore turns it;
// closed is false for an arc. False when the shape has no extent.
bool ShapeOutline(const HviObject& o, std::vector<double>& xy, bool& closed) {
    const double* b = o.box;
    const auto kind = static_cast<HviObjectKind>(o.kind);
    closed = kind != HviObjectKind::Arc;
    xy.clear();
    if (!(b[0] != b[2] && b[1] != b[3]) || !std::isfinite(b[0] + b[1] + b[2] + b[3]))
        return false;
    const double cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    const double rx = std::fabs(b[2] - b[0]) / 2, ry = std::fabs(b[3] - b[1]) / 2;
    const double pi = std::acos(-1.0);
    auto put = [&](double x, double y) {
        xy.push_back(x);
        xy.push_back(y);
    };
    switch (kind) {
    case HviObjectKind::Ellipse:
        for (int i = 0; i < kShapePoints; ++i)
            put(cx + rx * std::cos(2 * pi * i / kShapePoints), cy + ry * std::sin(2 * pi * i / kShapePoints));
        break;
    case HviObjectKind::Rectangle: {
        const double corners[5][2] = {{cx - rx, cy - ry},
                                      {cx + rx, cy - ry},
                                      {cx + rx, cy + ry},
                                      {cx - rx, cy + ry},
                                      {cx - rx, cy - ry}};
        const int side = kShapePoints / 4;
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < side; ++i) {
                const double f = double(i) / side;
                put(corners[s][0] + f * (corners[s + 1][0] - corners[s][0]),
                    corners[s][1] + f * (corners[s + 1][1] - corners[s][1]));
            }
        break;
    }
    case HviObjectKind::RoundRect: {
        const double a = std::min(std::fabs(o.corner[0]) / 2, rx),
                     c = std::min(std::fabs(o.corner[1]) / 2, ry);
        const double centres[4][2] = {{cx + rx - a, cy + ry - c},
                                      {cx - rx + a, cy + ry - c},
                                      {cx - rx + a, cy - ry + c},
                                      {cx + rx - a, cy - ry + c}};
        const int quarter = kShapePoints / 4;
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < quarter; ++i) {
                const double t = pi / 2 * (q + double(i) / (quarter - 1));
                put(centres[q][0] + a * std::cos(t), centres[q][1] + c * std::sin(t));
            }
        break;
    }
    default: {
        _TRXDARC arc{{b[0], b[1], b[2], b[3]}, {o.radials[0], o.radials[1]}, {o.radials[2], o.radials[3]}};
        std::vector<_TRXDPOINT> points(kShapePoints);
        const int ok =
            kind == HviObjectKind::Arc   ? gfTRXDArcToCurve(&arc, kShapePoints, points.data(), nullptr)
            : kind == HviObjectKind::Pie ? gfTRXDPieToArea(&arc, kShapePoints, points.data(), nullptr)
                                         : gfTRXDChordToArea(&arc, kShapePoints, points.data(), nullptr);
        if (!ok)
            return false;
        for (const _TRXDPOINT& p : points)
            put(p.x, p.y);
    }
    }
    if (o.rotation != 0) {
        const hvs::GMat3 m = ShapeTurn(o);
        if (!FiniteMatrix(m))
            return false;
        auto* p = reinterpret_cast<hvs::GPoint2*>(xy.data());
        m.Transform(p, p, static_cast<int>(xy.size() / 2));
    }
    return true;
}

bool KnownAlignment(uint16_t alignment) {
    const int vertical = alignment & 0xFF, horizontal = alignment & 0xFF00;
    return vertical >= 1 && vertical <= 4 && horizontal >= 0x100 && horizontal <= 0x300;
}

int32_t Road::OnObject(const HviObject* object, void* context) {
    try {
        return object && static_cast<Road*>(context)->Receive(*object) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        static_cast<Road*>(context)->failure = "out of memory";
        return 0;
    } catch (...) {
        static_cast<Road*>(context)->failure = "an object could not be drawn";
        return 0;
    }
}

int32_t Road::OnStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status) {
    auto* self = static_cast<Road*>(context);
    if (status->stage == 3)
        self->Progress(status->fraction);
    if (hvhost::HostCallback::Cancelled())
        status->cancel = 1;
    return 0;
}

void Road::Progress(double fraction) {
    if (!terminal_ || hvhost::HostCallback::Quiet() || !std::isfinite(fraction))
        return;
    const double whole = (index_ + std::clamp(fraction, 0.0, 1.0)) / std::max(passes_, 1);
    const int percent = int(whole * 100 + 0.5);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    const int bar = percent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", bar, "########################################", 40 - bar, "",
                 percent);
    std::fflush(stderr);
}

int32_t Road::Run(Input& in, hvhost::imp::LoadedFilter& filter, int index, int passes) {
    input_ = &in;
    index_ = index;
    passes_ = passes;
    layer_.clear();
    layerNumber_ = 0;
    layerNames_.clear();
    HviFunctionTable callbacks = filter.table;
    callbacks.ReceiveObject = &Road::OnObject;
    callbacks.Status = &Road::OnStatus;
    callbacks.LineAttributesDialog = nullptr;
    callbacks.ColorDialog = nullptr;
    callbacks.DrawLineSample = nullptr;
    const uint16_t flags = HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::PumpMessages |
                           HviRequestFlag::AttributeIds | HviRequestFlag::SpatialReference;
    HviImportRequest request{flags, 0, in.path.c_str(), &callbacks, this, importOptions.c_str()};
    if (!filter.table.ImportFile)
        return HviResult::BadInstance;
    return filter.table.ImportFile(filter.instance, &request);
}

int32_t Road::Survey(Input& in, hvhost::imp::LoadedFilter& filter, bool measure, int index, int passes) {
    pass_ = Pass::Survey;
    measure_ = measure;
    return Run(in, filter, index, passes);
}

int32_t Road::Draw(Input& in, hvhost::imp::LoadedFilter& filter, GDCHANDLE h, int index, int passes) {
    pass_ = Pass::Draw;
    h_ = h;
    return Run(in, filter, index, passes);
}

void Road::Accumulate(const double* xy, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(xy[2 * i]) && std::isfinite(xy[2 * i + 1]))
            box.AccumulatePoint({xy[2 * i], xy[2 * i + 1]});
}

bool Road::Converted(std::vector<double>& xy) {
    return !converter || converter->Convert(xy.data(), xy.size() / 2);
}

void Road::Skip() {
    ++counts.skipped;
}

bool Road::Receive(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    switch (kind) {
    case HviObjectKind::Header:
        if (pass_ == Pass::Survey) {
            TakeHeader(o, *input_);
            if (onHeader && !onHeader(*input_))
                return false;
            if (!measure_ && input_->hasExtent)
                return false; // the header's extent is the box: nothing more to read
            measure_ = true;
        }
        return true;
    case HviObjectKind::EndOfObjects:
        return true;
    case HviObjectKind::LayerName:
        layer_ = o.layerName ? o.layerName : "";
        layerNumber_ = o.layerNumber;
        layerNames_[o.layerNumber] = layer_;
        return true;
    case HviObjectKind::LayerSelect: {
        layerNumber_ = o.layerSelect[0];
        const auto it = layerNames_.find(layerNumber_);
        layer_ = it == layerNames_.end() ? std::string() : it->second;
        return true;
    }
    default:
        break;
    }
    if (pass_ == Pass::Survey)
        return Measure(o);
    ++counts.read;
    return DrawObject(o);
}

bool Road::Measure(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    if (converter && (kind == HviObjectKind::Bitmap || kind == HviObjectKind::Metafile)) {
        failure = input_->path + " holds " +
                  (kind == HviObjectKind::Bitmap ? std::string("a bitmap") : std::string("a metafile")) +
                  ", which export does not reproject (use 'hvhost image warp' for images)";
        return false;
    }
    std::vector<double>& xy = scratch_;
    xy.clear();
    bool closed = true;
    switch (kind) {
    case HviObjectKind::Point:
    case HviObjectKind::Text:
        xy.assign(o.position, o.position + 2);
        break;
    case HviObjectKind::Curve:
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = input_->path + ": a curve with a bad point count";
            return false;
        }
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        break;
    case HviObjectKind::Area: {
        const long long n = AreaPointCount(o);
        if (n < 0) {
            failure = input_->path + ": an area with a bad contour list";
            return false;
        }
        xy.assign(o.points, o.points + 2 * n);
        break;
    }
    case HviObjectKind::Bitmap:
        xy.assign(o.bitmapBox, o.bitmapBox + 4);
        break;
    case HviObjectKind::Metafile:
        xy.assign(o.metafileBounds, o.metafileBounds + 4);
        break;
    default:
        if (!IsShape(kind) || !ShapeOutline(o, xy, closed))
            return true;
    }
    if (converter)
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            if (std::isfinite(xy[i]) && std::isfinite(xy[i + 1]))
                sourceBox.AccumulatePoint({xy[i], xy[i + 1]});
    if (!Converted(xy))
        return true; // counted when it is drawn
    Accumulate(xy.data(), xy.size() / 2);
    return true;
}

bool Road::ApplyLine(const HviLineBundle& b) {
    int32_t style = b.style;
    if (style == -1) {
        if (b.dashCount < 1 || b.dashCount > 10)
            return true; // a dash list drawcore cannot take: the line stays solid
        std::vector<double> lengths;
        for (int i = 0; i < b.dashCount; ++i)
            lengths.push_back(std::fabs(double(b.dashes[i])) * widthScale);
        auto it = dashStyles_.find(lengths);
        if (it == dashStyles_.end()) {
            const int32_t id = t_.RegisterLineStyle(lengths.data(), b.dashCount);
            if (id == 0)
                return false;
            it = dashStyles_.emplace(lengths, id).first;
        }
        style = it->second;
    }
    t_.SetLineStyle(h_, style);
    t_.SetLineColor(h_, Rgb(b.red, b.green, b.blue));
    const double w = std::fabs(b.width) * widthScale;
    t_.SetLineWidth(h_, std::isfinite(w) && w < 2147483647.0 ? static_cast<int32_t>(w) : 0);
    return true;
}

void Road::ApplyFill(const HviFillBundle& b) {
    t_.SetFillStyle(h_, b.style);
    t_.SetFillColor(h_, Rgb(b.red, b.green, b.blue));
    t_.SetFillBkColor(h_, Rgb(b.backRed, b.backGreen, b.backBlue));
    t_.SetFillBkMode(h_, b.backMode);
    if (b.style == 8 && b.pattern && b.patternSize >= 40 && b.patternSize < (1u << 30))
        t_.SetFillBitmap(h_, b.pattern, static_cast<int32_t>(b.patternSize));
}

bool Road::ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill) {
    if ((o.flags & HVIOBJ_LINE_BUNDLE) && !ApplyLine(line))
        return false;
    if (fill && (o.flags & HVIOBJ_FILL_BUNDLE))
        ApplyFill(*fill);
    return true;
}

// The object's identifiers, attributes and layer, sent before it is drawn
// (the processors clear them after each primitive).
bool Road::SendAttributes(const HviObject& o) {
    bool ok = true;
    if (o.flags & HVIOBJ_PRIMARY_ID) {
        const std::string id(o.primaryId, strnlen(o.primaryId, sizeof o.primaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        ok = t_.MetaData(h_, IMAMD_PRIMARY, &r) && ok;
    }
    if (o.flags & HVIOBJ_SECONDARY_ID) {
        const std::string id(o.secondaryId, strnlen(o.secondaryId, sizeof o.secondaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        ok = t_.MetaData(h_, IMAMD_SECONDARY, &r) && ok;
    }
    std::string layer;
    int32_t number = 0;
    if ((o.flags & HVIOBJ_NAMED_IDS) && o.namedIds) {
        for (int i = 0; i < o.namedIds->GetNumItems(); ++i) {
            const HVNamedID* id = o.namedIds->GetItemPtr(i);
            if (!id || !id->GetNamePtr())
                continue;
            const HvoNamedIdRecord r{id->GetNamePtr(), id->GetContentType(),
                                     id->GetIDPtr() ? id->GetIDPtr() : ""};
            ok = t_.MetaData(h_, kMetaNamedId, &r) && ok;
            if (!o_.layer.empty() && o_.layer == id->GetNamePtr() && id->GetIDPtr())
                layer = id->GetIDPtr();
        }
    }
    if (layer.empty() && !layer_.empty())
        layer = layer_, number = layerNumber_;
    if (layer.empty() && several)
        layer = input_->stem;
    if (!layer.empty()) {
        if (number == 0) {
            auto it = layerNumbers_.find(layer);
            if (it == layerNumbers_.end())
                it = layerNumbers_.emplace(layer, int32_t(layerNumbers_.size() + 1)).first;
            number = it->second;
        }
        const NumberedText r{number, layer.c_str()};
        ok = t_.MetaData(h_, kMetaLayer, &r) && ok;
    }
    if (!ok)
        failure = "the output processor refused an object's attributes";
    return ok;
}

bool Road::DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed) {
    if (!Converted(xy)) {
        Skip();
        return true;
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, closed ? &o.fillBundle : nullptr))
        return false;
    const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
    const int n = static_cast<int>(xy.size() / 2);
    if (!(closed ? t_.Polygon(h_, p, n) : t_.Polyline(h_, p, n)))
        return false;
    ++counts.drawn;
    return true;
}

bool Road::DrawText(const HviObject& source) {
    if (!source.text || !*source.text)
        return true;
    HviObject o = source;
    if (!KnownAlignment(o.alignment))
        o.alignment = 0x0102; // left, on the baseline
    if (converter) {
        // The anchor and the baseline's end go through the conversion; the
        // height follows the baseline's change of length.
        const double h = std::isfinite(o.textHeight) && o.textHeight > 0 ? o.textHeight : 1;
        const bool hasEnd = (o.headerFlags & 0x01) != 0;
        double xy[4] = {o.position[0], o.position[1],
                        hasEnd ? o.textEnd[0] : o.position[0] + h * std::cos(o.textAngle),
                        hasEnd ? o.textEnd[1] : o.position[1] + h * std::sin(o.textAngle)};
        const double before = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        if (!converter->Convert(xy, 2)) {
            Skip();
            return true;
        }
        const double after = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        o.position[0] = xy[0], o.position[1] = xy[1];
        if (before > 0 && after > 0) {
            o.textHeight *= after / before;
            if (hasEnd)
                o.textEnd[0] = xy[2], o.textEnd[1] = xy[3];
            else
                o.textAngle = std::atan2(xy[3] - xy[1], xy[2] - xy[0]);
        }
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.textLineBundle, &o.textFillBundle))
        return false;
    t_.SetTextColor(h_, t_.GetFillColor(h_));
    t_.SetTextFace(h_, o.face);
    t_.SetTextAttributes(h_, o.textAttributes);
    t_.SetTextPitchAndFamily(h_, o.pitchAndFamily);
    t_.SetTextHeight(h_, o.textHeight);
    hvs::tagGRECT bounds{};
    _IMAMETRICS metrics{};
    if (!t_.GetTextBounds(h_, o.text, &bounds) || !t_.GetTextMetrics(h_, &metrics))
        return true; // nothing measurable: nothing to draw
    const double r = metrics.charWidth > 0 ? metrics.cellHeight / metrics.charWidth : 1.0;
    double aspect = std::isfinite(o.textAspect) && o.textAspect > 0 ? o.textAspect : r;
    double angle = o.textAngle;
    const double x = o.position[0], y = o.position[1];
    const double length = std::hypot(o.textEnd[0] - x, o.textEnd[1] - y);
    if ((o.headerFlags & 0x01) && length > 0) {
        angle = std::atan2(o.textEnd[1] - y, o.textEnd[0] - x);
        aspect = r * (bounds.right - bounds.left) / length;
        if (!(std::isfinite(aspect) && aspect > 0))
            aspect = r;
    }
    t_.SetTextAlignment(h_, o.alignment);
    // The world is y up. A processor writing text of its own places it so;
    // glyph outlines are y down from the baseline and get turned over.
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-x, -y, 0);
    m.PostScale(r / aspect, 1, 1);
    if (!nativeText)
        m.PostScale(1, -1, 1);
    m.RotateZ(angle);
    m.PostTranslate(x, y, 0);
    if (!FiniteMatrix(m))
        return true;
    if (!t_.PushCTM(h_))
        return false;
    const hvs::tagGPOINT at{x, y};
    const bool drawn = t_.SetCTM3(h_, &m, 1) && t_.TextOut(h_, &at, o.text);
    t_.PopCTM(h_);
    if (drawn)
        ++counts.drawn;
    return drawn;
}

bool Road::DrawShape(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    std::vector<double>& xy = scratch_;
    bool closed = true;
    const bool arcLike =
        kind == HviObjectKind::Arc || kind == HviObjectKind::Pie || kind == HviObjectKind::Chord;
    if (converter || arcLike) {
        if (!ShapeOutline(o, xy, closed))
            return true;
        return DrawOutline(o, xy, closed);
    }
    const hvs::tagGRECT box{o.box[0], o.box[1], o.box[2], o.box[3]};
    if (box.left == box.right || box.top == box.bottom)
        return true;
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
        return false;
    const hvs::tagGPOINT corner{o.corner[0], o.corner[1]};
    auto draw = [&] {
        return kind == HviObjectKind::Ellipse     ? t_.Ellipse(h_, &box)
               : kind == HviObjectKind::Rectangle ? t_.Rectangle(h_, &box)
                                                  : t_.RoundRect(h_, &box, &corner);
    };
    int32_t result;
    if (o.rotation == 0) {
        result = draw();
    } else {
        const hvs::GMat3 m = ShapeTurn(o);
        if (!FiniteMatrix(m) || !t_.PushCTM(h_))
            return FiniteMatrix(m) ? false : true;
        result = t_.SetCTM3(h_, &m, 1) ? draw() : 0;
        t_.PopCTM(h_);
    }
    if (result)
        ++counts.drawn;
    return result != 0;
}

bool Road::DrawObject(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    std::vector<double>& xy = scratch_;
    switch (kind) {
    case HviObjectKind::Point: {
        xy.assign(o.position, o.position + 2);
        if (!Converted(xy)) {
            Skip();
            return true;
        }
        if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
            return false;
        t_.SetMarker(h_, -1);
        t_.SetMarkerSize(h_, markerSize);
        t_.SetMarkerSizingMethod(h_, 1);
        if (!t_.Point(h_, {xy[0], xy[1]}))
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Curve:
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = input_->path + ": a curve with a bad point count";
            return false;
        }
        if (o.count == 0)
            return true;
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        return DrawOutline(o, xy, false);
    case HviObjectKind::Area: {
        const long long n = AreaPointCount(o);
        if (n < 0) {
            failure = input_->path + ": an area with a bad contour list";
            return false;
        }
        contourScratch_.clear();
        for (int32_t i = 0; i < o.count; ++i)
            if (o.contourCounts[i] > 0)
                contourScratch_.push_back(static_cast<unsigned>(o.contourCounts[i]));
        if (contourScratch_.empty())
            return true;
        xy.assign(o.points, o.points + 2 * n);
        if (!Converted(xy)) {
            Skip();
            return true;
        }
        if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
            return false;
        const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
        const int32_t drawn =
            contourScratch_.size() == 1
                ? t_.Polygon(h_, p, static_cast<int32_t>(contourScratch_[0]))
                : t_.PolyPolygon(h_, p, contourScratch_.data(), static_cast<int32_t>(contourScratch_.size()));
        if (!drawn)
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Text:
        return DrawText(o);
    case HviObjectKind::Bitmap: {
        HVBitLib::_HVBITMAPINFO info{};
        if (!o.bitmap || o.bitmap->GetBitmapInfo(info) != HVBitLib::BL_OK)
            return true;
        IMABITMAP r;
        r.srcWidth = info.nWidth;
        r.srcHeight = info.nHeight;
        r.bitmap = o.bitmap;
        hvs::tagGRECT dest{o.bitmapBox[0], o.bitmapBox[1], o.bitmapBox[2], o.bitmapBox[3]};
        if (!SendAttributes(o) || !t_.DrawHVBitmap(h_, &dest, &r))
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Metafile: {
        if (!o.metafileHandle || (o.metafileType != 1 && o.metafileType != 2))
            return true;
        if (!SendAttributes(o))
            return false;
        CGDC dc;
        dc.SetHGDC(h_);
        const hvs::tagGRECT dest{o.metafileBounds[0], o.metafileBounds[1], o.metafileBounds[2],
                                 o.metafileBounds[3]};
        hvs::GRect bounds;
        bounds.SetBogus();
        const bool drawn =
            o.metafileType == 2
                ? dc.WinEnhMetafile(static_cast<plat::HENHMETAFILE__*>(o.metafileHandle), dest, bounds)
                : dc.WinMetafile(static_cast<plat::HMETAFILE__*>(o.metafileHandle), dest, bounds);
        dc.SetHGDC(nullptr);
        if (!drawn)
            return false;
        ++counts.drawn;
        return true;
    }
    default:
        if (IsShape(kind))
            return DrawShape(o);
        --counts.read; // a kind this host does not know: not an object
        return true;
    }
}

// ---- the export: processor, geometry, reference, commit --------------------

int ProcessorByName(const IMAFNTAB& t, const std::string& name) {
    for (int i = 0; i < t.GetOutputProcessorCount(); ++i) {
        HvoProcessorInfo info{};
        t.GetOutputProcessorInfo(i, &info);
        if (strcasecmp(info.entry.name, name.c_str()) == 0)
            return i;
    }
    return -1;
}

bool IsBitmapProcessor(const HvoProcessorInfo& info) {
    std::string library = hvhost::imp::Lower(std::string(plat::FileNameOf(info.entry.library)));
    return library.rfind("bmpexport", 0) == 0;
}

// The files the export made, moved from its private folder beside OUT into
// place: companions first, OUT last. A folder, device or FIFO in the way
// refuses the whole move before anything is moved.
bool MoveIntoPlace(const fs::path& folder, const std::string& out, bool clearReferences, std::string& error) {
    const fs::path target = fs::path(out).parent_path();
    const std::string name = fs::path(out).filename().string();
    std::vector<fs::path> made;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        made.push_back(entry.path());
    if (ec) {
        error = "cannot read " + folder.string() + ": " + ec.message();
        return false;
    }
    std::sort(made.begin(), made.end(), [&](const fs::path& a, const fs::path& b) {
        return (a.filename() == name) < (b.filename() == name) ||
               ((a.filename() == name) == (b.filename() == name) && a < b);
    });
    for (const fs::path& p : made) {
        const fs::path to = target / p.filename();
        const fs::file_status st = fs::symlink_status(to, ec);
        if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_symlink(st)) {
            error = to.string() + " is in the way (not a regular file)";
            return false;
        }
    }
    if (clearReferences)
        Geoxform::GeoxformRefFilesDelete(out.c_str());
    for (const fs::path& p : made) {
        const fs::path to = target / p.filename();
        fs::rename(p, to, ec);
        if (ec) {
            error = "cannot move " + to.string() + " into place: " + ec.message();
            return false;
        }
    }
    return true;
}

class PrivateFolder {
public:
    bool Make(const std::string& out, std::string& error) {
        const fs::path parent = fs::path(out).parent_path();
        std::string pattern = (parent.empty() ? fs::path(".") : parent).string() + "/." +
                              fs::path(out).filename().string() + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a folder beside " + out + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    const fs::path& Path() const { return path_; }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

// The export request's notification: Ctrl-C cancels the export.
void Notify(_HVOCOM*, int32_t code, void* data) {
    if (code == HVO_NOTIFY_PROGRESS && data && hvhost::HostCallback::Cancelled())
        static_cast<HvoProgressBlock*>(data)->progress->bCancelled = 1;
}

std::string OptionText(const Options& o, bool bitmap) {
    std::vector<std::string> parts;
    if (!o.keepOptions)
        parts.emplace_back("ForgetOptions=1");
    if (bitmap) {
        parts.emplace_back("IgnoreRefInfo=0");
        parts.emplace_back("SaveRefInfoAsESRIWorld=1");
        if (o.width)
            parts.push_back("Width=" + std::to_string(o.width));
        if (o.height)
            parts.push_back("Height=" + std::to_string(o.height));
        if (o.dpi > 0)
            parts.push_back("HDPI=" + plat::FormatDouble(o.dpi)),
                parts.push_back("VDPI=" + plat::FormatDouble(o.dpi));
        if (o.depth)
            parts.push_back("ColorDepth=" + std::to_string(o.depth));
        if (o.quality >= 0)
            parts.push_back("Quality=" + std::to_string(o.quality));
    }
    if (!o.options.empty())
        parts.push_back(o.options);
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

// A box with an extent both ways: a point or a line gets one.
hvs::GRect Widened(hvs::GRect b) {
    if (b.IsBogus() || !std::isfinite(b.Width()) || !std::isfinite(b.Height()))
        return hvs::GRect(0, 1, 1, 0);
    const double w = b.Width(), h = b.Height();
    if (w <= 0 && h <= 0)
        b.Inflate(0.5, 0.5);
    else if (w <= 0)
        b.Inflate(h / 200, 0);
    else if (h <= 0)
        b.Inflate(0, w / 200);
    return b;
}

struct Job {
    Options o;
    std::vector<Input> inputs;
    std::vector<std::unique_ptr<hvhost::imp::LoadedFilter>> filters;
    std::vector<std::unique_ptr<Reprojector>> converters;
    SpatialReference sourceOption, target;
    bool converting = false;
};

int Export(Job& job, const IMAFNTAB& t) {
    const Options& o = job.o;
    int32_t processor = -1;
    if (!o.processor.empty()) {
        processor = ProcessorByName(t, o.processor);
        if (processor < 0)
            return Usage("no output processor named '" + o.processor + "'");
    } else if (t.GetOutputProcessorForFile(o.out.c_str(), &processor) != 1) {
        return Usage("no output processor takes '" + o.out + "' (use --processor)");
    }
    HvoProcessorInfo processorInfo{};
    if (!t.GetOutputProcessorInfo(processor, &processorInfo))
        return hvhost::kFailed; // drawcore reported why
    const bool bitmap = IsBitmapProcessor(processorInfo);

    std::string error;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        auto filter = std::make_unique<hvhost::imp::LoadedFilter>();
        if (!filter->Load(job.inputs[i].module, error) || !filter->Open())
            return Fail(error.empty() ? job.inputs[i].module + " opened no instance" : error);
        job.filters.push_back(std::move(filter));
    }

    // Pass 1: headers, and extents where they are not given or points move.
    Road road(o, t);
    road.several = o.inputs.size() > 1;
    // The filters keep what they read in the profile unless told to forget.
    road.importOptions = o.keepOptions ? "" : "ForgetOptions=1";
    if (o.hasImportOptions && !o.importOptions.empty())
        road.importOptions += (road.importOptions.empty() ? "" : ",") + o.importOptions;
    road.box.SetBogus();
    road.sourceBox.SetBogus();
    const int passes = static_cast<int>(o.inputs.size()) * 2;
    bool usage = false;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        Input& in = job.inputs[i];
        if (job.sourceOption.hasProjection)
            in.reference.hasProjection = true, in.reference.projection = job.sourceOption.projection;
        if (job.sourceOption.hasDatum) {
            in.reference.hasDatum = true;
            in.reference.datum = job.sourceOption.datum;
            in.reference.datumParams = job.sourceOption.datumParams;
        }
        road.converter = nullptr;
        road.onHeader = [&](Input& header) {
            if (!job.converting)
                return true;
            if (!header.reference.hasProjection) {
                road.failure = header.path + " has no projection to convert from (give --source-projection)";
                usage = true;
                return false;
            }
            auto converter = std::make_unique<Reprojector>();
            if (!converter->Create(header.reference, job.target, road.failure))
                return false;
            road.converter = converter.get();
            job.converters.push_back(std::move(converter));
            return true;
        };
        const hvs::GRect before = road.box;
        const int32_t result = road.Survey(in, *job.filters[i], job.converting, int(i), passes);
        road.EndProgress();
        if (!road.failure.empty())
            return usage ? Usage(road.failure) : Fail(road.failure);
        if (hvhost::HostCallback::Cancelled())
            return Fail("cancelled");
        if (result != HviResult::Ok && !(result == HviResult::AbortedByHost && in.headerSeen))
            return Fail(in.path + ": the import filter failed (result " + std::to_string(result) + ")");
        if (!in.headerSeen)
            return Fail(in.path + ": the import filter sent no header");
        if (!job.converting && in.hasExtent) {
            road.box = before;
            road.box.Union(in.extent);
        }
        if (!job.converting && i > 0 && in.reference.hasProjection && job.inputs[0].reference.hasProjection &&
            !hvhost::road::SameProjection(in.reference.projection, job.inputs[0].reference.projection))
            return Usage("the inputs' projections differ (give --target-projection)");
    }

    // The drawing: the world box on a page of the header's inches (10 on
    // the longer side without them), y up.
    const hvs::GRect world = Widened(road.box);
    const bool wide = world.Width() >= world.Height();
    double longer = kDefaultPageInches;
    if (o.inputs.size() == 1) {
        const double given = wide ? job.inputs[0].inchesWide : job.inputs[0].inchesHigh;
        if (given > 0)
            longer = given;
    }
    const double inchesWide = wide ? longer : longer * world.Width() / world.Height();
    const double inchesHigh = wide ? longer * world.Height() / world.Width() : longer;
    // The bitmap processor sizes its image from the drawing's logical units
    // (so many an inch): the world is scaled onto them. The others take the
    // world's own coordinates as logical ones, so that what is written is
    // what was read.
    const double resolution = t.GetLogicalResolution();
    const hvs::tagGRECT worldBox{world.left, world.top, world.right, world.bottom};
    const double logicalWide = std::max(1.0, std::round(inchesWide * resolution));
    const double logicalHigh = std::max(1.0, std::round(inchesHigh * resolution));
    const hvs::tagGRECT logBox = bitmap ? hvs::tagGRECT{0, logicalHigh, logicalWide, 0} : worldBox;
    // The others get a page of the world's size: one logical unit a page
    // unit, which the processors' scaling undoes without rounding.
    const hvs::tagGRECT page = bitmap ? hvs::tagGRECT{0, 0, inchesWide, inchesHigh}
                                      : hvs::tagGRECT{0, 0, world.Width(), world.Height()};
    road.markerSize = 0.1 * world.Width() / inchesWide;
    const double logicalPerWorld = bitmap ? logicalHigh / world.Height() : 1.0;
    const hvs::GRect source = job.converting ? Widened(road.sourceBox) : world;
    road.widthScale = logicalPerWorld * world.Height() / source.Height();

    // The reference the output carries.
    SpatialReference reference = job.inputs[0].reference;
    for (const Input& in : job.inputs) {
        if (!reference.hasProjection && in.reference.hasProjection)
            reference.hasProjection = true, reference.projection = in.reference.projection;
        if (!reference.hasDatum && in.reference.hasDatum) {
            reference.hasDatum = true;
            reference.datum = in.reference.datum;
            reference.datumParams = in.reference.datumParams;
        }
    }
    if (job.converting) {
        if (job.target.hasProjection)
            reference.hasProjection = true, reference.projection = job.target.projection;
        if (job.target.hasDatum) {
            reference.hasDatum = true;
            reference.datum = job.target.datum;
            reference.datumParams = job.target.datumParams;
        }
    }
    Geoxform::GEOREF georef{};
    bool hasGeoref = false;
    std::vector<Geoxform::GEOREFPOINT> georefSource, georefTarget;
    BitmapExportData exportData{};
    if (bitmap) {
        // Image pixels onto the world box: the corners of the image, in the
        // size the processor is expected to choose (it rescales otherwise).
        const double dpi = o.dpi > 0 ? o.dpi : 96;
        int width = o.width ? o.width : std::max(1, int(std::lround(inchesWide * dpi)));
        int height = o.height ? o.height
                              : (o.width ? std::max(1, int(std::lround(o.width * inchesHigh / inchesWide)))
                                         : std::max(1, int(std::lround(inchesHigh * dpi))));
        georefSource = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
        georefTarget = {{world.left, world.top},
                        {world.right, world.top},
                        {world.left, world.bottom},
                        {world.right, world.bottom}};
        georef.Method = Geoxform::GEOREF_AFFINE;
        hasGeoref = true;
        exportData = {3, width, height, nullptr};
    } else if (o.inputs.size() == 1 && !job.converting && job.inputs[0].hasGeoref) {
        georef = job.inputs[0].georef;
        georefSource = job.inputs[0].georefSource;
        georefTarget = job.inputs[0].georefTarget;
        hasGeoref = true;
    }
    if (hasGeoref) {
        georef.nPoints = static_cast<int32_t>(georefSource.size());
        georef.pSource = georefSource.empty() ? nullptr : georefSource.data();
        georef.pTarget = georefTarget.empty() ? nullptr : georefTarget.data();
    }
    const bool hasReference = reference.hasProjection || reference.hasDatum || hasGeoref;

    // The attribute columns: Primary, Secondary, then the inputs' own (or
    // the ones --columns picks).
    std::vector<std::string> names = {"Primary", "Secondary"};
    std::vector<std::string> known;
    for (const Input& in : job.inputs)
        for (const std::string& c : in.columns)
            if (std::find(known.begin(), known.end(), c) == known.end())
                known.push_back(c);
    if (o.columnsGiven) {
        for (const std::string& c : o.columns)
            if (!known.empty() && std::find(known.begin(), known.end(), c) == known.end())
                return Usage("--columns: the inputs have no attribute '" + c + "'");
        names.insert(names.end(), o.columns.begin(), o.columns.end());
    } else {
        names.insert(names.end(), known.begin(), known.end());
    }
    std::vector<Column> columns(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::snprintf(columns[i].name, sizeof columns[i].name, "%s", names[i].c_str());
        columns[i].type = 1;
        columns[i].width = 32;
    }
    const ColumnList columnList{static_cast<int32_t>(columns.size()), columns.data()};

    PrivateFolder folder;
    if (!folder.Make(o.out, error))
        return Fail(error);
    const std::string written = (folder.Path() / fs::path(o.out).filename()).string();
    const std::string optionText = OptionText(o, bitmap);
    int control = 0;
    if (bitmap)
        control |= kCtlExportData | (hasReference ? kCtlSpatial : 0);
    CImaExportInfo info(control, logBox, page, CImaLogToWorld(logBox, worldBox), optionText.c_str(), nullptr,
                        nullptr, Notify, bitmap ? &exportData : nullptr);
    GDCHANDLE h = t.Export(written.c_str(), &info, processor, 0);
    if (!h)
        return hvhost::kFailed; // the processor reported why
    bool ok = true;
    if (bitmap) {
        // The world onto the drawing.
        hvs::GMat3 m;
        m.SetIdentity();
        m.PreTranslate(-world.left, -world.bottom, 0);
        m.PostScale(logicalWide / world.Width(), logicalHigh / world.Height(), 1);
        // The image's window: its logical units, y up.
        POINT origin{0, static_cast<int32_t>(logicalHigh)};
        POINT extent{static_cast<int32_t>(logicalWide), -static_cast<int32_t>(logicalHigh)};
        ok = FiniteMatrix(m) && t.SetCTM3(h, &m, 1) && t.SetWindow(h, &origin, &extent);
    }
    if (ok && reference.hasProjection)
        ok = t.MetaData(h, kMetaProjection, &reference.projection);
    if (ok && reference.hasDatum) {
        const DatumRecord d{reference.datum, reference.datumParams};
        ok = t.MetaData(h, kMetaDatum, &d);
    }
    if (ok && hasGeoref)
        ok = t.MetaData(h, kMetaGeoref, &georef);
    if (ok)
        ok = t.MetaData(h, kMetaColumns, &columnList);
    if (!ok)
        road.failure = "the output processor refused the drawing's reference";
    road.nativeText = t.GetOutputCaps(h, HVOCAPS_TEXT_MODE) != 0;

    // Pass 2: the drawing.
    for (size_t i = 0; ok && i < o.inputs.size(); ++i) {
        road.converter = job.converting ? job.converters[i].get() : nullptr;
        road.onHeader = nullptr;
        const int32_t result = road.Draw(job.inputs[i], *job.filters[i], h, int(o.inputs.size() + i), passes);
        road.EndProgress();
        if (!road.failure.empty() || hvhost::HostCallback::Cancelled())
            ok = false;
        else if (result != HviResult::Ok) {
            road.failure =
                job.inputs[i].path + ": the import filter failed (result " + std::to_string(result) + ")";
            ok = false;
        }
    }
    if (hvhost::HostCallback::Cancelled()) {
        // The processor sees the cancel and keeps nothing.
        road.failure = "cancelled";
        ok = false;
    }
    const bool closed = t.DestroyGDC(h) != 0;
    if (!ok)
        return road.failure.empty() ? hvhost::kFailed : Fail(road.failure);
    if (!closed)
        return hvhost::kFailed; // the processor reported why
    if (o.strict && road.counts.skipped > 0)
        return Fail(std::to_string(road.counts.skipped) + " object" + (road.counts.skipped == 1 ? "" : "s") +
                    " could not be converted (--strict)");
    if (!fs::exists(written))
        return Fail("the output processor wrote no " + o.out);
    if (!MoveIntoPlace(folder.Path(), o.out, hasReference, error))
        return Fail(error);
    hvhost::PrintSummary(kName, o.out,
                         std::to_string(road.counts.read) + " objects read, " +
                             std::to_string(road.counts.drawn) + " drawn, " +
                             std::to_string(road.counts.skipped) + " skipped");
    return hvhost::kOk;
}

int ListProcessors(const IMAFNTAB& t) {
    int status = hvhost::kOk;
    std::vector<std::string> order;
    std::map<std::string, std::vector<int>> byLibrary;
    for (int i = 0; i < t.GetOutputProcessorCount(); ++i) {
        HvoProcessorInfo info{};
        if (!t.GetOutputProcessorInfo(i, &info)) {
            status = hvhost::kFailed;
            continue;
        }
        const std::string key = hvhost::imp::Lower(info.entry.library);
        if (!byLibrary.count(key))
            order.push_back(key);
        byLibrary[key].push_back(i);
    }
    for (const std::string& key : order) {
        std::string extensions, name;
        for (int i : byLibrary[key]) {
            HvoProcessorInfo info{};
            t.GetOutputProcessorInfo(i, &info);
            if (name.empty())
                name = info.entry.name;
            if (std::strcmp(info.entry.extension, "???") != 0)
                extensions += (extensions.empty() ? "" : ",") + std::string(info.entry.extension);
        }
        HvoProcessorInfo first{};
        t.GetOutputProcessorInfo(byLibrary[key][0], &first);
        std::printf("%-16s id %-4u %-28s %s\n", first.entry.library, unsigned(first.info.moduleId),
                    extensions.empty() ? "-" : extensions.c_str(), name.c_str());
    }
    return status;
}

int Run(const hvhost::Args& args) {
    Job job;
    Options& o = job.o;
    if (int status = ParseArgs(args, o))
        return status;
    std::string error;
    if (!o.sourceProjection.empty()) {
        job.sourceOption.hasProjection = true;
        if (!hvhost::road::ParseProjection(o.sourceProjection, job.sourceOption.projection, error))
            return Usage("--source-projection: " + error);
    }
    if (!o.sourceDatum.empty()) {
        job.sourceOption.hasDatum = true;
        if (!hvhost::road::ParseDatum(o.sourceDatum, job.sourceOption.datum, job.sourceOption.datumParams,
                                      error))
            return Usage("--source-datum: " + error);
    }
    if (!o.targetProjection.empty()) {
        job.target.hasProjection = true;
        if (!hvhost::road::ParseProjection(o.targetProjection, job.target.projection, error))
            return Usage("--target-projection: " + error);
    }
    if (!o.targetDatum.empty()) {
        job.target.hasDatum = true;
        if (!hvhost::road::ParseDatum(o.targetDatum, job.target.datum, job.target.datumParams, error))
            return Usage("--target-datum: " + error);
    }
    job.converting = job.target.hasProjection || job.target.hasDatum;
    if (!o.list) {
        if (int status = hvhost::RefuseSameFiles(kName, o.inputs, {o.out}))
            return status;
        for (const std::string& in : o.inputs)
            if (!fs::is_regular_file(in))
                return Fail("cannot read " + in);
    }
    hvhost::imp::ProfileChoice profile;
    if (!profile.Choose(o.profile, nullptr, error))
        return Fail(error);
    if (!o.list) {
        const std::vector<hvhost::imp::FilterEntry> entries = hvhost::imp::ReadFilterList(profile.Path());
        for (const std::string& path : o.inputs) {
            Input in;
            in.path = path;
            in.stem = fs::path(path).stem().string();
            in.module = hvhost::imp::ChooseFilter(path, o.filter, entries, error);
            if (in.module.empty())
                return Usage(error);
            job.inputs.push_back(std::move(in));
        }
        // Layers are named after the files; two files of one stem keep their
        // extensions.
        for (Input& in : job.inputs)
            for (const Input& other : job.inputs)
                if (&other != &in && other.stem == in.stem)
                    in.stem = fs::path(in.path).filename().string();
    }
    _HVCALLERINFO caller{nullptr, "hvhost", profile.Path().c_str(), hvhost::imp::PrintReport, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    struct Terminate {
        ~Terminate() { TOOLBASETerminate(); }
    } terminate;
    hvhost::HostCallback callback; // Ctrl-C cancels
    IMAINFO version{IMA_INTERFACE_VERSION, 0};
    IMAINITINFO init{IMA_INTERFACE_VERSION};
    IMAFNTAB t{};
    if (!ImaGetInfo(&version) || !ImaInit(&init, &t))
        return Fail("drawcore did not start");
    int status;
    try {
        status = o.list ? ListProcessors(t) : Export(job, t);
    } catch (const std::bad_alloc&) {
        status = Fail("out of memory");
    }
    job.filters.clear();
    t.TerminateInstance();
    return status;
}

const hvhost::Registration reg{
    {kName, "draw files through their import filters into an output processor's file", kUsage, Run}};

} // namespace
