// Small shape files and dBASE tables written from the published layouts, for
// the cases no reference program writes: hostile counts, starts and lengths,
// fields of blanks.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace shptest {

using Bytes = std::vector<uint8_t>;

// Builds shape files and dBASE tables in memory, byte by byte. The Put helpers append integers and
// doubles in a fixed byte order, as the shape format mixes big-endian lengths with little-endian
// content. ShpWriter gathers numbered records and File puts the header in front of them; DbfFile
// builds a whole table in one call. Counts and lengths can be given wrong on purpose, and nothing
// here checks them.
inline void PutBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
inline void PutLe32(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        b.push_back(uint8_t(v >> s));
}
inline void PutLe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutF64(Bytes& b, double v) {
    // The bits are copied into an integer and shifted out, so the result does not depend on the
    // machine's byte order.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int s = 0; s < 64; s += 8)
        b.push_back(uint8_t(bits >> s));
}

class ShpWriter {
public:
    // A record with its shape type and the bytes after it; the content
    // length is the body's unless given.
    void Record(int32_t type, const Bytes& body, int64_t contentWords = -1) {
        // Record numbers start at 1.
        PutBe32(records_, uint32_t(++number_));
        // Lengths count 16-bit words and include the 4 bytes of the shape type: a point's 16-byte
        // body gives (16 + 4) / 2 = 10.
        PutBe32(records_, uint32_t(contentWords >= 0 ? contentWords : int64_t(body.size() + 4) / 2));
        PutLe32(records_, uint32_t(type));
        records_.insert(records_.end(), body.begin(), body.end());
    }
    void Point(double x, double y) {
        Bytes b;
        PutF64(b, x);
        PutF64(b, y);
        Record(1, b);
    }
    void Null() { Record(0, {}); }
    // Polyline (3) or polygon (5) with the given part starts and points.
    static Bytes Parts(const std::vector<int32_t>& starts, const std::vector<double>& xy,
                       int32_t pointCount = INT32_MIN) {
        // The bounding box, four doubles left at zero; the part count therefore starts at byte 32.
        Bytes b(32, 0);
        PutLe32(b, uint32_t(starts.size()));
        // INT32_MIN means "not given", which leaves -1 free to be written as a hostile count.
        PutLe32(b, uint32_t(pointCount != INT32_MIN ? pointCount : int32_t(xy.size() / 2)));
        for (int32_t s : starts)
            PutLe32(b, uint32_t(s));
        for (double v : xy)
            PutF64(b, v);
        return b;
    }
    void Raw(const Bytes& bytes) { records_.insert(records_.end(), bytes.begin(), bytes.end()); }

    Bytes File(int32_t shapeType = 3, uint32_t code = 9994) const {
        Bytes b;
        PutBe32(b, code);
        b.resize(24, 0);
        // The file length is in words too and includes the 100-byte header: one point record of 28
        // bytes gives 64.
        PutBe32(b, uint32_t((100 + records_.size()) / 2));
        PutLe32(b, 1000);
        PutLe32(b, uint32_t(shapeType));
        b.resize(100, 0);
        b.insert(b.end(), records_.begin(), records_.end());
        return b;
    }

private:
    Bytes records_;
    int number_ = 0;
};

struct DbfColumn {
    std::string name;
    char type;
    uint8_t length;
};

inline Bytes DbfFile(const std::vector<DbfColumn>& columns,
                     const std::vector<std::vector<std::string>>& rows) {
    // Starts at 1 for the deletion mark in front of each row; columns of 12, 6 and 8 give 27.
    uint16_t recordLength = 1;
    for (const DbfColumn& c : columns)
        recordLength = uint16_t(recordLength + c.length);
    Bytes b{0x03, 126, 1, 1};
    PutLe32(b, uint32_t(rows.size()));
    PutLe16(b, uint16_t(32 + 32 * columns.size() + 1));
    PutLe16(b, recordLength);
    b.resize(32, 0);
    for (const DbfColumn& c : columns) {
        Bytes d(32, 0);
        // At most 10 characters are copied, so the 11-byte name field keeps its closing zero.
        std::memcpy(d.data(), c.name.data(), std::min<size_t>(c.name.size(), 10));
        d[11] = uint8_t(c.type);
        d[16] = c.length;
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    for (const auto& row : rows) {
        // A blank marks the row as not deleted.
        b.push_back(' ');
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string v = i < row.size() ? row[i] : "";
            // Short values are padded with blanks and long ones cut, which keeps every row at
            // recordLength. A missing or empty value becomes a field of blanks.
            v.resize(columns[i].length, ' ');
            b.insert(b.end(), v.begin(), v.end());
        }
    }
    b.push_back(0x1A);
    return b;
}

} // namespace shptest
