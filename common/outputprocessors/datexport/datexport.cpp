// The data-file exporter: one row per point, "x, y" and the four
// identifiers, separated by commas or tabs. An object without a Primary
// identifier is named by its kind and number ("Pline 2"); numeric
// identifiers are written bare, others quoted when QuoteText is set.
#include <hvoframework/LineExport.h>

#include <climits>
#include <iterator>
#include <new>

namespace {

// Bits of optionFlags. They have to stay distinct from the LINE_ flags that share the same word
// through kKeys.
constexpr uint32_t kTabs = 0x04;
constexpr uint32_t kQuoteText = 0x08;
constexpr uint32_t kSeparateObjects = 0x10;

// Texts are found by number: kKeys and the flat message of g_lineExport refer to entries here, so
// a number changed in one place must be changed in the other.
const plat::StringEntry kStrings[] = {
    {2003, "ScalingSourceApp"},
    {2004, "SaveScalingInfo"},
    {2005, "TabsAsSeparators"},
    {2006, "QuoteText"},
    {2009, "APPLowerLeftX"},
    {2010, "APPLowerLeftY"},
    {2011, "DATLowerLeftX"},
    {2012, "DATLowerLeftY"},
    {2013, "APPUpperRightX"},
    {2014, "APPUpperRightY"},
    {2015, "DATUpperRightX"},
    {2016, "DATUpperRightY"},
    {2017, "SeparateObjects"},
    {2018, "ObjectSeparator"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "HVI Data"},
    {13704, "DATEXPORT"},
    {13705, "DAT"},
    {13707, "Options,DATEXPORT"},
    {13709, "3.00.32"},
    {22400, "比例矩形没有宽度和/或高度"},
};

const LineFlagKey kKeys[] = {
    {2003, LINE_SCALING_SOURCE_APP, 1, true},
    {2004, LINE_SAVE_SCALING, 0, false},
    {2005, kTabs, 0, true},
    {2006, kQuoteText, 1, true},
    {2017, kSeparateObjects, 0, true},
};

const uint32_t kExtraChecks[] = {kTabs, kQuoteText, kSeparateObjects};

enum class Kind { Line, Area, Point };

// One identifier column. Whether it gets quotes is settled when a row is written, from numeric and
// the QuoteText option together.
struct Identifier {
    std::string text;
    bool numeric;
};

// A field written without quotes may not hold the separator either.
Identifier Named(LineOdc* odc, const char* name, std::string_view separator) {
    const HVNamedID* id = HvoFindNamedID(odc, name);
    // A missing identifier counts as numeric so that its column stays empty instead of becoming a
    // pair of quotes. The column itself is still written, which keeps the row's layout.
    if (!id)
        return {"", true};
    const bool bare = id->ContentsAreNumeric() || (odc->optionFlags & kQuoteText) == 0;
    // The separator is handed over just for fields written bare. Inside quotes it can stay as part
    // of the text.
    return {LineExportIdentifier(odc, id->GetIDPtr(), bare ? separator : std::string_view{}),
            id->ContentsAreNumeric()};
}

Identifier Primary(LineOdc* odc, Kind kind, int32_t number, std::string_view separator) {
    if (HvoFindNamedID(odc, "Primary"))
        return Named(odc, "Primary", separator);
    // The order must match Kind, whose value is the index. The longest result, "Polygon
    // 2147483647", has 18 characters and fits the buffer.
    static const char* const kNames[] = {"Pline %d", "Polygon %d", "Point %d"};
    char text[40];
    std::snprintf(text, sizeof text, kNames[int(kind)], number);
    return {text, false};
}

// Returns a reference, so that WriteObject advances the odc's own counter for the kind. Lines,
// areas and points are numbered separately.
int32_t& Counter(LineOdc* odc, Kind kind) {
    switch (kind) {
    case Kind::Line:
        return odc->lineCounter;
    case Kind::Area:
        return odc->areaCounter;
    default:
        return odc->pointCounter;
    }
}

bool WriteObject(LineOdc* odc, Kind kind, const hvs::tagGPOINT* points, size_t n) {
    int32_t& counter = Counter(odc, kind);
    // The number advances even when the object has a Primary identifier, so an unnamed line after
    // a named one is "Pline 2". At INT32_MAX it stays there, since signed overflow is undefined.
    counter = counter == INT32_MAX ? counter : counter + 1;
    const char* sep = odc->optionFlags & kTabs ? "\t" : ",";
    const bool quote = (odc->optionFlags & kQuoteText) != 0;
    // The identifiers belong to the object and not to its points, so they are fetched once and
    // repeated in each row.
    Identifier ids[4] = {Primary(odc, kind, counter, sep), Named(odc, "Secondary", sep),
                         Named(odc, "ID3", sep), Named(odc, "ID4", sep)};
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        line.clear();
        LineExportAppendReal(line, points[i].x);
        line += sep;
        LineExportAppendReal(line, points[i].y);
        line += sep;
        // A row goes out in two writes, the coordinates with a trailing separator and then the
        // identifiers with the line end. An unnamed second line without other identifiers ends in
        // "Pline 2",,, when quoted with commas.
        if (!LineExportWrite(odc, line))
            return false;
        HvoPumpMessages(odc);
        HvoUpdateStatus(odc);
        line.clear();
        for (int k = 0; k < 4; ++k) {
            if (k)
                line += sep;
            const bool quoted = !ids[k].numeric && quote;
            if (quoted)
                line += '"';
            line += ids[k].text;
            if (quoted)
                line += '"';
        }
        line += '\n';
        if (!LineExportWrite(odc, line))
            return false;
    }
    if (odc->optionFlags & kSeparateObjects)
        return HvoWriteLine(odc, odc->separator);
    return true;
}

