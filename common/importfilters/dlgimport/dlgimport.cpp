// The Digital Line Graph import filter: identity and hooks, the run, the
// header object and the second pass that turns the element tables into
// points, curves and areas.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "DlgImport.h"

#include <platform/base/Text.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <shapemath/Geometry.h>
#include <toolbase/NamedID.h>
#include <toolbase/Palette.h>

namespace dlg {

namespace {

// The status texts here stand beside the English fallbacks given at the HviString calls.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "USGS Digital Line Graph"},
    {HVI_STR_SHORT_NAME, "DLGIMPORT"},
    {HVI_STR_EXTENSION, "LGO"},
    {HVI_STR_SECTION, "Options,DLGIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kStrBuildingTables, "正在建立参考表"},
    {kStrProcessingNodes, "正在处理节点"},
    {kStrProcessingAreas, "正在处理区域"},
    {kStrProcessingLines, "正在处理线条"},
    {kMsgBadIds, "语法错误于选定的 ID 编号\n"},
    {kMsgBadMajor, "语法错误于选定的主属性\n"},
    {kMsgBadMinor, "语法错误于选定的副属性\n"},
    {kStrNone, "无"},
    {kStrGettingInfo, "正在取文件信息"},
    {kKeyIdSel, "IDSel"},
    {kKeyMajorSel, "MajorSel"},
    {kKeyMinorSel, "MinorSel"},
    {kKeyDeviation, "Deviation"},
    {kKeyDefaults, "Defaults"},
    {kKeyForgetOptions, "ForgetOptions"},
    {kKeyAllNodes, "AllNodes"},
    {kKeyFreeNodes, "FreeNodes"},
    {kKeyAllAreas, "AllAreas"},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeyAllLines, "AllLines"},
    {kKeyFreeLines, "FreeLines"},
    {kKeyProjection, "投影"},
    {kKeySynthesize, "Synthesize"},
    {kKeyThinAuto, "ThinAuto"},
    {kKeyNoMapFrame, "NoMapFrame"},
    {kKeyAttribSelListBox, "AttribSelListBox"},
};

constexpr double kToDegrees = 57.29577951308232;

// The primary ID of a synthesized name, and the named-ID list that
// carries it when the host asks for attributes.
struct Naming {
    // The object holds a bare pointer to this list, so the Naming must live until the object has
    // been delivered.
    std::unique_ptr<HVNamedIDList> list;

