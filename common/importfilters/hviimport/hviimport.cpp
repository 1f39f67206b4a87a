// The interchange-file (.HVI) import filter: the record file's pre-scan for
// the attribute names, the reference pass (projection, datum,
// georeference), and the object pass with its current pen, dashes, fill,
// pattern, text attributes, attribute values and layers.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include <geoxform/Ellipsoid.h>
#include <geoxform/Georef.h>
#include <geoxform/StatePlane.h>
#include <hviframework/HviFramework.h>
#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace hvi {

constexpr uint16_t kModuleId = 144;
constexpr const char* kVersion = "5.00.27";
constexpr unsigned kKeyAreasToCurves = 2002;
constexpr unsigned kKeyPrimaryIdField = 2003;
constexpr unsigned kKeySecondaryIdField = 2004;
constexpr unsigned kHelpId = 23199;

// The header is read as one block of this size, and its fields are then taken from fixed offsets:
// the first record's position at 4, the extent at 28 to 59 and the vertical swap mark at 60.
constexpr uint32_t kHeaderSize = 573;
constexpr size_t kIdBytes = 80;
// Longest attribute value in bytes without its terminator; a longer one makes the record count as
// damaged and is not cut.
constexpr size_t kValueBytes = 256;
constexpr size_t kLayerNameBytes = 255;
// Bounds the writes into the line bundle's dash array, so it must not be raised beyond what that
// array holds.
constexpr int32_t kMaxDashes = 10;
// Turns degrees into radians: a text angle of 90 becomes about 1.5708.
constexpr double kDegreeFactor = 0.01745329277777778;
// Used when the text attributes give no positive width factor, whose reciprocal could not be
// taken.
constexpr double kFallbackAspect = 2.5309734513274;

constexpr int kAreasBox = 100;
constexpr int kPrimaryCombo = 110;
constexpr int kSecondaryCombo = 111;
constexpr int kHelpButton = 500;

// Every drawable announces both IDs, even when their text turns out empty, together with the
// current pen and fill.
constexpr uint16_t kDrawableFlags =
    HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;

using Bytes = std::vector<uint8_t>;

// One import's whole state. The record fields describe the record last read, while pen, fill,
// pattern, text attributes, values and layer persist from one record to the next and apply to each
// following object until another record replaces them.
struct HvibImportContext : HviImportContext {
    bool areasToCurves = false;
    // The dialog's check box works on this copy, so that Cancel leaves areasToCurves untouched.
    bool workingAreas = false;
    // Zero-based index into names; the value equal to the number of names selects the layer text
    // instead.
    int32_t primaryIdField = 0;
    int32_t secondaryIdField = 0;
    uint8_t header[kHeaderSize]{};
    int32_t recordId = 0;
    int32_t recordLength = 0;
    // Input position just after the record's 8-byte header. Moves within or past the record are
    // computed from here, so it does not matter how far the payload was read.
    uint32_t payloadStart = 0;
    Bytes payload;
    uint32_t records = 0;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 datumParams{};
    bool hasDatum = false;
    bool hasGeoref = false;
    HviHeaderGeoref georef{};
    std::vector<std::string> names;
    HviLineBundle line{};
    HviFillBundle fill{};
    // Owns the bytes that fill.pattern points to, so it must not be changed without setting that
    // pointer again.
    Bytes pattern;
    // Raw copy of the latest text attribute record, decoded when a text is delivered. Until one
    // arrives it is all zeros, which the decoding turns into its default values.
    uint8_t text[213]{};
    std::vector<std::string> values;
    // Set by the first value record. From then on values has exactly as many entries as names,
    // which the code that indexes both by the same number relies on.
    bool hasValues = false;
    std::string layerName;
    int32_t layerNumber = 0;
    int32_t layerSelect[2] = {0, 0};
};

const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Halvorn Interchange Import"},
    {HVI_STR_SHORT_NAME, "HVIIMPORT"},
    {HVI_STR_EXTENSION, "HVI"},
    {HVI_STR_SECTION, "Options,HVIIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeyPrimaryIdField, "PrimaryIDField"},
    {kKeySecondaryIdField, "SecondaryIDField"},
};

constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;

// The combo boxes must not be given a sorting style: the selected row is used directly as the
// index of a field.
const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"STATIC", "第一 ID(&P):", -1, plat::SS_LEFT, 10, 28, 50, 8},
    {"COMBOBOX", "", kPrimaryCombo, plat::WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL, 62, 26, 110,
     80},
    {"STATIC", "第二 ID(&S):", -1, plat::SS_LEFT, 10, 44, 50, 8},
    {"COMBOBOX", "", kSecondaryCombo, plat::WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL, 62, 42,
     110, 80},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 10, 64, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 65, 64, 50, 14},
    {"BUTTON", "帮助(&H)", kHelpButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 64, 50, 14},
};
// The smaller dialog for requests that want all attributes as named lists. It lacks the two combo
// boxes, so the dialog procedure tests for them before using them.
const plat::DialogControl kOptionsControls2[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 10, 28, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 65, 28, 50, 14},
    {"BUTTON", "帮助(&H)", kHelpButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 28, 50, 14},
};
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kDialogStyle,
                                             0,
                                             0,
                                             182,
                                             86,
                                             "HVI 交换输入选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};
const plat::DialogResource kOptionsDialog2 = {plat::kDialogResourceSignature,
                                              kDialogStyle,
                                              0,
                                              0,
                                              182,
                                              50,
                                              "HVI 交换输入选项",
                                              "MS Shell Dlg",
                                              9,
                                              kOptionsControls2,
                                              std::size(kOptionsControls2)};
