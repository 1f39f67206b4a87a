// The transformation pipeline: the CTM of a handle with its stack, point
// evaluation, the processor's map mode, window and viewport, and the matrix
// services on plain records.
#include "Internal.h"

#include <cmath>

namespace drawcore {

namespace {

using hvs::GMat2;
using hvs::GMat3;

// Views a plain record as the matrix class so its methods work in place. This holds only while
// GMat3 has the same layout as the record.
GMat3& M3(hvs::tagGMAT3& m) {
    return static_cast<GMat3&>(m);
}

GMat3 Widen(const hvs::tagGMAT2& m) {
    return GMat3(GMat2(m));
}

void GetCTM(GDCHANDLE h, hvs::tagGMAT3* out) {
    _GDC* gdc = CheckGDC(h);
    // With a bad handle or no target, nothing is written, and the caller gets no sign of it.
    if (gdc && out)
        *out = gdc->ctm;
}

int32_t Combine(_GDC* gdc, const GMat3& m, int32_t mode) {
    // Marks the text state stale before the mode is checked, so an unknown mode also sets the flag
    // while the CTM stays as it was.
    gdc->textDirty = 1;
    switch (mode) {
    case 1:
        // Mode 1 puts the new matrix on the left, mode 2 on the right, mode 3 replaces the CTM.
        // The translation sits in row 3, so points are row vectors and the left factor acts first:
        // mode 1 applies m before the current CTM, mode 2 after it. The old CTM is copied before
        // the result is assigned.
        M3(gdc->ctm) = m * GMat3(gdc->ctm);
        return 1;
    case 2:
        M3(gdc->ctm) = GMat3(gdc->ctm) * m;
        return 1;
    case 3:
        M3(gdc->ctm) = m;
        return 1;
    default:
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
}

int32_t SetCTM2(GDCHANDLE h, const hvs::tagGMAT2* m, int32_t mode) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !m)
        return 0;
    // Replacement builds the matrix by hand instead of widening it. Row 2 becomes all zero, so z
    // has no influence on the result and the CTM is singular as a 3D matrix. Modes 1 and 2 go
    // through Widen instead.
    if (mode == 3) {
        GMat3 r;
        r.SetIdentity();
        r.m[0][0] = m->m11;
        r.m[0][1] = m->m12;
        r.m[1][0] = m->m21;
        r.m[1][1] = m->m22;
        r.m[2][2] = 0.0;
        r.m[3][0] = m->dx;
        r.m[3][1] = m->dy;
        return Combine(gdc, r, 3);
    }
    return Combine(gdc, Widen(*m), mode);
}

int32_t SetCTM3(GDCHANDLE h, const hvs::tagGMAT3* m, int32_t mode) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !m)
        return 0;
    return Combine(gdc, GMat3(*m), mode);
}

int32_t PushCTM(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // ctmDepth counts the entries in use and is also the index of the next free one. It stays
    // between 0 and kCtmStackDepth: a push on a full stack is refused and the CTM is untouched.
    if (gdc->ctmDepth >= kCtmStackDepth) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    gdc->ctmStack[gdc->ctmDepth++] = gdc->ctm;
    return 1;
}

int32_t PopCTM(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (gdc->ctmDepth <= 0) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    // The first push fills entry 0 and makes the depth 1; this pop takes the depth back to 0 and
    // reads entry 0. Only the pop marks the text stale, as a push does not change the CTM.
    gdc->ctm = gdc->ctmStack[--gdc->ctmDepth];
    gdc->textDirty = 1;
    return 1;
}

int32_t Eval(GDCHANDLE h, const void* in, void* out, int32_t count, int32_t format) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Applies the CTM only, without map mode, window or viewport. The format codes are those of
    // TransformPoints, and in and out are not checked for null.
    return TransformPoints(&gdc->ctm, in, out, count, format);
}

int32_t SetMapMode(GDCHANDLE h, int32_t mode) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // The flag is set even if the processor has no such call, in which case the answer is 0. Since
    // the answer is the previous mode, which may itself be 0, it does not prove a failure.
    gdc->textDirty = 1;
    return HVO_SLOT(gdc, SetMapMode) ? gdc->table.SetMapMode(gdc->odc, mode) : 0;
}

