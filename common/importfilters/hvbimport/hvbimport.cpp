// The boundary-file (.HVB) import filter: the six versions of the binary
// format (short and full headers, five record-header forms, float and
// double coordinates, polygon parts, attribute names and values), its
// options and options dialog, and the objects the records give.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <hviframework/HviFramework.h>
#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace hvb {

constexpr uint16_t kModuleId = 109;
constexpr const char* kVersion = "5.00.46";
constexpr unsigned kKeyAreasToCurves = 2002;
constexpr unsigned kKeyPrimaryField = 2003;
constexpr unsigned kKeySecondaryField = 2004;
constexpr unsigned kHelpId = 11899;
constexpr uint32_t kAreasToCurves = 0x01;

// Both header shapes begin at this offset. CheckHeader reads the short one first and, for a
// full-header version, seeks back here and reads the longer one over the same bytes.
constexpr uint32_t kHeaderOffset = 256;
constexpr uint32_t kShortHeaderSize = 138;
constexpr uint32_t kFullHeaderSize = 720;
constexpr double kAlbersRadius = 6367395.1;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Upper bound in bytes for one attribute value of a form-E record; a longer one makes ReadValues
// reject the file.
constexpr int32_t kLongestValue = 256;
// Matches the char[80] ID arrays that CopyId fills, so ID text is cut to 79 bytes plus a
// terminator.
constexpr size_t kIdBytes = 80;

constexpr int kAreasBox = 100;
constexpr int kPrimaryCombo = 150;
constexpr int kSecondaryCombo = 151;
constexpr int kHelpButton = 500;

enum class Form { A, B, C, D, E };

// One row per known version word. headerSize is the length of a record header, not of the file
// header, and must not exceed the 144-byte buffer in ReadRecordHeader.
struct VersionForm {
    uint16_t version;
    bool fullHeader;
    Form form;
    uint32_t headerSize;
};

// headerSize must cover the last field its form reads: form A ends with a 2-byte count at 46 (48),
// B with one at 136 (138), C with a 4-byte count at 136 (140), D with one at 140 (144), and E with
// a flag at 14 (18).
const VersionForm kVersions[] = {
    {0x9A3D, false, Form::A, 48}, {0xA9D3, false, Form::B, 138}, {0x4139, false, Form::C, 140},
    {0xFD03, true, Form::C, 140}, {0xFC04, true, Form::D, 144},  {0xFB05, true, Form::E, 18},
};

struct HvbImportContext : HviImportContext {
    uint32_t options = 0;
    // The dialog edits this copy; OK moves it to options, and Cancel leaves options as they were.
    uint32_t workingOptions = 0;
    const VersionForm* version = nullptr;
    // Read from the header separately from the version word, and it steers the record data: below
    // 3 the coordinates are floats, from 4 on polygons carry part sizes, and 5 means named
    // attributes.
    int16_t formatNumber = 0;
    uint32_t firstRecord = 0;
    // Set only by a short header with projection code 2; ReadPoints then multiplies the
    // coordinates by kAlbersRadius.
    bool albersScale = false;
    bool hasProjection = false;
    bool hasDatum = false;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 datumParams{};
    // The normalised record head.
    int16_t type = 0;
    int32_t pointCount = 0;
    int32_t partCount = 0;
    // Comes from form-E headers and is 0 for the other forms; ReadValues reads values only when it
    // is positive.
    int32_t valuesFlag = 0;
    std::string primary, secondary;
    std::vector<std::string> names;
    std::unique_ptr<HVNamedIDList> values;
    // Indexes into names, used for format 5 only. SetIds lowers a too large index to the last name
    // and gives no ID for a negative one.
    int primaryField = 0;
    int secondaryField = 1;
    // x and y alternate, so point i sits at 2*i and 2*i + 1.
    std::vector<double> points;
    // Point counts of the polygon's parts, in file order; the parts lie one after another in
    // points.
    std::vector<int32_t> parts;
};

const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Halvorn Boundary"},
    {HVI_STR_SHORT_NAME, "HVBIMPORT"},
    {HVI_STR_EXTENSION, "HVB"},
    {HVI_STR_SECTION, "Options,HVBIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeyPrimaryField, "PrimaryField"},
    {kKeySecondaryField, "SecondaryField"},
};

constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;

