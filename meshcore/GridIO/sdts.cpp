// SDTS raster profile transfers: a set of ISO 8211 module files sharing one
// name stem, the last four characters before the extension naming the
// module (IDEN, IREF, LDEF, XREF, SPDM, DDOM, DDSH and the cells, CEL0).
// The cell module holds one record per row, from the north down, each with
// the row's big-endian values in one subfield.
#include "ForeignIO.h"
#include "GridIO.h"
#include "SdtsModule.h"

#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Endian.h>
#include <platform/base/Numbers.h>

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace grd {

namespace {

// Turns an SDTS raster transfer into a CGrid, its bare geometry or a text description. Those three
// entries first fill an SdtsRasterHeader, whose Read runs one step per header module, each through
// a CSdtsModule of its own. The cells are then read strictly forward, one ReadRecord per row, with
// RowCells locating the values and DecodeCell converting them. The cell format accepted from DDSH
// governs every later byte count and decode, so the header has to be complete before the cells are
// touched. Failures travel up as false, and the report flags let probing callers stay quiet.
constexpr int kErrMissingSubfield = 25032;
constexpr int kErrCorrupt = 25033;
constexpr int kErrNoData = 25034;
constexpr int kErrUnknownCode = 25035;
constexpr int kErrCellType = 25036;
constexpr size_t kTextBytes = 1024;

// The cell formats and the bytes of one value.
struct CellFormat {
    const char* name;
    int bytes;
};
constexpr CellFormat kCellFormats[] = {{"BI16", 2}, {"BI32", 4}, {"BFP32", 4}};

// Doubles as the test for a supported format: 0 means the name is not in the table. The match is
// exact, so case and trailing blanks count.
int CellBytes(const std::string& format) {
    for (const CellFormat& f : kCellFormats)
        if (format == f.name)
            return f.bytes;
    return 0;
}

// The format must already have passed CellBytes, because whatever is not BI16 or BI32 is decoded
// as a 4-byte float.
double DecodeCell(const std::string& format, const uint8_t* b) {
    if (format == "BI16")
        return plat::ReadBEInt16(b);
    // The cast restores the sign: the bytes FF FF FF FE are read as 4294967294 and become -2.
    if (format == "BI32")
        return static_cast<int32_t>(plat::ReadBE32(b));
    uint32_t bits = plat::ReadBE32(b);
    float f;
    // The bits are copied, not converted: 0x3F800000 must become 1.0, where a cast of the integer
    // would give 1065353216.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// ---- one module file ----

const char* CopySubfieldText(const char* p, const char* end, std::string& out) {
    // Text passes through a fixed buffer whose size is handed to the copy, which bounds how much
    // of a subfield can reach the string. The returned position lets a caller walk on to the
    // following subfield, as ReadSpdm does for the corners.
    char buffer[kTextBytes];
    const char* next = Iso8211CopySubfield(p, end, buffer, int(kTextBytes));
    out = buffer;
    return next;
}

// The base is value-initialized first because Open begins with Close, which must not meet
// indeterminate reader fields. A constructor cannot return false, so a failed open is reported and
// then thrown as the int -1; code that wants a bool default-constructs and calls Open.
CSdtsModule::CSdtsModule(const char* path) : Iso8211Reader{} {
    if (!Open(path, true))
        throw -1;
}

// Drops whatever module was open before, so after a failure the object no longer serves the
// earlier file.
bool CSdtsModule::Open(const char* modulePath, bool report) {
    Close();
    // The reader keeps the path in a fixed buffer: a longer one is refused
    // rather than cut to the name of some other file.
    const size_t length = std::strlen(modulePath);
    // Equality is refused too, since the terminating zero needs a byte of its own: a 256-byte
    // buffer would take at most 255 characters.
    if (length >= sizeof path) {
        std::memset(path, 0, sizeof path);
        return report ? GRD_REPORT_ERROR(kErrCannotOpen, modulePath) : false;
    }
    // Iso8211Open is given only the reader, so the path has to be in place before the call. The
    // extra byte copied is the terminator.
    std::memcpy(path, modulePath, length + 1);
    const int code = Iso8211Open(this);
    if (code == ISO8211_OK)
        return true;
    return report ? ReportCode(code) : false;
}

// The transfer path may name one of the set's modules; the sibling lookup supplies the path of the
// one wanted. The report flag applies to opening the file that was found.
bool CSdtsModule::OpenModule(const char* transferPath, const char* moduleName, bool report) {
    std::string modulePath;
    if (!FindModuleSibling(transferPath, moduleName, modulePath))
        return false;
    return Open(modulePath.c_str(), report);
}

// Moves to the next record, after which the Find and Get methods look in that one. With report
// false, running out of records and a damaged file both come back as plain false.
bool CSdtsModule::ReadRecord(bool report) {
    const int code = Iso8211ReadRecord(this);
    if (code == ISO8211_OK)
        return true;
    return report ? ReportCode(code) : false;
}

// Locates a subfield of the current record. The three outputs are meaningful only when this
// returns true, and they refer to the reader's own record data, so use them before the next
// ReadRecord or Close.
bool CSdtsModule::FindSubfield(const char* tag, const char* name, const char*& data, const char*& fieldEnd,
                               const Iso8211Subfield*& subfield) {
    int i = 0, j = 0;
    if (!Iso8211FindSubfield(this, tag, name, &i, &j))
        return false;
    const Iso8211Field* field = Iso8211GetField(this, i);
    subfield = Iso8211GetSubfield(this, i, j);
    data = Iso8211GetSubfieldData(this, i, j);
    if (field == nullptr || subfield == nullptr || data == nullptr)
        return false;
    // This is the end of the whole field, not of the one subfield. That lets callers step through
    // repeated values, such as a row of cells or four corner pairs, from a single lookup.
    fieldEnd = drBuffer + field->position + field->length;
    return true;
}

// Gives the getters one failure path: it returns false in either case and adds a message only when
// asked.
bool CSdtsModule::Missing(const char* tag, const char* name, bool report) {
    return report ? GRD_REPORT_ERROR(kErrMissingSubfield, tag, name, path, errorOffset) : false;
}

// When the subfield is absent, out keeps its earlier value. The header steps rely on this for
// optional items, whose defaults simply stay.
bool CSdtsModule::GetString(const char* tag, const char* name, std::string& out, bool report) {
    const char *data, *end;
    const Iso8211Subfield* s;
    if (!FindSubfield(tag, name, data, end, s))
        return Missing(tag, name, report);
    CopySubfieldText(data, end, out);
    return true;
}

// Accepts the two encodings an integer may have, chosen by the format the module itself declares
// for the subfield.
bool CSdtsModule::GetInt(const char* tag, const char* name, int& out, bool report) {
    const char *data, *end;
    const Iso8211Subfield* s;
    if (!FindSubfield(tag, name, data, end, s))
        return Missing(tag, name, report);
    // The length test keeps the 4-byte read inside the field. A shorter binary field falls through
    // to the text route.
    if (strcasecmp(s->format, "B(32)") == 0 && end - data >= 4) {
        out = static_cast<int32_t>(plat::ReadBE32(reinterpret_cast<const uint8_t*>(data)));
        return true;
    }
    std::string text;
    CopySubfieldText(data, end, text);
    // Text that does not start with a number is treated as a missing subfield, so callers have one
    // failure to handle.
    return plat::ScanC(text.c_str(), "%d", &out) == 1 ? true : Missing(tag, name, report);
}

// Reads numbers from text only; unlike GetInt it has no binary branch.
bool CSdtsModule::GetDouble(const char* tag, const char* name, double& out, bool report) {
    const char *data, *end;
    const Iso8211Subfield* s;
    if (!FindSubfield(tag, name, data, end, s))
        return Missing(tag, name, report);
    std::string text;
    CopySubfieldText(data, end, text);
    return plat::ScanC(text.c_str(), "%lf", &out) == 1 ? true : Missing(tag, name, report);
}

// Turns a reader code into a message and false. The not-open and bad-index codes mean the calls
// were made in the wrong order or with a wrong index, which is no property of the file, so they
// throw instead of being reported.
bool CSdtsModule::ReportCode(int code) {
    switch (code) {
    case ISO8211_NO_RECORD:
        return GRD_REPORT_ERROR(kErrNoData);
    case ISO8211_BAD_FORMAT:
        return GRD_REPORT_ERROR(kErrCorrupt, path, errorOffset);
    case ISO8211_NOT_OPEN:
    case ISO8211_BAD_INDEX:
        GRD_THROW_ERROR(-1);
    case ISO8211_NO_MEMORY:
        return GRD_REPORT_ERROR(kErrNoMemory);
    case ISO8211_SHORT_READ:
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    case ISO8211_CANNOT_OPEN:
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    default:
        return GRD_REPORT_ERROR(kErrUnknownCode, code, path, errorOffset);
    }
}

namespace {

// ---- the transfer's header ----

struct SdtsRasterHeader {
    // The fields are filled by the Read steps; the initial values matter for what a transfer may
    // leave out, such as the zone and the corners.
    std::string title, dataId, mapDate, profileId;
    int nRow = 0, nCol = 0;
    double xSpacing = 0, ySpacing = 0;
    double cornerX[4] = {}, cornerY[4] = {};
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double zMin = 0, zMax = 0;
    std::string zUnits, cellFormat, refSystem;
    int zone = 0;
    std::string horzDatum, vertDatum, comment;
    double voidValue = -32767, fillValue = -32766;
    double xOrigin = 0, yOrigin = 0, xScale = 1, yScale = 1;

    bool Read(const char* path);
    void ComputeLimits();
    bool ScanZLimits(const char* path);
    // Compares exactly. Whole-number markers such as -32767 are held without rounding by the
    // integer cells, by a float and by a double, so they match after decoding.
    bool IsMissing(double v) const { return v == voidValue || v == fillValue; }

private:
    bool ReadIden(CSdtsModule& m, const char* path);
    bool ReadIref(CSdtsModule& m, const char* path);
    bool ReadLdef(CSdtsModule& m, const char* path);
    bool ReadXref(CSdtsModule& m, const char* path);
    bool ReadSpdm(CSdtsModule& m, const char* path);
    bool ReadDdom(CSdtsModule& m, const char* path);
    bool ReadDdsh(CSdtsModule& m, const char* path);
};

// The number at the start of a corner coordinate's text; 0 when there is none.
double LeadingNumber(const std::string& text) {
    double value = 0;
    return plat::ScanC(text.c_str(), "%lf", &value) == 1 ? value : 0;
}

// Used by the steps that need a single record. DDOM is the exception, since its values are spread
// over four.
bool OpenFirstRecord(CSdtsModule& m, const char* path, const char* module) {
    return m.OpenModule(path, module, true) && m.ReadRecord(true);
}

// The module and its first record must exist, but its texts are descriptive only, so a missing one
// is left empty without a message.
bool SdtsRasterHeader::ReadIden(CSdtsModule& m, const char* path) {
    if (!OpenFirstRecord(m, path, "IDEN"))
        return false;
    m.GetString("IDEN", "TITL", title, false);
    m.GetString("IDEN", "DAID", dataId, false);
    m.GetString("IDEN", "MPDT", mapDate, false);
    m.GetString("IDEN", "PRID", profileId, false);
    return true;
}

// The chain stops at the first absent value, so one message is given and the later members keep
// their defaults.
bool SdtsRasterHeader::ReadIref(CSdtsModule& m, const char* path) {
    return OpenFirstRecord(m, path, "IREF") && m.GetDouble("IREF", "XHRS", xSpacing, true) &&
           m.GetDouble("IREF", "YHRS", ySpacing, true) && m.GetDouble("IREF", "SFAX", xScale, true) &&
           m.GetDouble("IREF", "SFAY", yScale, true) && m.GetDouble("IREF", "XORG", xOrigin, true) &&
           m.GetDouble("IREF", "YORG", yOrigin, true);
}

bool SdtsRasterHeader::ReadLdef(CSdtsModule& m, const char* path) {
    if (!OpenFirstRecord(m, path, "LDEF") || !m.GetInt("LDEF", "NROW", nRow, true) ||
        !m.GetInt("LDEF", "NCOL", nCol, true))
        return false;
    // Every later count and allocation follows these two.
    if (!DimensionsFit(nRow, nCol))
        return GRD_REPORT_ERROR(kErrCorrupt, m.path, m.recordOffset);
    return true;
}

// Only the reference system's name is required, because it selects how limits are computed and
// which units are shown. The other items are looked up quietly.
bool SdtsRasterHeader::ReadXref(CSdtsModule& m, const char* path) {
    if (!OpenFirstRecord(m, path, "XREF") || !m.GetString("XREF", "RSNM", refSystem, true))
        return false;
    m.GetInt("XREF", "ZONE", zone, false);
    m.GetString("XREF", "HDAT", horzDatum, false);
    m.GetString("VATT", "*VDAT", vertDatum, false);
    m.GetString("XREF", "COMT", comment, false);
    return true;
}

bool SdtsRasterHeader::ReadSpdm(CSdtsModule& m, const char* path) {
    if (!OpenFirstRecord(m, path, "SPDM"))
        return false;
    const char *p, *end;
    const Iso8211Subfield* s;
    // The name is tried with and without the asterisk that marks a repeating subfield.
    if (!m.FindSubfield("DMSA", "*X", p, end, s) && !m.FindSubfield("DMSA", "X", p, end, s))
        return true; // no corners: they stay 0
    std::string text;
    // The values alternate X, Y for four corners, so p has to advance after each copy. Reading
    // both from the same position would give every corner equal coordinates.
    for (int k = 0; k < 4; ++k) {
        p = CopySubfieldText(p, end, text);
        cornerX[k] = LeadingNumber(text);
        p = CopySubfieldText(p, end, text);
        cornerY[k] = LeadingNumber(text);
    }
    return true;
}

bool SdtsRasterHeader::ReadDdom(CSdtsModule& m, const char* path) {
    if (!m.OpenModule(path, "DDOM", true))
        return false;
    // The meaning of a record depends on its position alone: void value, fill value, minimum,
    // maximum. Reordering this array would swap them silently.
    double* const targets[] = {&voidValue, &fillValue, &zMin, &zMax};
    for (double* target : targets)
        if (!m.ReadRecord(true) || !m.GetDouble("DDOM", "DVAL", *target, true))
            return false;
    return true;
}

// Checking the format here is what lets RowCells and DecodeCell assume a known one. The unit is
// lowercased for display.
bool SdtsRasterHeader::ReadDdsh(CSdtsModule& m, const char* path) {
    if (!OpenFirstRecord(m, path, "DDSH"))
        return false;
    m.GetString("DDSH", "UNIT", zUnits, true); // reported when missing, but not needed
    for (char& c : zUnits)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!m.GetString("DDSH", "FMT", cellFormat, true))
        return false;
    if (CellBytes(cellFormat) == 0)
        return GRD_REPORT_ERROR(kErrCellType, cellFormat.c_str());
    return true;
}

// Runs the steps in turn and stops at the first that fails. The limits come after the loop because
// they need the spacing from IREF, the reference system from XREF and the corners from SPDM.
bool SdtsRasterHeader::Read(const char* path) {
    using Step = bool (SdtsRasterHeader::*)(CSdtsModule&, const char*);
    constexpr Step kSteps[] = {&SdtsRasterHeader::ReadIden, &SdtsRasterHeader::ReadIref,
                               &SdtsRasterHeader::ReadLdef, &SdtsRasterHeader::ReadXref,
                               &SdtsRasterHeader::ReadSpdm, &SdtsRasterHeader::ReadDdom,
                               &SdtsRasterHeader::ReadDdsh};
    for (Step step : kSteps) {
        // A new module object per step keeps one step's open file and record from being seen by
        // the next.
        CSdtsModule m;
        if (!(this->*step)(m, path))
            return false;
    }
    ComputeLimits();
    // A header may carry the void or fill marker in place of a Z limit. Taken literally, -32767
    // would become the grid's minimum, so the cells are scanned instead. The markers are known by
    // now from DDOM.
    if (IsMissing(zMin) || IsMissing(zMax))
        return ScanZLimits(path);
    return true;
}

void SdtsRasterHeader::ComputeLimits() {
    CornerLimits l = ComputeCornerLimits(cornerX, cornerY, xSpacing, ySpacing, refSystem == "UTM");
    xMin = l.xMin, xMax = l.xMax, yMin = l.yMin, yMax = l.yMax;
}

// Tries the usual name quietly and reports only when the alternative fails as well.
bool OpenCells(CSdtsModule& m, const char* path) {
    return m.OpenModule(path, "CEL0", false) || m.OpenModule(path, "CELL", true);
}

// The values of the current cell record. A record without them fails
// quietly; one holding fewer than a row of them is damage.
bool RowCells(CSdtsModule& m, const SdtsRasterHeader& h, const uint8_t*& cells) {
    const char *data, *end;
    const Iso8211Subfield* s;
    if (!m.FindSubfield("CVLS", "*ELEVATION", data, end, s))
        return false;
    int64_t available = end - data;
    // The field's length can include its terminator byte, which is no part of the values. For 3
    // columns of BI16, a 7-byte field ending in it leaves the 6 bytes needed.
    if (available > 0 && end[-1] == ISO8211_FT)
        --available;
    if (available < int64_t(h.nCol) * CellBytes(h.cellFormat))
        return GRD_REPORT_ERROR(kErrCorrupt, m.path, m.recordOffset);
    cells = reinterpret_cast<const uint8_t*>(data);
    return true;
}

// Finds the Z limits by reading every row once, through a module of its own, so a later reader
// starts again at the first record.
bool SdtsRasterHeader::ScanZLimits(const char* path) {
    if (nRow < 1)
        return true;
    CSdtsModule m;
    if (!OpenCells(m, path))
        return false;
    const int bytes = CellBytes(cellFormat);
    // The inverted start values make the first real value set both limits, which is why the two
    // tests below are independent and not an else-if.
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int r = 0; r < nRow; ++r) {
        const uint8_t* cells;
        if (!m.ReadRecord(true) || !RowCells(m, *this, cells))
            return false;
        for (int c = 0; c < nCol; ++c) {
            double v = DecodeCell(cellFormat, cells + size_t(c) * size_t(bytes));
            if (IsMissing(v))
                continue;
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
    }
    // If every cell is missing, lo is still above hi and the header's limits are left as they
    // were.
    if (lo <= hi)
        zMin = lo, zMax = hi;
    return true;
}

} // namespace

// ---- the grid file entries ----

bool IsSdtsRasterFile(const GridProbe& probe) {
    CSdtsModule iden;
    if (!iden.OpenModule(probe.path, "IDEN", false))
        return false;
    iden.Close();
    CSdtsModule ddsh;
    std::string format;
    return ddsh.OpenModule(probe.path, "DDSH", false) && ddsh.ReadRecord(false) &&
           ddsh.GetString("DDSH", "FMT", format, false) && CellBytes(format) != 0;
}

// The grid is changed only after the whole header has been read, so a failure leaves it untouched.
// No nodes are allocated, though the cells may be scanned for Z limits.
bool GetSdtsGeometry(const char* path, CGrid& grid) {
    SdtsRasterHeader h;
    if (!h.Read(path))
        return false;
    grid.SetNCol(h.nCol);
    grid.SetNRow(h.nRow);
    grid.SetXMin(h.xMin);
    grid.SetXMax(h.xMax);
    grid.SetYMin(h.yMin);
    grid.SetYMax(h.yMax);
    grid.SetZMin(h.zMin);
    grid.SetZMax(h.zMax);
    return true;
}

// Takes the path from the grid itself and reads the whole raster, or the rows and columns chosen
// by sub.
bool ReadSdtsGrid(CGrid& grid, const CGrid::SubGrid* sub) {
    const std::string path = grid.GetFileName();
    SdtsRasterHeader h;
    if (!h.Read(path.c_str()))
        return false;
    KeptNodes kept(sub, h.nRow, h.nCol);
    // With xMin 500000, spacing 30, firstCol 10, colStep 2 and 5 kept columns, the limits become
    // 500300 and 500300 + 4 * 2 * 30 = 500540.
    const double xMin = h.xMin + kept.firstCol * h.xSpacing;
    const double yMin = h.yMin + kept.firstRow * h.ySpacing;
    grid.SetXMin(xMin);
    grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * h.xSpacing);
    grid.SetYMin(yMin);
    grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * h.ySpacing);
    CSdtsModule m;
    if (!OpenCells(m, path.c_str()))
        return false;
    const int bytes = CellBytes(h.cellFormat);
    // The header's counts come from another module than the cells: a cell
    // module too short for the rows to be read is damage, found before the
    // nodes are allocated.
    if (Iso8211GetFileSize(&m) < int64_t(h.nRow - kept.firstRow) * h.nCol * bytes)
        return GRD_REPORT_ERROR(kErrCorrupt, m.path, m.recordOffset);
    grid.Allocate(kept.rows, kept.cols);

    CProgress progress(ReadingCaption(GetFileNamePart(path.c_str())).c_str(), 3, 300);
    // Records run from the north: the first is the file's top row.
    for (int r = h.nRow - 1; r >= kept.firstRow; --r) {
        if (!progress.SetProgress(h.nRow - 1 - r, h.nRow - kept.firstRow))
            return false;
        // Read before the row is tested: a skipped row must still consume its record, or later
        // values would land in the wrong rows.
        if (!m.ReadRecord(true))
            return false;
        // With 10 rows, firstRow 2, lastRow 8 and rowStep 3, r runs from 9 down to 2 and keeps 8,
        // 5 and 2, which become grid rows 2, 1 and 0.
        if (r > kept.lastRow || (r - kept.firstRow) % kept.rowStep != 0)
            continue;
        const uint8_t* cells;
        if (!RowCells(m, h, cells))
            return false;
        const int row = (r - kept.firstRow) / kept.rowStep;
        for (int j = 0; j < kept.cols; ++j) {
            const int c = kept.firstCol + j * kept.colStep;
            double v = DecodeCell(h.cellFormat, cells + size_t(c) * size_t(bytes));
            // Void and fill cells both become the grid's own blank value, so the file's markers do
            // not survive as heights.
            grid.SetNode(row, j, h.IsMissing(v) ? grid.GetBlankVal() : v);
        }
    }
    m.Close();
    // The limits are taken from the stored nodes, since a sub-grid can span less than the header
    // says.
    grid.UpdateZLimits();
    return true;
}