const plat::ResourceEntry kResources[] = {
    plat::DialogResourceEntry("IMPOPTIONSDLG", kOptionsDialog),
    plat::DialogResourceEntry("IMPOPTIONSDLG2", kOptionsDialog2),
};

// ---- little-endian fields of a payload ----

int32_t I32(const uint8_t* p) {
    // The bytes are widened to unsigned before shifting, because moving a byte of 0x80 or more
    // into the top of a signed integer would overflow. Bytes FF FF FF FF give -1.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int16_t I16(const uint8_t* p) {
    return int16_t(p[0] | p[1] << 8);
}
double F64(const uint8_t* p) {
    // Payload fields are packed at offsets such as 266 that are not multiples of 8, so the value
    // is copied out and never read through a double pointer.
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Reports and returns the same message number, so a caller can end with a single return. The
// number can't be mistaken for success, which is 1 throughout.
int32_t Fail(HvibImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

// Text up to its terminator within `width` bytes, as UTF-8.
std::string FixedText(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return HviTextUndeclared(reinterpret_cast<const char*>(p), n);
}

// The parameter is a reference to the array, so sizeof gives 80 and not the size of a pointer.
// Longer text is cut to fit.
void CopyId(char (&out)[80], const std::string& text) {
    plat::CopyTruncated(out, sizeof out, text.c_str());
}

// ---- the record stream ----

bool CheckHeader(HvibImportContext* c) {
    if (!HviRawSeek(c, 0))
        return false;
    const int32_t got = HviRawRead(c, c->header, kHeaderSize);
    if (got <= 0 || std::memcmp(c->header, "HVIB", 4) != 0)
        return false;
    const uint32_t first = uint32_t(I32(c->header + 4));
    // The offset is compared as unsigned, so a negative one becomes huge and is refused. On
    // success the input stands at the first record, ready for NextRecord.
    return first <= c->inputSize && HviRawSeek(c, first);
}

// The next record header; false at the end of the input.
bool NextRecord(HvibImportContext* c) {
    // A record header is an id and a payload length of 4 bytes each. Fewer than 8 remaining bytes
    // count as the end of the input, not as an error.
    uint8_t head[8];
    if (HviRawRead(c, head, sizeof head) != int32_t(sizeof head))
        return false;
    c->recordId = I32(head);
    c->recordLength = I32(head + 4);
    c->payloadStart = c->inputPosition;
    return true;
}

// The payload's end, where the next record begins.
bool SkipToNext(HvibImportContext* c) {
    // The sum is formed in 64 bits, since in 32 a start of 4294967000 and a length of 1000 would
    // wrap to 704 and send the scan backwards.
    const uint64_t end = uint64_t(c->payloadStart) + uint64_t(uint32_t(c->recordLength));
    if (c->recordLength < 0 || end > c->inputSize)
        return false;
    return HviRawSeek(c, uint32_t(end));
}

// The whole payload of the current record; false when the input cannot
// hold it.
bool ReadPayload(HvibImportContext* c) {
    // The length is checked against the input before the buffer is resized, so a damaged length
    // can't demand more memory than the file could fill.
    if (c->recordLength < 0 || uint64_t(c->payloadStart) + uint32_t(c->recordLength) > c->inputSize)
        return false;
    c->payload.resize(size_t(c->recordLength));
    if (!HviRawSeek(c, c->payloadStart))
        return false;
    // An empty payload is valid and needs no read.
    return c->payload.empty() ||
           HviRawReadHuge(c, c->payload.data(), uint32_t(c->payload.size())) == int32_t(c->payload.size());
}

// ---- pre-scan: the attribute names ----

bool ReadNames(HvibImportContext* c) {
    if (!ReadPayload(c) || c->payload.size() < 4)
        return false;
    const int32_t count = I32(c->payload.data());
    // Each name takes at least its terminator, so the count can't exceed the bytes that follow it.
    // This bounds the loop before it starts.
    if (count < 0 || size_t(count) > c->payload.size() - 4)
        return false;
    c->names.clear();
    size_t at = 4;
    for (int32_t i = 0; i < count; ++i) {
        const auto* start = c->payload.data() + at;
        // The search stops at the payload's end, so an unterminated name, or a count larger than
        // the names present, gives null here.
        const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, c->payload.size() - at));
        if (end == nullptr)
            return false;
        c->names.push_back(HviTextUndeclared(reinterpret_cast<const char*>(start), size_t(end - start)));
        at += size_t(end - start) + 1;
    }
    // The names must fill the payload exactly. For two names "NAME" and "CODE" that is 4 + 5 + 5 =
    // 14 bytes; anything left over means the count was wrong.
    return at == c->payload.size();
}

// 1 when the names were found (or the file has none), else the result.
int32_t PreScan(HvibImportContext* c) {
    if (!HviRawOpen(c, 0))
        return HviResult::NotThisFormat;
    // This stays the answer if the header doesn't match or the records run out before either a
    // name list or the end record is seen.
    int32_t result = HviResult::NotThisFormat;
    if (CheckHeader(c)) {
        while (NextRecord(c)) {
            // The scan ends at the first name list, because later steps need nothing else from it:
            // the options dialog lists these names and the object pass pairs values with them.
            if (c->recordId == 208) {
                // Names that do not match their count are a damaged file,
                // not another format.
                result = ReadNames(c) ? 1 : Fail(c, HVI_MSG_BAD_FORMAT);
                break;
            }
            if (c->recordId == 999) {
                result = 1;
                break;
            }
            if (!SkipToNext(c)) {
                Fail(c, HVI_MSG_BAD_FORMAT);
                break;
            }
        }
    }
    HviRawClose(c);
    return result;
}

