// The datum table, its queries, the check of a conversion record and the
// conversion handles.
#include "DatumInternal.h"

#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>

#include <platform/base/StringTable.h>

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace Geoxform {

// Looks datums up in one static table, checks conversion records and wraps accepted ones in heap
// handles. The queries scan the table row by row until the DATUM_TYPE_NONE row and take the first
// match, so row order decides between duplicates. A record reaches a handle only through
// DatCreateDatum, which runs DatCheckParams first and then keeps its own copy. CDatumTransform
// owns one such handle and duplicates it by creating a new one from the stored record.
plat::ModuleHandle GeoxformModule();

namespace {

// The DATUM_TYPE_NONE row ends each scan and must stay last; a row placed after it would never be
// found.
const DatumTableEntry kDatumTable[] = {
#include "DatumTable.inc"
    {DATUM_TYPE_NONE, 0, "null", 6, 50, 0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr const char* kUserDefinedName = "User Defined";
// SetMessage tells LoadString that the text buffer holds one more than this, so a buffer given to
// DatCheckParams needs room for 259 characters.
constexpr int kMessageLimit = 258;
constexpr double kShiftLimit = 1.7014117331926443e38;
constexpr int kNullRecord = 998;

struct CheckFailure {
    int code;
    int messageId;
};

bool InRange(double v, double lo, double hi) {
    return v >= lo && v <= hi; // false for NaN
}

// The checks of one record; {0, 0} when it is acceptable.
CheckFailure CheckRecord(const DATUM2WGS84& p) {
    const int method = p.Method;
    if (method < 0 || method > 5 || method == DATUM_USER)
        return {3, 20262};
    // These methods are accepted before the ellipsoid, meridian and shifts are looked at, so those
    // fields may hold anything.
    if (method == DATUM_NONE || method == DATUM_NADCON || method == DATUM_MRE)
        return {0, 0};
    if (p.Ellipsoid < 0 || p.Ellipsoid > 49)
        return {4, 20263};
    // Ellipsoid 0 takes its shape from the record itself. The comparisons are negated so that a
    // NaN radius or flattening is refused too.
    if (p.Ellipsoid == 0) {
        if (!(p.MajorRadius > 0))
            return {13, 20249};
        if (!(p.Flattening >= 0 && p.Flattening < 1))
            return {14, 20250};
    }
    if (!InRange(p.PrimeMeridian, -180, 180))
        return {5, 20264};
    // The index picks both code and message: a bad dY is i = 1, giving code 7 and message 20266.
    const double shifts[] = {p.dX, p.dY, p.dZ};
    for (int i = 0; i < 3; ++i)
        if (!InRange(shifts[i], -kShiftLimit, kShiftLimit))
            return {6 + i, 20265 + i};
    // Molodensky records stop here, so their rotations are not checked.
    if (method == DATUM_MOLODENSKY)
        return {0, 0};
    const double rotations[] = {p.rX, p.rY, p.rZ};
    for (int i = 0; i < 3; ++i)
        if (!InRange(rotations[i], -3600, 3600))
            return {9 + i, 20268 + i};
    return {0, 0};
}

void SetMessage(char* text, int messageId) {
    if (!text)
        return;
    if (plat::LoadString(GeoxformModule(), static_cast<unsigned>(messageId), text, kMessageLimit + 1) == 0)
        std::strcpy(text, "Unable to load error message text!");
}

// The code is passed apart from the failure because a target record returns a shifted code while
// sharing the message of the source record.
int Fail(const CheckFailure& failure, int code, char* text, bool report) {
    SetMessage(text, failure.messageId);
    if (report)
        ProjReportError("hvDatum", __LINE__, failure.messageId, nullptr);
    return code;
}

} // namespace

const DatumTableEntry* DatumTableRows() {
    return kDatumTable;
}

const DatumTableEntry* DatFindRow(DatumType type) {
    for (const DatumTableEntry* row = kDatumTable; row->Type != DATUM_TYPE_NONE; ++row)
        if (row->Type == type)
            return row;
    return nullptr;
}

// Fills the record from the first acceptable row but leaves MajorRadius and Flattening as they
// were; DatGetDatumParams adds those. On failure nothing is written.
bool DatLookupParams(DatumType type, DATUM2WGS84* params, bool forTarget) {
    for (const DatumTableEntry* row = kDatumTable; row->Type != DATUM_TYPE_NONE; ++row) {
        if (row->Type != type)
            continue;
        // A refused row does not end the search, so a later row of the same type with another
        // method can still serve as target.
        if (forTarget && (row->Method == DATUM_MRE || row->Method == DATUM_NADCON))
            continue;
        params->Method = static_cast<DatumMethod>(row->Method);
        params->bReversed = 0;
        params->Ellipsoid = row->Ellipsoid;
        params->PrimeMeridian = row->PrimeMeridian;
        params->dX = row->dX;
        params->dY = row->dY;
        params->dZ = row->dZ;
        params->rX = row->rX;
        params->rY = row->rY;
        params->rZ = row->rZ;
        params->Scale = row->Scale;
        return true;
    }
    return false;
}

int DatCheckParams(const DATUMXFORM* xform, char* text, bool report) {
    if (text)
        *text = '\0';
    if (!xform) {
        if (text)
            std::strcpy(text, "NULL Pointer to datum parameters");
        return kNullRecord;
    }
    // Type 0 means the record carried in the xform describes the datum. Types 1 to 243 go without
    // a record check.
    if (xform->SourceType < 0 || xform->SourceType > 243)
        return Fail({1, 20260}, 1, text, report);
    if (xform->TargetType < 0 || xform->TargetType > 243)
        return Fail({2, 20261}, 2, text, report);
    if (xform->SourceType == 0) {
        const CheckFailure f = CheckRecord(xform->SourceParams);
        if (f.code)
            return Fail(f, f.code, text, report);
    }
    // Target failures are moved up by 12 to keep them apart from source ones: a bad method is 3
    // for the source and 15 for the target, just past the highest source code, 14.
    if (xform->TargetType == 0) {
        const CheckFailure f = CheckRecord(xform->TargetParams);
        if (f.code)
            return Fail(f, f.code + 12, text, report);
    }
    return 0;
}

// Failed checks are reported but no text is returned, so a caller who wants the wording calls
// DatCheckParams itself. Null stands for a missing record, a refused one or lack of memory.
HDATUM DatCreateDatum(const DATUMXFORM* xform) {
    if (!xform || DatCheckParams(xform, nullptr, true) != 0)
        return nullptr;
    auto* handle = new (std::nothrow) DatumHandle;
    if (!handle)
        return nullptr;
    std::memcpy(&handle->xform, xform, sizeof(DATUMXFORM));
    return handle;
}

// Deleting a null handle does nothing, which lets CDatumTransform::Delete run on an empty object.
void DatDeleteDatum(HDATUM datum) {
    delete datum;
}

bool DatHadUnplottables(HDATUM datum) {
    return datum && datum->xform.bUnplottables != 0;
}

bool DatGetHandleInfo(HDATUM datum, DATUMXFORM* xform) {
    if (!datum || !xform)
        return false;
    std::memcpy(xform, &datum->xform, sizeof(DATUMXFORM));
    return true;
}

void DatGetDatumName(DatumType type, char* name) {
    if (!name)
        return;
    // Type 0 is answered before the table, mirroring DatGetDatumFromName. An unknown type yields
    // an empty name, and the caller's buffer must fit the longest name in the table.
    if (type == 0) {
        std::strcpy(name, kUserDefinedName);
        return;
    }
    const DatumTableEntry* row = DatFindRow(type);
    std::strcpy(name, row ? row->Name : "");
}

bool DatGetDatumFromName(DatumType* type, const char* name) {
    if (!type || !name)
        return false;
    if (strcasecmp(name, kUserDefinedName) == 0) {
        *type = 0;
        return true;
    }
    for (const DatumTableEntry* row = kDatumTable; row->Type != DATUM_TYPE_NONE; ++row) {
        if (strcasecmp(name, row->Name) == 0) {
            *type = row->Type;
            return true;
        }
    }
    return false;
}

bool DatGetDatumPOSCNumber(DatumType type, int* code) {
    if (type == 0)
        return false;
    // A POSCNumber of 0 marks a row without a code. The code pointer may be null when the caller
    // only asks whether one exists.
    const DatumTableEntry* row = DatFindRow(type);
    if (!row || row->POSCNumber == 0)
        return false;
    if (code)
        *code = row->POSCNumber;
    return true;
}

bool DatGetDatumFromPOSCNumber(DatumType* type, int code) {
    if (!type || code == 0)
        return false;
    for (const DatumTableEntry* row = kDatumTable; row->Type != DATUM_TYPE_NONE; ++row) {
        if (row->POSCNumber == code) {
            *type = row->Type;
            return true;
        }
    }
    return false;
}

bool DatReversible(DatumType type) {
    const DatumTableEntry* row = type == 0 ? nullptr : DatFindRow(type);
    return row &&
           (row->Method == DATUM_NONE || row->Method == DATUM_BURSA_WOLF || row->Method == DATUM_MOLODENSKY);
}

// Looks the datum up as a target, so a type listed only with the MRE or NADCON method fails here
// even though DatGetDatumMethod finds it.
bool DatGetDatumParams(DatumType type, DATUM2WGS84* params) {
    if (!params || type <= 0 || type > 243)
        return false;
    if (!DatLookupParams(type, params, true))
        return false;
    if (params->Ellipsoid != 0) {
        params->MajorRadius = EllipsoidRadius(params->Ellipsoid);
        params->Flattening = EllipsoidFlattening(params->Ellipsoid);
    }
    return true;
}

bool DatGetDatumMethod(DatumType type, DatumMethod* method) {
    if (!method || type < 0 || type > 243)
        return false;
    const DatumTableEntry* row = DatFindRow(type);
    if (!row)
        return false;
    *method = static_cast<DatumMethod>(row->Method);
    return true;
}

int DatNumDatums() {
    return kNumDatumTypes;
}

CDatumTransform::CDatumTransform(const DATUMXFORM* xform) : m_hDatum(DatCreateDatum(xform)) {}

// Copying runs the checks and the allocation again, so the copy can end up empty when the original
// is not.
CDatumTransform::CDatumTransform(const CDatumTransform& other)
    : m_hDatum(other.m_hDatum ? DatCreateDatum(&other.m_hDatum->xform) : nullptr) {}

CDatumTransform& CDatumTransform::operator=(const CDatumTransform& other) {
    // Without this test, self-assignment would free the very record it is about to copy.
    if (this != &other) {
        Delete();
        if (other.m_hDatum)
            m_hDatum = DatCreateDatum(&other.m_hDatum->xform);
    }
    return *this;
}

CDatumTransform::~CDatumTransform() {
    Delete();
}

bool CDatumTransform::Create(const DATUMXFORM* xform) {
    Delete();
    m_hDatum = DatCreateDatum(xform);
    return m_hDatum != nullptr;
}

void CDatumTransform::Delete() {
    DatDeleteDatum(m_hDatum);
    // Clearing the pointer keeps the destructor from freeing the handle a second time after an
    // explicit Delete or a failed Create.
    m_hDatum = nullptr;
}

bool CDatumTransform::Convert(DATUMPOINT* points, int count) {
    return DatConvertDatum(m_hDatum, points, count);
}

bool CDatumTransform::HadUnplottables() const {
    return DatHadUnplottables(m_hDatum);
}

bool CDatumTransform::GetInfo(DATUMXFORM* xform) const {
    return DatGetHandleInfo(m_hDatum, xform);
}

} // namespace Geoxform
