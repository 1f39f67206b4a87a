// The blanking-file exporter: one record per object, a header line with the
// number of coordinate lines, the object's flag and its name, then "x,y"
// lines, each with the object's z value when it has one. Areas are closed;
// islands are written as areas of their own, or joined into one ring that
// runs back through the starts of the earlier contours.
#include <hvoframework/LineExport.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Turns line, area and point primitives into text records. Each primitive function checks its
// input, builds one list of points and hands it to TransformAndWrite, which maps the points and
// passes the result to WriteRecord. The name, the number and the z value are read from the context
// at the moment of writing, so they must be stored before the primitive arrives. The descriptors
// at the end give the shared line-export framework these functions and the string and key tables.
constexpr uint32_t kBreakApart = 0x04;

// Other tables refer to these rows by id: kKeys takes its key names from 2003, 2004 and 2017, and
// g_lineExport names 22200 as its message.
const plat::StringEntry kStrings[] = {
    {2003, "ScalingSourceApp"},
    {2004, "SaveScalingInfo"},
    {2009, "APPLowerLeftX"},
    {2010, "APPLowerLeftY"},
    {2011, "BLNLowerLeftX"},
    {2012, "BLNLowerLeftY"},
    {2013, "APPUpperRightX"},
    {2014, "APPUpperRightY"},
    {2015, "BLNUpperRightX"},
    {2016, "BLNUpperRightY"},
    {2017, "BreakApartCompoundAreas"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "Zarid Avavozuz"},
    {13704, "BLNEXPORT"},
    {13705, "BLN"},
    {13707, "Options,BLNEXPORT"},
    {13709, "3.00.38"},
    {22200, "比例矩形没有宽度和/或高度"},
};

// The third value is the default: compound areas are broken apart unless BreakApartCompoundAreas=0
// is given.
const LineFlagKey kKeys[] = {
    {2003, LINE_SCALING_SOURCE_APP, 1, true},
    {2004, LINE_SAVE_SCALING, 0, false},
    {2017, kBreakApart, 1, true},
};

const uint32_t kExtraChecks[] = {kBreakApart};

// Compares exactly, so an end point that is off by a rounding error counts as open and gets a
// closing point added.
bool Same(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) {
    return a.x == b.x && a.y == b.y;
}

// The header comes first and n must equal the number of coordinate lines that follow. A failed
// write returns false at once and does not take back lines already handed over.
bool WriteRecord(LineOdc* odc, const hvs::tagGPOINT* points, size_t n) {
    HvoPumpMessages(odc);
    HvoUpdateStatus(odc);
    const _HVOCOM& c = odc->com;
    std::string line = std::to_string(n);
    line += ',';
    line += std::to_string(c.storeFlags & HVO_STORE_LONG ? c.longValue : 0);
    // Without a Primary name the header ends after the number, as in "5,0".
    if (const char* name = LineExportNamedValue(odc, "Primary")) {
        line += " \"";
        line += LineExportIdentifier(odc, name);
        line += '"';
    }
    line += '\n';
    if (!LineExportWrite(odc, line))
        return false;
    std::string z;
    // The stored pair holds the bytes of a double; memcpy reads them whatever their alignment. The
    // text is built once and added to each line, so z 12.5 turns "1,1" into "1,1,12.5".
    if (c.storeFlags & HVO_STORE_PAIR) {
        double value;
        std::memcpy(&value, c.pair, sizeof value);
        z = ",";
        LineExportAppendReal(z, value);
    }
    for (size_t i = 0; i < n; ++i) {
        line.clear();
        LineExportAppendReal(line, points[i].x);
        line += ',';
        LineExportAppendReal(line, points[i].y);
        line += z;
        line += '\n';
        if (!LineExportWrite(odc, line))
            return false;
    }
    return true;
}

// When the transform returns false nothing is written, yet the result is true, so callers go on.
// The record's count comes from the transformed list, which need not have n points.
bool TransformAndWrite(LineOdc* odc, const hvs::tagGPOINT* logical, size_t n) {
    std::vector<hvs::tagGPOINT> file;
    bool skip = false;
    if (!LineExportTransform(odc, logical, n, file, skip))
        return true;
    return WriteRecord(odc, file.data(), file.size());
}

int32_t Polyline(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !LineExportCheckPoints(odc, p, n))
        return 0;
    // Line style 5 and lines of fewer than two points write nothing but count as handled.
    if (odc->lineStyle == 5 || n < 2)
        return 1;
    try {
        return TransformAndWrite(odc, p, size_t(n)) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 1;
    }
}

// Needs n of at least 1, because it reads p[0] and p[n - 1], and p must not point into out. Four
// corners of a square become five points; a ring that is already closed is copied unchanged.
void AppendClosed(std::vector<hvs::tagGPOINT>& out, const hvs::tagGPOINT* p, size_t n) {
    out.insert(out.end(), p, p + n);
    if (!Same(p[0], p[n - 1]))
        out.push_back(p[0]);
}