    bool Apply(DlgImportContext* c, HviObject& o, char letter, int32_t number) {
        if (!(c->options & kSynthesize))
            return true;
        // A letter for the kind and the element's number: node 12 becomes P12.
        const std::string id = letter + std::to_string(number);
        plat::CopyTruncated(o.primaryId, sizeof o.primaryId, id.c_str());
        o.flags |= HVIOBJ_PRIMARY_ID;
        if (!(c->flags & HviRequestFlag::AttributeIds))
            return true;
        try {
            list = std::make_unique<HVNamedIDList>();
            list->MergeID(HVNamedID("PrimaryID", id.c_str(), HVNamedID::CONTENT_AUTO));
        } catch (...) {
            // The caller turns this into the out-of-memory message.
            return false;
        }
        o.namedIds = list.get();
        o.flags |= HVIOBJ_NAMED_IDS;
        return true;
    }
};

void SetStatus(DlgImportContext* c, unsigned id, const char* fallback) {
    if (c->statusDialog != nullptr)
        plat::SetDlgItemText(c->statusDialog, 103, HviString(id, fallback).c_str());
}

void Gauge(DlgImportContext* c, size_t i, size_t total) {
    // Percent done: element 50 of 200 sends 25. The test for a total of 0 guards the division.
    if (c->statusDialog != nullptr && total > 0)
        plat::SendDlgItemMessage(c->statusDialog, 100, plat::WM_USER + 1, plat::WPARAM(i * 100 / total), 0);
}

bool SeekRecord(DlgImportContext* c, int32_t position) {
    // The sign only marks free elements and is dropped. The absolute value is taken in 64 bits so
    // that even the lowest 32-bit number has one. Afterwards the element's own record is the
    // current one.
    return HviStreamSeek(c, uint32_t(std::abs(int64_t(position)))) &&
           ReadRecord(c, RecordWidth(c)) == RecordRead::Ok;
}

// The header's projection record for the choice the options made.
void FillProjection(const DlgImportContext* c, Geoxform::PROJDATA& p) {
    // Must describe the coordinates as they are delivered: DlgTransformPoints goes on to longitude
    // and latitude under kLonLat and otherwise stops at the file's map coordinates.
    switch (c->choice) {
    case kChoiceLonLat:
        p.Type = Geoxform::PROJ_UNPROJECTED;
        break;
    case kChoiceAlbers: {
        const DlgAlbers& a = c->albers;
        p.Type = Geoxform::PROJ_ALBERS;
        p.Scale = 1.0;
        p.xOrg = a.falseEasting;
        p.yOrg = a.falseNorthing;
        p.Lat0 = a.lat0 * kToDegrees;
        p.Lon0 = a.lon0 * kToDegrees;
        p.Lat1 = a.lat1 * kToDegrees;
        p.Lat2 = a.lat2 * kToDegrees;
        // The file's own ellipsoid: Clarke 1866 unless it names another.
        if (a.defaultEllipsoid) {
            p.Ellipsoid = 15;
        } else {
            p.Ellipsoid = 0;
            p.MajorRadius = a.a;
            // The flattening from the squared eccentricity: 0.00676866 gives about 0.00339, or 1
            // in 295.
            p.Flattening = 1 - std::sqrt(1 - a.e2);
        }
        break;
    }
    case kChoiceUtm:
        p.Type = Geoxform::PROJ_UTM;
        p.Scale = 1.0;
        p.K0 = 0.9996;
        p.Lon0 = Geoxform::ProjUTMZoneNumberToLon(std::abs(c->zone));
        // The hemisphere travels separately, so the meridian above is found from the zone number
        // without its sign.
        p.bSouth = c->zone < 0;
        p.Ellipsoid = 15;
        break;
    default:
        p.Type = Geoxform::PROJ_NONE;
        break;
    }
}

void FillCoordinateBlock(const DlgImportContext* c, HviObject& o) {
    o.coordSystem = c->choice;
    // Goes by the file's own system, not by the choice, so the parameters are passed on even when
    // longitude and latitude are delivered.
    if (c->referenceSystem == kSystemAlbers) {
        const DlgAlbers& a = c->albers;
        const double values[8] = {a.a, a.e2, a.lat1, a.lat2, a.lon0, a.lat0, a.falseEasting, a.falseNorthing};
        std::copy(values, values + 8, o.coordParams);
    } else {
        o.coordParams[0] = c->zone;
        // The two parameters change places here: the second from the file comes first.
        o.coordParams[1] = UnpackAngle(c->projectionParams[1]);
        o.coordParams[2] = UnpackAngle(c->projectionParams[0]);
    }
}

int32_t SendHeader(DlgImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags = HVIHDR_PROJECTION;
    o.headerFlags2 = 0x01;
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    FillCoordinateBlock(c, o);
    FillProjection(c, o.projection);
    // Declared outside the block below because the header object points into it until it has been
    // delivered.
    std::unique_ptr<HVNamedIDList> names;
    if (c->flags & HviRequestFlag::AttributeIds) {
        o.headerFlags2 |= 0x02;
        try {
            names = std::make_unique<HVNamedIDList>();
            names->MergeID(HVNamedID("PrimaryID", " ", HVNamedID::CONTENT_AUTO));
        } catch (...) {
            return Fail(c, HVI_MSG_GLOBAL_MEMORY);
        }
        o.headerNamedIds = names.get();
    }
    return HviDeliverObject(c, &o);
}

// Sends the nodes the options ask for. Elements are numbered from 1, as in the file, and both the
// kind of node and the ID and attribute selection must agree before the record is read again.
int32_t SendNodes(DlgImportContext* c) {
    SetStatus(c, kStrProcessingNodes, "Processing Nodes");
    const size_t count = c->nodes.size();
    for (size_t i = 1; i <= count; ++i) {
        Gauge(c, i, count);
        const DlgNodeEntry& node = c->nodes[i - 1];
        const bool wanted =
            (c->options & kAllNodes) || ((c->options & kFreeNodes) && node.recordPosition < 0);
        if (!wanted || !DlgSelectElement(c, int32_t(i), node.attributes))
            continue;
        // The table holds no coordinates, so the point is read from the file a second time.
        if (!SeekRecord(c, node.recordPosition))
            return Fail(c, HVI_MSG_READ_ERROR);
        double point[2];
        DlgRecordPoint(c, point);
        HviObject o{};
        o.kind = int32_t(HviObjectKind::Point);
        o.position[0] = point[0];
        o.position[1] = point[1];
        o.points = point;
        o.count = 1;
        Naming naming;
        if (!naming.Apply(c, o, 'P', int32_t(i)))
            return Fail(c, HVI_MSG_GLOBAL_MEMORY);
        const int32_t result = HviDeliverObject(c, &o);
        if (result != 1)
            return result;
    }
    return 1;
}

// The line's points after thinning, converted; 1 or the reported result.
int32_t ReadLinePoints(DlgImportContext* c, int32_t position, std::vector<double>& points) {
    points.clear();
    if (!SeekRecord(c, position))
        return Fail(c, HVI_MSG_READ_ERROR);
    const bool optional = c->format == DlgFormat::Optional;
    // Read before the coordinate records replace the current one. The columns are those LineRecord
    // uses.
    const int32_t count = IntField(c, optional ? 43 : 33, 6);
    // A line without points is refused here, although the first pass lets it through; it matters
    // only if the line is wanted.
    if (count < 1 || !DlgCountFits(c, count))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int perRecord = optional ? 3 : 12;
    const int fieldWidth = optional ? 12 : 6;
    std::vector<hvs::tagGPOINT> raw;
    try {
        raw.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int k = int(i % perRecord);
        if (k == 0 && ReadRecord(c, RecordWidth(c)) != RecordRead::Ok)
            return Fail(c, HVI_MSG_READ_ERROR);
        // In the optional layout the third pair of a record (k = 2) begins at column 1 + 24 * 2 =
        // 49.
        const int first = 1 + 2 * fieldWidth * k;
        if (first > c->recordLength)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        if (optional) {
            raw[size_t(i)] = {RealField(c, first, fieldWidth), RealField(c, first + fieldWidth, fieldWidth)};
        } else {
            raw[size_t(i)] = {double(IntField(c, first, fieldWidth)),
                              double(IntField(c, first + fieldWidth, fieldWidth))};
        }
    }
    std::vector<hvs::tagGPOINT> kept;
    try {
        // Thinning works on the file's internal coordinates, before the conversion, so the
        // deviation applies to the shape as it is stored.
        if (c->options & kThinAuto)
            hvs::GThinToMinimalDetail(raw.data(), unsigned(raw.size()), kept);
        else
            hvs::GThinByAngularDeviation(raw.data(), unsigned(raw.size()), c->deviation, kept);
        // If thinning returns nothing, the full line is used, so a successful call yields at least
        // one point. DlgAssembleArea relies on that when it drops the last one.
        const std::vector<hvs::tagGPOINT>& use = kept.empty() ? raw : kept;
        points.resize(2 * use.size());
        for (size_t i = 0; i < use.size(); ++i) {
            points[2 * i] = use[i].x;
            points[2 * i + 1] = use[i].y;
        }
    } catch (...) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    DlgTransformPoints(c, points.data(), points.size() / 2);
    return 1;
}

// Swaps whole points from both ends, so x stays in front of y; with an odd number the middle point
// stays where it is.
void Reverse(std::vector<double>& points) {
    const size_t n = points.size() / 2;
    for (size_t i = 0; i < n / 2; ++i) {
        std::swap(points[2 * i], points[2 * (n - 1 - i)]);
        std::swap(points[2 * i + 1], points[2 * (n - 1 - i) + 1]);
    }
}

int32_t SendCurve(DlgImportContext* c, std::vector<double>& points, int32_t number) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Curve);
    o.count = int32_t(points.size() / 2);
    o.points = points.data();
    Naming naming;
    if (!naming.Apply(c, o, 'L', number))
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    return HviDeliverObject(c, &o);
}