// ---- reference pass ----

int32_t ReadProjection(HvibImportContext* c) {
    // A projection record has a name of 80 bytes, twelve doubles, then flags, zone and ellipsoid
    // names at uneven offsets. The size is checked once here, which covers every fixed offset used
    // below.
    const Bytes& p = c->payload;
    if (p.size() < 428)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const std::string name = FixedText(p.data(), 80);
    const int n = Geoxform::ProjNumProjections();
    // The library is asked for each projection's display name in turn, and the first match wins,
    // ignoring case. The index found is the projection type.
    int type = -1;
    for (int i = 0; i < n && type < 0; ++i) {
        char display[256] = "";
        Geoxform::ProjGetProjectionInfo(Geoxform::ProjType(i), display);
        if (strcasecmp(display, name.c_str()) == 0)
            type = i;
    }
    // An unknown name isn't an error. The projection keeps the type set beforehand, normally 999,
    // and the header then goes out without the projection flag.
    if (type < 0)
        return 1;
    Geoxform::PROJDATA& d = c->projection;
    d = Geoxform::PROJDATA{};
    d.Type = Geoxform::ProjType(type);
    // The record is packed: fields are assigned, never reached through pointers.
    auto v = [&](size_t i) { return F64(&p[80 + 8 * i]); };
    // Double number i lies at byte 80 + 8 * i, so the last, K0 with i = 11, occupies bytes 168 to
    // 175 and the south flag follows at 176.
    d.Scale = v(0), d.xOrg = v(1), d.yOrg = v(2), d.Lat0 = v(3), d.Lon0 = v(4), d.Lat1 = v(5);
    d.Lat2 = v(6), d.Lat3 = v(7), d.Lon1 = v(8), d.Lon2 = v(9), d.Lon3 = v(10), d.K0 = v(11);
    d.bSouth = p[176] != 0;
    // Zones and ellipsoids are stored by name. A name that the library doesn't know leaves the
    // field at its cleared value, and the import goes on.
    Geoxform::StateZoneType zone{};
    if (Geoxform::ProjGetStateZoneFromName(&zone, FixedText(&p[177], 88).c_str()))
        d.Zone = zone;
    d.bUseAlpha = p[265] != 0;
    d.Alpha = F64(&p[266]);
    d.bRotate = p[274] != 0;
    d.bUOffset = p[275] != 0;
    Geoxform::EllipsoidType ellipsoid{};
    if (Geoxform::EllipsoidFromName(&ellipsoid, FixedText(&p[276], 80).c_str()))
        d.Ellipsoid = ellipsoid;
    d.MajorRadius = F64(&p[356]);
    d.Flattening = F64(&p[364]);
    return 1;
}

// Works like ReadProjection, but an unknown datum name still counts as a datum: the shift
// parameters come from the record itself and are delivered with it.
int32_t ReadDatum(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 308)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    Geoxform::DatGetDatumFromName(&c->datum, FixedText(p.data(), 80).c_str());
    Geoxform::DATUM2WGS84& d = c->datumParams;
    d = Geoxform::DATUM2WGS84{};
    d.Method = Geoxform::DatumMethod(I32(&p[80]));
    d.bReversed = 0;
    Geoxform::EllipsoidType ellipsoid{};
    if (Geoxform::EllipsoidFromName(&ellipsoid, FixedText(&p[84], 80).c_str()))
        d.Ellipsoid = ellipsoid;
    // The ten doubles start at byte 164, after the datum name, the method and the ellipsoid name;
    // the last one, the flattening, is at 236.
    auto v = [&](size_t i) { return F64(&p[164 + 8 * i]); };
    d.PrimeMeridian = v(0), d.dX = v(1), d.dY = v(2), d.dZ = v(3), d.rX = v(4), d.rY = v(5), d.rZ = v(6);
    d.Scale = v(7), d.MajorRadius = v(8), d.Flattening = v(9);
    c->hasDatum = true;
    return 1;
}

// Reads six coefficients and, if flag 1 is set, n pairs of source and target points. The point
// arrays belong to the context and are given back by Release.
int32_t ReadGeoref(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 440)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // A second georeference record replaces the first, so the arrays of the earlier one are freed
    // before its pointers are overwritten.
    HviFreeHeaderGeoref(&c->georef);
    HviHeaderGeoref& g = c->georef;
    g = HviHeaderGeoref{};
    const int32_t flags = I32(p.data());
    const int32_t n = I32(&p[4]);
    double* coefficients[] = {&g.A, &g.B, &g.C, &g.D, &g.E, &g.F};
    for (size_t i = 0; i < 6; ++i)
        *coefficients[i] = F64(&p[8 + 8 * i]);
    g.count = n;
    if (flags & 2)
        g.flags |= 0x02;
    if (flags & 1) {
        // Each pair needs two points of two doubles, 32 bytes. With n = 3 that makes 96 bytes
        // after the fixed 440: sources at 440 to 487, targets from 488 on.
        if (n < 0 || uint64_t(n) * 32 > p.size() - 440)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        g.source = new double[2 * size_t(n)];
        g.target = new double[2 * size_t(n)];
        for (size_t i = 0; i < 2 * size_t(n); ++i) {
            g.source[i] = F64(&p[440 + 8 * i]);
            g.target[i] = F64(&p[440 + 16 * size_t(n) + 8 * i]);
        }
        g.flags |= 0x01;
    }
    c->hasGeoref = true;
    return 1;
}

