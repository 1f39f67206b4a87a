// The boundary-file exporter: one record per object, a header line with the
// two identifiers and a count that tells the kind (1 point, 2 ellipse, -n a
// line, n an area), then one "x,y" line per point. Areas are closed rings;
// islands join the outer ring through its first point, and points that
// coincide with a ring's start are moved apart so a reader still finds
// where each ring closes.
#include <hvoframework/LineExport.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Added after the transform, straight to file coordinates, whereas kIslandNudge is added to
// logical points that the transform still has to scale.
constexpr double kPolygonNudge = 1e-7; // file units
constexpr double kIslandNudge = 0.001; // logical units

// The ids tie the tables together: 2003 and 2004 name the options in kKeys, and 22000 is the
// flatMessage of g_lineExport, saying that the scaling rectangle lacks width and/or height. Change
// an id here and there together.
const plat::StringEntry kStrings[] = {
    {2003, "ScalingSourceApp"},   {2004, "SaveScalingInfo"}, {2009, "APPLowerLeftX"},
    {2010, "APPLowerLeftY"},      {2011, "BNALowerLeftX"},   {2012, "BNALowerLeftY"},
    {2013, "APPUpperRightX"},     {2014, "APPUpperRightY"},  {2015, "BNAUpperRightX"},
    {2016, "BNAUpperRightY"},     {13700, "Halvorn"},        {13701, "HVDirectory"},
    {13703, "Atlas BNA"},         {13704, "BNAEXPORT"},      {13705, "BNA"},
    {13707, "Options,BNAEXPORT"}, {13709, "3.00.40"},        {22000, "比例矩形没有宽度和/或高度"},
};

const LineFlagKey kKeys[] = {
    {2003, LINE_SCALING_SOURCE_APP, 1, true},
    {2004, LINE_SAVE_SCALING, 0, false},
};

bool Same(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) {
    return a.x == b.x && a.y == b.y;
}

// The count is passed apart from n because it also carries the kind: a line of two points has
// count -2 and n 2. False comes back only when LineExportWrite fails, and the primitives turn that
// into 0.
bool WriteRecord(LineOdc* odc, int count, const hvs::tagGPOINT* points, size_t n) {
    HvoPumpMessages(odc);
    HvoUpdateStatus(odc);
    std::string line = "\"";
    line += LineExportIdentifier(odc, LineExportNamedValue(odc, "Primary"));
    line += "\",\"";
    line += LineExportIdentifier(odc, LineExportNamedValue(odc, "Secondary"));
    line += "\",";
    line += std::to_string(count);
    line += '\n';
    if (!LineExportWrite(odc, line))
        return false;
    for (size_t i = 0; i < n; ++i) {
        line.clear();
        LineExportAppendReal(line, points[i].x);
        line += ',';
        LineExportAppendReal(line, points[i].y);
        line += '\n';
        if (!LineExportWrite(odc, line))
            return false;
    }
    return true;
}

// Transforms and writes; a working copy that cannot be made, or a
// coordinate that cannot be written, leaves the object out.
bool TransformAndWrite(LineOdc* odc, const std::vector<hvs::tagGPOINT>& logical, int count, bool nudge) {
    std::vector<hvs::tagGPOINT> file;
    bool skip = false;
    // An object left out returns true, since false would tell the caller that writing the file had
    // failed.
    if (!LineExportTransform(odc, logical.data(), logical.size(), file, skip))
        return true;
    // The loop skips the first and last points, which must stay equal to close the ring. For 0,0
    // 10,0 0,0 0,10 0,0 only the third point moves, to 1E-07,0.
    if (nudge)
        for (size_t i = 1; i + 1 < file.size(); ++i)
            if (Same(file[i], file[0]))
                file[i].x += kPolygonNudge;
    return WriteRecord(odc, count, file.data(), file.size());
}

int32_t Polyline(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !LineExportCheckPoints(odc, p, n))
        return 0;
    // Line style 5 or a single point leaves nothing to write, which counts as success.
    if (odc->lineStyle == 5 || n < 2)
        return 1;
    try {
        std::vector<hvs::tagGPOINT> points(p, p + n);
        return TransformAndWrite(odc, points, -n, false) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported but still returns 1: the object is missing, and the
        // export can go on.
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 1;
    }
}

