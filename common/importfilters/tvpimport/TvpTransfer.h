// An SDTS topological vector transfer in memory: the identity, the
// reference system and the catalogue of its modules, then every module's
// records with their references resolved and the polygons' bounding lines
// ordered into rings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <geoxform/Datum.h>
#include <geoxform/Projection.h>
#include <iso8211/iso8211.h>

namespace tvp {

enum class ModuleKind : int32_t { Object = 0, PrimaryAttributes = 1, SecondaryAttributes = 2 };

enum class RecordKind : int32_t { None = 0, Point = 1, Line = 2, Polygon = 3, Composite = 4, Attribute = 5 };

// A reference to a record of a module; -1 where unknown.
struct Reference {
    int32_t module = -1;
    int32_t recordId = -1;
    int32_t record = -1;

    bool Resolved() const { return module >= 0 && record >= 0; }
};

struct Point2 {
    double x, y;
};

struct Record;

// One bounding line of a polygon and the side the polygon lies on (1 left,
// 0 right).
struct BoundingLine {
    Record* line;
    uint8_t left;
};

inline constexpr int kMaxAttributeRefs = 8;

struct Record {
    RecordKind kind = RecordKind::None;
    int32_t id = 0;
    bool referenced = false;
    std::vector<Reference> attributes; // at most kMaxAttributeRefs
    // Point.
    double x = 0, y = 0;
    Reference area;
    // Line.
    std::vector<Point2> points;
    Reference left, right, start, end;
    // Polygon.
    char representation = 0;
    int32_t boundingCount = 0;
    std::vector<BoundingLine> lines;
    std::vector<int32_t> ringStarts;
    // Attribute: one value per label of the module.
    std::vector<std::string> values;
};

struct Module {
    ModuleKind kind = ModuleKind::Object;
    bool used = false;
    std::string name; // upper case
    std::string path; // the file the module was found as
    std::vector<std::string> labels;
    std::vector<Record> records;
    // About how many records the file holds, once it has been scanned:
    // the records are sized once instead of moving at each growth.
    bool scanned = false;
    size_t recordHint = 0;
};

using ProgressFunction = void (*)(void* user, double percent);

struct Transfer {
    std::string title;
    std::string prefix;
    ProgressFunction progress = nullptr;
    void* progressUser = nullptr;
    double lastProgress = 0;
    bool datumFlagged = false;
    Geoxform::DatumType datum = 3;
    bool projectionFlagged = false;
    Geoxform::PROJDATA projection{};
    int32_t zone = 0;
    double sfax = 1.0, sfay = 1.0, xorg = 0.0, yorg = 0.0;
    std::vector<Module> modules;
};

// Identity, reference system and catalogue; true when the transfer can be used.
bool OpenTransfer(const char* path, Transfer& t);
// A transfer with a raster definition.
bool IsRasterTransfer(const char* path);
// Every module's records, linked, ringed and checked; false frees the transfer.
bool ReadTransfer(Transfer& t);
// Projected coordinates to longitude and latitude; false when the
// projection cannot be made or a point cannot be converted.
bool ConvertToLonLat(Transfer& t);
void FreeTransfer(Transfer& t);

// One pass over a module file's bytes: its size, a digest of them, and
// about how many data records it holds, from the lengths in the record
// leaders alone (records sharing a leader are not seen). False when the
// file cannot be opened or read.
struct ModuleScan {
    int64_t size = 0;
    uint64_t digest = 0;
    size_t records = 0;
};
bool ScanModuleFile(const std::string& path, ModuleScan& out);

// A decimal integer up to the first character that does not fit, as
// strtoll reads it (leading white space, then a sign) but from a text that
// need not be ended; clamped to 32 bits.
int32_t DecimalInt(std::string_view text);

// Object-module names: the two-letter codes of the vector profile.
bool IsObjectModuleName(const std::string& name);
// Catalogue names a transfer may use: 1 to 11 letters or digits.
bool IsUsableModuleName(const std::string& name);
// Orders a polygon's collected lines into rings (the lines and ring starts
// of the record are rewritten).
void OrderPolygonRings(Record& polygon);

// The subfield `label` of the first field `tag` of the reader's current
// record, as Iso8211FindSubfield finds it (ASCII letters compared ignoring
// case); `field` is set when the tag is found even if the label is not.
bool FindSubfield(Iso8211Reader* reader, const char* tag, const char* label, int& field, int& sub);

// The first record of each (module, ID) of a transfer read. A module's IDs
// are usually its record numbers, so a module whose IDs are not much larger
// than its record count is indexed by a table of ID to record; the others
// by a hash map.
class RecordIndex {
public:
    explicit RecordIndex(const Transfer& t);
    // Sets ref.record, -1 when the module has no record of that ID.
    void Resolve(Reference& ref) const;

private:
    static constexpr size_t kTableSlack = 1024;
    // A hash of this filter's own, so that the map's table stays inside
    // the filter rather than being shared with every library using the
    // same map.
    struct IdHash {
        size_t operator()(int32_t id) const { return std::hash<int32_t>()(id); }
    };
    struct ModuleIndex {
        bool hashed = false;
        std::vector<int32_t> table; // ID -> first record, -1 for none
        std::unordered_map<int32_t, int32_t, IdHash> map;
    };
    std::vector<ModuleIndex> modules_;
};

// A line's ends as traversed for its side.
const Reference& TraversedStart(const BoundingLine& b);
const Reference& TraversedEnd(const BoundingLine& b);

} // namespace tvp