// Collects the reference records before anything is delivered, because they may stand anywhere in
// the file while the host gets them with the header, first of all. Running out of records ends the
// pass as normally as the end record does.
int32_t ReferencePass(HvibImportContext* c) {
    while (NextRecord(c)) {
        const int32_t id = c->recordId;
        if (id == 999)
            return 1;
        if (id == 301 || id == 302 || id == 303) {
            if (!ReadPayload(c))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            const int32_t result = id == 301 ? ReadProjection(c) : id == 302 ? ReadDatum(c) : ReadGeoref(c);
            if (result != 1)
                return result;
        }
        if (!SkipToNext(c))
            return Fail(c, HVI_MSG_BAD_FORMAT);
    }
    return 1;
}

int32_t DeliverHeader(HvibImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags = HVIHDR_EXTENT;
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    // The file's four extent doubles at 28, 36, 44 and 52 are not in the order of the object's
    // array: the first stays in place, while the second and fourth change places.
    o.extent[0] = F64(c->header + 28);
    o.extent[1] = F64(c->header + 52);
    o.extent[2] = F64(c->header + 44);
    o.extent[3] = F64(c->header + 36);
    o.projection = c->projection;
    o.datum = c->datum;
    // 999 is the mark Prepare sets for no projection; a cleared type would be 0, which is itself a
    // projection index.
    if (int(c->projection.Type) != 999)
        o.headerFlags |= HVIHDR_PROJECTION;
    if (c->hasDatum) {
        o.datumParams = c->datumParams;
        o.headerFlags |= HVIHDR_DATUM;
    }
    if (c->hasGeoref) {
        o.georef = c->georef;
        o.headerFlags |= HVIHDR_GEOREF;
    }
    if (o.headerFlags & (HVIHDR_PROJECTION | HVIHDR_GEOREF | HVIHDR_DATUM))
        o.headerFlags2 = 0x01;
    // Declared outside the condition because the object points to it: the list must live until the
    // delivery has returned. The header carries names alone, so each one gets a single space as
    // its value.
    HVNamedIDList names;
    if (c->flags & HviRequestFlag::AttributeIds) {
        for (const std::string& name : c->names)
            names.MergeID(HVNamedID(name.c_str(), " ", HVNamedID::CONTENT_AUTO));
        o.headerNamedIds = &names;
        o.headerFlags2 |= 0x02;
    }
    return HviDeliverObject(c, &o);
}

// ---- objects ----

int32_t DeliverLayerSelect(HvibImportContext* c) {
    // Sent ahead of each drawable, bitmap and text, so the host knows the layer before the object
    // arrives, whether or not the selection has changed.
    HviObject o{};
    o.kind = int32_t(HviObjectKind::LayerSelect);
    o.layerSelect[0] = c->layerSelect[0];
    o.layerSelect[1] = c->layerSelect[1];
    return HviDeliverObject(c, &o);
}

// With two names, fields 0 and 1 give the current values and field 2 gives the layer, such as "7
// Roads". Without names, field 0 is already the layer. Any other index, or a field before the
// first value record, gives empty text.
std::string IdText(const HvibImportContext* c, int32_t field) {
    const int32_t count = int32_t(c->names.size());
    if (field == count)
        return std::to_string(c->layerNumber) + " " + c->layerName;
    if (c->hasValues && count > 0 && field >= 0 && field < count)
        return c->values[size_t(field)];
    return {};
}

// A drawable object's common fields, its layer selection first.
int32_t DeliverDrawable(HvibImportContext* c, HviObject& o) {
    // A result other than 1 from the host stops here and is handed up unchanged through the object
    // pass.
    if (int32_t result = DeliverLayerSelect(c); result != 1)
        return result;
    o.flags = kDrawableFlags;
    o.lineBundle = c->line;
    o.fillBundle = c->fill;
    CopyId(o.primaryId, IdText(c, c->primaryIdField));
    CopyId(o.secondaryId, IdText(c, c->secondaryIdField));
    // Held outside the condition so that the list outlives it and is still there while the host
    // reads the object.
    std::unique_ptr<HVNamedIDList> list;
    if (c->flags & HviRequestFlag::AttributeIds) {
        list = std::make_unique<HVNamedIDList>();
        for (size_t i = 0; c->hasValues && i < c->names.size(); ++i)
            if (!c->values[i].empty())
                list->MergeID(HVNamedID(c->names[i].c_str(), c->values[i].c_str(), HVNamedID::CONTENT_AUTO));
        o.namedIds = list.get();
        o.flags |= HVIOBJ_NAMED_IDS;
    }
    return HviDeliverObject(c, &o);
}

// Copies n points as 2 * n doubles, x and y in turn. It does no checking; the caller must have
// shown that 16 * n bytes are there.
std::vector<double> Points(const uint8_t* p, size_t n) {
    std::vector<double> out(2 * n);
    for (size_t i = 0; i < 2 * n; ++i)
        out[i] = F64(p + 8 * i);
    return out;
}

int32_t PointRecord(HvibImportContext* c) {
    if (c->payload.size() < 16)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Point);
    o.position[0] = o.symbol[0] = F64(&c->payload[0]);
    o.position[1] = o.symbol[1] = F64(&c->payload[8]);
    return DeliverDrawable(c, o);
}

// The meaning of count depends on the kind: contours for an area, points for a curve, for which
// counts is ignored. The vectors stay with the caller, so the object's pointers hold for the
// length of the call.
int32_t CurveOrArea(HvibImportContext* c, std::vector<double>& points, std::vector<int32_t>& counts,
                    bool area) {
    HviObject o{};
    o.kind = int32_t(area ? HviObjectKind::Area : HviObjectKind::Curve);
    o.points = points.data();
    if (area) {
        o.count = int32_t(counts.size());
        o.contourCounts = counts.data();
    } else {
        o.count = int32_t(points.size() / 2);
    }
    return DeliverDrawable(c, o);
}

