// The enhanced-metafile importer's own parts: the record reader, the
// device-context state with its object table and mappings, and the
// converters that turn records into objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <hviframework/HviFramework.h>
#include <platform/gdi/GdiTypes.h>
#include <platform/gdi/MetafileRecords.h>

namespace emf {

inline constexpr uint16_t kModuleId = 148;
inline constexpr const char* kVersion = "5.00.21";
inline constexpr unsigned kKeyBreakApart = 2003;
inline constexpr uint32_t kBreakApart = 0x01;
inline constexpr unsigned kOptionsHelpId = 24599;

// A record as read: its bytes, nSize long. Every field is read through the
// checked readers, so a count or offset that points outside the record is
// found before anything is read from there.
struct Record {
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    uint32_t Type() const { return U32(0); }
    bool Has(uint64_t offset, uint64_t length) const { return offset + length <= size; }
    uint32_t U32(uint32_t offset) const {
        return Has(offset, 4) ? uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                                    uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24
                              : 0;
    }
    int32_t I32(uint32_t offset) const { return int32_t(U32(offset)); }
    int16_t I16(uint32_t offset) const {
        return Has(offset, 2) ? int16_t(uint16_t(data[offset] | data[offset + 1] << 8)) : 0;
    }
    uint16_t U16(uint32_t offset) const { return uint16_t(I16(offset)); }
    uint8_t U8(uint32_t offset) const { return Has(offset, 1) ? data[offset] : 0; }
    float F32(uint32_t offset) const {
        const uint32_t bits = U32(offset);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// The reader over a file or a memory block.
class EmfRecordStream {
public:
    ~EmfRecordStream() { Close(); }

    bool OpenFile(std::FILE* file);
    bool OpenMemory(const uint8_t* block, uint32_t size);
    // The next record: 1 read, 0 the records ended where the metafile ends,
    // -1 a record that does not fit (nSize below 8 or past the metafile).
    int Next();
    const Record* Current() const { return open_ ? &current_ : nullptr; }
    const uint8_t* Header() const { return open_ ? header_ : nullptr; }
    Record EndRecord() const { return {endRecord_.data(), uint32_t(endRecord_.size())}; }
    uint32_t RecordCount() const;
    uint32_t RecordsRead() const { return open_ ? recordsRead_ : 0; }
    void Close();

private:
    bool Prepare();
    bool ReadAt(uint64_t offset, void* out, uint32_t count);

    bool open_ = false;
    const uint8_t* memory_ = nullptr;
    std::FILE* file_ = nullptr;
    int64_t start_ = 0;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;
    // Where the file stands from start_, when known: records read in turn
    // need no seek.
    uint64_t at_ = kUnknown;
    static constexpr uint64_t kUnknown = ~uint64_t(0);
    Record current_;
    std::vector<uint8_t> copy_; // the current record of a file
    uint8_t header_[100] = {};
    uint32_t recordsRead_ = 0;
    std::vector<uint8_t> endRecord_;
};

// ---- state ----

enum class Tag : int32_t { Empty = 0, Brush = 1000, Pen = 1001, Font = 1002, Palette = 1003 };

struct ObjectEntry {
    Tag tag = Tag::Empty;
    // Brush.
    uint32_t brushStyle = 0, hatch = 0;
    uint32_t colour = 0;
    std::shared_ptr<const std::vector<uint8_t>> pattern; // a packed DIB, shared by saved states
    // Pen.
    uint32_t penStyle = 0;
    int32_t widthX = 0, widthY = 0;
    bool userDashes = false;
    uint32_t styleCopy = 0;
    int32_t dashCount = 0;
    uint32_t dashes[10] = {};
    // Font.
    plat::LOGFONT font{};
    std::string face; // UTF-8
    // Palette.
    std::vector<uint32_t> palette;
};

struct PathNode {
    double x, y;
    int32_t kind; // 0 move, 1 line, 2 closing point
};

struct DCState {
    std::vector<ObjectEntry> table;
    uint32_t handles = 0;
    int64_t palette = -1, brush = -1, pen = -1, font = -1;
    std::vector<PathNode> path;
    bool bracket = false;
    int32_t brushOrg[2] = {0, 0};
    int32_t position[2] = {0, 0};
    int32_t previous[2] = {0, 0};
    float xform[6] = {1, 0, 0, 1, 0, 0};
    double viewportExt[2] = {1, 1};
    double viewportOrg[2] = {0, 0};
    double windowExt[2] = {1, 1};
    double windowOrg[2] = {0, 0};
    uint32_t textColour = 0;
    uint32_t backColour = 0xFFFFFF;
    int32_t mapMode = 1;
    int32_t backMode = 2;
    int32_t fillMode = 1, mixMode = 13, stretchMode = 3;
    uint32_t textAlign = 0;
    int32_t arcDirection = 2;
    uint32_t mapperFlags = 0;
    double miterLimit = 0;

    const ObjectEntry* Entry(int64_t index) const {
        return index >= 0 && size_t(index) < table.size() ? &table[size_t(index)] : nullptr;
    }
    void MapPoint(double x, double y, double& outX, double& outY) const;
    void MapSize(double dx, double dy, double& outX, double& outY) const;
    void MovePosition(int32_t x, int32_t y);
};

// The run's context: the framework's, then the options, the reader and the
// state stack.
struct EmfImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;
    EmfRecordStream reader;
    std::vector<DCState> stack;
    std::FILE* file = nullptr;
    std::vector<double> scratch; // mapped points
    // The screen metrics of the last font text was measured with.
    bool haveMetrics = false;
    plat::LOGFONT measuredFont{};
    plat::TEXTMETRIC metrics{};

    DCState& Top() { return stack.back(); }
};

// State step of a record (14109 when it does not fit, else 1).
int32_t ApplyState(EmfImportContext* context, const Record& record);
void ApplyEndRecord(DCState& state, const Record& end);
void BuildObjectTable(DCState& state, uint32_t handles);
// The entry of a stock object (an empty entry for an index without one).
ObjectEntry StockEntry(uint32_t index);

// Drawing step: 1, or the result that ends the run.
int32_t DrawRecord(EmfImportContext* context, const Record& record);

// Converters shared by the shape and attribute units.
void LineBundleFromPen(EmfImportContext* context, const ObjectEntry* pen, HviLineBundle& bundle);
void FillBundleFromBrush(EmfImportContext* context, const ObjectEntry* brush, HviFillBundle& bundle);
void SetBundles(EmfImportContext* context, HviObject& object);
int32_t DrawText(EmfImportContext* context, const Record& record, uint32_t emrText, bool wide);
int32_t DrawPolyText(EmfImportContext* context, const Record& record, bool wide);
int32_t DrawBitmapRecord(EmfImportContext* context, const Record& record);
// A packed DIB rebuilt from a record's header, colour table and bits, its
// pixels decoded when they are compressed (run lengths, JPEG, PNG): Bad when
// the pieces do not fit the record, Unreadable for pixels that cannot be
// decoded (the bitmap alone is left out).
enum class Rebuilt { Done, Bad, Unreadable };
inline constexpr uint32_t kBiJpeg = 4, kBiPng = 5;
Rebuilt RebuildDib(const Record& record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                   std::vector<uint8_t>& out);
// A bitmap that cannot be read: reported as a warning; the run goes on.
int32_t SkipBitmap(EmfImportContext* context);

// Bezier flattening: 17 points per whole segment.
void FlattenBezier(const double* points, size_t count, std::vector<double>& out);

// A record that does not fit its size: reported, and the run ends with it.
int32_t BadRecord(EmfImportContext* context);

} // namespace emf