int32_t TransformAndWrite(LineOdc* odc, Kind kind, const hvs::tagGPOINT* logical, size_t n) {
    std::vector<hvs::tagGPOINT> file;
    bool skip = false;
    // Nothing left to write and a failure both return false; skip tells them apart. A skipped
    // object returns 1 and does not use up a number, because the counter moves later, in
    // WriteObject.
    if (!LineExportTransform(odc, logical, n, file, skip))
        return skip ? 1 : 0;
    return WriteObject(odc, kind, file.data(), file.size()) ? 1 : 0;
}

int32_t Polyline(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !LineExportCheckPoints(odc, p, n))
        return 0;
    // A line with the null pen or fewer than two points has nothing to show. It counts as done,
    // not as an error.
    if (odc->lineStyle == 5 || n < 2)
        return 1;
    return TransformAndWrite(odc, Kind::Line, p, size_t(n));
}

int32_t Polygon(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc || !LineExportCheckPoints(odc, p, n))
        return 0;
    // The line style is not looked at here, so an area is written even with the null pen, unlike a
    // line.
    if (n < 3)
        return 1;
    return TransformAndWrite(odc, Kind::Area, p, size_t(n));
}

bool Same(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) {
    return a.x == b.x && a.y == b.y;
}

void AppendClosed(std::vector<hvs::tagGPOINT>& out, const hvs::tagGPOINT* p, size_t n) {
    out.insert(out.end(), p, p + n);
    // n must be at least 1, which PolyPolygon checks beforehand. The point is taken from p and not
    // from out, whose storage may have moved during the insert.
    if (!Same(p[0], p[n - 1]))
        out.push_back(p[0]);
}

int32_t PolyPolygon(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    LineOdc* odc = LineOdcFrom(h);
    if (!odc)
        return 0;
    bool ok = p && counts && contours > 0;
    // The test on ok stops the loop at the first bad count, and keeps counts from being read when
    // it is null.
    for (int32_t i = 0; ok && i < contours; ++i)
        ok = counts[i] > 0 && counts[i] <= INT32_MAX;
    if (!ok) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
        return 0;
    }
    // A single contour is passed on as it came, without the closing point that the joined ring
    // below would add.
    if (contours == 1)
        return TransformAndWrite(odc, Kind::Area, p, counts[0]);
    std::vector<hvs::tagGPOINT> ring;
    try {
        // The contours are joined into one ring that returns to the first point S. A, B, C and D,
        // E, F become A B C A D E F D A. The ways from A to D and back lie on each other, so they
        // enclose no area.
        const hvs::tagGPOINT S = p[0];
        size_t at = 0;
        for (int32_t i = 0; i < contours; ++i) {
            AppendClosed(ring, p + at, counts[i]);
            at += counts[i];
            if (i > 0)
                ring.push_back(S);
        }
    } catch (const std::bad_alloc&) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR);
        return 0;
    }
    return TransformAndWrite(odc, Kind::Area, ring.data(), ring.size());
}

int32_t WritePoint(LineOdc* odc, const hvs::tagGPOINT& p) {
    // A point outside the clip is a success without output, and takes no number.
    if (LineExportClippedAway(odc, p))
        return 1;
    return TransformAndWrite(odc, Kind::Point, &p, 1);
}

void FillSlots(HvoFunctionTable& t) {
    // The common slots come first, so that the three assignments below hold whatever this call
    // puts there. Points do not get a slot here; they arrive through writePoint in g_lineExport.
    LineExportFillCommonSlots(t);
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
}

} // namespace

// Designated initializers must follow the order in which the members are declared, so a new entry
// has to go in at its member's place.
const LineExportDesc g_lineExport{
    .builtinFlags = 0x09,
    .keys = kKeys,
    .keyCount = std::size(kKeys),
    .hasSeparator = true,
    .flatMessage = 22400,
    .ioSource = "datio",
    .dialogName = "DATOPTIONSDLG",
    .fileTag = "DAT",
    .extraChecks = kExtraChecks,
    .extraCheckCount = std::size(kExtraChecks),
    .helpId = 22499,
    .metaMask = 3279,
    .writePoint = WritePoint,
};

// The version text is repeated in entry 13709 of kStrings, and the two are to be changed together.
// metaTypes is a mask with the enum values as bit positions.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 141,
    .capabilities = 704,
    .version = "3.00.32",
    .formatName = "Halvorn Data",
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .sourceName = "datcom",
    .metaTypes = (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) | (1u << HVO_META_GEOREF) |
                 (1u << HVO_META_NAMED_ID),
    .Startup = LineExportStartup,
    .NewOdc = LineExportNewOdc,
    .Prepare = LineExportPrepare,
    .FillSlots = FillSlots,
};