// Records 102 and 103 share this layout of a count and that many points. Record 103 is a
// single-contour area unless areas are to become curves; 102 is a curve in either case.
int32_t LineRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 4)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int32_t n = I32(p.data());
    // A point is 16 bytes. Testing the sign first matters, since a negative count would turn into
    // a huge unsigned number in the product.
    if (n < 0 || uint64_t(n) * 16 > p.size() - 4)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    std::vector<double> points = Points(&p[4], size_t(n));
    std::vector<int32_t> counts{n};
    return CurveOrArea(c, points, counts, c->recordId == 103 && !c->areasToCurves);
}

// The record holds the number of contours, a point count for each, and then all points in one run.
// The size table must be checked before it is read, and its sum before the points are.
int32_t ContoursRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 4)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int32_t contours = I32(p.data());
    if (contours < 0 || uint64_t(contours) * 4 > p.size() - 4)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    std::vector<int32_t> counts(static_cast<size_t>(contours));
    uint64_t total = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] = I32(&p[4 + 4 * i]);
        if (counts[i] < 0)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        total += uint64_t(counts[i]);
    }
    const size_t at = 4 + 4 * counts.size();
    if (total * 16 > p.size() - at)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    std::vector<double> points = Points(&p[at], size_t(total));
    if (!c->areasToCurves)
        return CurveOrArea(c, points, counts, true);
    // Tracks the first point of the current contour. With counts 5 and 4 the second curve takes
    // doubles 10 to 17. Each curve goes out as an object of its own, with the same IDs and its own
    // layer selection.
    size_t from = 0;
    for (int32_t n : counts) {
        std::vector<double> one(points.begin() + ptrdiff_t(2 * from),
                                points.begin() + ptrdiff_t(2 * (from + n)));
        std::vector<int32_t> none;
        if (int32_t result = CurveOrArea(c, one, none, false); result != 1)
            return result;
        from += size_t(n);
    }
    return 1;
}

int32_t BoxRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    const int32_t id = c->recordId;
    // All boxes start with four doubles. The rounded one adds two for its corner, 48 bytes in all,
    // and the pie adds four for its radials, 64 in all.
    const size_t need = id == 108 ? 48 : id == 111 ? 64 : 32;
    if (p.size() < need)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    HviObject o{};
    o.kind = int32_t(id == 107   ? HviObjectKind::Rectangle
                     : id == 108 ? HviObjectKind::RoundRect
                     : id == 109 ? HviObjectKind::Ellipse
                                 : HviObjectKind::Pie);
    for (int i = 0; i < 4; ++i)
        o.box[i] = F64(&p[8 * size_t(i)]);
    if (id == 108) {
        o.corner[0] = F64(&p[32]);
        o.corner[1] = F64(&p[40]);
    }
    if (id == 111)
        for (int i = 0; i < 4; ++i)
            o.radials[i] = F64(&p[32 + 8 * size_t(i)]);
    return DeliverDrawable(c, o);
}

// A packed DIB from a 40-byte header at `at`: the header, its bit-field
// masks, its colour table and rows, all of which must lie inside the payload.
// The copy is laid out as the bitmap library reads it: a header of 40 bytes
// and one plane (a header that claimed more, or no plane, sent the reading
// past the block).
bool PackedDib(const Bytes& p, size_t at, Bytes& out) {
    // This test comes first because the later subtraction p.size() - at would wrap around if the
    // block started beyond the payload.
    if (p.size() < at + 40)
        return false;
    const uint8_t* h = &p[at];
    const int32_t width = I32(h + 4);
    const int32_t height = I32(h + 8);
    const uint16_t planes = uint16_t(I16(h + 12));
    const uint16_t bits = uint16_t(I16(h + 14));
    const uint32_t compression = uint32_t(I32(h + 16));
    const uint32_t used = uint32_t(I32(h + 32));
    // Negative sizes are refused before they are widened to unsigned. That also excludes bitmaps
    // with a negative height, the usual mark of rows stored top-down.
    if (width < 0 || height < 0 || planes != 1)
        return false;
    const uint64_t masks = compression == plat::BI_BITFIELDS ? 12 : 0;
    // A stated colour count takes precedence; with none, up to 8 bits per pixel imply a full
    // table, such as 256 entries for 8 bits, and deeper pixels imply no table.
    const uint64_t colours = used != 0 ? used : bits <= 8 ? (1ull << bits) : 0;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 12 bytes. Two
    // such rows with a bare header make a block of 40 + 24 = 64 bytes.
    const uint64_t row = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t image = row * uint64_t(height);
    const uint64_t total = 40 + masks + 4 * colours + image;
    if (total > p.size() - at)
        return false;
    out.assign(p.begin() + ptrdiff_t(at), p.begin() + ptrdiff_t(at + total));
    const uint32_t headerSize = 40, size = uint32_t(image);
    // The copy's header size and image size are set to what was computed above, so a reader of the
    // block sees the same layout that was measured.
    std::memcpy(&out[0], &headerSize, 4);
    std::memcpy(&out[20], &size, 4);
    return true;
}

