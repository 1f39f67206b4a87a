// The archive record of a math text, which the template library and the
// "HVMathTextCF" clipboard format carry. Records come from files and other
// programs, so a reader checks what it is given: the version of every array
// (it governs that array's own elements), counts and string lengths against
// the bytes left, the depth of nesting, element kinds and codes, and every
// double; a damaged record throws CArchiveException and nothing of it is
// kept.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>

namespace hvc {

namespace {

// The fewest bytes an element record and an array record take.
constexpr unsigned long long kMinElementBytes = 2 + 4 + 4 + 16 + 3 * 32 + 4 + 8 + 8 + 36 + 4;
// Adds up to 98 bytes and leaves out the background, which the oldest records lack; counting it
// would refuse good old records.
constexpr unsigned long long kMinArrayBytes = 4 + 32 + 32 + 4 + 16 + 4 + 2 + 4;

[[noreturn]] void Damaged() {
    plat::AfxThrowArchiveException(plat::CArchiveException::badSchema);
}

// Every double of a record goes through here, except the background scale, which Load tests
// itself; NaN and infinity would otherwise spread into the layout arithmetic.
double ReadDouble(plat::CArchive& ar) {
    double v;
    ar >> v;
    if (!std::isfinite(v))
        Damaged();
    return v;
}

void ReadPoint(plat::CArchive& ar, hvs::tagGPOINT& p) {
    p.x = ReadDouble(ar);
    p.y = ReadDouble(ar);
}

// The order must stay that of WriteBox, since the record holds no field names.
void ReadBox(plat::CArchive& ar, hvs::tagGRECT& r) {
    r.left = ReadDouble(ar);
    r.top = ReadDouble(ar);
    r.right = ReadDouble(ar);
    r.bottom = ReadDouble(ar);
}

void WriteBox(plat::CArchive& ar, const hvs::tagGRECT& r) {
    ar << r.left << r.top << r.right << r.bottom;
}

} // namespace

// Field order and widths must match Load. The selection and outerBox are not written, so they do
// not survive a round trip.
void CMTXElement::Store(plat::CArchive& ar) const {
    ar << kind << int32_t(code) << uint32_t(color) << pos.x << pos.y;
    WriteBox(ar, glyphBox);
    WriteBox(ar, fullBox);
    WriteBox(ar, hitBox);
    ar << int32_t(style) << height << yOffset;
    char face[32];
    // Clearing the buffer first gives a terminated name and no stray bytes after it.
    std::memset(face, 0, sizeof face);
    std::strncpy(face, fontItem.face, sizeof face - 1);
    ar.Write(face, sizeof face);
    ar << uint16_t(fontItem.attributes) << uint16_t(fontItem.pitchAndFamily);
    if (kind == MTX_DATE)
        ar << formatText;
    ar << uint32_t(subTexts.GetSize());
    for (INT_PTR s = 0; s < subTexts.GetSize(); ++s)
        subTexts[s].Store(ar);
}

// The version and depth are those of the array that holds the element. All is read into a local
// and assigned at the end, so a throw leaves this element as it was.
void CMTXElement::Load(plat::CArchive& ar, int32_t version, int depth) {
    CMTXElement e;
    uint32_t colour;
    int32_t value;
    ar >> e.kind >> value >> colour;
    e.code = value;
    e.color = colour;
    if (e.kind > MTX_LINE)
        Damaged();
    // Times have four formats, hence codes 0 to 3, as in FieldText. A line's code is not checked.
    if ((e.kind == MTX_LETTER && !mtx::IsScalar(e.code)) || (e.kind == MTX_DATE && e.code < 0) ||
        (e.kind == MTX_TIME && (e.code < 0 || e.code > 3)))
        Damaged();
    ReadPoint(ar, e.pos);
    ReadBox(ar, e.glyphBox);
    ReadBox(ar, e.fullBox);
    ReadBox(ar, e.hitBox);
    ar >> value;
    e.style = value;
    e.height = ReadDouble(ar);
    e.yOffset = ReadDouble(ar);
    ar.EnsureRead(e.fontItem.face, sizeof e.fontItem.face);
    e.fontItem.face[31] = 0;
    uint16_t word;
    ar >> word;
    e.fontItem.attributes = int16_t(word);
    ar >> word;
    e.fontItem.pitchAndFamily = int16_t(word);
    // Records up to version 10001 hold no format text, and reading one there would take the bytes
    // of the sub-text count.
    if (e.kind == MTX_DATE && version > 10001)
        ar >> e.formatText;
    uint32_t count;
    ar >> count;
    // Has to come before SetSize, so that a false count can't call for a huge allocation: 1000 sub
    // texts need at least 98000 bytes.
    ar.CheckCount(count, kMinArrayBytes);
    e.subTexts.SetSize(INT_PTR(count));
    for (uint32_t s = 0; s < count; ++s)
        e.subTexts[s].Load(ar, depth + 1);
    // outerBox is not in the record, so it starts out equal to hitBox.
    e.outerBox = e.hitBox;
    *this = e;
}

void CMTXArray::Store(plat::CArchive& ar) const {
    ar << int32_t(kMTXVersion);
    WriteBox(ar, bounds);
    WriteBox(ar, hitBounds);
    ar << uint32_t(alignment) << offset.x << offset.y << int32_t(ruleSide) << lineJustification;
    ar << uint32_t(background.foreColor) << uint32_t(background.backColor) << background.bkMode
       << background.pattern << background.scale;
    ar << uint32_t(GetSize());
    for (INT_PTR i = 0; i < GetSize(); ++i)
        GetAt(i).Store(ar);
}

// The outermost array has depth 1 and each level of sub texts adds one; the limit keeps a nested
// record from exhausting the stack.
void CMTXArray::Load(plat::CArchive& ar, int depth) {
    if (depth > kMTXMaxDepth)
        Damaged();
    CMTXArray a;
    int32_t version;
    ar >> version;
    if (version < kMTXVersionOldest || version > kMTXVersion)
        Damaged();
    ReadBox(ar, a.bounds);
    ReadBox(ar, a.hitBounds);
    uint32_t word;
    ar >> word;
    a.alignment = int(word);
    ReadPoint(ar, a.offset);
    int32_t rule;
    ar >> rule >> a.lineJustification;
    a.ruleSide = rule;
    // Version 10000 has no background, and the default from the constructor stays.
    if (version > 10000) {
        uint32_t fore, back;
        ar >> fore >> back >> a.background.bkMode >> a.background.pattern >> a.background.scale;
        if (!std::isfinite(a.background.scale))
            Damaged();
        a.background.foreColor = fore;
        a.background.backColor = back;
    }
    uint32_t count;
    ar >> count;
    ar.CheckCount(count, kMinElementBytes);
    a.SetSize(0, INT_PTR(count));
    for (uint32_t i = 0; i < count; ++i) {
        CMTXElement e;
        e.Load(ar, version, depth);
        a.Add(e);
    }
    // The record holds no anchor, so this array's own is put into the copy before the assignment
    // overwrites it.
    a.anchor = anchor;
    *this = a;
}

namespace {

bool Finite(const hvs::tagGPOINT& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool Finite(const hvs::tagGRECT& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Whether loading the array's record gives it back: what the reader refuses
// as damage, looked for before the record is relied on.
bool Reloadable(const CMTXArray& a, int depth) {
    if (depth > kMTXMaxDepth || !Finite(a.bounds) || !Finite(a.hitBounds) || !Finite(a.offset) ||
        !std::isfinite(a.background.scale))
        return false;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        const CMTXElement& e = a[i];
        // These tests repeat the ones in Load and must change with them, or a snapshot could be
        // written that RestoreSnapshot can't read.
        if (e.kind > MTX_LINE || (e.kind == MTX_LETTER && !mtx::IsScalar(e.code)) ||
            (e.kind == MTX_DATE && e.code < 0) || (e.kind == MTX_TIME && (e.code < 0 || e.code > 3)))
            return false;
        // A name that fills all 32 bytes would come back one byte shorter, so it counts as not
        // reloadable.
        if (!Finite(e.pos) || !Finite(e.glyphBox) || !Finite(e.fullBox) || !Finite(e.hitBox) ||
            !std::isfinite(e.height) || !std::isfinite(e.yOffset) || e.fontItem.face[31] != '\0')
            return false;
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s)
            if (!Reloadable(e.subTexts[s], depth + 1))
                return false;
    }
    return true;
}

} // namespace

// Keeps a compact record where that reads back, otherwise a full copy of the array;
// RestoreSnapshot tells the two apart by whole.
CMTXArray::Snapshot CMTXArray::TakeSnapshot() const {
    if (!Reloadable(*this, 1)) {
        Snapshot whole;
        whole.whole = std::make_shared<const CMTXArray>(*this);
        return whole;
    }
    plat::CMemFile file(64 * 1024);
    {
        // The archive buffers its output, so it must be closed by the end of this block before the
        // file's length is taken.
        plat::CArchive ar(&file, plat::CArchive::store, 64 * 1024);
        Store(ar);
    }
    Snapshot snapshot;
    snapshot.anchor = anchor;
    const auto size = size_t(file.GetLength());
    // Detach hands the buffer to the caller, so it is freed here once copied, and the length is
    // read beforehand.
    plat::BYTE* bytes = file.Detach();
    snapshot.record.assign(bytes, bytes + size);
    std::free(bytes);
    return snapshot;
}

void CMTXArray::RestoreSnapshot(const Snapshot& snapshot) {
    if (snapshot.whole) {
        *this = *snapshot.whole;
        return;
    }
    // The cast is needed because the file takes a non-const buffer; a loading archive just reads
    // from it.
    plat::CMemFile file(const_cast<plat::BYTE*>(snapshot.record.data()), plat::UINT(snapshot.record.size()));
    plat::CArchive ar(&file, plat::CArchive::load, 64 * 1024);
    Load(ar, 1);
    // Load keeps the array's present anchor, so the saved one is set afterwards. The full copy
    // above brings its own.
    anchor = snapshot.anchor;
}

void CMTXElement::Serialize(plat::CArchive& ar) {
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar, kMTXVersion, 1);
}

void CMTXArray::Serialize(plat::CArchive& ar) {
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar, 1);
}

} // namespace hvc
