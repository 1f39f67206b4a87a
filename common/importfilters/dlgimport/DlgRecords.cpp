// Digital Line Graph records: the record reader (with or without line
// ends), fixed-column fields, the format test, the two header layouts and
// the first pass that builds the element tables and the attribute list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string_view>

#include "DlgImport.h"

#include <platform/base/Numbers.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>

namespace dlg {

namespace {

constexpr double kDefaultMajorAxis = 6378206.4;
// StoreAlbers compares with these two values exactly to recognise the default ellipsoid.
constexpr double kDefaultE2 = 0.00676865799729109;

// Gives one character back to the input; it fails at the very start, where there is nothing to
// give back.
bool StepBack(DlgImportContext* c) {
    return c->inputPosition > 0 && HviStreamSeek(c, c->inputPosition - 1);
}

// After a carriage return: a line feed right behind it belongs to it.
bool TakeLineFeedAfterReturn(DlgImportContext* c) {
    // At the end of the input there is nothing to give back; a character other than a line feed
    // belongs to the next record and is returned.
    const int next = HviStreamGetChar(c);
    return next < 0 || next == '\n' || StepBack(c);
}

// The input left after the current position: no count read from the file
// may ask for more elements than there are bytes to hold them.
uint32_t BytesLeft(const DlgImportContext* c) {
    // The comparison keeps the unsigned difference from wrapping round when the position is past
    // the size.
    return c->inputSize > c->inputPosition ? c->inputSize - c->inputPosition : 0;
}

// The negative test comes first, since the cast would turn -1 into a huge count.
bool CountFits(const DlgImportContext* c, int32_t count) {
    return count >= 0 && uint32_t(count) <= BytesLeft(c);
}

// Stops at the first record that cannot be read and hands on the reason; the end of the input
// counts as such a stop.
RecordRead Skip(DlgImportContext* c, int count, int width) {
    for (int i = 0; i < count; ++i) {
        const RecordRead r = ReadRecord(c, width);
        if (r != RecordRead::Ok)
            return r;
    }
    return RecordRead::Ok;
}

bool Read(DlgImportContext* c, int width) {
    return ReadRecord(c, width) == RecordRead::Ok;
}

bool Skipped(DlgImportContext* c, int count, int width) {
    return Skip(c, count, width) == RecordRead::Ok;
}

// ReadRecord fills the buffer with blanks behind the text, so both characters can be looked at
// even in an empty record.
bool BeginsWithSw(const DlgImportContext* c) {
    return c->record[0] == 'S' && c->record[1] == 'W';
}

void NoteScale(DlgImportContext* c) {
    const double scale = RealField(c, 53, 8, true);
    // The limit keeps the conversion to 32 bits defined; a scale beyond it is stored as 0.
    c->scale = std::isfinite(scale) && std::fabs(scale) < 2e9 ? int32_t(scale) : 0;
}

bool AcceptedSystem(int32_t system) {
    return system == kSystemUtm || system == kSystemAlbers;
}

// Record 4 of the optional layout or record 2 of the standard one.
bool LevelAndSystem(DlgImportContext* c) {
    // Columns 1 to 6 must hold 3, and columns 7 to 12 one of the two known systems; anything else
    // fails the format test.
    if (IntField(c, 1, 6) != 3)
        return false;
    const int32_t system = IntField(c, 7, 6);
    if (!AcceptedSystem(system))
        return false;
    c->referenceSystem = system;
    return true;
}

// Looks at records 2, 4 and 11 of 80 characters: the scale, the level and system, and the line
// that begins with SW. The record numbers agree with those in ReadOptionalHeader.
bool TestOptional(DlgImportContext* c) {
    constexpr int w = 80;
    if (!Skipped(c, 1, w) || !Read(c, w))
        return false;
    NoteScale(c);
    if (!Skipped(c, 1, w) || !Read(c, w) || !LevelAndSystem(c))
        return false;
    return Skipped(c, 6, w) && Read(c, w) && BeginsWithSw(c);
}

// The same test on records of 144 characters, where the scale is in record 1, the level and system
// in record 2 and the SW line in record 8.
bool TestStandard(DlgImportContext* c) {
    constexpr int w = 144;
    if (!Read(c, w))
        return false;
    NoteScale(c);
    if (!Read(c, w) || !LevelAndSystem(c))
        return false;
    return Skipped(c, 5, w) && Read(c, w) && BeginsWithSw(c);
}

// Columns count from 1. A field that a short record does not reach gives an empty text; leading
// blanks are kept and trailing ones dropped.
std::string FieldText(const DlgImportContext* c, int first, int width) {
    std::string text;
    for (int i = first - 1; i < first - 1 + width && i < c->recordLength; ++i)
        text += c->record[i];
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return HviTextUndeclared(text.data(), text.size());
}

void NamesAndScale(DlgImportContext* c) {
    c->cellName = FieldText(c, 1, 40);
    NoteScale(c);
    // Column 64 is record[63]. The cast keeps characters above 127 from looking negative and so
    // being taken for a blank.
    c->sectional = (c->recordLength < 64 || static_cast<unsigned char>(c->record[63]) < '!')
                       ? std::string("None")
                       : FieldText(c, 64, 3);
}

// The Albers parameters in the file's order; 0 for the axis and the
// eccentricity means Clarke 1866.
void StoreAlbers(DlgImportContext* c, const double p[8]) {
    DlgAlbers& a = c->albers;
    a.a = p[0] == 0 ? kDefaultMajorAxis : p[0];
    a.e2 = p[1] == 0 ? kDefaultE2 : p[1];
    // Exact comparison works here because the defaults were copied from the same constants. A file
    // that spells out the Clarke values itself also counts as the default, and FillProjection then
    // names the ellipsoid instead of describing it.
    a.defaultEllipsoid = a.a == kDefaultMajorAxis && a.e2 == kDefaultE2;
    // From here on the angles are in radians.
    a.lat1 = UnpackAngle(p[2]);
    a.lat2 = UnpackAngle(p[3]);
    a.lon0 = UnpackAngle(p[4]);
    a.lat0 = UnpackAngle(p[5]);
    a.falseEasting = p[6];
    a.falseNorthing = p[7];
}

bool SystemAndZone(DlgImportContext* c) {
    c->referenceSystem = IntField(c, 7, 6);
    if (!AcceptedSystem(c->referenceSystem))
        return false;
    // The zone means something for UTM alone. Its sign is kept: negative is the southern
    // hemisphere.
    c->zone = c->referenceSystem == kSystemUtm ? IntField(c, 13, 6) : 0;
    return c->zone >= -60 && c->zone <= 60;
}

// The three arguments are the first columns of the count fields, which differ between the layouts.
// The check is a rough one against the bytes left; InSequence later holds the elements to the
// counts.
bool Counts(DlgImportContext* c, int nodes, int areas, int lines) {
    c->categoryName = FieldText(c, 1, 20);
    c->nodeCount = IntField(c, nodes, 6);
    c->areaCount = IntField(c, areas, 6);
    c->lineCount = IntField(c, lines, 6);
    return CountFits(c, c->nodeCount) && CountFits(c, c->areaCount) && CountFits(c, c->lineCount);
}

bool ReadOptionalHeader(DlgImportContext* c) {
    constexpr int w = 80;
    if (!Skipped(c, 1, w) || !Read(c, w))
        return false;
    NamesAndScale(c);
    if (!Skipped(c, 1, w) || !Read(c, w) || !SystemAndZone(c))
        return false;
    // Five records hold three parameters each. In the second record (r = 1) the third field (k =
    // 2) is p[5], from columns 49 to 72. Albers uses the first eight.
    double p[15] = {};
    for (int r = 0; r < 5; ++r) {
        if (!Read(c, w))
            return false;
        for (int k = 0; k < 3; ++k)
            p[3 * r + k] = RealField(c, 1 + 24 * k, 24, true);
    }
    // Kept apart from the Albers record because FillCoordinateBlock passes these two on for UTM
    // files.
    c->projectionParams[0] = p[0];
    c->projectionParams[1] = p[1];
    if (c->referenceSystem == kSystemAlbers) {
        const double albers[8] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
        StoreAlbers(c, albers);
    }
    if (!Read(c, w))
        return false;
    // The coefficients a1 to a4 that DlgTransformPoints applies to each point.
    for (int k = 0; k < 4; ++k)
        c->transform[k] = RealField(c, 1 + 18 * k, 18, true);
    return Skipped(c, 4, w) && Read(c, w) && Counts(c, 31, 47, 63);
}

bool ReadStandardHeader(DlgImportContext* c) {
    constexpr int w = 144;
    if (!Read(c, w))
        return false;
    NamesAndScale(c);
    if (!Read(c, w) || !SystemAndZone(c))
        return false;
    double p[8] = {};
    // Five parameters share record 2 with the system and zone, so they begin at column 19; the
    // remaining three open record 3.
    for (int k = 0; k < 5; ++k)
        p[k] = RealField(c, 19 + 24 * k, 24, true);
    if (!Read(c, w))
        return false;
    for (int k = 0; k < 3; ++k)
        p[5 + k] = RealField(c, 1 + 24 * k, 24, true);
    c->projectionParams[0] = p[0];
    c->projectionParams[1] = p[1];
    if (c->referenceSystem == kSystemAlbers)
        StoreAlbers(c, p);
    // Records 4 to 6 are passed over; record 7 holds the transformation and record 10 the category
    // and counts.
    if (!Skipped(c, 3, w) || !Read(c, w))
        return false;
    for (int k = 0; k < 4; ++k)
        c->transform[k] = RealField(c, 1 + 24 * k, 24, true);
    return Skipped(c, 2, w) && Read(c, w) && Counts(c, 27, 39, 51);
}

// ---- the first pass ----

struct Layout {
    int width;
    // Columns count from 1, as in IntField.
    int idColumn;
    int pairsPerRecord;  // attribute pairs
    int refsPerRecord;   // line references
    int coordsPerRecord; // coordinate pairs
};

// The numbers fit the widths: 6 attribute pairs of 12 columns, 12 references of 6 and 3 coordinate
// pairs of 24 each fill 72 of the 80 columns. In the standard layout 12 pairs of 12 columns fill
// all 144.
constexpr Layout kOptional = {80, 2, 6, 12, 3};
constexpr Layout kStandard = {144, 3, 12, 12, 12};

// Depends on the format that DlgFormatTest stored.
const Layout& LayoutOf(const DlgImportContext* c) {
    return c->format == DlgFormat::Optional ? kOptional : kStandard;
}

DlgPairKey PairKey(DlgAttributeCode code) {
    return {DlgPairValue(code)};
}

// A node as a map key (the filter's own type, see DlgPairKey).
struct NodeKey {
    int32_t node;
    bool operator<(const NodeKey& other) const { return node < other.node; }
};

void NoteAttribute(DlgImportContext* c, DlgAttributeCode code) {
    // The set drops repeats while the list keeps the order of first appearance. Entries start
    // unselected; ImportPass selects them all when listEntries is 0.
    if (c->attributeSeen.insert(PairKey(code)).second)
        c->attributeList.push_back({code, false});
}

// A list value must stand inside the record: a short record is a short
// element.
bool FieldPresent(const DlgImportContext* c, int first) {
    return first <= c->recordLength;
}

// The attribute pairs behind an element's other records.
bool ReadAttributes(DlgImportContext* c, int32_t count, std::vector<DlgAttributeCode>& out) {
    if (count < 0)
        count = 0;
    if (!CountFits(c, count))
        return false;
    // An element without attributes still gets one entry of {-1, -1}, so the list is never empty.
    // That placeholder is not passed to NoteAttribute and does not show up in the attribute list.
    out.assign(size_t(std::max(count, 1)), DlgAttributeCode{-1, -1});
    const Layout& l = LayoutOf(c);
    for (int32_t i = 0; i < count; ++i) {
        const int k = int(i % l.pairsPerRecord);
        // A new record is read whenever the last one is used up: with 7 pairs in the optional
        // layout, the seventh stands at column 1 of a second record.
        if (k == 0 && !Read(c, l.width))
            return false;
        const int first = 1 + 12 * k;
        if (!FieldPresent(c, first))
            return false;
        out[size_t(i)] = {IntField(c, first, 6), IntField(c, first + 6, 6)};
        NoteAttribute(c, out[size_t(i)]);
    }
    return true;
}

bool SkipCoordinates(DlgImportContext* c, int32_t count) {
    if (!CountFits(c, count))
        return false;
    const int perRecord = LayoutOf(c).coordsPerRecord;
    // Rounded up to whole records: 7 pairs at 3 to a record take (7 + 2) / 3 = 3 records. The sum
    // is done in 64 bits so that a large count cannot overflow.
    return Skipped(c, int((int64_t(count) + perRecord - 1) / perRecord), LayoutOf(c).width);
}

} // namespace

// Works on the record last read, a node's or an area's, and returns map coordinates or longitude
// and latitude. Both passes use it, and the header has to be read first because the conversion
// needs its constants.
void DlgRecordPoint(DlgImportContext* c, double point[2]) {
    if (c->format == DlgFormat::Optional) {
        point[0] = RealField(c, 7, 12);
        point[1] = RealField(c, 19, 12);
    } else {
        point[0] = IntField(c, 9, 6);
        point[1] = IntField(c, 15, 6);
    }
    DlgTransformPoints(c, point, 1);
}

namespace {

int32_t Bad(DlgImportContext* c) {
    return Fail(c, HVI_MSG_BAD_FORMAT);
}

int32_t ElementId(const DlgImportContext* c) {
    return IntField(c, LayoutOf(c).idColumn, c->format == DlgFormat::Optional ? 5 : 6);
}

// IDs must run 1, 2, 3 without gaps. With 4 elements read the next one has to be 5. The lookups
// rely on this, since they take ID - 1 as the index into the table.
bool InSequence(int32_t id, size_t read, int32_t announced) {
    return int64_t(id) == int64_t(read) + 1 && id <= announced;
}

int32_t NodeRecord(DlgImportContext* c, uint32_t position) {
    if (!InSequence(ElementId(c), c->nodes.size(), c->nodeCount))
        return Bad(c);
    DlgNodeEntry node;
    node.recordPosition = int32_t(position);
    double point[2];
    DlgRecordPoint(c, point);
    HviExtendRect(c->nodeBounds, point[0], point[1]);
    int32_t attributes = 0;
    if (c->format == DlgFormat::Optional) {
        const int32_t refs = std::max(IntField(c, 37, 6), 0);
        attributes = IntField(c, 49, 6);
        // No line meets this node, so it is free, and the minus sign says so; SendNodes tests for
        // it. The header comes before the elements, so a position is never 0 and can carry a sign.
        if (refs == 0)
            node.recordPosition = -node.recordPosition;
        // The references themselves are not needed, but their records must be passed to reach the
        // attributes; 13 references take two records.
        if (!CountFits(c, refs) || !Skipped(c, int((int64_t(refs) + 11) / 12), 80))
            return Bad(c);
    } else {
        attributes = IntField(c, 21, 6);
    }
    if (!ReadAttributes(c, attributes, node.attributes))
        return Bad(c);
    // Added after everything has been read, so a failure leaves no half-filled entry in the table.
    c->nodes.push_back(std::move(node));
    return 1;
}

bool ReadAreaReferences(DlgImportContext* c, int32_t count, std::vector<int32_t>& refs) {
    if (count < 0)
        count = 0;
    if (!CountFits(c, count))
        return false;
    refs.assign(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const int k = int(i % 12);
        if (k == 0 && !Read(c, 80))
            return false;
        if (!FieldPresent(c, 1 + 6 * k))
            return false;
        // A 0 is stored like the other values: it separates the rings of the area, and Rings cuts
        // the list there.
        refs[size_t(i)] = IntField(c, 1 + 6 * k, 6);
    }
    return true;
}

int32_t AreaRecord(DlgImportContext* c) {
    const int32_t id = ElementId(c);
    if (!InSequence(id, c->areas.size(), c->areaCount))
        return Bad(c);
    DlgAreaEntry area;
    area.id = id;
    // The label point is converted now, so DlgAssembleArea can use it without reading the record
    // again.
    DlgRecordPoint(c, area.label);
    int32_t attributes = 0;
    if (c->format == DlgFormat::Optional) {
        const int32_t refs = IntField(c, 37, 6);
        attributes = IntField(c, 49, 6);
        area.islands = std::max(IntField(c, 61, 6), 0);
        // The optional layout lists the area's lines in the file. In the standard layout lineRefs
        // stays empty here, and LineRecord fills it.
        if (!ReadAreaReferences(c, refs, area.lineRefs))
            return Bad(c);
    } else {
        attributes = IntField(c, 21, 6);
    }
    if (!ReadAttributes(c, attributes, area.attributes))
        return Bad(c);
    c->areas.push_back(std::move(area));
    return 1;
}

int32_t LineRecord(DlgImportContext* c, uint32_t position) {
    const int32_t id = ElementId(c);
    if (!InSequence(id, c->lines.size(), c->lineCount))
        return Bad(c);
    const bool optional = c->format == DlgFormat::Optional;
    DlgLineEntry line;
    const int32_t left = IntField(c, optional ? 19 : 21, 6);
    const int32_t right = IntField(c, optional ? 25 : 27, 6);
    // Only areas already read can be named, so the areas have to come before the lines that refer
    // to them. A 0 passes the check and names no area.
    const int64_t areasRead = int64_t(c->areas.size());
    if (left < 0 || right < 0 || left > areasRead || right > areasRead)
        return Bad(c);
    if (!optional) {
        line.startNode = IntField(c, 9, 6);
        line.endNode = IntField(c, 15, 6);
        const int64_t nodesRead = int64_t(c->nodes.size());
        // OrientedEnds and BuildRings take these nodes without checking them again; 0 passes here
        // too.
        if (line.startNode < 0 || line.endNode < 0 || line.startNode > nodesRead || line.endNode > nodesRead)
            return Bad(c);
    }
    // The same area on both sides means the line bounds nothing. The minus sign marks it as free
    // for SendLines and as unusable for an area's outline.
    line.recordPosition = left == right ? -int32_t(position) : int32_t(position);
    const int32_t coordinates = IntField(c, optional ? 43 : 33, 6);
    const int32_t attributes = IntField(c, optional ? 49 : 39, 6);
    // Coordinates come before attributes in the file. They are skipped in this pass and read by
    // ReadLinePoints in the second.
    if (!SkipCoordinates(c, std::max(coordinates, 0)) || !ReadAttributes(c, attributes, line.attributes))
        return Bad(c);
    if (!optional && left != right) {
        if (left >= 1)
            c->areas[size_t(left - 1)].lineRefs.push_back(-id);
        if (right >= 1)
            c->areas[size_t(right - 1)].lineRefs.push_back(id);
    }
    c->lines.push_back(std::move(line));
    return 1;
}

// The oriented ends of a reference: the line's nodes, swapped when the
// reference runs it backwards.
std::pair<int32_t, int32_t> OrientedEnds(const DlgImportContext* c, int32_t ref) {
    // All lines must be in the table by now, since the reference is used as an index.
    const DlgLineEntry& line = c->lines[size_t(std::abs(ref) - 1)];
    return ref < 0 ? std::pair{line.endNode, line.startNode} : std::pair{line.startNode, line.endNode};
}

// Orders one area's references into rings joined end to end. Each ring
// takes the first untaken reference that starts where the ring ends; the
// references are bucketed by their oriented start so that large areas do
// not search their whole list for every step.
bool BuildRings(DlgImportContext* c, DlgAreaEntry& area) {
    const std::vector<int32_t>& refs = area.lineRefs;
    const size_t n = refs.size();
    std::map<NodeKey, std::vector<size_t>> byStart;
    for (size_t i = n; i-- > 0;)
        byStart[NodeKey{OrientedEnds(c, refs[i]).first}].push_back(i); // last in list order at the front
    std::vector<bool> taken(n, false);
    std::vector<int32_t> ordered;
    ordered.reserve(n + n / 2);
    size_t nextFree = 0, left = n;
    auto take = [&](size_t i) {
        taken[i] = true;
        --left;
        ordered.push_back(refs[i]);
        return OrientedEnds(c, refs[i]);
    };
    auto openRing = [&](int32_t& start, int32_t& end) {
        // Everything before nextFree is taken, so the search goes on from there. It ends because a
        // ring is opened only while a reference is left.
        while (taken[nextFree])
            ++nextFree;
        const auto ends = take(nextFree);
        start = ends.first;
        end = ends.second;
    };
    int32_t start = 0, end = 0;
    // Counted afresh: one for every ring after the first, which is the number Rings expects.
    area.islands = 0;
    openRing(start, end);
    while (left > 0) {
        // Back at the starting node, the ring is closed; the 0 marks the cut before the next one.
        if (end == start) {
            ordered.push_back(0);
            ++area.islands;
            openRing(start, end);
            continue;
        }
        std::vector<size_t>& bucket = byStart[NodeKey{end}];
        // References taken by openRing remain in their bucket and are dropped here when they come
        // up.
        while (!bucket.empty() && taken[bucket.back()])
            bucket.pop_back();
        // An open end that no remaining line continues makes the area's outline unusable, and the
        // file is refused.
        if (bucket.empty())
            return false;
        const size_t i = bucket.back();
        bucket.pop_back();
        end = take(i).second;
    }
    area.lineRefs = std::move(ordered);
    return true;
}

int32_t ElementRecord(DlgImportContext* c, uint32_t position) {
    // An empty record has no type letter and falls to the default case.
    switch (c->recordLength > 0 ? c->record[0] : '\0') {
    case 'N':
        return NodeRecord(c, position);
    case 'A':
        return AreaRecord(c);
    case 'L':
        return LineRecord(c, position);
    default:
        if (c->format == DlgFormat::Optional)
            return Bad(c);
        return HVI_MSG_BAD_FORMAT;
    }
}

void ShowPassStatus(DlgImportContext* c) {
    if (c->statusDialog == nullptr)
        return;
    const std::string text = c->gettingInfo ? HviString(kStrGettingInfo, "Getting File Info")
                                            : HviString(kStrBuildingTables, "Building Reference Tables");
    plat::SetDlgItemText(c->statusDialog, 103, text.c_str());
}

// The tables grow with the elements actually read: an announced count is
// only checked against the input, since an entry takes far more memory
// than the byte the check allows for it.
bool AllocateTables(DlgImportContext* c) {
    constexpr int32_t kAtOnce = 4096;
    try {
        // The counts were found to be at least 0 by the header reader, so the conversion to size_t
        // holds.
        c->nodes.reserve(size_t(std::min(c->nodeCount, kAtOnce)));
        c->areas.reserve(size_t(std::min(c->areaCount, kAtOnce)));
        c->lines.reserve(size_t(std::min(c->lineCount, kAtOnce)));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool DlgCountFits(const DlgImportContext* c, int32_t count) {
    return CountFits(c, count);
}

int RecordWidth(const DlgImportContext* c) {
    return c->format == DlgFormat::Optional ? 80 : 144;
}

// A record ends at a line feed, a carriage return (with a line feed right
// behind it) or after `width` characters, so that records may also follow
// each other without line ends.
RecordRead ReadRecord(DlgImportContext* c, int width) {
    // Keeps the user interface alive during long reads.
    HviPumpMessages(c);
    int n = 0;
    int ch = 0;
    bool ended = false;
    while (n < width) {
        ch = HviStreamGetChar(c);
        if (ch < 0)
            break;
        if (ch == '\n') {
            ended = true;
            break;
        }
        if (ch == '\r') {
            if (!TakeLineFeedAfterReturn(c))
                return Fail(c, HVI_MSG_READ_ERROR), RecordRead::Error;
            ended = true;
            break;
        }
        c->record[n++] = char(ch);
    }
    c->recordLength = n;
    // Blanks fill the columns behind the text, so code that looks at a fixed column finds a blank,
    // not the remains of an earlier record. recordLength keeps the true length. The buffer takes
    // 145 characters and the closing zero, which limits the width.
    std::memset(c->record + n, ' ', size_t(145 - n));
    c->record[145] = '\0';
    // Only an input with nothing left is the end. An empty line is a record of length 0, and a
    // last line without a line end is a normal record.
    if (n == 0 && ch < 0)
        return RecordRead::End;
    // The record filled its width, so a line end right behind it still belongs to it. Without this
    // step, 80 characters and a line feed would be followed by a false empty record.
    if (!ended && ch >= 0) {
        const int next = HviStreamGetChar(c);
        const bool ok = next < 0 || next == '\n' || (next == '\r' ? TakeLineFeedAfterReturn(c) : StepBack(c));
        if (!ok)
            return Fail(c, HVI_MSG_READ_ERROR), RecordRead::Error;
    }
    return RecordRead::Ok;
}

// Read from the first non-blank column of the field up to its last column
// (all blank: 0); a value beyond the 32-bit range is held at its limit.
int32_t IntField(const DlgImportContext* c, int first, int width) {
    int i = first - 1;
    const int end = std::min(first - 1 + width, c->recordLength);
    while (i < end && (c->record[i] == ' ' || c->record[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < end && (c->record[i] == '-' || c->record[i] == '+'))
        negative = c->record[i++] == '-';
    int64_t value = 0;
    // Digits are read up to the first other character. The cap at 2 to the power 32 keeps a long
    // run of digits from overflowing the 64 bits while staying beyond the 32-bit range, so
    // 9999999999 ends up as 2147483647 after the clamp.
    for (; i < end && c->record[i] >= '0' && c->record[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (c->record[i] - '0'), int64_t(1) << 32);
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

double RealField(DlgImportContext* c, int first, int width, bool exponentD) {
    std::string text;
    for (int i = first - 1; i < first - 1 + width && i < c->recordLength; ++i) {
        char ch = c->record[i];
        // Header fields may write the exponent with a D: 0.5D+03 is read as 0.5E+03, which is 500.
        if (exponentD && (ch == 'D' || ch == 'd'))
            ch = 'E';
        text += ch;
    }
    std::string_view view = text;
    double value = 0;
    // Text that is no number gives 0, the same as a blank field.
    return plat::ScanDouble(view, value) && std::isfinite(value) ? value : 0.0;
}

double UnpackAngle(double packed) {
    const double v = std::fabs(packed);
    // The packed form is degrees, minutes and seconds as DDDMMMSSS. 123030045 gives d = 123, m =
    // 30 and s = 45, about 123.5125 degrees. Rounding to the nearest whole number finds the right
    // part because minutes and seconds stay below 60, and it absorbs small errors in the division.
    // The result is in radians, with the sign put back last.
    const double d = std::nearbyint(v / 1000000.0);
    const double m = std::nearbyint((v - d * 1000000.0) / 1000.0);
    const double s = v - d * 1000000.0 - m * 1000.0;
    const double angle = (d + m * 0.016666666666666666 + s * 0.0002777777777777778) * 0.017453292;
    return packed < 0 ? -angle : angle;
}

bool DlgFormatTest(DlgImportContext* c) {
    if (!HviStreamOpen(c, "rb"))
        return false;
    bool ours = false;
    if (TestOptional(c)) {
        c->format = DlgFormat::Optional;
        // The optional layout is tried first, and the standard test starts again from the
        // beginning of the file. The format stored here decides widths and columns for everything
        // that follows.
        ours = true;
    } else if (HviStreamSeek(c, 0) && TestStandard(c)) {
        c->format = DlgFormat::Standard;
        ours = true;
    }
    HviStreamClose(c);
    return ours;
}

int32_t DlgReadHeader(DlgImportContext* c) {
    const bool read = c->format == DlgFormat::Optional ? ReadOptionalHeader(c) : ReadStandardHeader(c);
    if (!read)
        return Bad(c);
    // Nodes and areas are converted while the elements are read, so these constants must be ready
    // before DlgReadElements.
    if (c->referenceSystem == kSystemAlbers)
        DlgDeriveAlbers(c);
    else
        DlgDeriveUtm(c);
    c->choice = DlgChoiceOf(c->options);
    return 1;
}

int32_t DlgReadElements(DlgImportContext* c) {
    ShowPassStatus(c);
    if (!AllocateTables(c))
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    const int width = RecordWidth(c);
    try {
        for (;;) {
            // Taken before the read moves the position on, since SeekRecord has to return to the
            // start of the record.
            const uint32_t position = c->inputPosition;
            // Record positions are kept signed (the sign marks free elements).
            if (position > uint32_t(INT32_MAX))
                return Bad(c);
            const RecordRead r = ReadRecord(c, width);
            if (r == RecordRead::End)
                break;
            // ReadRecord has already reported this error, so it is only passed on.
            if (r == RecordRead::Error)
                return HVI_MSG_READ_ERROR;
            const int32_t result = ElementRecord(c, position);
            if (result != 1)
                return result;
            HviReportProgress(c);
            if (c->cancelled)
                return HviResult::Cancelled;
        }
        // Rings need the end nodes of lines, so they wait until the last line is in the table.
        // Areas without lines are left out because BuildRings needs at least one reference.
        if (c->format == DlgFormat::Standard)
            for (DlgAreaEntry& area : c->areas)
                if (!area.lineRefs.empty() && !BuildRings(c, area))
                    return Bad(c);
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    return 1;
}

// Serves both the start of a request and its release, and leaves the tables ready to be filled
// again.
void DlgFreeTables(DlgImportContext* c) {
    c->nodes = {};
    c->areas = {};
    c->lines = {};
    c->attributeList = {};
    c->attributeSeen = {};
    c->selectedPairs = {};
    HviEmptyRect(c->nodeBounds);
}

} // namespace dlg