int32_t GetMapMode(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetMapMode) ? gdc->table.GetMapMode(gdc->odc) : 0;
}

int32_t SetWindow(GDCHANDLE h, POINT* origin, POINT* extent) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // The mapping lives in the processor and no copy is kept in the handle. The pointers are
    // passed on as given; DevicePixels::Switch passes a null extent to set the origin alone.
    gdc->textDirty = 1;
    return HVO_SLOT(gdc, SetWindow) ? gdc->table.SetWindow(gdc->odc, origin, extent) : 0;
}

int32_t GetWindow(GDCHANDLE h, POINT* origin, POINT* extent) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetWindow) ? gdc->table.GetWindow(gdc->odc, origin, extent) : 0;
}

int32_t SetViewport(GDCHANDLE h, POINT* origin, POINT* extent) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    // Like the window, a new viewport changes the size of output text, so the text state is marked
    // stale.
    gdc->textDirty = 1;
    return HVO_SLOT(gdc, SetViewport) ? gdc->table.SetViewport(gdc->odc, origin, extent) : 0;
}

int32_t GetViewport(GDCHANDLE h, POINT* origin, POINT* extent) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetViewport) ? gdc->table.GetViewport(gdc->odc, origin, extent) : 0;
}

// Guards the two conversions below. A processor without the capability is reported as an error,
// while one that only lacks the table entry just gets 0.
bool HasDeviceCoordinates(_GDC* gdc) {
    if (Caps(gdc, HVOCAPS_DEVICE_COORDS))
        return true;
    ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return false;
}

int32_t LogToDev(GDCHANDLE h, POINT* in, POINT* out, int32_t count) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !HasDeviceCoordinates(gdc) || !HVO_SLOT(gdc, LogToDev))
        return 0;
    // Takes points in logical units; the CTM has to be applied beforehand. DevicePixels::Convert
    // calls the table entry itself and so passes by the checks here.
    return gdc->table.LogToDev(gdc->odc, in, out, count);
}

int32_t DevToLog(GDCHANDLE h, POINT* in, POINT* out, int32_t count) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !HasDeviceCoordinates(gdc) || !HVO_SLOT(gdc, DevToLog))
        return 0;
    return gdc->table.DevToLog(gdc->odc, in, out, count);
}

void IdentityGMat2(hvs::tagGMAT2* m) {
    // Null is accepted by the two identity calls only. The matrix services after them use their
    // record unchecked.
    if (m)
        static_cast<GMat2&>(*m).SetIdentity();
}

void IdentityGMat3(hvs::tagGMAT3* m) {
    if (m)
        M3(*m).SetIdentity();
}

int32_t ConcatGMat2(hvs::tagGMAT2* m, const hvs::tagGMAT2* n, int32_t order) {
    // Both operands are copied first, so m and n may be the same record. A nonzero order gives m *
    // n and 0 gives n * m; as points are row vectors, the first applies m before n.
    GMat2 a(*m), b(*n);
    static_cast<GMat2&>(*m) = order ? a * b : b * a;
    return 1;
}

int32_t ConcatGMat3GMat2(hvs::tagGMAT3* m, const hvs::tagGMAT2* n, int32_t order) {
    // The 2D operand is widened to 3D first; order means the same as in ConcatGMat2.
    GMat3 a(*m), b = Widen(*n);
    M3(*m) = order ? a * b : b * a;
    return 1;
}

int32_t ConcatGMat3(hvs::tagGMAT3* m, const hvs::tagGMAT3* n, int32_t order) {
    GMat3 a(*m), b(*n);
    M3(*m) = order ? a * b : b * a;
    return 1;
}

int32_t TranslateGMat2(hvs::tagGMAT2* m, double dx, double dy, int32_t order) {
    GMat2& a = static_cast<GMat2&>(*m);
    // A nonzero order appends the translation and 0 prepends it, in line with the concatenation
    // calls. The order matters once the matrix scales: a shift of 5 before a scale of 2 moves
    // points by 10, after it by 5.
    order ? a.PostTranslate(dx, dy) : a.PreTranslate(dx, dy);
    return 1;
}