int32_t BitmapRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    Bytes dib;
    // The first 32 bytes are the box, and the bitmap starts at byte 64. It is unpacked before the
    // layer selection goes out, so a truncated block fails before the host hears anything of this
    // record.
    if (p.size() < 64 || !PackedDib(p, 64, dib))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    if (int32_t result = DeliverLayerSelect(c); result != 1)
        return result;
    // Local to this call: the object lends it to the host until the delivery returns.
    HVBitmap bitmap;
    if (bitmap.CreateFromDIB(reinterpret_cast<plat::BITMAPINFOHEADER*>(dib.data())) != HVBitLib::BL_OK)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Bitmap);
    o.bitmap = &bitmap;
    o.bitmapBox[0] = F64(&p[0]);
    o.bitmapBox[1] = F64(&p[8]);
    o.bitmapBox[2] = F64(&p[16]);
    o.bitmapBox[3] = F64(&p[24]);
    // This header byte reverses the vertical sense, so the second and fourth box values change
    // places.
    if (c->header[60] != 0)
        std::swap(o.bitmapBox[1], o.bitmapBox[3]);
    return HviDeliverObject(c, &o);
}

// Colours are stored as blue, green, red. Styles outside -1 to 5 become 0. The dash count is
// reset, so a dash record takes effect only when it follows its pen record.
void ApplyPen(HviLineBundle& b, const uint8_t* p) {
    b.blue = p[0];
    b.green = p[1];
    b.red = p[2];
    const int32_t style = I32(p + 4);
    b.style = style >= -1 && style <= 5 ? style : 0;
    b.width = F64(p + 8);
    b.dashCount = 0;
}

// Needs 13 bytes, the style being an unaligned integer at offset 9; values outside 0 to 8 become
// 1. The pattern pointer isn't touched, so an earlier pattern stays attached when the colours
// change.
void ApplyFill(HviFillBundle& b, const uint8_t* p) {
    b.blue = p[0];
    b.green = p[1];
    b.red = p[2];
    b.backBlue = p[4];
    b.backGreen = p[5];
    b.backRed = p[6];
    b.backMode = p[8] ? 1 : 2;
    const int32_t style = I32(p + 9);
    b.style = style >= 0 && style <= 8 ? style : 1;
}

int32_t DashRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 4)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int32_t n = I32(p.data());
    if (n < 0 || n > kMaxDashes || p.size() < 4 + 8 * size_t(n))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    c->line.dashCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const double length = F64(&p[4 + 8 * size_t(i)]);
        // A dash of zero length is replaced by a tiny positive one, so the delivered pattern has
        // no element equal to zero.
        c->line.dashes[i] = length == 0 ? 1e-6f : float(length);
    }
    // Overrides the style from the pen record, so the pen now counts as one with its own dashes.
    // The next pen record undoes this.
    c->line.style = -1;
    return 1;
}

int32_t PatternRecord(HvibImportContext* c) {
    Bytes dib;
    if (!PackedDib(c->payload, 24, dib))
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // The new block is checked before the old one is given up. Pointer and size are set in the
    // same step, since the move releases the buffer that the fill pointed to before.
    c->pattern = std::move(dib);
    c->fill.pattern = c->pattern.data();
    c->fill.patternSize = uint32_t(c->pattern.size());
    return 1;
}

int32_t ValuesRecord(HvibImportContext* c) {
    // Values are matched to names by position, so without a name list they can't be used and the
    // record is ignored.
    if (c->names.empty())
        return 1;
    const Bytes& p = c->payload;
    // All values are cleared first: a value from an earlier record must not carry over to later
    // objects. An empty payload therefore means that every value is empty.
    c->values.assign(c->names.size(), std::string());
    c->hasValues = true;
    size_t at = 0;
    for (size_t i = 0; i < c->names.size() && !p.empty(); ++i) {
        const auto* start = p.data() + at;
        const auto* end =
            at < p.size() ? static_cast<const uint8_t*>(std::memchr(start, 0, p.size() - at)) : nullptr;
        // The terminator must be found within the payload for each name, so a record with fewer
        // values than names is damaged. Bytes after the last value are not looked at.
        if (end == nullptr || size_t(end - start) > kValueBytes)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        c->values[i] = HviTextUndeclared(reinterpret_cast<const char*>(start), size_t(end - start));
        at += size_t(end - start) + 1;
    }
    return 1;
}

int32_t LayerNameRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 5)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // The search covers at most 255 bytes of name and the terminator, and never goes past the
    // payload. A longer name is refused, not cut.
    const size_t room = std::min(p.size() - 4, kLayerNameBytes + 1);
    const auto* end = static_cast<const uint8_t*>(std::memchr(&p[4], 0, room));
    if (end == nullptr)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    // Number and name are kept in the context, since IdText builds the layer ID of later objects
    // from them.
    c->layerNumber = I32(p.data());
    c->layerName = HviTextUndeclared(reinterpret_cast<const char*>(&p[4]), size_t(end - &p[4]));
    HviObject o{};
    o.kind = int32_t(HviObjectKind::LayerName);
    o.layerName = c->layerName.c_str();
    o.layerNumber = c->layerNumber;
    return HviDeliverObject(c, &o);
}

// The result lies entirely above bit 7, which lets TextRecord combine it with the style bits
// below. Code 0 sets nothing, and unknown codes share 0x100.
uint16_t CharsetBits(int32_t code) {
    switch (code) {
    case 0:
        return 0;
    case 2:
        return 0x200;
    case 3:
        return 0x300;
    case 4:
        return 0x400;
    default:
        return 0x100;
    }
}

