/*
 * Converts the records of the tagged and version-6 binary grid files between structs and
 * little-endian bytes, so that neither struct padding nor the host's byte order reaches a file. A
 * record's Encode and Decode visit the same fields in the same order, and that order is the file
 * layout: a field changed in one must change in the other. The buffers belong to the caller and no
 * length is checked here, so they must hold the record's full size. Node values are converted in
 * runs instead, as doubles or as floats.
 */
#include "GridLayouts.h"

#include <platform/base/Endian.h>

#include <cfloat>
#include <cstring>
#include <limits>

namespace grd::layout {

namespace {

// Cursors that walk a record field by field.
struct Writer {
    // The next byte to write. A call moves it on by the width it wrote, so the order of calls
    // fixes the offset of each field.
    uint8_t* p;
    void I16(int16_t v) {
        plat::WriteLE16(p, static_cast<uint16_t>(v));
        p += 2;
    }
    void I32(int32_t v) {
        plat::WriteLE32(p, static_cast<uint32_t>(v));
        p += 4;
    }
    void F64(double v) {
        plat::WriteLEDouble(p, v);
        p += 8;
    }
};

struct Reader {
    const uint8_t* p;
    int16_t I16() {
        int16_t v = plat::ReadLEInt16(p);
        p += 2;
        return v;
    }
    int32_t I32() {
        int32_t v = plat::ReadLEInt32(p);
        p += 4;
        return v;
    }
    double F64() {
        double v = plat::ReadLEDouble(p);
        p += 8;
        return v;
    }
};

} // namespace

void Encode(const SectionHead& head, uint8_t* out) {
    std::memcpy(out, head.tag, 4);
    plat::WriteLE32(out + 4, static_cast<uint32_t>(head.length));
}

// The length comes back as stored, so a damaged file can give a negative one; checking it is left
// to the caller.
SectionHead DecodeSectionHead(const uint8_t* in) {
    SectionHead head;
    std::memcpy(head.tag, in, 4);
    head.length = plat::ReadLEInt32(in + 4);
    return head;
}

bool HasTag(const SectionHead& head, const char* tag) {
    // The stored tag has no terminator, so exactly four bytes are compared and tag must point to
    // at least four.
    return std::memcmp(head.tag, tag, 4) == 0;
}

void Encode(const KvrbGridRecord& r, uint8_t* out) {
    // Two int32 and eight doubles: 2 * 4 + 8 * 8 = 72 bytes, which is kKvrbGridBytes.
    Writer w{out};
    w.I32(r.rows);
    w.I32(r.cols);
    w.F64(r.xLL);
    w.F64(r.yLL);
    w.F64(r.xSize);
    w.F64(r.ySize);
    w.F64(r.zMin);
    w.F64(r.zMax);
    w.F64(r.rotation);
    w.F64(r.blank);
}

KvrbGridRecord DecodeKvrbGrid(const uint8_t* in) {
    Reader r{in};
    KvrbGridRecord g;
    g.rows = r.I32();
    g.cols = r.I32();
    g.xLL = r.F64();
    g.yLL = r.F64();
    g.xSize = r.F64();
    g.ySize = r.F64();
    g.zMin = r.F64();
    g.zMax = r.F64();
    g.rotation = r.F64();
    g.blank = r.F64();
    return g;
}

void Encode(const KvrbFaultIndex& index, uint8_t* out) {
    Writer w{out};
    w.I32(index.traces);
    w.I32(index.vertices);
}

KvrbFaultIndex DecodeKvrbFaultIndex(const uint8_t* in) {
    Reader r{in};
    KvrbFaultIndex index;
    index.traces = r.I32();
    index.vertices = r.I32();
    return index;
}

void Encode(const KvrbTrace& trace, uint8_t* out) {
    Writer w{out};
    w.I32(trace.firstVertex);
    w.I32(trace.count);
}

KvrbTrace DecodeKvrbTrace(const uint8_t* in) {
    Reader r{in};
    KvrbTrace trace;
    trace.firstVertex = r.I32();
    trace.count = r.I32();
    return trace;
}

void Encode(const KvbbHeader& h, uint8_t* out) {
    // Columns come before rows, the reverse of the tagged file's record. The size is 2 * 2 + 6 * 8
    // = 52 bytes, without the padding the struct may have after rows.
    Writer w{out};
    w.I16(h.cols);
    w.I16(h.rows);
    w.F64(h.xMin);
    w.F64(h.xMax);
    w.F64(h.yMin);
    w.F64(h.yMax);
    w.F64(h.zMin);
    w.F64(h.zMax);
}

KvbbHeader DecodeKvbbHeader(const uint8_t* in) {
    Reader r{in};
    KvbbHeader h;
    h.cols = r.I16();
    h.rows = r.I16();
    h.xMin = r.F64();
    h.xMax = r.F64();
    h.yMin = r.F64();
    h.yMax = r.F64();
    h.zMin = r.F64();
    h.zMax = r.F64();
    return h;
}

void EncodeDoubles(const double* values, size_t count, uint8_t* out) {
    for (size_t k = 0; k < count; ++k)
        plat::WriteLEDouble(out + 8 * k, values[k]);
}

void DecodeDoubles(const uint8_t* in, size_t count, double* values) {
    for (size_t k = 0; k < count; ++k)
        values[k] = plat::ReadLEDouble(in + 8 * k);
}

float NarrowToFloat(double v) {
    // Out-of-range conversions are undefined in C++; give them the IEEE result.
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons above and stays NaN here, while 1e39 has already returned as
    // infinity.
    return static_cast<float>(v);
}

void EncodeFloats(const double* values, size_t count, uint8_t* out) {
    for (size_t k = 0; k < count; ++k)
        plat::WriteLEFloat(out + 4 * k, NarrowToFloat(values[k]));
}

void DecodeFloats(const uint8_t* in, size_t count, double* values) {
    for (size_t k = 0; k < count; ++k)
        values[k] = plat::ReadLEFloat(in + 4 * k);
}

} // namespace grd::layout