// The plain dialog has no combo boxes, which OptionsDialogProc detects with GetDlgItem. Control
// IDs are shared with the larger dialog so that one procedure serves both.
const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "区域转曲线(&A):", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"STATIC", "转换每个区域对象为一个或多个曲线对象", -1, plat::SS_LEFT, 22, 22, 160, 8},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 10, 40, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 65, 40, 50, 14},
    {"BUTTON", "帮助(&H)", kHelpButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 40, 50, 14},
};
// Used for format 5. The combo styles leave out sorting, because the row chosen is taken directly
// as an index into names.
const plat::DialogControl kOptionsControls2[] = {
    {"BUTTON", "区域转曲线(&A):", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"STATIC", "转换每个区域对象为一个或多个曲线对象", -1, plat::SS_LEFT, 22, 22, 160, 8},
    {"STATIC", "选择用于指定对象标识符的属性域:", -1, plat::SS_LEFT, 10, 38, 170, 8},
    {"STATIC", "第一 ID(&P):", -1, plat::SS_LEFT, 10, 52, 50, 8},
    {"COMBOBOX", "", kPrimaryCombo, plat::WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL, 62, 50, 110,
     80},
    {"STATIC", "第二 ID(&S):", -1, plat::SS_LEFT, 10, 68, 50, 8},
    {"COMBOBOX", "", kSecondaryCombo, plat::WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL, 62, 66,
     110, 80},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 10, 88, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 65, 88, 50, 14},
    {"BUTTON", "帮助(&H)", kHelpButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 88, 50, 14},
};
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kDialogStyle,
                                             0,
                                             0,
                                             182,
                                             62,
                                             "HV 边界输入选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};
const plat::DialogResource kOptionsDialog2 = {plat::kDialogResourceSignature,
                                              kDialogStyle,
                                              0,
                                              0,
                                              182,
                                              110,
                                              "HV 边界输入选项",
                                              "MS Shell Dlg",
                                              9,
                                              kOptionsControls2,
                                              std::size(kOptionsControls2)};
const plat::ResourceEntry kResources[] = {
    plat::DialogResourceEntry("HVBOPTIONSDLG", kOptionsDialog),
    plat::DialogResourceEntry("HVBOPTIONSDLG2", kOptionsDialog2),
};

// ---- little-endian fields ----