int32_t Area(LineOdc* odc, const hvs::tagGPOINT* p, int32_t n) {
    // Too few points is not an error: the result 1 lets the loop in PolyPolygon go on to the next
    // contour.
    if (n < 3)
        return 1;
    try {
        std::vector<hvs::tagGPOINT> ring;
        AppendClosed(ring, p, size_t(n));
        return TransformAndWrite(odc, ring.data(), ring.size()) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 1;
    }
}

int32_t Polygon(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !LineExportCheckPoints(odc, p, n))
        return 0;
    return Area(odc, p, n);
}

// A zero count would make AppendClosed read before the contour, and one above INT32_MAX would not
// survive the cast in PolyPolygon. The caller must still supply as many points as the counts add
// up to.
bool CountsUsable(LineOdc* odc, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    bool ok = p && counts && contours > 0;
    for (int32_t i = 0; ok && i < contours; ++i)
        ok = counts[i] > 0 && counts[i] <= INT32_MAX;
    if (!ok)
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
    return ok;
}

int32_t PolyPolygon(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !CountsUsable(odc, p, counts, contours))
        return 0;
    if (odc->optionFlags & kBreakApart) {
        // Index of the current contour's first point in the flat array; counts 3,3 give 0 and 3.
        size_t at = 0;
        for (int32_t i = 0; i < contours; ++i) {
            if (!Area(odc, p + at, static_cast<int32_t>(counts[i])))
                break;
            at += counts[i];
        }
        return 1;
    }
    // With counts 3,3,3 and open contours the closed rings fill 12 points and start at 0, 4 and 8.
    // Points 4 and 0 are then repeated, which makes 14. A single contour repeats nothing.
    std::vector<hvs::tagGPOINT> ring;
    std::vector<size_t> starts;
    try {
        size_t at = 0;
        for (int32_t i = 0; i < contours; ++i) {
            // Starts are positions in ring, not in p, since closing points shift them.
            starts.push_back(ring.size());
            AppendClosed(ring, p + at, counts[i]);
            at += counts[i];
        }
        // Back through the closing points of the earlier contours.
        for (int32_t i = contours - 2; i >= 0; --i)
            ring.push_back(ring[starts[size_t(i)]]);
    } catch (const std::bad_alloc&) {
        return HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR) ? 1 : 0;
    }
    try {
        return TransformAndWrite(odc, ring.data(), ring.size()) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 1;
    }
}

int32_t Rectangle(HVOODC h, const hvs::tagGRECT* r) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !r)
        return 0;
    // The first corner is repeated as the fifth, so AppendClosed adds nothing and the record has
    // five points.
    const hvs::tagGPOINT five[5] = {{r->left, r->bottom},
                                    {r->left, r->top},
                                    {r->right, r->top},
                                    {r->right, r->bottom},
                                    {r->left, r->bottom}};
    return Area(odc, five, 5);
}

int32_t WritePoint(LineOdc* odc, const hvs::tagGPOINT& p) {
    // Clipping is tested before the transform, on the logical point; a clipped point leaves no
    // record and still returns 1.
    if (LineExportClippedAway(odc, p))
        return 1;
    return TransformAndWrite(odc, &p, 1) ? 1 : 0;
}

void FillSlots(HvoFunctionTable& t) {
    // The common slots go in first so that the four assignments below have the last word.
    LineExportFillCommonSlots(t);
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Rectangle = Rectangle;
}

} // namespace

// The builtinFlags value contains 0x04, the kBreakApart bit, in line with that key's default of 1
// in kKeys; change the two together.
const LineExportDesc g_lineExport{
    .builtinFlags = 0x05,
    .keys = kKeys,
    .keyCount = std::size(kKeys),
    .hasSeparator = false,
    .flatMessage = 22200,
    .ioSource = "blnio",
    .dialogName = "BLNOPTIONSDLG",
    .fileTag = "BLN",
    .extraChecks = kExtraChecks,
    .extraCheckCount = std::size(kExtraChecks),
    .helpId = 22299,
    .metaMask = 3809,
    .writePoint = WritePoint,
};

// The version repeats string 13709, so a change to one belongs in the other. Each metaTypes bit is
// 1 shifted by the number of a kind of stored value.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 140,
    .capabilities = 576,
    .version = "3.00.38",
    .formatName = "Halvorn Blanking",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .sourceName = "blncom",
    .metaTypes = (1u << HVO_META_Z) | (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) |
                 (1u << HVO_META_LONG) | (1u << HVO_META_GEOREF) | (1u << HVO_META_NAMED_ID),
    .Startup = LineExportStartup,
    .NewOdc = LineExportNewOdc,
    .Prepare = LineExportPrepare,
    .FillSlots = FillSlots,
};