int32_t SendLines(DlgImportContext* c) {
    SetStatus(c, kStrProcessingLines, "Processing Lines");
    const size_t count = c->lines.size();
    // One buffer serves all lines; ReadLinePoints empties it first.
    std::vector<double> points;
    for (size_t i = 1; i <= count; ++i) {
        Gauge(c, i, count);
        const DlgLineEntry& line = c->lines[i - 1];
        // A negative position marks a line with the same area on both sides.
        const bool wanted =
            (c->options & kAllLines) || ((c->options & kFreeLines) && line.recordPosition < 0);
        if (!wanted || !DlgSelectElement(c, int32_t(i), line.attributes))
            continue;
        int32_t result = ReadLinePoints(c, line.recordPosition, points);
        if (result == 1)
            result = SendCurve(c, points, int32_t(i));
        if (result != 1)
            return result;
    }
    return 1;
}

bool KnownLine(const DlgImportContext* c, int32_t ref) {
    // References in the optional layout come straight from the file, so their range is checked
    // here before LineOf uses them as an index. 0 is a separator and no line.
    return ref != 0 && std::abs(int64_t(ref)) <= int64_t(c->lines.size());
}

const DlgLineEntry& LineOf(const DlgImportContext* c, int32_t ref) {
    return c->lines[size_t(std::abs(int64_t(ref)) - 1)];
}