int32_t TranslateGMat3(hvs::tagGMAT3* m, double dx, double dy, double dz, int32_t order) {
    order ? M3(*m).PostTranslate(dx, dy, dz) : M3(*m).PreTranslate(dx, dy, dz);
    return 1;
}

int32_t ScaleGMat2(hvs::tagGMAT2* m, double sx, double sy, int32_t order) {
    GMat2& a = static_cast<GMat2&>(*m);
    // The same order rule as for translation: scaling after a translation also scales the distance
    // already moved.
    order ? a.PostScale(sx, sy) : a.PreScale(sx, sy);
    return 1;
}

int32_t ScaleGMat3(hvs::tagGMAT3* m, double sx, double sy, double sz, int32_t order) {
    order ? M3(*m).PostScale(sx, sy, sz) : M3(*m).PreScale(sx, sy, sz);
    return 1;
}

int32_t RotateGMat2(hvs::tagGMAT2* m, double angle) {
    // There is no order argument here: the rotation is always appended.
    static_cast<GMat2&>(*m).PostRotate(angle);
    return 1;
}

int32_t RotateXGMat3(hvs::tagGMAT3* m, double angle) {
    M3(*m).RotateX(angle);
    return 1;
}

int32_t RotateYGMat3(hvs::tagGMAT3* m, double angle) {
    M3(*m).RotateY(angle);
    return 1;
}

int32_t RotateZGMat3(hvs::tagGMAT3* m, double angle) {
    M3(*m).RotateZ(angle);
    return 1;
}

int32_t SetViewGMat3(hvs::tagGMAT3* m, double a, double b, double distance) {
    M3(*m).SetView(a, b, distance);
    return 1;
}

int32_t SetPerspectiveGMat3(hvs::tagGMAT3* m, double distance) {
    M3(*m).SetPerspective(distance);
    return 1;
}

int32_t InvertGMat3(const hvs::tagGMAT3* m, hvs::tagGMAT3* out) {
    // Inverts a copy, so out keeps its old value when there is no inverse, and m and out may be
    // the same record.
    GMat3 copy(*m);
    if (!copy.Inverse())
        return 0;
    *out = copy;
    return 1;
}

} // namespace