// Needs n of at least 1, as front() and back() of an empty vector are undefined. Four open corners
// come back as five points; a ring already closed comes back as it was.
std::vector<hvs::tagGPOINT> Closed(const hvs::tagGPOINT* p, size_t n) {
    std::vector<hvs::tagGPOINT> ring(p, p + n);
    if (!Same(ring.front(), ring.back()))
        ring.push_back(ring.front());
    return ring;
}

// A ring a reader takes as one: three points at least besides its closing
// repeat. One of fewer (a shapefile's A, B, A) encloses nothing; written,
// it would make the reader refuse the whole record.
bool RingHoldsArea(const hvs::tagGPOINT* p, size_t n) {
    // The n >= 3 test comes first and guards p[n - 1]. With three points, A, B, C passes and A, B,
    // A does not; from four points on the count alone decides.
    return n >= 3 && (n > 3 || !Same(p[0], p[n - 1]));
}

// Shared by Polygon, Rectangle and a PolyPolygon with one usable ring. The count written is the
// size after closing, and n is tested as a signed number because a negative one would become huge
// as size_t.
int32_t Area(LineOdc* odc, const hvs::tagGPOINT* p, int32_t n) {
    if (n < 3 || !RingHoldsArea(p, size_t(n)))
        return 1;
    try {
        std::vector<hvs::tagGPOINT> ring = Closed(p, size_t(n));
        return TransformAndWrite(odc, ring, static_cast<int>(ring.size()), true) ? 1 : 0;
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

// Only x moves, and only on exact equality, so a point merely close to the target stays where it
// is.
void Nudge(hvs::tagGPOINT& q, const hvs::tagGPOINT& target) {
    if (Same(q, target))
        q.x += kIslandNudge;
}

// Contour 1, then each island followed by the outer ring's start S.
std::vector<hvs::tagGPOINT> Ring(const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    std::vector<hvs::tagGPOINT> ring;
    const hvs::tagGPOINT S = p[0];
    size_t at = 0;
    for (int32_t i = 0; i < contours; ++i) {
        std::vector<hvs::tagGPOINT> c = Closed(p + at, counts[i]);
        at += counts[i];
        const size_t last = c.size() - 1;
        if (i == 0) {
            for (size_t j = 1; j < last; ++j)
                Nudge(c[j], S);
        } else {
            // Closed made the island's first and last points equal, so both move by the same step
            // and the island stays closed.
            Nudge(c[0], S);
            Nudge(c[last], S);
            for (size_t j = 1; j < last; ++j) {
                // S is tested before c[0], and c[0] has already moved. If the island starts at S
                // and passes through it again, that later point first goes to S.x + 0.001, meets
                // the moved start there, and goes on to S.x + 0.002.
                Nudge(c[j], S);
                Nudge(c[j], c[0]);
            }
        }
        ring.insert(ring.end(), c.begin(), c.end());
        // Going back to S after an island lets the next one start from the outer ring again, and
        // ends the record on the point it began with.
        if (i > 0)
            ring.push_back(S);
    }
    return ring;
}

bool CountsUsable(LineOdc* odc, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    if (!p || !counts || contours <= 0) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
        return false;
    }
    // A count of zero refuses the whole call, unlike a ring of two points, which PolyPolygon just
    // drops. The upper bound keeps the later cast to int32_t from overflowing.
    for (int32_t i = 0; i < contours; ++i)
        if (counts[i] == 0 || counts[i] > INT32_MAX) {
            HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
            return false;
        }
    return true;
}

int32_t PolyPolygon(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !CountsUsable(odc, p, counts, contours))
        return 0;
    try {
        // The rings that enclose something, the first of them the outer one.
        std::vector<hvs::tagGPOINT> kept;
        std::vector<unsigned> keptCounts;
        size_t at = 0;
        for (int32_t i = 0; i < contours; ++i) {
            if (RingHoldsArea(p + at, counts[i])) {
                kept.insert(kept.end(), p + at, p + at + counts[i]);
                keptCounts.push_back(counts[i]);
            }
            // Dropped rings advance the offset too. With counts 4, 3, 3 and the middle ring
            // dropped, the third is still read from p + 7.
            at += counts[i];
        }
        if (keptCounts.empty())
            return 1;
        // A lone ring has no island to join, so it takes the plain polygon path with its nudge in
        // file units.
        if (keptCounts.size() == 1)
            return Area(odc, kept.data(), static_cast<int32_t>(keptCounts[0]));
        std::vector<hvs::tagGPOINT> ring =
            Ring(kept.data(), keptCounts.data(), static_cast<int32_t>(keptCounts.size()));
        // No second nudge here: Ring has already moved the coinciding points, and the copies of S
        // after the islands must stay equal to the first point.
        return TransformAndWrite(odc, ring, static_cast<int>(ring.size()), false) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 1;
    }
}

