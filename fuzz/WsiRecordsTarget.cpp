// Random worksheet records imported through the scripted test filter
// (wsiscript.so, loaded by the worksheet's own loader): the input is decoded
// into one script line a record, with positions, sizes and counts drawn from
// the sheet's edges and beyond (10^9, INT_MIN, INT_MAX) or taken raw, texts
// of any length and faces, format texts and titles that fill their fields
// without a NUL. After each import the sheet must hold its invariants: the
// result is 0 or 1, what was read and the used range lie inside the sheet,
// and once the window is gone no style of the table is still in use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/CallerInstance.h>

#include "context.h"
#include "style.h"
#include "view.h"

using namespace plat;

namespace {

#define Check(ok) CheckAt(ok, __LINE__)
void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "wsirecords: check at line %d failed\n", line);
        std::abort();
    }
}

int Quiet(const _HVERRINFO*) {
    return 0;
}
int NoMessage(void*) {
    return 0;
}
int NoNotify(void*, int, void*) {
    return 0;
}

constexpr int kLast = 999'999'999;

// The bytes of the input, read front to back; past the end every read is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int64_t Int() {
        static constexpr int64_t kEdges[] = {0,
                                             1,
                                             2,
                                             3,
                                             7,
                                             -1,
                                             -2,
                                             255,
                                             256,
                                             1000,
                                             65535,
                                             999'999'990,
                                             999'999'995,
                                             kLast,
                                             1'000'000'000,
                                             1'000'000'001,
                                             std::numeric_limits<int32_t>::max(),
                                             std::numeric_limits<int32_t>::min(),
                                             int64_t(1) << 31,
                                             -(int64_t(1) << 40)};
        constexpr uint8_t kEdgeCount = sizeof kEdges / sizeof kEdges[0];
        uint8_t pick = Byte();
        if (pick < 0xC0)
            return kEdges[pick % kEdgeCount] + (pick / kEdgeCount) % 3 - 1;
        uint32_t raw = 0;
        for (int i = 0; i < 4; ++i)
            raw = raw << 8 | Byte();
        return int32_t(raw);
    }
    std::string Value() {
        static const char* const kValues[] = {
            "0",     "1.5", "-2.25e-3", "1e308", "-1.7976931348623157e308", "4.9e-324", "45000.5",
            "1e999", "inf", "nan",      "0x1A"};
        uint8_t pick = Byte();
        if (pick < 0xE0)
            return kValues[pick % (sizeof kValues / sizeof kValues[0])];
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", d);
        return text;
    }
    // A text of up to 300 bytes; line ends and NULs would end the script
    // line, so they become other bytes.
    std::string Text() {
        size_t n = Byte();
        if (n >= 0xF0)
            n = 256 + (n - 0xF0) * 4;
        std::string t;
        for (size_t i = 0; i < n && More(); ++i) {
            char c = char(Byte());
            t += c == '\n' || c == '\r' || c == '\0' ? '#' : c;
        }
        return t;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

std::string Ints(Input& in, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i != 0)
            s += ' ';
        s += std::to_string(in.Int());
    }
    return s;
}

// Appends the parts of a line in the order they are read (the operands of
// one expression would be read in no fixed order).
class LineBuilder {
public:
    explicit LineBuilder(const char* kind) : m_line(kind) {}
    LineBuilder& operator<<(const std::string& part) {
        m_line += " " + part;
        return *this;
    }
    std::string Take() { return std::move(m_line); }

private:
    std::string m_line;
};