bool GetSdtsInfo(const char* path, std::string& text) {
    SdtsRasterHeader h;
    if (!h.Read(path))
        return false;
    const bool utm = h.refSystem == "UTM";
    std::string reference = h.refSystem;
    // The argument comes from the header, not from reference, which is the string being written. A
    // zone of 13 gives "UTM, Zone 13".
    if (utm)
        FormatString(reference, "%s, Zone %d", h.refSystem.c_str(), h.zone);
    const char* unit = utm ? "meters" : "degrees";
    // The arguments must keep the order and types of the format: each spacing is followed by its
    // unit, each Z limit by zUnits, and the corners come as X, Y pairs.
    return FormatInfo(
        text,
        "Name:\t%s\r\nTitle:\t%s\r\nID:\t%s\r\nProfile ID:\t%s\r\n\r\nSize:\t%d rows x %d "
        "columns\r\nSpacing:\tX=%.12lG %s\tY=%.12lG %s\r\n\r\nRef System:\t%s\r\nHorz Datum:\t%s\r\nVert "
        "Datum:\t%s, %s\r\nxMin:\t%.12lG\txMax:\t%.12lG\r\nyMin:\t%.12lG\tyMax:\t%.12lG\r\nzMin:\t%.12lG "
        "%s\tzMax:\t%.12lG %s\r\n\r\nCorners:\t%.12lG\t%.12lG\r\n\t%.12lG\t%.12lG\r\n\t%.12lG\t%.12lG\r\n\t%."
        "12lG\t%.12lG\r\n\r\nVoid Value:\t%.12lG\r\nFill Value:\t%.12lG\r\nCell Type:\t%s",
        path, h.title.c_str(), h.dataId.c_str(), h.profileId.c_str(), h.nRow, h.nCol, h.xSpacing, unit,
        h.ySpacing, unit, reference.c_str(), h.horzDatum.c_str(), h.vertDatum.c_str(), h.comment.c_str(),
        h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zUnits.c_str(), h.zMax, h.zUnits.c_str(), h.cornerX[0],
        h.cornerY[0], h.cornerX[1], h.cornerY[1], h.cornerX[2], h.cornerY[2], h.cornerX[3], h.cornerY[3],
        h.voidValue, h.fillValue, h.cellFormat.c_str());
}

} // namespace grd
