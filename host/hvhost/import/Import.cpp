// hvhost import: a file through the import filter its extension names in
// the host profile (or --filter), loaded by platform/base's loader and
// handshaken as a host does, with every object it delivers printed as text,
// as one JSON object a line, or counted.
#include "Command.h"
#include "Filters.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "Sha256.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <hviframework/HviProtocol.h>
#include <platform/base/Files.h>
#include <platform/base/Library.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>
#include <platform/base/Profile.h>
#include <platform/gdi/Metafile.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace {

using hvhost::imp::FilterEntry;
using hvhost::imp::Lower;
using hvhost::imp::PrintReport;

// Runs one file through an import filter and turns the objects it delivers into text, JSON lines
// or counts per kind. Run parses the arguments, picks a profile, starts the toolbase, opens the
// filter and puts Host's static callbacks into a copy of the filter's function table. During the
// import the filter calls OnObject; Receive then writes the object's fields into one shared Fields
// buffer, and Emit moves them into the listing. The formatting helpers append to a string the
// caller owns. The toolbase starts before the filter list is read and ends after the filter is
// destroyed.
constexpr const char* kUsage =
    "usage: hvhost import FILE [--filter NAME] [--options \"K=V,...\"] [--flags N]\n"
    "                          [--attributes] [--spatial-reference] [--dialog] [--test]\n"
    "                          [--memory] [--json | --summary] [--output FILE]\n"
    "                          [--save-bitmaps DIR] [--save-metafiles DIR] [--profile FILE]\n"
    "       hvhost import --formats [--profile FILE]\n"
    "\n"
    "Imports FILE through the import filter that the profile section\n"
    "\"HV Import Filters\" lists for its extension (or the module --filter\n"
    "names) and prints every object the filter delivers: as text, as one JSON\n"
    "object a line (--json, the last line the result), or as counts per kind\n"
    "(--summary). The request asks for Test, Import and PumpMessages; --attributes\n"
    "adds the attribute lists, --spatial-reference the reference search,\n"
    "--dialog the options dialog (answered by the responder); --test sends Test\n"
    "alone and --flags N the given flags. --memory hands the filter the file's\n"
    "bytes. --output writes the listing to FILE when the import succeeds;\n"
    "--save-bitmaps and --save-metafiles keep each bitmap (PNG) and metafile.\n"
    "--formats lists the filters of the profile through their handshake.\n"
    "Reports go to stderr as \"SHORTNAME id: text\".\n"
    "Exit status: 0 imported, 1 the filter failed (its result on the last line),\n"
    "2 bad usage.\n";

// The filters hvhost ships with.
constexpr const char* kDefaultProfile = "[HV Import Filters]\n"
                                        "Windows Enhanced Metafile=EMFIMPORT.DLL;emf;\n"
                                        "Windows Metafile=WMFIMPORT.DLL;wmf;\n"
                                        "Windows Clipboard=WMFIMPORT.DLL;clp;\n"
                                        "SDTS Topological Vector Profile=TVPIMPORT.DLL;ddf;\n"
                                        "Halvorn Drawcue=PLTIMPORT.DLL;plt;\n"
                                        "Halvorn Boundary=HVBIMPORT.DLL;hvb;\n"
                                        "Halvorn Interchange=HVIIMPORT.DLL;hvi;\n"
                                        "Zarid Avavozuz=BNAIMPORT.DLL;bna;\n"
                                        "Halvorn Boundary Line=BLNIMPORT.DLL;bln;\n"
                                        "TIFF Image=BMPIMPORT.DLL;tif;\n"
                                        "TIFF Image (tiff)=BMPIMPORT.DLL;tiff;\n"
                                        "Windows Bitmap=BMPIMPORT.DLL;bmp;\n"
                                        "PCX Image=BMPIMPORT.DLL;pcx;\n"
                                        "DCX Image=BMPIMPORT.DLL;dcx;\n"
                                        "GIF Image=BMPIMPORT.DLL;gif;\n"
                                        "JPEG Image=BMPIMPORT.DLL;jpg;\n"
                                        "JPEG Image (jpeg)=BMPIMPORT.DLL;jpeg;\n"
                                        "PNG Image=BMPIMPORT.DLL;png;\n"
                                        "Targa Image=BMPIMPORT.DLL;tga;\n"
                                        "USGS Digital Line Graph=DLGIMPORT.DLL;lgo;\n"
                                        "USGS Digital Line Graph (DLG)=DLGIMPORT.DLL;dlg;\n"
                                        "MapInfo Interchange Format=MIFIMPORT.DLL;mif;\n"
                                        "ESRI Shape=SHPIMPORT.DLL;shp;\n";

// Json and Summary come from options that exclude each other, and Text is used when neither is
// given. The closing result line is JSON in Text as well; Summary alone words it differently.
enum class Format { Text, Json, Summary };

// Filled once by ParseArgs and then copied into Host. An empty string means the option was not
// given; only the option string has a separate flag, because an empty one still differs from none
// when the request is built.
struct Options {
    std::string file;
    std::string filter;
    std::string options;
    bool hasOptions = false;
    int flags = HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::PumpMessages;
    bool flagsGiven = false;
    // Gathered apart from flags, so that the order of the arguments does not matter: an explicit
    // --flags overrides these bits whether it comes before or after them.
    int extraFlags = 0;
    bool testOnly = false;
    bool memory = false;
    bool formats = false;
    Format format = Format::Text;
    std::string output, bitmapDir, metafileDir, profile;
};

int Usage(const std::string& message) {
    return hvhost::UsageError("import", message);
}

