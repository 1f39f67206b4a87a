// The shape records: each read whole by its own content length and turned
// into points, curves and areas with the attributes of its table record.
#include <cstring>
#include <memory>
#include <new>

#include "ShpImport.h"

#include <platform/base/Text.h>
#include <toolbase/NamedID.h>

namespace shp {

namespace {

// Reads the shape records in file order, pairs each with the attribute table record of the same
// index and delivers the geometry as point, curve or area objects. RecordPass drives the loop:
// NextRecord fills c->content, ShapeRecord picks the family and gathers the IDs, and the family's
// function checks its sizes before it delivers. The content, points and counts buffers in the
// context are reused, so an object's pointers hold only until the next record is read. A result
// other than Ok ends the pass at once.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int32_t LeI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

double LeF64(const uint8_t* p) {
    uint64_t bits = 0;
    // Byte 7 is the most significant, so building the value from the top down works on a host of
    // either byte order.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

enum class Family { Null, Point, MultiPoint, PolyLine, Polygon, Other };

// The Z and M variants (plus 10 and 20) begin with the same layout as the plain type and share its
// reader; their extra values behind the x,y pairs stay unread.
Family FamilyOf(int32_t type) {
    switch (type) {
    case 0:
        return Family::Null;
    case 1:
    case 11:
    case 21:
        return Family::Point;
    case 8:
    case 18:
    case 28:
        return Family::MultiPoint;
    case 3:
    case 13:
    case 23:
        return Family::PolyLine;
    case 5:
    case 15:
    case 25:
        return Family::Polygon;
    default:
        return Family::Other;
    }
}

// Types other than F and N, dates and logicals among them, are passed on as text.
HVNamedID::CONTENT_TYPE ContentOf(char type) {
    return type == 'F'   ? HVNamedID::CONTENT_REAL
           : type == 'N' ? HVNamedID::CONTENT_INTEGER
                         : HVNamedID::CONTENT_STRING;
}

// ---- attributes ----

struct RecordIds {
    char primary[80] = "";
    char secondary[80] = "";
    // Owned here while objects carry only a raw pointer to it, so the RecordIds must outlive each
    // delivery that uses it.
    std::unique_ptr<HVNamedIDList> named;
};

// The ID text of a field: 79 bytes at most; a cut leaves no trailing
// blanks (a value of one blank stays).
void IdText(char out[80], const std::string& value) {
    const size_t copied = plat::CopyTruncated(out, 80, value.c_str());
    if (copied == value.size())
        return;
    // Only a cut value gets here. The test n > 1 keeps the first character even when it is a
    // blank.
    for (size_t n = copied; n > 1 && out[n - 1] == ' '; --n)
        out[n - 1] = '\0';
}

// Without a table, or without a record at this index, the IDs stay empty and the shape is still
// delivered.
void ReadIds(ShpImportContext* c, RecordIds& ids) {
    if (c->table < 0 || !DbfReadRecord(c->table, c->recordCounter))
        return;
    const int fields = DbfFieldCount(c->table);
    const int32_t wanted[2] = {c->primaryField, c->secondaryField};
    char* out[2] = {ids.primary, ids.secondary};
    for (int i = 0; i < 2; ++i) {
        if (wanted[i] < 0)
            continue;
        // An index past the last field ends the lookup: a primary of 7 in a table of 5 fields
        // leaves both IDs empty and builds no named list.
        if (wanted[i] >= fields)
            return;
        IdText(out[i], DbfValue(c->table, wanted[i]));
    }
    if ((c->flags & HviRequestFlag::AttributeIds) == 0)
        return;
    ids.named = std::make_unique<HVNamedIDList>();
    for (int i = 0; i < fields; ++i)
        ids.named->MergeID(HVNamedID(DbfFieldName(c->table, i).c_str(), DbfValue(c->table, i).c_str(),
                                     ContentOf(DbfFieldAt(c->table, i)->type)));
}

HviObject Shape(HviObjectKind kind, const RecordIds& ids) {
    HviObject o{};
    o.kind = int32_t(kind);
    o.flags = HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID;
    // Copies the whole array, not just the text; the buffers start zeroed, so an ID that was not
    // found arrives as an empty string.
    std::memcpy(o.primaryId, ids.primary, sizeof o.primaryId);
    std::memcpy(o.secondaryId, ids.secondary, sizeof o.secondaryId);
    if (ids.named) {
        o.namedIds = ids.named.get();
        o.flags |= HVIOBJ_NAMED_IDS;
    }
    return o;
}

// ---- shapes ----

int32_t DeliverPoint(ShpImportContext* c, const RecordIds& ids, const uint8_t* xy) {
    HviObject o = Shape(HviObjectKind::Point, ids);
    o.position[0] = o.symbol[0] = LeF64(xy);
    o.position[1] = o.symbol[1] = LeF64(xy + 8);
    return HviDeliverObject(c, &o);
}

// Content bytes after the shape type.
struct Body {
    // Points into c->content, so it is valid only while that buffer is not resized.
    const uint8_t* data;
    size_t size;
};

int32_t PointRecord(ShpImportContext* c, const RecordIds& ids, Body b) {
    if (b.size < 16)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    return DeliverPoint(c, ids, b.data);
}

int32_t MultiPointRecord(ShpImportContext* c, const RecordIds& ids, Body b) {
    if (b.size < 36)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int32_t n = LeI32(b.data + 32);
    // The product is taken in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32 bits
    // and pass. The size test above keeps b.size - 36 from going below zero.
    if (n < 0 || uint64_t(n) * 16 > b.size - 36)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t result = DeliverPoint(c, ids, b.data + 36 + 16 * size_t(i));
        if (result != HviResult::Ok)
            return result;
    }
    return HviResult::Ok;
}

// The parts of a polyline or polygon into c->counts and c->points, checked
// against the record: starts ascending and below the point count.
bool ReadParts(ShpImportContext* c, Body b) {
    if (b.size < 40)
        return false;
    const int32_t parts = LeI32(b.data + 32), points = LeI32(b.data + 36);
    if (parts < 0 || points < 0)
        return false;
    // 2 parts and 10 points need 40 + 8 + 160 = 208 bytes. A longer record is accepted, since Z
    // and M values may follow.
    const uint64_t need = 40 + uint64_t(parts) * 4 + uint64_t(points) * 16;
    if (need > b.size)
        return false;
    c->counts.resize(size_t(parts));
    int32_t first = 0, previous = 0;
    for (int32_t i = 0; i < parts; ++i) {
        const int32_t start = LeI32(b.data + 40 + 4 * size_t(i));
        // As previous starts at 0, a negative first start fails too. Equal starts pass and make an
        // empty part: starts 0, 4, 4 with 9 points give the counts 4, 0, 5.
        if (start < previous || start >= points)
            return false;
        if (i == 0)
            first = start;
        else
            c->counts[size_t(i) - 1] = start - previous;
        previous = start;
    }
    // The last part has no following start and runs to the end of the points; back() needs at
    // least one part.
    if (parts > 0)
        c->counts.back() = points - previous;
    // Points before the first part's start belong to no part.
    const uint8_t* xy = b.data + 40 + 4 * size_t(parts) + 16 * size_t(first);
    c->points.resize(2 * size_t(points - first));
    for (size_t i = 0; i < c->points.size(); ++i)
        c->points[i] = LeF64(xy + 8 * i);
    return true;
}

int32_t PartsAsCurves(ShpImportContext* c, const RecordIds& ids) {
    size_t from = 0;
    for (int32_t n : c->counts) {
        // Empty parts yield no curve.
        if (n > 0) {
            HviObject o = Shape(HviObjectKind::Curve, ids);
            o.count = n;
            o.points = c->points.data() + from;
            const int32_t result = HviDeliverObject(c, &o);
            if (result != HviResult::Ok)
                return result;
        }
        from += 2 * size_t(n);
    }
    return HviResult::Ok;
}

int32_t PartsRecord(ShpImportContext* c, const RecordIds& ids, Body b, Family family) {
    if (!ReadParts(c, b))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    if (family == Family::PolyLine || (c->options & kAreasToCurves))
        return PartsAsCurves(c, ids);
    if (c->counts.empty())
        return HviResult::Ok;
    // All rings go out in one object with a count for each, so holes stay with their outline.
    HviObject o = Shape(HviObjectKind::Area, ids);
    o.count = int32_t(c->counts.size());
    o.contourCounts = c->counts.data();
    o.points = c->points.data();
    return HviDeliverObject(c, &o);
}

int32_t ShapeRecord(ShpImportContext* c) {
    const int32_t type = LeI32(c->content.data());
    const Family family = FamilyOf(type);
    // Leaves before the table is read, but as the result is Ok the caller still counts the record.
    if (family == Family::Null || family == Family::Other)
        return HviResult::Ok;
    RecordIds ids;
    ReadIds(c, ids);
    // NextRecord refuses content under 4 bytes, so neither the type read nor this subtraction can
    // run past the buffer.
    const Body body{c->content.data() + 4, c->content.size() - 4};
    switch (family) {
    case Family::Point:
        return PointRecord(c, ids, body);
    case Family::MultiPoint:
        return MultiPointRecord(c, ids, body);
    default:
        return PartsRecord(c, ids, body, family);
    }
}

// The next record into c->content: 1 read, 0 no whole record header left,
// or the message that ends the pass.
int32_t NextRecord(ShpImportContext* c) {
    uint8_t head[8];
    if (HviRawRead(c, head, sizeof head) != int32_t(sizeof head))
        return 0;
    // The length is big-endian and counts 16-bit words: 10 means 20 bytes, a 4-byte type and one
    // x,y pair.
    const uint64_t bytes = uint64_t(Be32(head + 4)) * 2;
    const uint64_t left = c->inputSize > c->inputPosition ? c->inputSize - c->inputPosition : 0;
    // Checked before the resize, so a damaged length cannot ask for more memory than the input has
    // bytes left.
    if (bytes < 4 || bytes > left)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    c->content.resize(size_t(bytes));
    if (HviRawReadHuge(c, c->content.data(), uint32_t(bytes)) != int32_t(bytes))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    return 1;
}

} // namespace

int32_t RecordPass(ShpImportContext* c) {
    try {
        while (true) {
            HviPumpMessages(c);
            const int32_t read = NextRecord(c);
            if (read == 0)
                break;
            if (read != 1)
                return read;
            const int32_t result = ShapeRecord(c);
            if (result != HviResult::Ok)
                return result;
            // Counts skipped records as well; otherwise later shapes would take the attributes of
            // the wrong table record.
            ++c->recordCounter;
            HviReportProgress(c);
        }
        return HviSendEndMarker(c);
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    } catch (...) {
        // The named-ID lists raise their memory error as the library's own.
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
}

} // namespace shp
