// Builds ISO 8211 files byte by byte for the tests: a DDR of field
// descriptions, then data records of (tag, bytes) fields.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

inline const std::string UT(1, '\x1f');
inline const std::string FT(1, '\x1e');

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string Digits(long v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, v);
    return buf;
}

// One record: leader (identifier id), directory with 4-character tags,
// length and position widths 4, and the field area. Each field's bytes are
// taken as given (the caller adds its FT).
inline std::string Record(char id, const Fields& fields, bool ddr) {
    std::string directory, area;
    for (const auto& [tag, bytes] : fields) {
        directory +=
            tag + Digits(static_cast<long>(bytes.size()), 4) + Digits(static_cast<long>(area.size()), 4);
        area += bytes;
    }
    directory += FT;
    long fieldAreaStart = 24 + static_cast<long>(directory.size());
    long length = fieldAreaStart + static_cast<long>(area.size());
    std::string leader = Digits(length, 5) + (ddr ? "3" : " ") + id + (ddr ? "E1 06" : "     ") +
                         Digits(fieldAreaStart, 5) + (ddr ? " ! " : "   ") + "4404";
    return leader + directory + area;
}

// A field description: controls and name, UT, labels, UT, formats, FT.
inline std::string FieldDef(const std::string& name, const std::string& labels, const std::string& formats) {
    return "1600;&" + name + UT + labels + UT + formats + FT;
}

// A control field without subfields.
inline std::string ControlDef(const std::string& name) {
    return "0000;&" + name + FT;
}

} // namespace testdata