// Moves i onto the value, so the loop's own increment then steps past it. At the end of the
// arguments it returns false and leaves i and value alone.
bool TakeValue(const hvhost::Args& args, size_t& i, std::string& value) {
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// Returns kOk or the status of the usage error; on an error, o may be partly filled and is not to
// be used. A repeated option keeps its last value, while a second file name is refused.
int ParseArgs(const hvhost::Args& args, Options& o) {
    bool json = false, summary = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--filter" || a == "--options" || a == "--flags" || a == "--output" ||
            a == "--save-bitmaps" || a == "--save-metafiles" || a == "--profile") {
            if (!TakeValue(args, i, value))
                return Usage(a + " needs a value");
            if (a == "--filter") {
                o.filter = value;
            } else if (a == "--options") {
                o.options = value;
                o.hasOptions = true;
            } else if (a == "--flags") {
                int64_t n = 0;
                // The range is checked on the 64-bit number, because Run later narrows the flags
                // to uint16_t: 65535 passes, while 65536 is refused here and cannot wrap to 0.
                if (!plat::ParseInt(value, n) || n < 0 || n > 0xFFFF)
                    return Usage("--flags takes a number from 0 to 65535");
                o.flags = int(n);
                o.flagsGiven = true;
            } else if (a == "--output") {
                o.output = value;
            } else if (a == "--save-bitmaps") {
                o.bitmapDir = value;
            } else if (a == "--save-metafiles") {
                o.metafileDir = value;
            } else {
                o.profile = value;
            }
        } else if (a == "--attributes") {
            o.extraFlags |= HviRequestFlag::AttributeIds;
        } else if (a == "--spatial-reference") {
            o.extraFlags |= HviRequestFlag::SpatialReference;
        } else if (a == "--dialog") {
            o.extraFlags |= HviRequestFlag::OptionsDialog;
        } else if (a == "--test") {
            o.testOnly = true;
        } else if (a == "--memory") {
            o.memory = true;
        } else if (a == "--formats") {
            o.formats = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--summary") {
            summary = true;
        } else if (!a.empty() && a[0] == '-') {
            // A lone dash ends up here too, so it does not stand for standard input. A file whose
            // name begins with a dash has to be given with a directory in front, as in ./-map.bmp.
            return Usage("unknown option '" + a + "'");
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return Usage("one input file only");
        }
    }
    // Checked after the loop, so the two options are refused in either order.
    if (json && summary)
        return Usage("--json and --summary exclude each other");
    o.format = json ? Format::Json : summary ? Format::Summary : Format::Text;
    if (!o.formats && o.file.empty())
        return Usage("no input file");
    // Explicit flags stand as given. Otherwise --test replaces the whole set and drops the extras,
    // so --test --attributes sends Test alone, while --attributes by itself sends Test, Import,
    // PumpMessages and AttributeIds.
    if (!o.flagsGiven)
        o.flags = o.testOnly ? HviRequestFlag::Test : o.flags | o.extraFlags;
    return hvhost::kOk;
}

// ---- JSON ----

// Every value is appended to the text it goes into: a million-object
// listing builds no string of its own per number.

