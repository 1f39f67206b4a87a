// Number format texts and values from outside: the first 8 bytes are the
// value, the next one picks the buffer size and whether a width is fitted,
// the rest is the format text. A text that does not parse must leave the
// format as it was; formatting must stay inside its buffer and terminate it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numformat.h"

namespace {

class FuzzPitch : public WksTextMeasure {
public:
    int TextWidth(const char*, int length) const override { return 6 * length; }
};

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void FormatInto(const WksNumberFormat& f, const WksTextMeasure* dc, double value, bool typed, int width,
                int size) {
    std::string buffer(size_t(size) + 8, '\x7f');
    int n = f.Format(dc, value, typed, width, buffer.data(), size);
    Check(n >= 0 && n <= size - 1);
    Check(buffer[size_t(n)] == '\0');
    for (size_t i = size_t(size); i < buffer.size(); ++i)
        Check(buffer[i] == '\x7f');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    uint8_t mode = data[8];
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    text = text.c_str(); // up to the first NUL, as a C text would be

    WksNumberFormat f;
    Check(f.SetText("0.00"));
    if (!f.SetText(text.c_str())) {
        char back[8];
        Check(f.GetText(back, sizeof back) == 5 && std::strcmp(back, "0.00") == 0);
    }
    std::string back(size_t(f.GetText(nullptr, 0)) + 1, '\0');
    f.GetText(back.data(), int(back.size()));

    FuzzPitch dc;
    bool typed = (mode & 1) != 0;
    int small = 1 + (mode >> 4);
    int width = (mode >> 1) & 7 ? ((mode >> 1) & 7) * 9 : 0;
    FormatInto(f, nullptr, value, typed, 0, small);
    FormatInto(f, nullptr, value, typed, 0, 512);
    FormatInto(f, &dc, value, typed, width, small);
    FormatInto(f, &dc, value, typed, width, 512);
    Check(f.Format(nullptr, value, typed, 0, nullptr, 0) >= 0);
    return 0;
}