uint16_t U16(const uint8_t* p) {
    // The low byte comes first: bytes 3D 9A give 0x9A3D, the first version in kVersions.
    return uint16_t(p[0] | p[1] << 8);
}
int16_t I16(const uint8_t* p) {
    return int16_t(U16(p));
}
int32_t I32(const uint8_t* p) {
    // The halves are joined as unsigned values so that shifting a high half of 0x8000 or more does
    // not overflow a signed int; four FF bytes give -1.
    return int32_t(uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16);
}
float F32(const uint8_t* p) {
    float v;
    // memcpy lets the field start at any address; the header's doubles at offsets such as 26 and
    // 34 are not aligned for a direct load.
    std::memcpy(&v, p, 4);
    return v;
}
double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Reports the message and hands its id back as the result. The import loop goes on only while the
// result is 1, so returning this value up the call chain ends the pass.
int32_t Fail(HvbImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

// A partial read counts as failure, so callers never work on a half-filled buffer.
bool ReadExactly(HvbImportContext* c, void* out, uint32_t count) {
    return HviRawRead(c, out, count) == int32_t(count);
}

uint32_t BytesLeft(const HvbImportContext* c) {
    // The comparison keeps the unsigned subtraction from wrapping to a huge number when the
    // position is at or past the end.
    return c->inputPosition < c->inputSize ? c->inputSize - c->inputPosition : 0;
}

// A fixed text field: up to its terminator and `keep` bytes, as UTF-8, cut
// to what an ID text holds.
std::string FieldText(const uint8_t* field, size_t width, size_t keep) {
    // Callers pass a keep one less than the width, so the last byte of a field is not used even
    // when no terminator is found: a 20-byte field yields at most 19 bytes.
    const size_t limit = std::min(width, keep);
    size_t n = 0;
    while (n < limit && field[n] != 0)
        ++n;
    std::string text = HviTextUndeclared(reinterpret_cast<const char*>(field), n);
    // The limit is applied after conversion because the UTF-8 text can be longer than the raw
    // field.
    text.resize(plat::Utf8PrefixLength(text.data(), text.size(), kIdBytes - 1));
    return text;
}

void CopyId(char (&out)[80], const std::string& text) {
    plat::CopyTruncated(out, sizeof out, text.c_str());
}

// ---- the file header ----

const VersionForm* FindVersion(uint16_t word) {
    for (const auto& v : kVersions)
        if (v.version == word)
            return &v;
    // CheckHeader still reads the format number and the short header for an unknown word, and
    // rejects the file afterwards.
    return nullptr;
}

// Turns the short header's projection code at 24 and the doubles from 26 on into a PROJDATA.
// Angles are stored in radians and converted to degrees. Code 0 and unknown codes leave
// hasProjection false, so DeliverHeader sends no projection for them.
void BuildFromShortHeader(HvbImportContext* c, const uint8_t* s) {
    Geoxform::PROJDATA& p = c->projection;
    p = Geoxform::PROJDATA{};
    p.Type = Geoxform::ProjType(999);
    p.Scale = 1;
    p.K0 = 1;
    p.Ellipsoid = Geoxform::EllipsoidType(49);
    p.MajorRadius = 1;
    c->datum = 3;
    const int16_t code = I16(s + 24);
    switch (code) {
    case 0:
        break;
    case 1:
        p.Type = Geoxform::PROJ_UNPROJECTED;
        c->hasProjection = true;
        break;
    case 3:
        p.Type = Geoxform::PROJ_MILLER;
        p.Lon0 = F64(s + 26) * kDegreesPerRadian;
        p.xOrg = F64(s + 34);
        p.yOrg = F64(s + 42);
        c->hasProjection = true;
        break;
    case 2:
        p.Type = Geoxform::PROJ_ALBERS;
        p.Ellipsoid = Geoxform::EllipsoidType(0);
        // Zero flattening makes the ellipsoid a sphere of this radius. The file's points are in
        // units of the same radius, hence albersScale: a stored 0.1 becomes 636739.51 in
        // ReadPoints.
        p.MajorRadius = kAlbersRadius;
        p.Flattening = 0;
        p.Lat1 = F64(s + 26) * kDegreesPerRadian;
        p.Lat2 = F64(s + 34) * kDegreesPerRadian;
        p.Lat0 = F64(s + 42) * kDegreesPerRadian;
        p.Lon0 = F64(s + 50) * kDegreesPerRadian;
        p.xOrg = F64(s + 58);
        p.yOrg = F64(s + 66);
        c->hasProjection = true;
        c->albersScale = true;
        break;
    default:
        break;
    }
}

// The names after the full header: int32 length, 12 bytes not used, the
// name with its terminator. Every length must fit the input.
bool ReadNames(HvbImportContext* c, int32_t count) {
    c->names.clear();
    // A name takes at least its 16-byte head, so this bounds the count before memory is reserved.
    // The product is 64-bit because 300,000,000 names would need 4,800,000,000 bytes, which wraps
    // in 32 bits.
    if (uint64_t(count) * 16 > BytesLeft(c))
        return false;
    c->names.reserve(size_t(count));
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t head[16];
        if (!ReadExactly(c, head, sizeof head))
            return false;
        const int32_t length = I32(head);
        // Tested before the resize, so a damaged length cannot ask for more memory than the input
        // has bytes left.
        if (length < 0 || uint32_t(length) > BytesLeft(c))
            return false;
        bytes.resize(size_t(length));
        if (length > 0 && !ReadExactly(c, bytes.data(), uint32_t(length)))
            return false;
        size_t n = 0;
        // Stops at the end of the bytes too, since a stored name may lack its terminator.
        while (n < bytes.size() && bytes[n] != 0)
            ++n;
        // Empty names are kept as well: ReadValues takes one value per entry in this order, so
        // dropping one would shift the values that follow.
        c->names.push_back(HviTextUndeclared(reinterpret_cast<const char*>(bytes.data()), n));
    }
    return true;
}

// Clears what an earlier call left, then reads the header and, on success, leaves the input at the
// first record. The format test, the options dialog and the import pass each call it after opening
// the input. It reports nothing itself; only ImportPass turns a false result into a message.
bool CheckHeader(HvbImportContext* c) {
    c->version = nullptr;
    c->hasProjection = c->hasDatum = c->albersScale = false;
    c->projection = Geoxform::PROJDATA{};
    c->projection.Type = Geoxform::ProjType(999);
    c->datum = Geoxform::DATUM_TYPE_NONE;
    c->datumParams = Geoxform::DATUM2WGS84{};
    uint8_t s[kShortHeaderSize];
    if (!HviRawSeek(c, kHeaderOffset) || !ReadExactly(c, s, sizeof s))
        return false;
    const VersionForm* version = FindVersion(U16(s));
    c->formatNumber = I16(s + 2);
    c->firstRecord = uint32_t(I32(s + 4));
    if (version != nullptr && version->fullHeader) {
        uint8_t full[kFullHeaderSize];
        if (!HviRawSeek(c, kHeaderOffset) || !ReadExactly(c, full, sizeof full))
            return false;
        const int32_t flags = I32(full + 592);
        // These structs are copied as raw bytes, so their layout must match the file's. The
        // projection has 392 bytes before the datum at 432, and the datum parameters have 156
        // before the flags at 592.
        std::memcpy(&c->projection, full + 40, sizeof c->projection);
        std::memcpy(&c->datum, full + 432, sizeof c->datum);
        std::memcpy(&c->datumParams, full + 436, sizeof c->datumParams);
        c->hasProjection = (flags & 1) != 0;
        c->hasDatum = (flags & 2) != 0;
        const int32_t nameCount = I32(full + 656);
        // The names start right behind the full header, so they must be read while the input still
        // stands at 256 + 720 = 976; the seek to the first record comes later.
        if (c->formatNumber == 5 && nameCount > 0 && !ReadNames(c, nameCount))
            return false;
    } else {
        BuildFromShortHeader(c, s);
    }
    // firstRecord is unsigned, so a negative offset in the file turns into a very large one and
    // fails here: -1 becomes 4294967295.
    if (version == nullptr || c->firstRecord > c->inputSize)
        return false;
    // Set only once the header has passed the tests above; ReadRecordHeader and ImportPass use
    // this pointer without a null check.
    c->version = version;
    return HviRawSeek(c, c->firstRecord);
}

