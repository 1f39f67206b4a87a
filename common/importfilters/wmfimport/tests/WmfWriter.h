// Windows metafiles written record by record for the tests: the 18-byte
// header, records of a function and 16-bit parameters, and the containers
// (placeable header, clipboard file) around them. Sizes are filled in at
// the end unless a test makes them lie.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wmftest {

// Record and Raw append to one shared body and return the writer, so calls chain in file order.
// The container methods are const and build from a copy, so one writer can produce several outputs
// and still take more records.
class WmfWriter {
public:
    explicit WmfWriter(uint16_t slots = 8) : slots_(slots) {}

    WmfWriter& Record(uint16_t function, std::initializer_list<int16_t> params) {
        std::vector<uint8_t> p;
        for (int16_t v : params) {
            p.push_back(uint8_t(v));
            // Low byte first: -2 is 0xFFFE and goes out as FE FF.
            p.push_back(uint8_t(uint16_t(v) >> 8));
        }
        return Raw(function, p);
    }
    // A words value of zero or more replaces the size field only; the bytes written stay the same,
    // so a record can claim to be longer or shorter than it is.
    WmfWriter& Raw(uint16_t function, std::vector<uint8_t> params, int64_t words = -1) {
        // Sizes count 16-bit words, so an odd byte gets a zero after it. Three parameter bytes
        // become four, and the size is 3 + 2 = 5 words, the 3 being the size and function fields.
        if (params.size() % 2)
            params.push_back(0);
        const uint32_t size = words >= 0 ? uint32_t(words) : uint32_t(3 + params.size() / 2);
        Put32(body_, size);
        Put16(body_, function);
        body_.insert(body_.end(), params.begin(), params.end());
        // Uses the real length, so a false size in one record does not leak into the header's
        // maximum.
        largest_ = std::max(largest_, uint32_t(3 + params.size() / 2));
        return *this;
    }

    // The metafile: header, records, end-of-file record.
    std::vector<uint8_t> Metafile(int64_t largest = -1) const {
        std::vector<uint8_t> out;
        std::vector<uint8_t> body = body_;
        // The end-of-file record goes into the copy; adding it to body_ would repeat it on each
        // call.
        Put32(body, 3);
        Put16(body, 0);
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x300);
        // Total in words, 9 of them the header. One record with two parameters gives 9 + 5 + 3 =
        // 17.
        Put32(out, uint32_t(9 + body.size() / 2));
        Put16(out, slots_);
        Put32(out, largest >= 0 ? uint32_t(largest) : largest_);
        Put16(out, 0);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    std::vector<uint8_t> Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                   int16_t inch) const {
        std::vector<uint8_t> out;
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        for (int16_t v : {left, top, right, bottom, inch})
            Put16(out, uint16_t(v));
        Put32(out, 0);
        Put16(out, 0);
        const std::vector<uint8_t> mf = Metafile();
        out.insert(out.end(), mf.begin(), mf.end());
        return out;
    }
    // A clipboard file with a text format and, when asked, a metafile
    // picture after it.
    std::vector<uint8_t> Clipboard(bool withMetafile) const {
        std::vector<uint8_t> out;
        const uint16_t formats = withMetafile ? 2 : 1;
        Put16(out, 0xC350);
        Put16(out, formats);
        // Each directory entry takes 2 + 4 + 4 + 79 = 89 bytes after the 4-byte file header. With
        // two formats the text starts at 182 and the picture at 186.
        const uint32_t dataAt = 4 + 89u * formats;
        auto entry = [&](uint16_t id, uint32_t length, uint32_t offset) {
            Put16(out, id);
            Put32(out, length);
            Put32(out, offset);
            out.resize(out.size() + 79, 0);
        };
        const std::vector<uint8_t> mf = Metafile();
        entry(1, 4, dataAt);
        if (withMetafile)
            entry(3, uint32_t(8 + mf.size()), dataAt + 4);
        out.insert(out.end(), {'t', 'e', 'x', 0});
        if (withMetafile) {
            for (int16_t v : {8, 1000, 1000, 0})
                Put16(out, uint16_t(v));
            out.insert(out.end(), mf.begin(), mf.end());
        }
        return out;
    }

    static void Put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v) {
        Put16(out, uint16_t(v));
        Put16(out, uint16_t(v >> 16));
    }

private:
    std::vector<uint8_t> body_;
    uint16_t slots_;
    uint32_t largest_ = 3;
};

} // namespace wmftest
