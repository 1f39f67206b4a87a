// Enhanced metafiles written record by record for the tests: a header, the
// records a test names with their fields, and the end-of-file record with
// an optional palette; sizes and counts are filled in at the end unless a
// test sets them to lie.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <platform/gdi/MetafileRecords.h>

namespace emftest {

class EmfWriter {
public:
    // Bounds in reference pixels; the reference device is 1000 x 1000
    // pixels on 250 x 250 mm.
    explicit EmfWriter(uint16_t handles = 4, int32_t right = 1000, int32_t bottom = 1000) {
        Begin(plat::emr::kHeader);
        Rect(0, 0, right, bottom);
        Rect(0, 0, right * 25, bottom * 25);
        U32(0x464D4520).U32(0x10000).U32(0).U32(0).U16(handles).U16(0).U32(0).U32(0).U32(0);
        I32(1000).I32(1000).I32(250).I32(250);
        U32(0).U32(0).U32(0).I32(250000).I32(250000);
        End();
    }

    EmfWriter& Begin(uint32_t type) {
        start_ = bytes.size();
        U32(type).U32(0);
        return *this;
    }
    EmfWriter& End() {
        while ((bytes.size() - start_) % 4)
            bytes.push_back(0);
        Patch(start_ + 4, uint32_t(bytes.size() - start_));
        ++records;
        return *this;
    }
    // The record's size field set to a lie.
    EmfWriter& EndWithSize(uint32_t size) {
        End();
        Patch(start_ + 4, size);
        return *this;
    }
    // Offset of the next byte from the start of the current record.
    uint32_t Here() const { return uint32_t(bytes.size() - start_); }

    EmfWriter& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    EmfWriter& I32(int32_t v) { return U32(uint32_t(v)); }
    EmfWriter& U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    EmfWriter& I16(int16_t v) { return U16(uint16_t(v)); }
    EmfWriter& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    EmfWriter& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    EmfWriter& Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return I32(l).I32(t).I32(r).I32(b); }
    EmfWriter& Raw(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    EmfWriter& Utf16(const std::string& ascii) {
        for (char c : ascii)
            U16(uint16_t(static_cast<unsigned char>(c)));
        return *this;
    }

    // A point record (type with bounds, count, points of 32 bits).
    EmfWriter& Points(uint32_t type, std::initializer_list<int32_t> xy) {
        Begin(type).Rect(0, 0, 0, 0).U32(uint32_t(xy.size() / 2));
        for (int32_t v : xy)
            I32(v);
        return End();
    }
    EmfWriter& Points16(uint32_t type, std::initializer_list<int16_t> xy) {
        Begin(type).Rect(0, 0, 0, 0).U32(uint32_t(xy.size() / 2));
        for (int16_t v : xy)
            I16(v);
        return End();
    }
    EmfWriter& Simple(uint32_t type, std::initializer_list<int32_t> fields = {}) {
        Begin(type);
        for (int32_t v : fields)
            I32(v);
        return End();
    }

    // The end-of-file record and the header's totals.
    std::vector<uint8_t> Finish(const std::vector<uint32_t>& palette = {}) {
        Begin(plat::emr::kEof).U32(uint32_t(palette.size())).U32(palette.empty() ? 0 : 16);
        for (uint32_t c : palette)
            U32(c);
        U32(uint32_t(20 + 4 * palette.size()));
        End();
        Patch(48, uint32_t(bytes.size()));
        Patch(52, records);
        return bytes;
    }

    void Patch(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }

    std::vector<uint8_t> bytes;
    uint32_t records = 0;

private:
    size_t start_ = 0;
};

} // namespace emftest