// ---- records ----

// Reads the record header of the file's form; false on a short read.
bool ReadRecordHeader(HvbImportContext* c) {
    // Holds the longest record header in kVersions, the 144 bytes of form D. A longer form needs a
    // larger buffer.
    uint8_t h[144];
    if (!ReadExactly(c, h, c->version->headerSize))
        return false;
    c->type = I16(h);
    // Defaults for the forms that lack these fields. The IDs are cleared because form E stores
    // none in its header and would otherwise keep those of an earlier record.
    c->partCount = 1;
    c->valuesFlag = 0;
    c->primary.clear();
    c->secondary.clear();
    switch (c->version->form) {
    case Form::A:
        c->primary = FieldText(h + 6, 20, 19);
        c->secondary = FieldText(h + 26, 20, 19);
        // A 16-bit unsigned count, so forms A and B reach 65535 points. The other forms hold a
        // signed 32-bit count, whose negative values are rejected when the data is read.
        c->pointCount = U16(h + 46);
        break;
    case Form::B:
        c->primary = FieldText(h + 6, 65, 64);
        c->secondary = FieldText(h + 71, 65, 64);
        c->pointCount = U16(h + 136);
        break;
    case Form::C:
    case Form::D:
        c->primary = FieldText(h + 6, 65, 64);
        c->secondary = FieldText(h + 71, 65, 64);
        c->pointCount = I32(h + 136);
        if (c->version->form == Form::D)
            c->partCount = I32(h + 140);
        break;
    case Form::E:
        c->pointCount = I32(h + 6);
        c->partCount = I32(h + 10);
        c->valuesFlag = I32(h + 14);
        break;
    }
    return true;
}

// The values after a form-E header, one per name; 0 or the message id.
int32_t ReadValues(HvbImportContext* c) {
    // Dropped first, so a record without values does not show those of the record before it.
    c->values.reset();
    // Having no values is not an error: 1 is the success result, the one ImportPass needs to go on
    // to the record's data.
    if (c->valuesFlag <= 0 || c->names.empty())
        return 1;
    auto list = std::make_unique<HVNamedIDList>();
    std::vector<uint8_t> bytes;
    for (const std::string& name : c->names) {
        uint8_t head[4];
        if (!ReadExactly(c, head, sizeof head))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        const int32_t length = I32(head);
        std::string value;
        // A length of zero or less has no bytes behind it; the name is still entered, with an
        // empty value.
        if (length > 0) {
            if (length > kLongestValue || uint32_t(length) > BytesLeft(c))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            bytes.resize(size_t(length));
            if (!ReadExactly(c, bytes.data(), uint32_t(length)))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            size_t n = 0;
            while (n < bytes.size() && bytes[n] != 0)
                ++n;
            value = HviTextUndeclared(reinterpret_cast<const char*>(bytes.data()), n);
        }
        list->MergeID(HVNamedID(name.c_str(), value.c_str(), HVNamedID::CONTENT_AUTO));
    }
    // Stored only when every value was read, so a failure part way leaves c->values null.
    c->values = std::move(list);
    return 1;
}

uint32_t PointSize(const HvbImportContext* c) {
    // Two floats or two doubles per point.
    return c->formatNumber < 3 ? 8 : 16;
}

// n points into c->points; false when the input cannot hold them.
bool ReadPoints(HvbImportContext* c, int32_t n) {
    const uint32_t size = PointSize(c);
    // The 64-bit product is compared with the remaining input before anything is allocated. n = 0
    // passes and leaves points empty.
    if (n < 0 || uint64_t(n) * size > BytesLeft(c))
        return false;
    std::vector<uint8_t> bytes(size_t(n) * size);
    if (n > 0 && HviRawReadHuge(c, bytes.data(), uint32_t(bytes.size())) != int32_t(bytes.size()))
        return false;
    c->points.resize(size_t(n) * 2);
    const double scale = c->albersScale ? kAlbersRadius : 1.0;
    // i counts coordinates, not points, so the byte offset is i * 4 for floats and i * 8 for
    // doubles. Floats are widened, and from here on the code handles doubles only.
    for (size_t i = 0; i < size_t(n) * 2; ++i)
        c->points[i] = (size == 8 ? double(F32(&bytes[i * 4])) : F64(&bytes[i * 8])) * scale;
    return true;
}