// Sends the outline line by line, each in the direction the area runs it. A line between two
// selected areas is therefore sent once for each of them.
int32_t SendAreaAsCurves(DlgImportContext* c, const DlgAreaEntry& area) {
    std::vector<double> points;
    for (int32_t ref : area.lineRefs) {
        if (ref == 0)
            continue;
        if (!KnownLine(c, ref))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        const DlgLineEntry& line = LineOf(c, ref);
        if (line.recordPosition < 0)
            return HVI_MSG_BAD_FORMAT;
        int32_t result = ReadLinePoints(c, line.recordPosition, points);
        if (ref < 0)
            Reverse(points);
        if (result == 1)
            result = SendCurve(c, points, int32_t(std::abs(int64_t(ref))));
        if (result != 1)
            return result;
    }
    return 1;
}

// Cuts the area's references into its rings: at most (islands + 1), cut at
// the first separators; later separators inside the last ring are passed
// over.
std::vector<std::vector<int32_t>> Rings(const DlgAreaEntry& area) {
    std::vector<std::vector<int32_t>> rings(1);
    for (int32_t ref : area.lineRefs) {
        if (ref == 0) {
            // With one island, the list 4, 6, 0, 9 gives the rings 4, 6 and 9; with no islands the
            // 0 is skipped and all three lines form one ring.
            if (int32_t(rings.size()) <= area.islands)
                rings.emplace_back();
            continue;
        }
        rings.back().push_back(ref);
    }
    return rings;
}

int32_t DlgAssembleArea(DlgImportContext* c, const DlgAreaEntry& area) {
    if (area.lineRefs.empty())
        return 1;
    std::vector<double> block, points;
    std::vector<int32_t> counts;
    int32_t lastRef = 0;
    for (const std::vector<int32_t>& ring : Rings(area)) {
        const size_t start = block.size();
        for (int32_t ref : ring) {
            if (!KnownLine(c, ref))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            const DlgLineEntry& line = LineOf(c, ref);
            // A line with the same area on both sides cannot bound a ring.
            if (line.recordPosition < 0) {
                // The problem is reported, but returning 1 lets the import go on with the next
                // area.
                Fail(c, HVI_MSG_INTERNAL);
                return 1;
            }
            const int32_t result = ReadLinePoints(c, line.recordPosition, points);
            if (result != 1)
                return result;
            if (ref < 0)
                Reverse(points);
            // The last point is left out because the next line begins there. Lines of 3 and 4
            // points give 2 + 3 points, and the closing point below makes 6.
            block.insert(block.end(), points.begin(), points.end() - 2);
            lastRef = ref;
        }
        // A ring whose lines had a single point each adds nothing and gets no count.
        if (block.size() == start)
            continue;
        // The ring is closed by repeating its first point. start is the place in the block where
        // this ring begins, behind the earlier rings.
        block.push_back(block[start]);
        block.push_back(block[start + 1]);
        counts.push_back(int32_t((block.size() - start) / 2));
    }
    if (counts.empty())
        return 1;
    // A lone ring of two points encloses nothing, so it goes out as a curve under the number of
    // its last line.
    if (counts.size() == 1 && counts[0] <= 2)
        return SendCurve(c, block, int32_t(std::abs(int64_t(lastRef))));
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    o.flags = HVIOBJ_LABEL_POINT;
    o.position[0] = area.label[0];
    o.position[1] = area.label[1];
    // For an area the count is the number of rings; the points of each ring are in contourCounts,
    // and the points themselves follow one another in one block.
    o.count = int32_t(counts.size());
    o.contourCounts = counts.data();
    o.points = block.data();
    Naming naming;
    if (!naming.Apply(c, o, 'A', area.id))
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    return HviDeliverObject(c, &o);
}