// Joins the record's own position, angle and string with the attributes kept from the latest text
// attribute record. The string has a length instead of a terminator, so that length is checked
// against the payload first.
int32_t TextRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    if (p.size() < 28)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    const int32_t n = I32(&p[24]);
    if (n < 0 || size_t(n) > p.size() - 28)
        return Fail(c, HVI_MSG_BAD_FORMAT);
    if (int32_t result = DeliverLayerSelect(c); result != 1)
        return result;
    const uint8_t* t = c->text;
    const std::string text = HviTextUndeclared(reinterpret_cast<const char*>(&p[28]), size_t(n));
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Text);
    o.flags = HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
    o.position[0] = F64(&p[0]);
    o.position[1] = F64(&p[8]);
    o.textAngle = F64(&p[16]) * kDegreeFactor;
    o.textHeight = F64(t);
    // The stored factor is the reciprocal of the aspect delivered: 0.5 gives 2. Testing for
    // greater than zero also sends a value that is not a number to the fallback.
    const double widthFactor = F64(t + 16);
    o.textAspect = widthFactor > 0 ? 1.0 / widthFactor : kFallbackAspect;
    CopyId(o.face, FixedText(t + 24, 80));
    // The parts use separate bits: charset code 2, the flag at 104 and a low value of 1 combine to
    // 0x211.
    o.textAttributes = uint16_t(CharsetBits(I32(t + 111)) | (t[104] ? 0x10 : 0) | (t[105] ? 0x20 : 0) |
                                (t[106] ? 0x40 : 0) | (uint16_t(I16(t + 107)) & 0x0F));
    const int32_t family = I32(t + 116);
    // The low part is 2 or 1 by the flag at 115. Family 3 with that flag gives 0x32, and families
    // outside 1 to 5 add nothing.
    o.pitchAndFamily = uint16_t((t[115] ? 2 : 1) + (family >= 1 && family <= 5 ? 0x10 * family : 0));
    // The current pen is copied whole and then overwritten in part, so fields that ApplyPen
    // doesn't set keep their current values. The fill below works the same way, and neither change
    // reaches the context's own bundles.
    o.textLineBundle = c->line;
    ApplyPen(o.textLineBundle, t + 128);
    o.textFillBundle = c->fill;
    ApplyFill(o.textFillBundle, t + 160);
    const int32_t horizontal = I32(t + 120);
    const int32_t vertical = I32(t + 124);
    // Each half falls back by itself: 0x200 with 4 gives 0x204, while unknown values in both give
    // 0x102.
    o.alignment = uint16_t((horizontal == 0x200 || horizontal == 0x300 ? horizontal : 0x100) |
                           (vertical == 1 || vertical == 3 || vertical == 4 ? vertical : 2));
    o.text = text.c_str();
    return HviDeliverObject(c, &o);
}

// These records deliver nothing themselves, apart from the layer name; they change the state that
// later objects pick up. Sizes are minimums, so longer records are accepted, except for the layer
// selection, which must be exactly 8 bytes.
int32_t StateRecord(HvibImportContext* c) {
    const Bytes& p = c->payload;
    switch (c->recordId) {
    case 201:
        if (p.size() < 16)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        ApplyPen(c->line, p.data());
        return 1;
    case 202:
        return DashRecord(c);
    case 203:
        if (p.size() < 13)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        ApplyFill(c->fill, p.data());
        return 1;
    case 204:
        return PatternRecord(c);
    case 206:
        if (p.size() < sizeof c->text)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        std::memcpy(c->text, p.data(), sizeof c->text);
        return 1;
    case 209:
        return ValuesRecord(c);
    case 210:
        if (p.size() != 8)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        c->layerSelect[0] = I32(p.data());
        c->layerSelect[1] = I32(&p[4]);
        return 1;
    case 297:
        return LayerNameRecord(c);
    default:
        return 1;
    }
}

// Decides whether a payload is loaded at all. It must agree with the cases of ObjectRecord and
// StateRecord: an id added there but not here is skipped unread.
bool Handled(int32_t id) {
    return (id >= 101 && id <= 111) || id == 201 || id == 202 || id == 203 || id == 204 || id == 206 ||
           id == 209 || id == 210 || id == 297;
}

int32_t ObjectRecord(HvibImportContext* c) {
    switch (c->recordId) {
    case 101:
    case 106:
        return PointRecord(c);
    case 102:
    case 103:
        return LineRecord(c);
    case 104:
        return ContoursRecord(c);
    case 105:
        return TextRecord(c);
    case 107:
    case 108:
    case 109:
    case 111:
        return BoxRecord(c);
    case 110:
        return BitmapRecord(c);
    default:
        return StateRecord(c);
    }
}

// Reads the records in file order, so each object sees the state set by the records before it. The
// end marker goes out after the end record or when the input runs out, but not after a failure or
// a stop by the host.
int32_t ObjectPass(HvibImportContext* c) {
    while (NextRecord(c)) {
        HviPumpMessages(c);
        ++c->records;
        if (c->recordId == 999)
            break;
        if (Handled(c->recordId)) {
            if (!ReadPayload(c))
                return Fail(c, HVI_MSG_BAD_FORMAT);
            if (int32_t result = ObjectRecord(c); result != 1)
                return result;
        }
        // Moves to the record's computed end, which works alike for payloads that were read and
        // for unknown ids that were not.
        if (!SkipToNext(c))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        HviReportProgress(c);
    }
    return HviSendEndMarker(c);
}

int32_t ImportPass(HvibImportContext* c) {
    if (!HviRawOpen(c, 0))
        return HviResult::CannotOpen;
    int32_t result;
    if (!CheckHeader(c)) {
        result = Fail(c, HVI_MSG_BAD_FORMAT);
    } else if ((result = ReferencePass(c)) == 1) {
        // The reference pass has used up the records, so the input goes back to the first one. The
        // header must come before the objects, and the reference pass before the header.
        if (!HviRawSeek(c, uint32_t(I32(c->header + 4))))
            result = Fail(c, HVI_MSG_BAD_FORMAT);
        else if ((result = DeliverHeader(c)) == 1)
            result = ObjectPass(c);
    }
    HviRawClose(c);
    return result;
}

// ---- options ----