void QuoteTo(std::string& out, std::string_view s) {
    // Bytes that need no escape are copied in runs, with plain marking where the current run
    // starts. For a"b the loop appends a at i = 1, sets plain to 2 and writes the escaped quote;
    // the append after the loop adds b.
    out += '"';
    size_t plain = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The comparison needs the unsigned value: as a signed char, a byte from 0x80 up would
        // count as below 0x20 and be escaped. Such bytes pass through unchanged, so the output
        // keeps whatever encoding the filter delivered.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    // Adds what follows the last escaped byte, or the whole string when nothing had to be escaped.
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

// For places that build a string by concatenation, such as the result line in Run; per-object code
// uses QuoteTo to avoid the temporary.
std::string Quote(std::string_view s) {
    std::string out;
    QuoteTo(out, s);
    return out;
}

// The shortest text that reads back as `v` (as plat::FormatDouble gives it).
void NumTo(std::string& out, double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no check. to_chars ignores the locale, which keeps the decimal
    // separator a point in every environment.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

void IntTo(std::string& out, int64_t v) {
    // The longest value, the smallest int64_t, takes 20 characters with its sign.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

// Floats are written as the doubles they widen to.
template <typename Number> void ArrayTo(std::string& out, const Number* v, size_t n) {
    out += '[';
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += ',';
        // Widening before formatting shows in the digits: a float of 0.1 prints as
        // 0.10000000149011612, because that is the shortest text for the double it becomes.
        NumTo(out, double(v[i]));
    }
    out += ']';
}

// The coordinates lie interleaved as x, y, so count points take 2 * count doubles: {1, 2, 3, 4}
// with count 2 gives [[1,2],[3,4]]. With count 0 the pointer is not read and may be null.
void PointsTo(std::string& out, const double* p, size_t count) {
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        out += i ? ",[" : "[";
        NumTo(out, p[2 * i]);
        out += ',';
        NumTo(out, p[2 * i + 1]);
        out += ']';
    }
    out += ']';
}

void RgbTo(std::string& out, uint8_t r, uint8_t g, uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Each byte is split into its high and low four bits, so 255, 128, 0 becomes "#FF8000", quotes
    // included. The array has no terminating null, so it must be appended with its size.
    const char text[] = {'"',          '#',          kHex[r >> 4], kHex[r & 15], kHex[g >> 4],
                         kHex[g & 15], kHex[b >> 4], kHex[b & 15], '"'};
    out.append(text, sizeof text);
}

void LineTo(std::string& out, const HviLineBundle& b) {
    out += "{\"rgb\":";
    RgbTo(out, b.red, b.green, b.blue);
    out += ",\"style\":";
    IntTo(out, b.style);
    out += ",\"width\":";
    NumTo(out, b.width);
    out += ",\"dashes\":";
    // The count comes from the filter, so it is bounded before it limits the read: at most 11
    // entries are taken, and a negative count gives an empty list instead of turning into a huge
    // size_t.
    ArrayTo(out, b.dashes, size_t(std::clamp(b.dashCount, 0, 11)));
    out += '}';
}

void FillTo(std::string& out, const HviFillBundle& b) {
    out += "{\"rgb\":";
    RgbTo(out, b.red, b.green, b.blue);
    out += ",\"back\":";
    RgbTo(out, b.backRed, b.backGreen, b.backBlue);
    out += ",\"mode\":";
    IntTo(out, b.backMode);
    out += ",\"style\":";
    IntTo(out, b.style);
    out += ",\"patternBytes\":";
    // Only the size of the pattern is printed, not its bytes. It is 0 unless the style is 8 and a
    // pattern pointer is present, whatever patternSize holds.
    IntTo(out, b.style == 8 && b.pattern ? b.patternSize : 0);
    out += '}';
}

// Writes each item as a [name, id] pair in list order. A null list gives an empty array, since the
// loop condition tests the pointer before asking for the item count.
void NamedIdsTo(std::string& out, const HVNamedIDList* list) {
    out += '[';
    for (int i = 0; list && i < list->GetNumItems(); ++i) {
        const HVNamedID* id = list->GetItemPtr(i);
        out += i ? ",[" : "[";
        QuoteTo(out, id->GetNamePtr());
        out += ',';
        QuoteTo(out, id->GetIDPtr());
        out += ']';
    }
    out += ']';
}

const char* KindName(int32_t kind) {
    // Built once, on the first call. The numbers are those the filter delivers; one without an
    // entry, such as 7, becomes Unknown. The names are also the keys of the summary, so unlisted
    // kinds are counted together under that one name.
    static const std::map<int32_t, const char*> kNames = {
        {0, "Header"},     {1, "Point"},        {2, "Curve"},      {3, "Area"},
        {4, "Text"},       {5, "Ellipse"},      {6, "Arc"},        {8, "Pie"},
        {9, "Chord"},      {10, "Rectangle"},   {11, "RoundRect"}, {12, "Bitmap"},
        {13, "LayerName"}, {14, "LayerSelect"}, {15, "Metafile"},  {16000, "EndOfObjects"}};
    const auto it = kNames.find(kind);
    return it == kNames.end() ? "Unknown" : it->second;
}

// The fields of one object in delivery order: each value is what was
// appended to the shared text between its Add and the next. One Fields
// serves every object, so its buffers are allocated once.
class Fields {
public:
    // Only the pointer to the name is kept, so it must outlive this object; the callers pass
    // literals. A value has to be finished before the next Add, because text appended after that
    // belongs to the next field.
    std::string& Add(const char* name) {
        marks_.push_back({name, text_.size()});
        return text_;
    }
    void Clear() {
        marks_.clear();
        text_.clear();
    }
    size_t Size() const { return marks_.size(); }
    const char* Name(size_t i) const { return marks_[i].first; }
    std::string_view Value(size_t i) const {
        // A value ends where the next field begins, or at the end of the text for the last one.
        // Writing 12 for the first field and [3] for the second leaves 12[3] with marks 0 and 2,
        // so the values are characters 0 to 1 and 2 to 4. The view goes stale with the next Add or
        // Clear.
        const size_t end = i + 1 < marks_.size() ? marks_[i + 1].second : text_.size();
        return std::string_view(text_).substr(marks_[i].second, end - marks_[i].second);
    }

private:
    std::vector<std::pair<const char*, size_t>> marks_;
    std::string text_;
};

// The names go out without escaping, so they must hold no quotes, backslashes or control
// characters. Integers stored as doubles print without a decimal point: 3.0 comes out as 3.
void NamedNumbersTo(std::string& out, const std::pair<const char*, double>* v, size_t n) {
    out += '{';
    for (size_t i = 0; i < n; ++i) {
        out += i ? ",\"" : "\"";
        out += v[i].first;
        out += "\":";
        NumTo(out, v[i].second);
    }
    out += '}';
}

// The records are packed: every field is read by value, never bound to a
// reference.
void ProjectionTo(std::string& out, const Geoxform::PROJDATA& p) {
    const std::pair<const char*, double> v[] = {{"Type", double(p.Type)},
                                                {"Scale", double(p.Scale)},
                                                {"xOrg", double(p.xOrg)},
                                                {"yOrg", double(p.yOrg)},
                                                {"Lat0", double(p.Lat0)},
                                                {"Lon0", double(p.Lon0)},
                                                {"Lat1", double(p.Lat1)},
                                                {"Lat2", double(p.Lat2)},
                                                {"Lat3", double(p.Lat3)},
                                                {"Lon1", double(p.Lon1)},
                                                {"Lon2", double(p.Lon2)},
                                                {"Lon3", double(p.Lon3)},
                                                {"K0", double(p.K0)},
                                                {"bSouth", double(p.bSouth)},
                                                {"Zone", double(p.Zone)},
                                                {"bUseAlpha", double(p.bUseAlpha)},
                                                {"Alpha", double(p.Alpha)},
                                                {"bRotate", double(p.bRotate)},
                                                {"bUOffset", double(p.bUOffset)},
                                                {"Ellipsoid", double(p.Ellipsoid)},
                                                {"MajorRadius", double(p.MajorRadius)},
                                                {"Flattening", double(p.Flattening)},
                                                {"iResult", double(p.iResult)},
                                                {"bWrapLon", double(p.bWrapLon)}};
    NamedNumbersTo(out, v, std::size(v));
}

void DatumTo(std::string& out, const Geoxform::DATUM2WGS84& d) {
    const std::pair<const char*, double> v[] = {{"Method", double(d.Method)},
                                                {"bReversed", double(d.bReversed)},
                                                {"Ellipsoid", double(d.Ellipsoid)},
                                                {"PrimeMeridian", double(d.PrimeMeridian)},
                                                {"dX", double(d.dX)},
                                                {"dY", double(d.dY)},
                                                {"dZ", double(d.dZ)},
                                                {"rX", double(d.rX)},
                                                {"rY", double(d.rY)},
                                                {"rZ", double(d.rZ)},
                                                {"Scale", double(d.Scale)},
                                                {"MajorRadius", double(d.MajorRadius)},
                                                {"Flattening", double(d.Flattening)}};
    NamedNumbersTo(out, v, std::size(v));
}

// The first five fields are printed for every header. The others appear only when their flag or
// value says they are present, so a missing field means the filter did not give it, which is not
// the same as zero.
void HeaderFields(const HviObject& o, Fields& f) {
    IntTo(f.Add("headerFlags"), o.headerFlags);
    IntTo(f.Add("headerFlags2"), o.headerFlags2);
    IntTo(f.Add("moduleId"), o.moduleId);
    IntTo(f.Add("inputSize"), o.inputSize);
    IntTo(f.Add("coordSystem"), o.coordSystem);
    // The parameters have no flag bit of their own; a nonzero coordinate system is what makes them
    // print.
    if (o.coordSystem != 0)
        ArrayTo(f.Add("coordParams"), o.coordParams, 8);
    if (o.headerFlags & HVIHDR_WIDTH)
        NumTo(f.Add("width"), o.width);
    if (o.headerFlags & HVIHDR_HEIGHT)
        NumTo(f.Add("height"), o.height);
    if (o.headerFlags & HVIHDR_UNITS_X)
        NumTo(f.Add("unitsX"), o.unitsX);
    if (o.headerFlags & HVIHDR_UNITS_Y)
        NumTo(f.Add("unitsY"), o.unitsY);
    if (o.headerFlags & HVIHDR_EXTENT)
        ArrayTo(f.Add("extent"), o.extent, 4);
    if (o.headerFlags & HVIHDR_PROJECTION)
        ProjectionTo(f.Add("projection"), o.projection);
    if (o.headerFlags & HVIHDR_GEOREF) {
        const HviHeaderGeoref& g = o.georef;
        const double coefficients[6] = {g.A, g.B, g.C, g.D, g.E, g.F};
        // The two point lists share one count, so if either pointer is null both are written as
        // empty arrays. A negative count is treated as 0 before the conversion to size_t.
        const size_t n = g.source && g.target ? size_t(std::max(g.count, 0)) : 0;
        // The whole object is one field assembled in pieces through this reference, so no other
        // Add may come before the closing brace.
        std::string& out = f.Add("georef");
        out += "{\"flags\":";
        IntTo(out, g.flags);
        out += ",\"source\":";
        PointsTo(out, g.source, n);
        out += ",\"target\":";
        PointsTo(out, g.target, n);
        out += ",\"coefficients\":";
        ArrayTo(out, coefficients, 6);
        out += '}';
    }
    if (o.headerFlags & HVIHDR_DATUM) {
        IntTo(f.Add("datum"), o.datum);
        DatumTo(f.Add("datumParams"), o.datumParams);
    }
    // The bit alone is not enough here: the pointer is tested too, and a header with the bit set
    // but no list leaves the field out.
    if ((o.headerFlags2 & 0x02) && o.headerNamedIds)
        NamedIdsTo(f.Add("headerNamedIds"), o.headerNamedIds);
}

// ---- the host ----

struct Host {
    // The size, 65536 bytes, at which a listing bound for stdout is written out and the buffer
    // emptied.
    static constexpr size_t kFlushBytes = 1 << 16;
    Options options;
    // Holds the text not yet written: the whole listing with --output, otherwise just the part
    // since the last flush. Run adds the result line and writes what is left.
    std::string listing;
    Fields fields;
    // Filled in Summary format only. The map orders its keys, so the summary lists the kinds by
    // name and not in order of arrival.
    std::map<std::string, int> counts;
    // Counts every object received from 0, the header and the end marker included, in all formats.
    // It numbers the text headings and names the saved files, so the two can be matched.
    int index = 0;
    bool terminal = false;
    std::unique_ptr<hvhost::ProgressReport> progress;
    bool saveFailed = false; // a bitmap or metafile that was asked for is missing

    // Takes the finished fields of one object. Summary uses only the kind and returns early, so
    // its listing stays empty until Run writes the counts.
    void Emit(const Fields& f, int32_t kind) {
        if (options.format == Format::Summary) {
            ++counts[KindName(kind)];
            return;
        }
        if (options.format == Format::Json) {
            listing += '{';
            // The values are already valid JSON text, quoted by the helpers that wrote them, so
            // they are joined as they stand; quoting them again here would escape them twice.
            for (size_t i = 0; i < f.Size(); ++i) {
                listing += i ? ",\"" : "\"";
                listing += f.Name(i);
                listing += "\":";
                listing += f.Value(i);
            }
            listing += "}\n";
        } else {
            listing += "Object ";
            IntTo(listing, index);
            listing += ": ";
            listing += KindName(kind);
            listing += '\n';
            // Starts at 1 because field 0 is the kind, which the heading line already shows.
            for (size_t i = 1; i < f.Size(); ++i) {
                listing += "  ";
                listing += f.Name(i);
                listing += " = ";
                listing += f.Value(i);
                listing += '\n';
            }
            listing += '\n';
        }
        // Bound to stdout, the listing goes out as it grows: a large input
        // costs no more memory than a small one.
        if (options.output.empty() && listing.size() >= kFlushBytes) {
            // With --output the text is held back instead, because the file is to be written only
            // if the import succeeds, and that is not known until the filter returns.
            std::fwrite(listing.data(), 1, listing.size(), stdout);
            listing.clear();
        }
    }

    // An object's file may not take the input's place.
    bool MaySave(const std::string& path) {
        // The path is compared with both the input and the output file. A conflict skips this one
        // save and sets saveFailed, so the import goes on but the command ends with a failure
        // status.
        const std::string conflict = hvhost::SameFileConflict({options.file, options.output}, {path});
        if (conflict.empty())
            return true;
        std::fprintf(stderr, "hvhost import: %s\n", conflict.c_str());
        saveFailed = true;
        return false;
    }

    // The object's index makes the name unique within a run: object 3 is saved as bitmap3.png. The
    // path is returned whatever the outcome; a failed save shows in saveFailed and so in the exit
    // status.
    std::string SaveBitmap(HVBitmap* bitmap) {
        const std::string path = plat::JoinPath(options.bitmapDir, "bitmap" + std::to_string(index) + ".png");
        if (MaySave(path) &&
            bitmap->SaveToFile(path.c_str(), HVBitLib::FORMAT_PNG, -1, nullptr) != HVBitLib::BL_OK) {
            std::fprintf(stderr, "hvhost import: cannot write %s\n", path.c_str());
            saveFailed = true;
        }
        return path;
    }

    std::string SaveMetafile(const HviObject& o) {
        std::vector<uint8_t> bytes;
        // The type decides how the handle is read and which extension the file gets: 2 is an
        // enhanced metafile and .emf, and any other value is taken as a Windows metafile and .wmf.
        // The two handle kinds need different calls.
        if (o.metafileType == 2) {
            auto h = static_cast<plat::HENHMETAFILE>(o.metafileHandle);
            // The first call, with no buffer, returns the size in bytes; the second fills the
            // buffer made to that size. The other branch works the same way.
            bytes.resize(plat::GetEnhMetaFileBits(h, 0, nullptr));
            plat::GetEnhMetaFileBits(h, uint32_t(bytes.size()), bytes.data());
        } else {
            auto h = static_cast<plat::HMETAFILE>(o.metafileHandle);
            bytes.resize(plat::GetMetaFileBitsEx(h, 0, nullptr));
            plat::GetMetaFileBitsEx(h, uint32_t(bytes.size()), bytes.data());
        }
        const std::string path =
            plat::JoinPath(options.metafileDir,
                           "metafile" + std::to_string(index) + (o.metafileType == 2 ? ".emf" : ".wmf"));
        std::string error;
        if (MaySave(path) &&
            !plat::WriteFileReplacing(
                path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
            std::fprintf(stderr, "hvhost import: %s\n", error.c_str());
            saveFailed = true;
        }
        return path;
    }

    void BitmapTo(std::string& out, HVBitmap* bitmap) {
        if (bitmap == nullptr || !bitmap->HasImage()) {
            out += "null";
            return;
        }
        HVBitLib::_HVBITMAPINFO info{};
        bitmap->GetBitmapInfo(info);
        std::string hash;
        // If the image cannot be locked, the hash stays an empty string and the other fields are
        // still printed. The unlock sits inside this branch, so it pairs only with a lock that
        // succeeded.
        if (const plat::BITMAPINFOHEADER* h = bitmap->LockImage()) {
            // A biClrUsed of 0 means a full colour table for depths up to 8 bits: 16 entries at 4
            // bits and 256 at 8, but none at 24.
            const uint32_t colours =
                h->biClrUsed ? h->biClrUsed : (h->biBitCount <= 8 ? 1u << h->biBitCount : 0);
            // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits are 240 bits,
            // which round up to 8 words, or 32 bytes. The arithmetic is 64-bit so that large
            // dimensions do not overflow, and the height is taken as absolute below because a
            // top-down bitmap stores it negative.
            const uint64_t row = ((uint64_t(std::abs(h->biWidth)) * h->biBitCount + 31) / 32) * 4;
            // Adds the 40-byte header, four bytes for each colour and the rows. A bitmap of 10 by
            // 2 pixels at 24 bits gives 40 + 0 + 64 = 104 bytes to hash.
            const uint64_t size = 40 + 4ull * colours + row * uint64_t(std::abs(h->biHeight));
            hash = hvhost::Sha256Hex(reinterpret_cast<const uint8_t*>(h), size_t(size));
            bitmap->UnlockImage();
        }
        out += "{\"width\":";
        IntTo(out, info.nWidth);
        out += ",\"height\":";
        IntTo(out, info.nHeight);
        out += ",\"bpp\":";
        IntTo(out, info.nBitsPerPixel);
        out += ",\"sha256\":";
        QuoteTo(out, hash);
        if (!options.bitmapDir.empty()) {
            out += ",\"saved\":";
            QuoteTo(out, SaveBitmap(bitmap));
        }
        out += '}';
    }

    // Builds all fields in every format, even though Summary discards them, because bitmaps and
    // metafiles are saved while their fields are being written. Common fields come first, then
    // those of the kind, then the line and fill bundles.
    void Receive(const HviObject& o) {
        Fields& f = fields;
        f.Clear();
        // The kind must be added first: the text form in Emit skips field 0 because its heading
        // already names the kind.
        QuoteTo(f.Add("kind"), KindName(o.kind));
        IntTo(f.Add("inputPosition"), o.inputPosition);
        const auto kind = HviObjectKind(o.kind);
        if (kind == HviObjectKind::Header) {
            HeaderFields(o, f);
        } else if (kind != HviObjectKind::EndOfObjects && kind != HviObjectKind::Bitmap &&
                   kind != HviObjectKind::LayerName && kind != HviObjectKind::LayerSelect &&
                   kind != HviObjectKind::Metafile) {
            // Reached by the drawn kinds and also by unknown ones, so an object with an unlisted
            // number still shows its flags and ids. Each optional field depends on its flag bit.
            IntTo(f.Add("flags"), o.flags);
            if (o.flags & HVIOBJ_PRIMARY_ID)
                QuoteTo(f.Add("primaryId"), o.primaryId);
            if (o.flags & HVIOBJ_SECONDARY_ID)
                QuoteTo(f.Add("secondaryId"), o.secondaryId);
            if (o.flags & HVIOBJ_NAMED_IDS)
                NamedIdsTo(f.Add("namedIds"), o.namedIds);
            if ((o.flags & HVIOBJ_BLANKING) && o.blankingFlag)
                IntTo(f.Add("blanking"), *o.blankingFlag);
            // A label point wherever the flags say one is held (a DLG area's);
            // points and texts print theirs below.
            if ((o.flags & HVIOBJ_LABEL_POINT) && kind != HviObjectKind::Point && kind != HviObjectKind::Text)
                ArrayTo(f.Add("position"), o.position, 2);
        }
        switch (kind) {
        case HviObjectKind::Point:
            ArrayTo(f.Add("position"), o.position, 2);
            break;
        case HviObjectKind::Curve:
            IntTo(f.Add("count"), o.count);
            // A null pointer prints as an empty list, while the count field above still shows the
            // number the filter gave.
            PointsTo(f.Add("points"), o.points, o.points ? size_t(std::max(o.count, 0)) : 0);
            break;
        case HviObjectKind::Area: {
            std::string& contours = f.Add("contours");
            contours += '[';
            // Counts points, not doubles, hence the factor 2 below. With contour counts 4 and 3,
            // the first contour starts at points and the second at points + 8, once from has
            // become 4.
            size_t from = 0;
            // For an area, count is the number of contours, and contourCounts holds the points in
            // each; for a curve, count is the number of points. If either pointer is null, the
            // contour list is empty.
            for (int32_t i = 0; o.contourCounts && o.points && i < o.count; ++i) {
                const size_t n = size_t(std::max(o.contourCounts[i], 0));
                if (i)
                    contours += ',';
                PointsTo(contours, o.points + 2 * from, n);
                from += n;
            }
            contours += ']';
            break;
        }
        case HviObjectKind::Text:
            ArrayTo(f.Add("position"), o.position, 2);
            if (o.headerFlags & 0x01)
                ArrayTo(f.Add("textEnd"), o.textEnd, 2);
            NumTo(f.Add("textHeight"), o.textHeight);
            NumTo(f.Add("textAspect"), o.textAspect);
            NumTo(f.Add("textAngle"), o.textAngle);
            QuoteTo(f.Add("face"), o.face);
            IntTo(f.Add("textAttributes"), o.textAttributes);
            IntTo(f.Add("pitchAndFamily"), o.pitchAndFamily);
            if (o.flags & HVIOBJ_LINE_BUNDLE)
                LineTo(f.Add("textLineBundle"), o.textLineBundle);
            if (o.flags & HVIOBJ_FILL_BUNDLE)
                FillTo(f.Add("textFillBundle"), o.textFillBundle);
            IntTo(f.Add("alignment"), o.alignment);
            QuoteTo(f.Add("text"), o.text ? o.text : "");
            break;
        case HviObjectKind::Ellipse:
        case HviObjectKind::Rectangle:
            ArrayTo(f.Add("box"), o.box, 4);
            NumTo(f.Add("rotation"), o.rotation);
            break;
        case HviObjectKind::RoundRect:
            ArrayTo(f.Add("box"), o.box, 4);
            NumTo(f.Add("rotation"), o.rotation);
            ArrayTo(f.Add("corner"), o.corner, 2);
            break;
        case HviObjectKind::Arc:
        case HviObjectKind::Pie:
        case HviObjectKind::Chord:
            ArrayTo(f.Add("box"), o.box, 4);
            ArrayTo(f.Add("radials"), o.radials, 4);
            break;
        case HviObjectKind::Bitmap:
            ArrayTo(f.Add("bitmapBox"), o.bitmapBox, 4);
            BitmapTo(f.Add("bitmap"), o.bitmap);
            break;
        case HviObjectKind::LayerName:
            QuoteTo(f.Add("layerName"), o.layerName ? o.layerName : "");
            IntTo(f.Add("layerNumber"), o.layerNumber);
            break;
        case HviObjectKind::LayerSelect: {
            std::string& out = f.Add("layerSelect");
            out += '[';
            IntTo(out, o.layerSelect[0]);
            out += ',';
            IntTo(out, o.layerSelect[1]);
            out += ']';
            break;
        }
        case HviObjectKind::Metafile:
            ArrayTo(f.Add("metafileBounds"), o.metafileBounds, 4);
            IntTo(f.Add("metafileType"), o.metafileType);
            // The field appears only when a directory was given and the object carries a handle;
            // otherwise the metafile is described by its bounds and type alone.
            if (!options.metafileDir.empty() && o.metafileHandle)
                QuoteTo(f.Add("saved"), SaveMetafile(o));
            break;
        default:
            break;
        }
        if (kind != HviObjectKind::Header && kind != HviObjectKind::Text &&
            kind != HviObjectKind::EndOfObjects) {
            // Text is left out of this part because its case above has already printed bundles of
            // its own from textLineBundle and textFillBundle under the same flag bits.
            if (o.flags & HVIOBJ_LINE_BUNDLE)
                LineTo(f.Add("lineBundle"), o.lineBundle);
            if (o.flags & HVIOBJ_FILL_BUNDLE)
                FillTo(f.Add("fillBundle"), o.fillBundle);
        }
        // Must come before the increment, so that the text heading carries the same number as a
        // file saved for this object.
        Emit(f, o.kind);
        ++index;
    }

    void Progress(double fraction) {
        // Created on first use, so an import that never reports the matching stage shows no
        // progress at all.
        if (!progress)
            progress = std::make_unique<hvhost::ProgressReport>("importing");
        progress->Show(fraction);
    }
    // Harmless when no progress was shown. Run calls it before printing anything further, so that
    // messages do not land on the progress line.
    void EndProgress() { progress.reset(); }

    // Static because the function table holds plain function pointers; the context is the Host
    // that Run put in the request. Everything is read and saved during the call, and the object
    // pointer is not kept. It returns 1 for every object, so a cancel goes through OnStatus
    // instead.
    static int32_t OnObject(const HviObject* object, void* context) {
        static_cast<Host*>(context)->Receive(*object);
        return 1;
    }
    static int32_t OnStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status) {
        auto* self = static_cast<Host*>(context);
        // Only stage 3 moves the progress display, but the cancel word is checked on every status
        // call, whatever its stage.
        if (status->stage == 3)
            self->Progress(status->fraction);
        if (hvhost::HostCallback::Cancelled())
            status->cancel = 1;
        return 0;
    }
};

// Prints one line for each module rather than one for each profile entry: the TIFF, bitmap, PCX
// and other entries that name BMPIMPORT.DLL become a single line with their extensions joined by
// commas.
int ListFormats(const std::vector<FilterEntry>& entries) {
    std::map<std::string, std::vector<std::string>> byDll;
    std::vector<std::string> order;
    for (const auto& e : entries) {
        const std::string key = Lower(e.dll);
        // The test has to come before the line below, which creates the key. The vector keeps the
        // modules in profile order, which the map would lose, and the lower-case key merges
        // entries that differ only in case.
        if (!byDll.count(key))
            order.push_back(key);
        byDll[key].push_back(e.extension);
    }
    // A module that cannot be loaded does not stop the listing; the others are still printed, and
    // the failure shows in the returned status.
    int status = hvhost::kOk;
    for (const auto& key : order) {
        drawcore::ImportFilter filter;
        const std::string path = filter.Locate(key.c_str());
        if (path.empty() || !filter.Load(path.c_str())) {
            status = hvhost::kFailed; // the loader reported why
            continue;
        }
        std::string extensions;
        for (const auto& e : byDll[key])
            extensions += (extensions.empty() ? "" : ",") + e;
        std::printf("%-12s %-8s %s\n", filter.ShortName().c_str(), extensions.c_str(),
                    filter.Description().c_str());
    }
    return status;
}

// The error reports the filter printed in this run.
int g_errorsReported = 0;

// Given to the toolbase as the report callback. Its count tells Run whether the filter has already
// explained a failure.
int CountedReport(const _HVERRINFO* info) {
    // Comparing with the whole mask requires both bits to be set; a plain nonzero test would also
    // count reports that have only one of them.
    if ((info->wFlags & HVERR_DETAILS) != 0 && (info->wFlags & 0x8001) == 0x8001)
        ++g_errorsReported;
    // Has to happen before PrintReport writes, so that the message does not run into a progress
    // line on the terminal.
    if ((info->wFlags & HVERR_DETAILS) != 0)
        hvhost::ProgressReport::MakeRoomForMessage();
    return PrintReport(info);
}

// Opens the file again to find the reason, since the filter's result says only that it could not
// open it. If this attempt succeeds, the cause is put down to the filter.
std::string WhyNotReadable(const std::string& path) {
    const int fd = plat::OpenInput(path);
    // EINVAL is worded separately, as the answer for something that is not a regular file; other
    // values get the system's own text.
    if (fd < 0)
        return errno == EINVAL ? "not a regular file" : std::strerror(errno);
    ::close(fd);
    return "the filter could not read it";
}

// What a run's result means, for a failure the filter did not report itself.
std::string ResultMeaning(int32_t result, const std::string& path) {
    switch (result) {
    case HviResult::OptionsCancelled:
        return "the options were cancelled";
    case HviResult::Cancelled:
        return "the import was cancelled";
    case HviResult::AbortedByHost:
        return "the import was stopped";
    case HviResult::NotThisFormat:
        return "not a file this filter reads";
    case HviResult::BadInstance:
        return "the filter's instance is not usable";
    case HviResult::CannotOpen:
        return "cannot open it: " + WhyNotReadable(path);
    default:
        return "the filter failed with message " + std::to_string(result);
    }
}

// Appends to bytes, so the caller passes an empty vector. It returns false if the file cannot be
// opened or a read fails; after a failed read the vector holds the part read so far and is not to
// be used.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* in = plat::OpenInputStream(path);
    if (in == nullptr)
        return false;
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    // fread returns 0 both at the end of the file and on an error, so only ferror tells them
    // apart, and it has to be asked before the stream is closed.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

int Run(const hvhost::Args& args) {
    Options o;
    if (int status = ParseArgs(args, o); status != hvhost::kOk)
        return status;
    // Done before anything is opened or written, so that naming the input as --output is refused
    // while the file is still intact. The listing of formats reads no input and skips it.
    if (!o.formats)
        if (int status = hvhost::RefuseSameFiles("import", {o.file}, {o.output}); status != hvhost::kOk)
            return status;
    hvhost::imp::ProfileChoice choice;
    std::string error;
    // A profile of its own each run: what one import's options store never
    // steers the next.
    if (!choice.Choose(o.profile, kDefaultProfile, error, false)) {
        std::fprintf(stderr, "hvhost import: %s\n", error.c_str());
        return hvhost::kFailed;
    }
    const std::string& profile = choice.Path();
    // Holds a bare pointer to the profile path, which belongs to choice. As choice is declared
    // earlier, it outlives the toolbase that is given this pointer.
    _HVCALLERINFO caller{nullptr, "hvhost", profile.c_str(), CountedReport, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    // Ends the toolbase on every return below. It is declared before the filter, and locals are
    // destroyed in reverse order, so the filter goes first, while the toolbase is still running.
    struct Terminate {
        ~Terminate() { TOOLBASETerminate(); }
    } terminate;
    const std::vector<FilterEntry> entries = hvhost::imp::ReadFilterList();
    if (o.formats)
        return ListFormats(entries);
    drawcore::ImportFilter filter;
    // An empty error means the loader has already printed the reason, and the command simply
    // fails; a filled one is a mistake in the arguments and goes out as a usage error.
    if (!hvhost::imp::OpenFilter(filter, o.file, o.filter, entries, error))
        return error.empty() ? hvhost::kFailed : Usage(error); // the loader reported why
    hvhost::HostCallback callback;                             // Ctrl-C sets the cancel word
    Host host;
    host.options = o;
    host.terminal = ::isatty(2) != 0;
    // A copy, so that replacing the three callbacks leaves the filter's own table as it was; the
    // import itself is still started through that table.
    HviFunctionTable callbacks = filter.Table();
    callbacks.ReceiveObject = &Host::OnObject;
    callbacks.Status = &Host::OnStatus;
    callbacks.DrawLineSample = &hvhost::imp::DrawPenSample;
    // Points into o, callbacks and host, so these must stay alive and unmoved until the import
    // call returns. Without --options the last member is null, which keeps that case apart from an
    // empty option string.
    HviImportRequest request{uint16_t(o.flags), 0,     o.file.c_str(),
                             &callbacks,        &host, o.hasOptions ? o.options.c_str() : nullptr};
    int32_t result;
    if (o.memory) {
        std::vector<uint8_t> bytes;
        if (!ReadInput(o.file, bytes)) {
            std::fprintf(stderr, "hvhost import: cannot read %s\n", o.file.c_str());
            return hvhost::kFailed;
        }
        result =
            filter.Table().ImportMemory(filter.Instance(), &request, bytes.data(), uint32_t(bytes.size()));
    } else {
        result = filter.Table().ImportFile(filter.Instance(), &request);
    }
    // Comes before the result and any failure message, so that both start on a line free of
    // progress output.
    host.EndProgress();
    // The counts are turned into text only now, when they are final. In all formats the result
    // line is added last, also after a failed import, so a reader can take the last line as the
    // outcome.
    if (o.format == Format::Summary) {
        for (const auto& [kind, n] : host.counts)
            host.listing += kind + " " + std::to_string(n) + "\n";
        host.listing += "result " + std::to_string(result) + " " + filter.ShortName() + "\n";
    } else {
        host.listing +=
            "{\"result\":" + std::to_string(result) + ",\"name\":" + Quote(filter.ShortName()) + "}\n";
    }
    // Speaks only when the filter reported no error of its own, so a failure is neither silent nor
    // explained twice.
    if (result != HviResult::Ok && g_errorsReported == 0)
        std::fprintf(stderr, "hvhost import: %s: %s\n", o.file.c_str(),
                     ResultMeaning(result, o.file).c_str());
    // On stdout the rest of the listing is written even after a failure, because earlier parts may
    // already be out and the result line has to follow them. With --output a failed import writes
    // nothing, and the file stays as it was.
    if (o.output.empty() || result == HviResult::Ok) {
        if (!hvhost::WriteOutput(o.output, host.listing, error)) {
            std::fprintf(stderr, "hvhost import: %s\n", error.c_str());
            return hvhost::kFailed;
        }
    }
    // An import that succeeded still ends with a failure status if a requested bitmap or metafile
    // could not be saved.
    return result == HviResult::Ok && !host.saveFailed ? hvhost::kOk : hvhost::kFailed;
}

// Constructing this object enters the command with its name, summary, usage text and entry point,
// so Run is not called directly by anything else here.
const hvhost::Registration reg{
    {"import", "import a file through an import filter and print its objects", kUsage, Run}};

} // namespace