int32_t SendAreas(DlgImportContext* c) {
    if (!(c->options & kAllAreas))
        return 1;
    SetStatus(c, kStrProcessingAreas, "Processing Areas");
    const size_t count = c->areas.size();
    for (size_t i = 1; i <= count; ++i) {
        // The first area is the map frame this option leaves out.
        if (i == 1 && (c->options & kNoMapFrame))
            continue;
        Gauge(c, i, count);
        const DlgAreaEntry& area = c->areas[i - 1];
        if (!DlgSelectElement(c, int32_t(i), area.attributes))
            continue;
        const int32_t result =
            (c->options & kAreasToCurves) ? SendAreaAsCurves(c, area) : DlgAssembleArea(c, area);
        if (result != 1)
            return result;
    }
    return 1;
}

// The header goes first and the end marker last. A result other than 1 stops the sequence, so the
// end marker is sent only after everything before it succeeded.
int32_t SendObjects(DlgImportContext* c) {
    int32_t result = SendHeader(c);
    if (result == 1)
        result = SendNodes(c);
    if (result == 1)
        result = SendLines(c);
    if (result == 1)
        result = SendAreas(c);
    if (result == 1)
        result = HviSendEndMarker(c);
    return result;
}

int32_t ImportPass(DlgImportContext* c) {
    if (!HviStreamOpen(c, "rb"))
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    int32_t result = 1;
    // When the tables are already filled, the file is opened only for the second pass, which seeks
    // to the recorded positions.
    if (!c->scanned) {
        result = DlgReadHeader(c);
        if (result == 1)
            result = DlgReadElements(c);
    }
    if (result == 1) {
        // Without a list to choose from, every attribute pair counts as selected.
        if (c->listEntries == 0)
            for (DlgAttributeListEntry& entry : c->attributeList)
                entry.selected = true;
        for (const DlgAttributeListEntry& entry : c->attributeList)
            if (entry.selected)
                c->selectedPairs.insert(DlgPairKey{DlgPairValue(entry.code)});
        // Building rings and other small lists can also run out of memory, which is turned into a
        // message here.
        try {
            result = SendObjects(c);
        } catch (const std::bad_alloc&) {
            result = Fail(c, HVI_MSG_GLOBAL_MEMORY);
        }
    }
    HviStreamClose(c);
    return result;
}

// Clears what an earlier request left behind, so that its tables and selected pairs do not mix
// with the new file's.
void ResetState(DlgImportContext* c) {
    c->scanned = c->gettingInfo = false;
    c->listEntries = 0;
    c->scale = 0;
    c->nodeCount = c->areaCount = c->lineCount = 0;
    DlgFreeTables(c);
}

// The format test runs on every request, before the options.
int32_t Prepare(DlgImportContext* c) {
    ResetState(c);
    return DlgFormatTest(c) ? HviResult::Ok : HviResult::NotThisFormat;
}

void Release(DlgImportContext* c) {
    DlgFreeTables(c);
    HviStreamClose(c);
}

bool Startup() {
    return RegisterPalette(HviModule()) != 0;
}

} // namespace

// Reports the message and returns its number, so that a caller can report and leave in one
// statement. Callers treat 1 as success and pass other values up.
int32_t Fail(DlgImportContext* c, uint16_t id, uint16_t flags) {
    HVI_REPORT(c, id, flags);
    return id;
}

} // namespace dlg

using namespace dlg;

// The preparation step finds the layout that the import step relies on, and the release step frees
// the tables.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 7,
    .version = kVersion,
    .context = HviContextOf<DlgImportContext>,
    .steps = {.prepare = HviStep<Prepare>,
              .options = HviStep<DlgLoadOptions>,
              .import = HviStep<ImportPass>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kDlgResources, kDlgResourceCount},
    .startup = Startup,
};