HvibImportContext* DialogContext(plat::HWND dialog) {
    // Gives null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier must
    // be ignored by the caller.
    return reinterpret_cast<HvibImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Rows are added in the order of the names, with LAYER last. Its row equals the number of names,
// which is the index IdText takes for the layer: with NAME and CODE it is row 2.
void FillFieldCombo(plat::HWND dialog, int id, const std::vector<std::string>& names, int row) {
    for (const std::string& name : names)
        plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(name.c_str()));
    plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM("LAYER"));
    plat::SendDlgItemMessage(dialog, id, plat::CB_SETCURSEL, plat::WPARAM(row), 0);
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<HvibImportContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        c->workingAreas = c->areasToCurves;
        plat::CheckDlgButton(dialog, kAreasBox, c->workingAreas ? 1 : 0);
        if (plat::GetDlgItem(dialog, kPrimaryCombo) != nullptr) {
            FillFieldCombo(dialog, kPrimaryCombo, c->names, c->primaryIdField);
            FillFieldCombo(dialog, kSecondaryCombo, c->names, c->secondaryIdField);
        }
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND: {
        HvibImportContext* c = DialogContext(dialog);
        if (c == nullptr)
            return 0;
        switch (int(wParam & 0xFFFF)) {
        case plat::IDOK:
            // Choices are taken over here and nowhere else, so closing the dialog in another way
            // keeps the earlier options.
            c->areasToCurves = c->workingAreas;
            if (plat::GetDlgItem(dialog, kPrimaryCombo) != nullptr) {
                c->primaryIdField =
                    int32_t(plat::SendDlgItemMessage(dialog, kPrimaryCombo, plat::CB_GETCURSEL, 0, 0));
                c->secondaryIdField =
                    int32_t(plat::SendDlgItemMessage(dialog, kSecondaryCombo, plat::CB_GETCURSEL, 0, 0));
            }
            plat::EndDialog(dialog, 1);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        case kAreasBox:
            // The check box redraws itself, as an automatic one does; this keeps the working copy
            // in step with it.
            c->workingAreas = !c->workingAreas;
            return 1;
        case kHelpButton:
            if (HVCallerInstance* caller = HVGetCallerInstancePtr())
                caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kHelpId);
            return 1;
        default:
            return 0;
        }
    }
    case plat::WM_SYSCOMMAND:
        if (HvibImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

bool OptionStep(HvibImportContext* c) {
    auto read = [&](unsigned key, int32_t fallback) {
        return HviReadOptionInt(c, HVI_STR_SECTION, key, fallback);
    };
    const bool defaults = read(HVI_KEY_DEFAULTS, 0) != 0;
    // With Defaults set, an option is read only if the caller gave it explicitly; otherwise it
    // keeps the context's initial value of false or zero.
    if (!defaults || HviOptionGivenById(c, kKeyAreasToCurves))
        c->areasToCurves = read(kKeyAreasToCurves, 0) != 0;
    if (!defaults || HviOptionGivenById(c, kKeyPrimaryIdField))
        c->primaryIdField = read(kKeyPrimaryIdField, 0);
    if (!defaults || HviOptionGivenById(c, kKeySecondaryIdField))
        c->secondaryIdField = read(kKeySecondaryIdField, 0);
    if (c->flags & HviRequestFlag::OptionsDialog) {
        // With named lists requested, the dialog without ID fields is shown, and the field numbers
        // read above stay in force.
        const char* name = (c->flags & HviRequestFlag::AttributeIds) ? "IMPOPTIONSDLG2" : "IMPOPTIONSDLG";
        if (plat::DialogBoxParam(HviModule(), name, c->instance->ownerWindow, OptionsDialogProc,
                                 plat::LPARAM(c)) != 1)
            return false;
    }
    // Reached after the dialog was confirmed or not requested, so the stored values include the
    // user's choices and a cancelled dialog writes nothing.
    if (read(HVI_KEY_FORGET_OPTIONS, 0) == 0) {
        HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyAreasToCurves, c->areasToCurves);
        HviWriteProfileString(c, HVI_STR_SECTION, kKeyPrimaryIdField,
                              std::to_string(c->primaryIdField).c_str());
        HviWriteProfileString(c, HVI_STR_SECTION, kKeySecondaryIdField,
                              std::to_string(c->secondaryIdField).c_str());
    }
    return true;
}

// Looks at the signature and the first record's offset alone; damage further on does not change
// the answer.
bool FormatTest(HvibImportContext* c) {
    if (!HviRawOpen(c, 0))
        return false;
    const bool ours = CheckHeader(c);
    HviRawClose(c);
    return ours;
}

int32_t Prepare(HvibImportContext* c) {
    // Must happen before the reference pass, as DeliverHeader takes any type other than 999 for a
    // projection found in the file.
    c->projection.Type = Geoxform::ProjType(999);
    return PreScan(c);
}

// Returns the point arrays that ReadGeoref allocated; the other members free themselves.
void Release(HvibImportContext* c) {
    HviFreeHeaderGeoref(&c->georef);
}

} // namespace hvi

const HviFilterDescriptor kHviFilter = {
    .moduleId = hvi::kModuleId,
    .capabilities = 16383,
    .version = hvi::kVersion,
    .context = HviContextOf<hvi::HvibImportContext>,
    .steps = {.prepare = HviStep<hvi::Prepare>,
              .options = HviDialogOptions<hvi::OptionStep>,
              .test = HviStep<hvi::FormatTest>,
              .import = HviStep<hvi::ImportPass>,
              .release = HviStep<hvi::Release>},
    .resources = {hvi::kStrings, std::size(hvi::kStrings), hvi::kResources, std::size(hvi::kResources)},
};