// The part sizes of a polygon: positive, and together no more than the points.
bool ReadParts(HvbImportContext* c) {
    // The part sizes stand before the points in the file, so this must run before ReadPoints. It
    // relies on pointCount from the record header.
    const int32_t n = c->partCount;
    if (n < 1 || uint64_t(n) * 4 > BytesLeft(c))
        return false;
    std::vector<uint8_t> bytes(size_t(n) * 4);
    if (!ReadExactly(c, bytes.data(), uint32_t(bytes.size())))
        return false;
    c->parts.resize(size_t(n));
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        c->parts[size_t(i)] = I32(&bytes[size_t(i) * 4]);
        if (c->parts[size_t(i)] < 1)
            return false;
        // Summed in 64 bits, so large part sizes cannot wrap past the comparison with pointCount.
        // A total below pointCount is accepted.
        total += c->parts[size_t(i)];
    }
    return total <= c->pointCount;
}

// ---- delivery ----

// IDs and the attribute list of one object.
void SetIds(HvbImportContext* c, HviObject& o, std::unique_ptr<HVNamedIDList>& list) {
    std::string primary, secondary;
    // With this request flag the object carries a list of named values in addition to its two ID
    // texts.
    const bool attributeIds = (c->flags & HviRequestFlag::AttributeIds) != 0;
    if (c->formatNumber != 5) {
        primary = c->primary;
        secondary = c->secondary;
        if (attributeIds) {
            list = std::make_unique<HVNamedIDList>();
            list->MergeID(HVNamedID("Primary", primary.c_str(), HVNamedID::CONTENT_AUTO));
            list->MergeID(HVNamedID("Secondary", secondary.c_str(), HVNamedID::CONTENT_AUTO));
        }
    } else if (!c->names.empty() && c->values) {
        const int last = int(c->names.size()) - 1;
        // With a single name, the default fields 0 and 1 both become 0, so both IDs come from that
        // name.
        const int fields[2] = {std::min(c->primaryField, last), std::min(c->secondaryField, last)};
        std::string* texts[2] = {&primary, &secondary};
        for (int i = 0; i < 2; ++i) {
            // A negative index means no field is chosen, and the ID stays empty.
            if (fields[i] < 0)
                continue;
            const int at = c->values->FindNamedItem(c->names[size_t(fields[i])].c_str());
            if (at >= 0)
                *texts[i] = c->values->GetItemPtr(at)->GetIDPtr();
        }
        // The object gets its own copy, so c->values stays in place until the next record replaces
        // it.
        if (attributeIds)
            list = std::make_unique<HVNamedIDList>(*c->values);
    }
    CopyId(o.primaryId, primary);
    CopyId(o.secondaryId, secondary);
    // The flags announce only IDs that have text; an empty one is left unflagged.
    if (o.primaryId[0])
        o.flags |= HVIOBJ_PRIMARY_ID;
    if (o.secondaryId[0])
        o.flags |= HVIOBJ_SECONDARY_ID;
    if (list) {
        o.flags |= HVIOBJ_NAMED_IDS;
        o.namedIds = list.get();
    }
}

int32_t Deliver(HvbImportContext* c, HviObject& o) {
    // Owns the list that o.namedIds points to, so it has to live until HviDeliverObject returns.
    std::unique_ptr<HVNamedIDList> list;
    SetIds(c, o, list);
    return HviDeliverObject(c, &o);
}

// Passes a pointer into c->points, not a copy; n counts points. The cast is needed only because
// HviObject holds a non-const pointer.
int32_t DeliverCurve(HvbImportContext* c, const double* points, int32_t n) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Curve);
    o.count = n;
    o.points = const_cast<double*>(points);
    return Deliver(c, o);
}

// The contours must lie back to back from the front of c->points, in the order of sizes. Ring
// polygons are packed for this first; part polygons already lie that way.
int32_t DeliverArea(HvbImportContext* c, std::vector<int32_t>& sizes) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    o.count = int32_t(sizes.size());
    o.contourCounts = sizes.data();
    o.points = c->points.data();
    return Deliver(c, o);
}

int32_t DeliverPoint(HvbImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Point);
    o.position[0] = o.symbol[0] = c->points[0];
    o.position[1] = o.symbol[1] = c->points[1];
    return Deliver(c, o);
}

bool SamePoint(const std::vector<double>& p, int32_t i, int32_t j) {
    // Exact comparison is intended: a ring closes where the file repeats the same coordinate
    // values, so a tolerance could close it too early.
    return p[size_t(2 * i)] == p[size_t(2 * j)] && p[size_t(2 * i + 1)] == p[size_t(2 * j + 1)];
}

