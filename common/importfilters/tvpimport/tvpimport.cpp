// The SDTS topological vector import filter: identity, the run, the
// selection of records and the objects delivered for them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "TvpImport.h"

#include <platform/base/Text.h>
#include <toolbase/NamedID.h>

namespace {

using namespace tvp;

// Reads an SDTS transfer into the run's context and delivers the records the options select as
// points, curves and areas. ReadAndSend drives the work: it takes a kept transfer or reads one,
// converts it to longitude and latitude if asked, then has SendObjects send a header, the chosen
// records and an end marker. The steps share the transfer in the context, so it must be opened and
// the options loaded before the import runs. Release hands a transfer read whole to the instance's
// keeping for the next import, and Closing drops it.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "SDTS Topological Vector Profile"},
    {HVI_STR_SHORT_NAME, "TVPIMPORT"},
    {HVI_STR_EXTENSION, "DDF"},
    {HVI_STR_SECTION, "Options,TVPIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyDefaults, "Defaults"},
    {kKeyNodes, "节点"},
    {kKeyLines, "线条"},
    {kKeyAreas, "区域"},
    {kKeyModule, "模块"},
    {kKeyMinRecord, "MinRecordID"},
    {kKeyMaxRecord, "MaxRecordID"},
    {kKeyPrimaryType, "PrimaryType"},
    {kKeyPrimaryValue, "PrimaryValue"},
    {kKeySecondaryType, "SecondaryType"},
    {kKeySecondaryValue, "SecondaryValue"},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeySynthesizeIds, "SynthesizeIDs"},
    {kKeyForgetOptions, "ForgetOptions"},
    {kKeyForceLatLon, "ForceLatLon"},
    {kRasterTransfer, "需要 SDTS TVP 数据，  却找到 SDTS DEM 或光栅数据。"},
};

// Progress runs over this nominal size, not over real bytes: reading takes 0 to 50000 and sending
// takes 50000 to 100000.
constexpr uint32_t kNominalSize = 100000;
constexpr double kDegreesToRadians = 0.017453292519943295;