int32_t Rectangle(HVOODC h, const hvs::tagGRECT* r) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !r)
        return 0;
    // The corners are given already closed, so Closed adds nothing and the count is 5.
    const hvs::tagGPOINT five[5] = {{r->left, r->bottom},
                                    {r->left, r->top},
                                    {r->right, r->top},
                                    {r->right, r->bottom},
                                    {r->left, r->bottom}};
    return Area(odc, five, 5);
}

int32_t Ellipse(HVOODC h, const hvs::tagGRECT* r) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !r)
        return 0;
    const hvs::tagGPOINT corners[4] = {
        {r->left, r->bottom}, {r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}};
    std::vector<hvs::tagGPOINT> T;
    bool skip = false;
    if (!LineExportTransform(odc, corners, 4, T, skip))
        return 1;
    // Centre and radii come from the transformed corners: T[1] to T[2] spans the width, T[0] to
    // T[1] the height. Left 0, top 4, right 10, bottom 0 gives centre 5,2 and radii 5,2 when the
    // mapping changes nothing. The fabs keeps the radii positive when the mapping flips an axis.
    const hvs::tagGPOINT shape[2] = {{(T[1].x + T[2].x) / 2, (T[0].y + T[1].y) / 2},
                                     {std::fabs(T[2].x - T[1].x) / 2, std::fabs(T[1].y - T[0].y) / 2}};
    return WriteRecord(odc, 2, shape, 2) ? 1 : 0;
}

int32_t WritePoint(LineOdc* odc, const hvs::tagGPOINT& p) {
    // The clip is tested on the logical point, before the transform. A point clipped away is a
    // success without a record.
    if (LineExportClippedAway(odc, p))
        return 1;
    std::vector<hvs::tagGPOINT> file;
    bool skip = false;
    if (!LineExportTransform(odc, &p, 1, file, skip))
        return 1;
    return WriteRecord(odc, 1, file.data(), 1) ? 1 : 0;
}

void FillSlots(HvoFunctionTable& t) {
    // The common slots go in first, so that the assignments below have the last word.
    LineExportFillCommonSlots(t);
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Rectangle = Rectangle;
    t.Ellipse = Ellipse;
}

} // namespace

const LineExportDesc g_lineExport{
    .builtinFlags = 0x01,
    .keys = kKeys,
    .keyCount = std::size(kKeys),
    .hasSeparator = false,
    .flatMessage = 22000,
    .ioSource = "bnaio",
    .dialogName = "BNAOPTIONSDLG",
    .fileTag = "BNA",
    .extraChecks = nullptr,
    .extraCheckCount = 0,
    .helpId = 22099,
    .metaMask = 3267,
    .writePoint = WritePoint,
};

// The version and format name repeat strings 13709 and 13703 of kStrings; keep the pairs equal. In
// metaTypes each HVO_META number is a bit position.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 139,
    .capabilities = 704,
    .version = "3.00.40",
    .formatName = "Atlas BNA",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .sourceName = "bnacom",
    .metaTypes = (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) | (1u << HVO_META_GEOREF) |
                 (1u << HVO_META_NAMED_ID),
    .Startup = LineExportStartup,
    .NewOdc = LineExportNewOdc,
    .Prepare = LineExportPrepare,
    .FillSlots = FillSlots,
};