// Both fields count points, not doubles, and index into c->points.
struct Ring {
    int32_t start, count;
};

// Rings found by closure. Float files put one connecting point after every
// ring but the first; double files put none, and their later rings lose
// their closing point.
bool SplitRings(const HvbImportContext* c, std::vector<Ring>& rings) {
    // Float example: ring 1 is points 0 to 3 and ring 2 is 4 to 7; point 8 is the connecting
    // point, so ring 3 starts at 9. In a double file ring 3 would start at 8, and rings 2 and 3
    // would count 3 points instead of 4.
    const bool connecting = c->formatNumber < 3;
    const int32_t n = c->pointCount;
    int32_t start = 0;
    while (start < n) {
        if (n - start < 3)
            return false;
        int32_t end = start + 1;
        while (end < n && !SamePoint(c->points, start, end))
            ++end;
        // No later point equals the ring's first one, so the ring is open and the record is
        // rejected.
        if (end == n)
            return false;
        int32_t count = end - start + 1;
        if (!connecting && !rings.empty())
            --count;
        rings.push_back({start, count});
        start = end + 1;
        // This may step past n when the last connecting point is absent; the loop condition then
        // ends the search normally.
        if (connecting && rings.size() > 1)
            ++start;
    }
    return true;
}

// Gathers the rings' points in order at the front of c->points.
void PackRings(HvbImportContext* c, const std::vector<Ring>& rings, std::vector<int32_t>& sizes) {
    // Moving in place works because the rings are in rising order and the write position never
    // passes the read position, so no point is overwritten before it is copied. In a float file
    // with four-point rings, the third moves from point 9 to point 8.
    size_t to = 0;
    for (const Ring& r : rings) {
        for (int32_t i = 0; i < r.count; ++i) {
            c->points[to++] = c->points[size_t(2 * (r.start + i))];
            c->points[to++] = c->points[size_t(2 * (r.start + i) + 1)];
        }
        sizes.push_back(r.count);
    }
}

int32_t DeliverRingPolygon(HvbImportContext* c) {
    std::vector<Ring> rings;
    if (!SplitRings(c, rings))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // Curves are sent from where the rings already lie, so no packing is needed. The first result
    // other than 1 stops the loop and goes back to ImportPass.
    if (c->options & kAreasToCurves) {
        for (const Ring& r : rings)
            if (int32_t result = DeliverCurve(c, &c->points[size_t(2 * r.start)], r.count); result != 1)
                return result;
        return 1;
    }
    std::vector<int32_t> sizes;
    PackRings(c, rings, sizes);
    return DeliverArea(c, sizes);
}

int32_t DeliverPartPolygon(HvbImportContext* c) {
    if (!(c->options & kAreasToCurves))
        return DeliverArea(c, c->parts);
    size_t from = 0;
    for (size_t i = 0; i < c->parts.size(); ++i) {
        // Later parts are sent without their last point, but the position still moves on by the
        // full size. Parts of 5 and 4 give a curve of points 0 to 4 and one of points 5 to 7.
        const int32_t n = c->parts[i] - (i > 0 ? 1 : 0);
        if (int32_t result = DeliverCurve(c, &c->points[2 * from], n); result != 1)
            return result;
        from += size_t(c->parts[i]);
    }
    return 1;
}

// Reads the coordinates for the record type and delivers the object. Other types read nothing here
// and return 1, so the next record header is read from the current position.
int32_t RecordData(HvbImportContext* c) {
    switch (c->type) {
    case 3:
        // A point record holds one coordinate pair whatever its pointCount says.
        if (!ReadPoints(c, 1))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        return DeliverPoint(c);
    case 2:
        if (!ReadPoints(c, c->pointCount))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        return DeliverCurve(c, c->points.data(), c->pointCount);
    case 1:
        if (c->formatNumber >= 4) {
            // Order matters: a negative count is rejected before anything is read, then come the
            // part sizes and then the points, as they are stored.
            if (c->pointCount < 0 || !ReadParts(c) || !ReadPoints(c, c->pointCount))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            return DeliverPartPolygon(c);
        }
        if (!ReadPoints(c, c->pointCount))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        return DeliverRingPolygon(c);
    default:
        return 1;
    }
}