std::string Replaced(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

// One script line of the test filter.
std::string Line(Input& in) {
    switch (in.Byte() % 10) {
    case 0:
        return (LineBuilder("B") << Ints(in, 1)).Take();
    case 1:
        return (LineBuilder("P") << Ints(in, 1)).Take();
    case 2: {
        LineBuilder b("N");
        b << Ints(in, 2);
        b << in.Value();
        return b.Take();
    }
    case 3: {
        LineBuilder b("T");
        b << Ints(in, 2);
        b << in.Text();
        return b.Take();
    }
    case 4:
        return (LineBuilder("E") << Ints(in, 2)).Take();
    case 5: {
        LineBuilder b("I");
        b << Ints(in, 1);
        b << in.Text();
        return b.Take();
    }
    case 6:
        return (LineBuilder("S") << Ints(in, 7)).Take();
    case 7: {
        // flags row column width height kind decimals alignment text fill
        // format ; face size style
        LineBuilder b("F");
        b << Ints(in, 10);
        b << Replaced(in.Text(), ';', ',') + " ;";
        std::string face = Replaced(Replaced(in.Text(), ' ', '_'), '\t', '_');
        b << (face.empty() ? "_" : face);
        b << Ints(in, 2);
        return b.Take();
    }
    case 8:
        return (LineBuilder("R") << Ints(in, 1)).Take();
    default: {
        LineBuilder b("N");
        b << Ints(in, 2);
        b << std::to_string(in.Int());
        return b.Take();
    }
    }
}

struct Sheet {
    WksFunctionTable table{};
    void* handle = nullptr;
    int code = 0;

    Sheet() {
        UseTestFontForAllFaces(true);
        _HVCALLERINFO caller{nullptr, "fuzz", "", Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        WksInitRecord init{7, 1, "fuzz", nullptr, NoMessage, NoNotify, 1 << 20};
        handle = wksInitialize(&init, &table);
        Check(handle != nullptr);
        WksFilterEntry e{};
        std::snprintf(e.name, sizeof e.name, "Script");
        std::snprintf(e.importLibrary, sizeof e.importLibrary, "wsiscript");
        code = table.AddFilter(&e);
        Check(code > 0);
    }
};

Sheet& TheSheet() {
    static Sheet sheet;
    return sheet;
}

bool InSheet(int64_t i) {
    return i >= 0 && i <= kLast;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sheet& sheet = TheSheet();
    Input in(data, size);
    int64_t targetRow = in.Int(), targetColumn = in.Int();
    std::string script;
    for (int lines = 0; in.More() && lines < 400; ++lines)
        script += Line(in) + "\n";
    if (std::getenv("WSIRECORDS_TRACE"))
        std::fprintf(stderr, "target %lld %lld\n%s", (long long)targetRow, (long long)targetColumn,
                     script.c_str());

    HWND frame = CreateWindowEx(0, kWksFrameClass, "fuzz", WS_VISIBLE | 0x003F, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    Check(frame != nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, script.size() + 1);
    Check(block != nullptr);
    std::memcpy(GlobalLock(block), script.c_str(), script.size() + 1);
    GlobalUnlock(block);

    WksImportRequest q{};
    q.targetRow = int32_t(targetRow);
    q.targetColumn = int32_t(targetColumn);
    q.memory = block;
    q.memorySize = int32_t(script.size());
    q.formatCode = sheet.code;
    int ok = sheet.table.ImportMemory(frame, &q);
    Check(ok == 0 || ok == 1);
    if (ok) {
        Check(q.rowsRead >= 0 && q.columnsRead >= 0);
        Check(q.rowsRead == 0 || InSheet(int64_t(q.targetRow) + q.rowsRead - 1));
        Check(q.columnsRead == 0 || InSheet(int64_t(q.targetColumn) + q.columnsRead - 1));
    }
    int r1, c1, r2, c2;
    if (sheet.table.UsedRange(frame, &r1, &c1, &r2, &c2)) {
        Check(InSheet(r1) && InSheet(c1) && InSheet(r2) && InSheet(c2));
        Check(r1 <= r2 && c1 <= c2);
    }
    GlobalFree(block);
    DestroyWindow(frame);
    // The grid went with its window: every style it used is released.
    for (int i = 1; i <= WksStyleTable::kMaxIndex; ++i)
        if (WksStyleTable::Instance().UseCount(i) != 0) {
            std::fprintf(stderr, "wsirecords: style %d still has %d uses\n", i,
                         WksStyleTable::Instance().UseCount(i));
            std::abort();
        }
    return 0;
}