// The message id doubles as the result, so a caller can report and stop in one return statement.
int32_t Fail(TvpImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

// The message for a transfer that cannot be used: raster or plain wrong.
int32_t FailUnusable(TvpImportContext* c) {
    return Fail(c, IsRasterTransfer(c->path) ? kRasterTransfer : HVI_MSG_BAD_FORMAT);
}

// The position is stored first because the report takes only the context and has no other way to
// learn it.
void Progress(TvpImportContext* c, uint32_t position) {
    c->inputPosition = position;
    HviReportProgress(c);
    HviPumpMessages(c);
}

// Called back by the reader with the context as user data. 100 percent gives 50000, the point from
// which ReadAndSend carries on.
void ReadProgress(void* user, double percent) {
    Progress(static_cast<TvpImportContext*>(user), uint32_t(percent * 500));
}

bool Same(const char* a, const std::string& b) {
    return strcasecmp(a, b.c_str()) == 0;
}

// Null for an unresolved reference, so callers test the result first. The indexes are not
// range-checked here, and the pointer reaches into the transfer's vectors, so it holds only while
// these are left unchanged.
const Record* Target(const Transfer& t, const Reference& ref) {
    return ref.Resolved() ? &t.modules[size_t(ref.module)].records[size_t(ref.record)] : nullptr;
}

// An empty label means no condition, so every record passes. Otherwise one attribute record must
// hold the value in the column of that label, compared without regard to case; a record with no
// attributes then fails.
bool AttributeMatches(const Transfer& t, const Record& rec, const char* label, const char* value) {
    if (label[0] == '\0')
        return true;
    for (const Reference& ref : rec.attributes) {
        const Record* target = Target(t, ref);
        if (target == nullptr)
            continue;
        const Module& m = t.modules[size_t(ref.module)];
        // Labels belong to the module and values to the record, paired by index. A record may have
        // fewer values than the module has labels, hence the second bound. Empty values are passed
        // over, so an empty wanted value matches nothing.
        for (size_t i = 0; i < m.labels.size(); ++i)
            if (Same(label, m.labels[i]) && i < target->values.size() && !target->values[i].empty() &&
                Same(value, target->values[i]))
                return true;
    }
    return false;
}

bool Selected(const TvpImportContext* c, const Record& rec) {
    const Options& o = c->options;
    // The range counts only when both ends are set, and both ends are included: with 10 and 20,
    // record 20 passes and 21 does not, while 10 and -1 give no limit at all.
    if (o.minRecord != -1 && o.maxRecord != -1 && (rec.id < o.minRecord || rec.id > o.maxRecord))
        return false;
    // Both conditions must hold, but different attribute records of the same record may meet them.
    return AttributeMatches(c->transfer, rec, o.primaryType, o.primaryValue) &&
           AttributeMatches(c->transfer, rec, o.secondaryType, o.secondaryValue);
}

std::string Undeclared(const std::string& text) {
    return HviTextUndeclared(text.data(), text.size());
}

// Gathers the non-empty attribute values under their labels. The result is null, not an empty
// list, when there are none; Drawable relies on this to leave the named-ID flag off.
std::unique_ptr<HVNamedIDList> BuildNamedIds(const Transfer& t, const Record& rec) {
    auto list = std::make_unique<HVNamedIDList>();
    for (const Reference& ref : rec.attributes) {
        const Record* target = Target(t, ref);
        if (target == nullptr)
            continue;
        // The temporary strings behind the two c_str() calls live until MergeID returns, so no
        // named copies are needed.
        const Module& m = t.modules[size_t(ref.module)];
        for (size_t i = 0; i < m.labels.size() && i < target->values.size(); ++i)
            if (!target->values[i].empty())
                list->MergeID(HVNamedID(Undeclared(m.labels[i]).c_str(),
                                        Undeclared(target->values[i]).c_str(), HVNamedID::CONTENT_AUTO));
    }
    if (list->GetNumItems() == 0)
        list.reset();
    return list;
}

// The IDs and named IDs every object of one record carries.
struct Identity {
    // Drawable copies as many bytes as the object's field holds, so these buffers must not be made
    // smaller than those fields.
    char primary[80] = "";
    char secondary[80] = "";
    // Owned here and only borrowed by the object, so the Identity has to outlive each delivery
    // made with it.
    std::unique_ptr<HVNamedIDList> named;
};

char KindLetter(RecordKind kind) {
    switch (kind) {
    case RecordKind::Point:
        return 'N';
    case RecordKind::Line:
        return 'L';
    case RecordKind::Polygon:
        return 'A';
    default:
        return 'X';
    }
}

// An object carries either named IDs or a primary and secondary ID, not both. Line record 42
// becomes "L42" and "42" with synthesized IDs, or the module's name and "42" without. With the
// attribute flag set, a record without attribute values goes out with no ID.
Identity MakeIdentity(const TvpImportContext* c, const Module& m, const Record& rec) {
    Identity id;
    if (c->flags & HviRequestFlag::AttributeIds) {
        id.named = BuildNamedIds(c->transfer, rec);
        return id;
    }
    if (c->options.synthesizeIds)
        std::snprintf(id.primary, sizeof id.primary, "%c%d", KindLetter(rec.kind), int(rec.id));
    else
        plat::CopyTruncated(id.primary, sizeof id.primary, m.name.c_str());
    std::snprintf(id.secondary, sizeof id.secondary, "%d", int(rec.id));
    return id;
}

// Starts from a zeroed object and raises a flag only for an ID that is present, so callers need to
// add just the geometry.
HviObject Drawable(HviObjectKind kind, const Identity& id) {
    HviObject o{};
    o.kind = int32_t(kind);
    std::memcpy(o.primaryId, id.primary, sizeof o.primaryId);
    std::memcpy(o.secondaryId, id.secondary, sizeof o.secondaryId);
    if (id.primary[0] != '\0')
        o.flags |= HVIOBJ_PRIMARY_ID;
    if (id.secondary[0] != '\0')
        o.flags |= HVIOBJ_SECONDARY_ID;
    if (id.named) {
        o.flags |= HVIOBJ_NAMED_IDS;
        o.namedIds = id.named.get();
    }
    return o;
}

int32_t SendPoint(TvpImportContext* c, const Record& rec, const Identity& id) {
    HviObject o = Drawable(HviObjectKind::Point, id);
    // The object points at this local pair, which lasts until the delivery call has returned.
    double xy[2] = {rec.x, rec.y};
    o.position[0] = o.symbol[0] = rec.x;
    o.position[1] = o.symbol[1] = rec.y;
    o.count = 1;
    o.points = xy;
    return HviDeliverObject(c, &o);
}

int32_t SendCurve(TvpImportContext* c, const std::vector<Point2>& points, const Identity& id) {
    // A line with fewer than two points is passed over without a message, and the import goes on.
    if (points.size() < 2)
        return HviResult::Ok;
    std::vector<double> copy;
    try {
        copy.resize(2 * points.size());
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    // Coordinates are laid out x, y, x, y, so point i starts at element 2 * i.
    for (size_t i = 0; i < points.size(); ++i) {
        copy[2 * i] = points[i].x;
        copy[2 * i + 1] = points[i].y;
    }
    HviObject o = Drawable(HviObjectKind::Curve, id);
    o.count = int32_t(points.size());
    o.points = copy.data();
    return HviDeliverObject(c, &o);
}

// Sends each bounding line as a curve of its own, in its stored direction whatever its side, with
// the polygon's identity. A line that bounds two polygons goes out once for each of them.
int32_t SendBoundingCurves(TvpImportContext* c, const Record& polygon, const Identity& id) {
    for (const BoundingLine& b : polygon.lines) {
        const int32_t result = SendCurve(c, b.line->points, id);
        if (result != HviResult::Ok)
            return result;
    }
    return HviResult::Ok;
}

// Each ring takes its lines in their traversed direction, the later lines
// without their first point. Ring k's point count.
size_t RingSize(const Record& polygon, size_t k) {
    const size_t from = size_t(polygon.ringStarts[k]);
    // A ring ends where the next one starts; the last ring ends with the polygon's lines.
    const size_t to =
        k + 1 < polygon.ringStarts.size() ? size_t(polygon.ringStarts[k + 1]) : polygon.lines.size();
    size_t n = 0;
    for (size_t i = from; i < to; ++i) {
        const size_t count = polygon.lines[i].line->points.size();
        // Lines of 5, 4 and 3 points make 5 + 3 + 2 = 10, since the joining point is counted once.
        // An empty line adds 0; without that test the unsigned subtraction would wrap round.
        n += i == from || count == 0 ? count : count - 1;
    }
    return n;
}

// Ring k's points appended to xy, x and y for each.
void AppendRing(const Record& polygon, size_t k, std::vector<double>& xy) {
    const size_t from = size_t(polygon.ringStarts[k]);
    const size_t to =
        k + 1 < polygon.ringStarts.size() ? size_t(polygon.ringStarts[k + 1]) : polygon.lines.size();
    for (size_t i = from; i < to; ++i) {
        const BoundingLine& b = polygon.lines[i];
        const std::vector<Point2>& pts = b.line->points;
        const size_t n = pts.size();
        // Must skip exactly the points RingSize leaves out, because the contour counts come from
        // there.
        for (size_t j = i == from ? 0 : 1; j < n; ++j) {
            // A line not marked left is walked backwards: with 4 points, j = 1 reads pts[2], the
            // second point from its end.
            const Point2& p = b.left ? pts[j] : pts[n - 1 - j];
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
    }
}

// The first `count` rings as one area.
int32_t SendRings(TvpImportContext* c, const Record& polygon, const std::vector<size_t>& sizes, size_t count,
                  const Identity& id) {
    std::vector<int32_t> counts;
    std::vector<double> points;
    size_t total = 0;
    // The total serves only to reserve the space in one step. A failed allocation here is caught
    // in SendArea.
    for (size_t k = 0; k < count; ++k)
        total += sizes[k];
    counts.reserve(count);
    points.reserve(2 * total);
    for (size_t k = 0; k < count; ++k) {
        // The counts are the only borders between rings in the flat point array, so one wrong
        // count would shift every later ring.
        counts.push_back(int32_t(sizes[k]));
        AppendRing(polygon, k, points);
    }
    HviObject o = Drawable(HviObjectKind::Area, id);
    o.count = int32_t(count);
    o.contourCounts = counts.data();
    o.points = points.data();
    return HviDeliverObject(c, &o);
}

int32_t SendArea(TvpImportContext* c, const Record& polygon, const Identity& id) {
    if (c->options.areasToCurves)
        return SendBoundingCurves(c, polygon, id);
    // The rings are measured before any is built: the area takes every
    // ring when each has at least 4 points, else the first one alone when
    // it has, else the polygon goes as the curves of its lines.
    std::vector<size_t> sizes;
    // The try also covers the allocations inside SendRings, so running out of memory there ends in
    // the same message.
    try {
        sizes.resize(polygon.ringStarts.size());
        for (size_t k = 0; k < sizes.size(); ++k)
            sizes[k] = RingSize(polygon, k);
        // A polygon without rings still goes out, as an area with zero contours.
        if (sizes.empty())
            return SendRings(c, polygon, sizes, 0, id);
        // Four points are the least for a closed ring: three corners and the return to the first.
        // Sizes 12 and 3 send the first ring alone; sizes 3 and 12 fall through to the curves.
        const bool allClosed = std::all_of(sizes.begin(), sizes.end(), [](size_t n) { return n >= 4; });
        if (allClosed)
            return SendRings(c, polygon, sizes, sizes.size(), id);
        if (sizes[0] >= 4)
            return SendRings(c, polygon, sizes, 1, id);
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    return SendBoundingCurves(c, polygon, id);
}

bool Free(const Record& rec) {
    return !rec.referenced;
}

int32_t SendRecord(TvpImportContext* c, const Module& m, const Record& rec) {
    const Options& o = c->options;
    // For nodes and lines, 2 leaves out all of them, 1 leaves out those that something refers to,
    // and other values leave out none. Testing this first spares building an identity for a
    // dropped record.
    auto passed = [&](int32_t choice) { return choice == 2 || (choice == 1 && !Free(rec)); };
    switch (rec.kind) {
    case RecordKind::Point:
        if (passed(o.nodes))
            return HviResult::Ok;
        return SendPoint(c, rec, MakeIdentity(c, m, rec));
    case RecordKind::Line:
        if (passed(o.lines))
            return HviResult::Ok;
        return SendCurve(c, rec.points, MakeIdentity(c, m, rec));
    case RecordKind::Polygon:
        // Areas read choice 1 differently: it goes by the representation code, not by whether the
        // record is referenced.
        if (o.areas == 2 || (o.areas == 1 && (rec.representation == 'W' || rec.representation == 'X')))
            return HviResult::Ok;
        return SendArea(c, rec, MakeIdentity(c, m, rec));
    default:
        return HviResult::Ok;
    }
}

void FillCoordinateSystem(const Transfer& t, HviObject& h) {
    if (!t.projectionFlagged) {
        h.coordSystem = 0;
        return;
    }
    h.coordSystem = 1;
    // UTM alone gets the zone parameters. A transfer converted to longitude and latitude has its
    // type changed by now, so it keeps system 1.
    if (t.projection.Type == Geoxform::PROJ_UTM) {
        h.coordSystem = 4;
        h.coordParams[0] = t.zone;
        h.coordParams[1] = Geoxform::ProjUTMZoneNumberToLon(t.zone) * kDegreesToRadians;
        h.coordParams[2] = 0.7853981633974483;
    }
}

// Announces each label of the used modules once, with a blank as its value, before any object
// arrives. Unlike BuildNamedIds it returns the list even when empty.
std::unique_ptr<HVNamedIDList> HeaderNamedIds(const Transfer& t) {
    auto list = std::make_unique<HVNamedIDList>();
    for (const Module& m : t.modules)
        if (m.used)
            for (const std::string& label : m.labels) {
                const std::string name = Undeclared(label);
                if (list->FindNamedItem(name.c_str()) < 0)
                    list->MergeID(HVNamedID(name.c_str(), " ", HVNamedID::CONTENT_AUTO));
            }
    return list;
}

int32_t SendHeader(TvpImportContext* c) {
    const Transfer& t = c->transfer;
    HviObject h{};
    h.kind = int32_t(HviObjectKind::Header);
    h.moduleId = kModuleId;
    h.context = c;
    h.inputSize = kNominalSize;
    h.headerFlags2 = 0x01;
    FillCoordinateSystem(t, h);
    if (t.projectionFlagged) {
        h.headerFlags |= HVIHDR_PROJECTION;
        h.projection = t.projection;
    } else {
        h.projection.Type = Geoxform::PROJ_NONE;
    }
    h.datum = Geoxform::DATUM_TYPE_NONE;
    if (t.datumFlagged) {
        h.headerFlags |= HVIHDR_DATUM;
        h.datum = t.datum;
        Geoxform::DatGetDatumParams(t.datum, &h.datumParams);
    }
    // Declared outside the if because the header only borrows the pointer and the list must last
    // until the delivery below.
    std::unique_ptr<HVNamedIDList> named;
    if (c->flags & HviRequestFlag::AttributeIds) {
        h.headerFlags2 |= 0x02;
        named = HeaderNamedIds(t);
        h.headerNamedIds = named.get();
    }
    return HviDeliverObject(c, &h);
}

int32_t SendObjects(TvpImportContext* c) {
    // The header goes first, and any result other than Ok, from it or from a later object, ends
    // the sending without an end marker.
    int32_t result = SendHeader(c);
    if (result != HviResult::Ok)
        return result;
    const Transfer& t = c->transfer;
    const size_t n = t.modules.size();
    for (size_t i = 0; i < n; ++i) {
        const Module& m = t.modules[i];
        // An empty module option selects every module; otherwise the name must match, without
        // regard to case.
        if (c->options.module[0] != '\0' && !Same(c->options.module, m.name))
            continue;
        for (const Record& rec : m.records) {
            if (!Selected(c, rec))
                continue;
            result = SendRecord(c, m, rec);
            if (result != HviResult::Ok)
                return result;
        }
        // With 4 modules, index 2 gives 50000 + 1000 * 25 = 75000. The division rounds down and
        // the index stays below n, so the full size is set after the loop.
        Progress(c, uint32_t(50000 + 1000 * (50 * i / n)));
    }
    c->inputPosition = kNominalSize;
    HviReportProgress(c);
    return HviSendEndMarker(c);
}

int32_t ReadAndSend(TvpImportContext* c) {
    c->inputSize = kNominalSize;
    Progress(c, 0);
    c->transfer.progress = ReadProgress;
    c->transfer.progressUser = c;
    int32_t result = HviResult::Ok;
    // Evaluated before the read, so it depends on the projection flag being set when the transfer
    // is opened.
    const bool wantLonLat = c->options.forceLatLon && c->transfer.projectionFlagged;
    bool lonLat = false;
    std::optional<TransferStamp> stamp;
    try {
        // Looked at before the read, so that a file changed while it is
        // read does not match the stamp afterwards.
        stamp = StampOf(c->transfer);
        // Without a stamp no kept transfer is looked for, and the empty stamp later stops Release
        // from keeping this one.
        const bool kept = stamp && TakeKeptTransfer(c->instance, *stamp, wantLonLat, c->transfer, lonLat);
        if (!kept && !ReadTransfer(c->transfer))
            return FailUnusable(c);
    } catch (const std::bad_alloc&) {
        FreeTransfer(c->transfer);
        return FailUnusable(c);
    }
    Progress(c, 50000);
    if (wantLonLat) {
        // The points of this kept transfer are already converted; converting them again would
        // spoil them, so only the type is set.
        if (lonLat) {
            c->transfer.projection.Type = Geoxform::PROJ_UNPROJECTED; // as the conversion leaves it
        } else if (!ConvertToLonLat(c->transfer)) {
            return Fail(c, HVI_MSG_BAD_FORMAT); // points half converted: not kept
        }
        lonLat = true;
    }
    // From here on Release will keep the transfer, even if sending fails or is stopped. Earlier
    // returns leave readFrom empty, so a partly read or half-converted transfer is not kept.
    c->readFrom = std::move(stamp);
    c->lonLat = lonLat;
    try {
        result = SendObjects(c);
    } catch (const std::bad_alloc&) {
        result = Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    return result;
}

int32_t Prepare(TvpImportContext* c) {
    // A memory block carries no path, so it names no transfer.
    if (c->memoryData != nullptr)
        c->path[0] = '\0';
    return OpenTransfer(c->path, c->transfer) ? HviResult::Ok : FailUnusable(c);
}

// A transfer read whole is kept for the instance's next import.
void Release(TvpImportContext* c) {
    // Keeping has to come before freeing, which would leave nothing to keep.
    if (c->readFrom)
        KeepTransfer(c->instance, c->transfer, std::move(*c->readFrom), c->lonLat);
    FreeTransfer(c->transfer);
}

int32_t Closing(HviInstance* instance) {
    ForgetKeptTransfer(instance);
    return 1;
}

} // namespace

// The import step relies on what prepare and options leave in the context, and release on the
// stamp that import stores there.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 7,
    .version = kVersion,
    .context = HviContextOf<TvpImportContext>,
    .steps = {.prepare = HviStep<Prepare>,
              .options = HviStep<LoadOptions>,
              .import = HviStep<ReadAndSend>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kDialogResources, kDialogResourceCount},
    .statusFromStart = true,
    .closing = Closing,
};