// Gives the projection a second time as a system number with parameters, turning the degrees of
// PROJDATA back into radians, so 30 becomes about 0.5236. Types without a number here get 0.
void FillCoordSystem(const Geoxform::PROJDATA& p, HviObject& o) {
    const double r = 1.0 / kDegreesPerRadian;
    switch (int(p.Type)) {
    case Geoxform::PROJ_UNPROJECTED:
        o.coordSystem = 1;
        break;
    case Geoxform::PROJ_ALBERS: {
        o.coordSystem = 2;
        // The order is fixed by position: radius, zero, the two parallels, then the origin with
        // longitude before latitude, then the offsets.
        const double v[8] = {kAlbersRadius, 0,          p.Lat1 * r, p.Lat2 * r,
                             p.Lon0 * r,    p.Lat0 * r, p.xOrg,     p.yOrg};
        std::copy(v, v + 8, o.coordParams);
        break;
    }
    case Geoxform::PROJ_MILLER:
        o.coordSystem = 3;
        o.coordParams[0] = p.Lon0 * r;
        o.coordParams[1] = p.xOrg;
        o.coordParams[2] = p.yOrg;
        break;
    default:
        o.coordSystem = 0;
    }
}

// Only this many leading bytes of PROJDATA go into the header object, so the two projection
// structs must agree in that part of their layout.
constexpr size_t kPublicProjection = 140;

int32_t DeliverHeader(HvbImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags2 = 0x01;
    o.context = c;
    o.moduleId = kModuleId;
    o.inputSize = c->inputSize;
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    if (c->hasDatum) {
        o.datum = c->datum;
        o.datumParams = c->datumParams;
        o.headerFlags |= HVIHDR_DATUM;
    }
    if (c->hasProjection) {
        std::memcpy(&o.projection, &c->projection, kPublicProjection);
        o.headerFlags |= HVIHDR_PROJECTION;
        FillCoordSystem(c->projection, o);
    }
    // Declared outside the block because the header object only points to it; it must outlive the
    // delivery below.
    HVNamedIDList names;
    if (c->flags & HviRequestFlag::AttributeIds) {
        if (c->formatNumber == 5) {
            for (const std::string& name : c->names)
                names.MergeID(HVNamedID(name.c_str(), " ", HVNamedID::CONTENT_AUTO));
        } else {
            // The same two names that SetIds uses for the values of each object in these formats,
            // so header and objects match.
            names.MergeID(HVNamedID("Primary", " ", HVNamedID::CONTENT_AUTO));
            names.MergeID(HVNamedID("Secondary", " ", HVNamedID::CONTENT_AUTO));
        }
        o.headerFlags2 |= 0x02;
        o.headerNamedIds = &names;
    }
    return HviDeliverObject(c, &o);
}

// Delivers the header object first, then record after record until a result other than 1. Once the
// input is open, every path runs through the single close at the end.
int32_t ImportPass(HvbImportContext* c) {
    if (!HviRawOpen(c, 0))
        return HviResult::CannotOpen;
    int32_t result;
    if (!CheckHeader(c)) {
        result = Fail(c, HVI_MSG_BAD_FORMAT);
    } else {
        result = DeliverHeader(c);
        while (result == 1) {
            HviPumpMessages(c);
            // Running out of input is an error: a file must finish with a record of type -1, and
            // that record needs a header of full length too.
            if (!ReadRecordHeader(c)) {
                result = Fail(c, HVI_MSG_READ_ERROR);
                break;
            }
            if (c->type == -1) {
                result = HviSendEndMarker(c);
                break;
            }
            // The values lie between the form-E header and the coordinates, so they must be read
            // before RecordData, even for a type that has no data.
            if (c->version->form == Form::E && (result = ReadValues(c)) != 1)
                break;
            result = RecordData(c);
            HviReportProgress(c);
        }
    }
    HviRawClose(c);
    return result;
}

// ---- options ----

HvbImportContext* DialogContext(plat::HWND dialog) {
    // Null until WM_INITDIALOG has stored the pointer, so the message handlers test it before use.
    return reinterpret_cast<HvbImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

void FillCombo(plat::HWND dialog, int id, const std::vector<std::string>& names, int row) {
    for (const std::string& name : names)
        plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(name.c_str()));
    // A row beyond the list leaves nothing selected, as the secondary box does with row 1 when
    // there is a single name.
    plat::SendDlgItemMessage(dialog, id, plat::CB_SETCURSEL, plat::WPARAM(row), 0);
}

int ComboRow(plat::HWND dialog, int id) {
    // The plain dialog has no such control. Where the box exists but has no selection, the message
    // gives -1, which SetIds takes as no field.
    if (plat::GetDlgItem(dialog, id) == nullptr)
        return 0;
    return int(plat::SendDlgItemMessage(dialog, id, plat::CB_GETCURSEL, 0, 0));
}