int32_t TransformPoints(const hvs::tagGMAT3* mat, const void* in, void* out, int32_t count, int32_t format) {
    const GMat3& m = static_cast<const GMat3&>(*mat);
    // The format picks the types of both arrays: 0 to 2 write integer points, 16 to 18 write
    // GPoint2. Within each group the input is integer points, GPoint2, then GPoint3, so 18 reads
    // 3D points and writes 2D ones. A wrong code misreads the buffers, as the pointers carry no
    // type.
    switch (format) {
    case 0:
        m.Transform(static_cast<const tagPOINT*>(in), static_cast<tagPOINT*>(out), count);
        return 1;
    case 1:
        m.Transform(static_cast<const hvs::GPoint2*>(in), static_cast<tagPOINT*>(out), count);
        return 1;
    case 2:
        m.Transform(static_cast<const hvs::GPoint3*>(in), static_cast<tagPOINT*>(out), count);
        return 1;
    case 16:
        m.Transform(static_cast<const tagPOINT*>(in), static_cast<hvs::GPoint2*>(out), count);
        return 1;
    case 17:
        m.Transform(static_cast<const hvs::GPoint2*>(in), static_cast<hvs::GPoint2*>(out), count);
        return 1;
    case 18:
        m.Transform(static_cast<const hvs::GPoint3*>(in), static_cast<hvs::GPoint2*>(out), count);
        return 1;
    default:
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
}

void TransformToOutput(_GDC* gdc, const hvs::tagGPOINT* in, hvs::tagGPOINT* out, int count) {
    // in and out may be the same array: the marker drawing transforms its points in place, so
    // Transform has to allow that for GPoint2.
    static_cast<const GMat3&>(gdc->ctm).Transform(static_cast<const hvs::GPoint2*>(in),
                                                  static_cast<hvs::GPoint2*>(out), count);
}

bool HasSkewOrPerspective(const hvs::tagGMAT3* mat) {
    const auto& m = mat->m;
    // The last column must be exactly 0, 0, 0, 1; any difference counts as perspective.
    if (m[0][3] != 0.0 || m[1][3] != 0.0 || m[2][3] != 0.0 || m[3][3] != 1.0)
        return true;
    // The dot product of the images of the x and y axes, zero when they are at right angles. A
    // rotation passes: rows (0, 1) and (-1, 0) give 0. A shear does not: rows (1, 0) and (0.5, 1)
    // give 0.5.
    return std::fabs(m[1][1] * m[0][1] + m[1][0] * m[0][0]) > 0.00001;
}

double GetRotationAngle(const hvs::tagGMAT3* mat) {
    const auto& m = mat->m;
    // When the x axis is squeezed to almost nothing its direction is only rounding noise, so the
    // angle is taken as 0.
    if (std::fabs(m[0][0]) <= 0.00001 && std::fabs(m[0][1]) <= 0.00001)
        return 0.0;
    // The direction of the transformed x axis in radians, from -pi to pi. A first row of (0, 1)
    // gives pi / 2.
    return std::atan2(m[0][1], m[0][0]);
}

double GetAspectRatio(const hvs::tagGMAT3* mat) {
    constexpr double kFltMax = 3.4028234663852886e38;
    constexpr double kFltMin = 1.1754943508222875e-38;
    const auto& m = mat->m;
    // The length of the transformed y axis over that of the x axis: a y scale of 3 and an x scale
    // of 2 give 1.5.
    double a = std::hypot(m[1][0], m[1][1]);
    double b = std::hypot(m[0][0], m[0][1]);
    // The limits are compared by multiplying, so a zero b is never divided by. With b = 0 and a
    // above 0 the answer is kFltMax; with a = 0 and b = 1 it is 0.
    if (a > b * kFltMax)
        return kFltMax;
    if (a < b * kFltMin)
        return 0.0;
    // Catches the case where both lengths are 0, which passes the two tests above and would divide
    // 0 by 0.
    if (b < kFltMin)
        return kFltMax;
    return a / b;
}

// The functions of the unnamed namespace can be reached from other units only through these
// entries. TransformPoints has outside linkage as well and can also be called directly.
void FillMatrixSlots(IMAFNTAB& t) {
    t.GetCTM = GetCTM;
    t.SetCTM2 = SetCTM2;
    t.SetCTM3 = SetCTM3;
    t.PushCTM = PushCTM;
    t.PopCTM = PopCTM;
    t.Eval = Eval;
    t.SetMapMode = SetMapMode;
    t.GetMapMode = GetMapMode;
    t.SetWindow = SetWindow;
    t.GetWindow = GetWindow;
    t.SetViewport = SetViewport;
    t.GetViewport = GetViewport;
    t.LogToDev = LogToDev;
    t.DevToLog = DevToLog;
    t.IdentityGMat2 = IdentityGMat2;
    t.IdentityGMat3 = IdentityGMat3;
    t.ConcatGMat2 = ConcatGMat2;
    t.ConcatGMat3GMat2 = ConcatGMat3GMat2;
    t.ConcatGMat3 = ConcatGMat3;
    t.TranslateGMat2 = TranslateGMat2;
    t.TranslateGMat3 = TranslateGMat3;
    t.ScaleGMat2 = ScaleGMat2;
    t.ScaleGMat3 = ScaleGMat3;
    t.RotateGMat2 = RotateGMat2;
    t.RotateXGMat3 = RotateXGMat3;
    t.RotateYGMat3 = RotateYGMat3;
    t.RotateZGMat3 = RotateZGMat3;
    t.SetViewGMat3 = SetViewGMat3;
    t.SetPerspectiveGMat3 = SetPerspectiveGMat3;
    t.TransformPoints = TransformPoints;
    t.InvertGMat3 = InvertGMat3;
}

} // namespace drawcore