void InvokeHelp(plat::HWND dialog) {
    if (HVCallerInstance* caller = HVGetCallerInstancePtr())
        caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kHelpId);
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<HvbImportContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        // The check box and this copy start from the same bit, which the toggle under kAreasBox
        // depends on.
        c->workingOptions = c->options;
        plat::CheckDlgButton(dialog, kAreasBox, (c->workingOptions & kAreasToCurves) ? 1 : 0);
        if (plat::GetDlgItem(dialog, kPrimaryCombo) != nullptr) {
            FillCombo(dialog, kPrimaryCombo, c->names, 0);
            FillCombo(dialog, kSecondaryCombo, c->names, 1);
        }
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND: {
        HvbImportContext* c = DialogContext(dialog);
        if (c == nullptr)
            return 0;
        switch (int(wParam & 0xFFFF)) {
        case plat::IDOK:
            c->options = c->workingOptions;
            c->primaryField = ComboRow(dialog, kPrimaryCombo);
            c->secondaryField = ComboRow(dialog, kSecondaryCombo);
            plat::EndDialog(dialog, 1);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        case kAreasBox:
            // The auto check box changes its own mark on a click, so flipping the bit keeps the
            // two in step without reading the control.
            c->workingOptions ^= kAreasToCurves;
            return 1;
        case kHelpButton:
            InvokeHelp(dialog);
            return 1;
        default:
            return 0;
        }
    }
    case plat::WM_SYSCOMMAND:
        if (HvbImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

// The header is read first, for the names the combo boxes offer.
bool ShowOptionsDialog(HvbImportContext* c) {
    // A failed open or header check is not reported here; the dialog still appears, and the import
    // pass gives the message. The input is closed before the dialog opens, while the names stay in
    // the context.
    if (HviRawOpen(c, 0)) {
        CheckHeader(c);
        HviRawClose(c);
    }
    // The field choice is offered only for named attributes, and only when the caller did not ask
    // for the attribute list.
    const bool withFields = c->formatNumber == 5 && !(c->flags & HviRequestFlag::AttributeIds);
    const intptr_t answer =
        plat::DialogBoxParam(HviModule(), withFields ? "HVBOPTIONSDLG2" : "HVBOPTIONSDLG",
                             c->instance->ownerWindow, OptionsDialogProc, plat::LPARAM(c));
    return answer == 1;
}

// Takes the options from the stored settings, lets the dialog change them if asked for, and stores
// them again.
bool OptionStep(HvbImportContext* c) {
    auto read = [&](unsigned key, int32_t fallback) {
        return HviReadOptionInt(c, HVI_STR_SECTION, key, fallback);
    };
    const bool defaults = read(HVI_KEY_DEFAULTS, 0) != 0;
    c->options = 0;
    // When defaults are requested, a stored value is read only if that option was given
    // explicitly; otherwise the option stays off and the fields keep what the context holds,
    // initially 0 and 1.
    if (!defaults || HviOptionGivenById(c, kKeyAreasToCurves))
        c->options = read(kKeyAreasToCurves, 0) != 0 ? kAreasToCurves : 0;
    if (!defaults || HviOptionGivenById(c, kKeyPrimaryField))
        c->primaryField = read(kKeyPrimaryField, 0);
    if (!defaults || HviOptionGivenById(c, kKeySecondaryField))
        c->secondaryField = read(kKeySecondaryField, 1);
    // Cancelling returns before the writes below, so the stored settings stay unchanged.
    if ((c->flags & HviRequestFlag::OptionsDialog) && !ShowOptionsDialog(c))
        return false;
    if (read(HVI_KEY_FORGET_OPTIONS, 0) == 0) {
        HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyAreasToCurves, (c->options & kAreasToCurves) != 0);
        HviWriteProfileString(c, HVI_STR_SECTION, kKeyPrimaryField, std::to_string(c->primaryField).c_str());
        HviWriteProfileString(c, HVI_STR_SECTION, kKeySecondaryField,
                              std::to_string(c->secondaryField).c_str());
    }
    return true;
}

// Accepts a file whose version word is known, whose header and names can be read, and whose first
// record offset lies within the input. No records are read.
bool FormatTest(HvbImportContext* c) {
    if (!HviRawOpen(c, 0))
        return false;
    const bool ours = CheckHeader(c);
    HviRawClose(c);
    return ours;
}

} // namespace hvb

// Connects the three steps to the framework. Each takes an HvbImportContext, whose creation
// HviContextOf describes, and opens and closes the input itself where it needs it.
const HviFilterDescriptor kHviFilter = {
    .moduleId = hvb::kModuleId,
    .capabilities = 7,
    .version = hvb::kVersion,
    .context = HviContextOf<hvb::HvbImportContext>,
    .steps = {.options = HviDialogOptions<hvb::OptionStep>,
              .test = HviStep<hvb::FormatTest>,
              .import = HviStep<hvb::ImportPass>},
    .resources = {hvb::kStrings, std::size(hvb::kStrings), hvb::kResources, std::size(hvb::kResources)},
};
