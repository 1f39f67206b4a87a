// The georeference interface: handles fitted to control points, forward
// transformation, residuals, and the conversions between control points and
// known coefficients.
#include "GeorefInternal.h"

#include <geoxform/ProjError.h>

#include "registration/Util.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace Geoxform {

namespace {

// Builds georeference handles and moves points through them. RefCreateSystem copies the caller's
// control points, lets Fit choose the solver by Method, and hands out a handle only when the fit
// succeeded; RefForward later picks the matching evaluation by the same Method. RefComputeError
// reruns the stored source points and measures how far they land from their targets.
// RefCoeffToControls and RefControlsToCoeff convert between four corner points and affine
// coefficients, and RefResize goes through both. CGeorefTransform owns one handle.
constexpr int kMaxControls = 1 << 24;

// Indexed directly by method number, so the twelve entries must keep the order of the values 0 to
// 11.
const char* const kMethodNames[] = {"Helmert",
                                    "Affine Polynomial",
                                    "1st Order Polynomial",
                                    "2nd Order Polynomial",
                                    "3rd Order Polynomial",
                                    "Precalculated Affine Coefficients",
                                    "Thin Plate Spline",
                                    "Natural Cubic Spline",
                                    "Marcov Spline",
                                    "Exponential Spline",
                                    "Rational Quadratic Spline",
                                    "Inverse Distance Squared"};

// Polynomial order of methods 1 to 4.
int OrderOf(int method) {
    // Method 1 gives order 1 and method 2 gives order 0, the bilinear fit. The caller must have
    // narrowed the method to 1 to 4, as the index is not checked.
    static const int kOrders[] = {1, 0, 2, 3};
    return kOrders[method - 1];
}

// Works on half-built systems too, since deleting a null member does nothing.
void Release(GeorefSystem* s) {
    if (!s)
        return;
    delete[] s->Info.pSource;
    delete[] s->Info.pTarget;
    delete s->Registration;
    delete s;
}

bool FitRegistration(GeorefSystem& s) {
    RPoints source, target;
    for (int i = 0; i < s.Info.nPoints; ++i) {
        source.emplace_back(s.Info.pSource[i].x, s.Info.pSource[i].y);
        target.emplace_back(s.Info.pTarget[i].x, s.Info.pTarget[i].y);
    }
    // Methods 6 to 11 map to warping methods 0 to 5. Calibrate hands back a method, and one other
    // than that requested counts as a failed fit.
    const auto method = static_cast<WarpingMethod>(s.Info.Method - 6);
    return s.Registration->Calibrate(source, target, method) == method;
}

bool Fit(GeorefSystem& s) {
    const int method = s.Info.Method;
    if (method == GEOREF_HELMERT)
        return HelmertFit(s);
    if (method >= GEOREF_AFFINE && method <= GEOREF_THIRD_ORDER)
        return PolynomialFit(s, OrderOf(method));
    // Nothing to solve: A to F already sit in the copied record, where CoeffForward reads them.
    if (method == GEOREF_KNOWN_COEFFICIENTS)
        return true;
    if (method >= GEOREF_THIN_PLATE_SPLINE && method <= GEOREF_INVERSE_DISTANCE_SQUARED)
        return FitRegistration(s);
    return false;
}

GEOREFPOINT* CopyPoints(const GEOREFPOINT* from, int n) {
    // At least one element is allocated even for n = 0, so a null result means only that memory
    // ran out.
    auto* to = new (std::nothrow) GEOREFPOINT[static_cast<size_t>(n > 0 ? n : 1)];
    if (to && n > 0)
        std::memcpy(to, from, sizeof(GEOREFPOINT) * static_cast<size_t>(n));
    return to;
}

} // namespace

HGEOREF RefCreateSystem(const GEOREF* georef) {
    if (!georef)
        return nullptr;
    const int n = georef->nPoints;
    // Zero points are acceptable here, and the arrays may then be null; methods that need points
    // refuse them in their own fit.
    if (n < 0 || n > kMaxControls || (n > 0 && (!georef->pSource || !georef->pTarget)))
        return nullptr;
    auto* s = new (std::nothrow) GeorefSystem{};
    if (!s) {
        ProjAssertFailed("hvGeoRef", __LINE__);
        return nullptr;
    }
    // The byte copy brings along the caller's array pointers. Both must be replaced before Release
    // can run, or it would free memory the caller owns.
    std::memcpy(&s->Info, georef, sizeof(GEOREF));
    s->Info.pSource = CopyPoints(georef->pSource, n);
    s->Info.pTarget = CopyPoints(georef->pTarget, n);
    s->Registration = new (std::nothrow) CImageRegistration;
    if (!s->Info.pSource || !s->Info.pTarget || !s->Registration) {
        ProjAssertFailed("hvGeoRef", __LINE__);
        Release(s);
        return nullptr;
    }
    bool ok = false;
    // A fit may throw, and catching here lets the half-built system be released and the failure
    // come back as a null handle.
    try {
        ok = Fit(*s);
    } catch (const UtilCheckFailed&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ProjAssertFailed("hvGeoRef", __LINE__);
        ok = false;
    }
    if (!ok) {
        Release(s);
        return nullptr;
    }
    return s;
}

void RefDeleteSystem(HGEOREF handle) {
    Release(static_cast<GeorefSystem*>(handle));
}

// Overwrites the points in place. A null handle fails quietly, while bad arguments are reported.
bool RefForward(HGEOREF handle, GEOREFPOINT* points, int count) {
    if (!handle)
        return false;
    const auto& s = *static_cast<const GeorefSystem*>(handle);
    if (!points || count < 1)
        return ProjAssertFailed("hvGeoRef", __LINE__);
    const int method = s.Info.Method;
    if (method < 0 || method > 11)
        return ProjAssertFailed("hvGeoRef", __LINE__);
    for (int i = 0; i < count; ++i) {
        GEOREFPOINT& p = points[i];
        // Helmert is tested first so that method 0 never reaches OrderOf, which would index before
        // its table.
        if (method == GEOREF_HELMERT) {
            HelmertForward(s, p);
        } else if (method <= GEOREF_THIRD_ORDER) {
            PolynomialForward(s, OrderOf(method), p);
        } else if (method == GEOREF_KNOWN_COEFFICIENTS) {
            CoeffForward(s, p);
        } else {
            const RPoint r = s.Registration->Transform(RPoint(p.x, p.y));
            p.x = r.x;
            p.y = r.y;
        }
    }
    return true;
}

bool RefComputeError(HGEOREF handle, double* mean, double* residuals) {
    if (!handle)
        return false;
    const auto& s = *static_cast<const GeorefSystem*>(handle);
    const int method = s.Info.Method;
    // Known coefficients have no fitted control points to measure against.
    if (method < 0 || method > 11 || method == GEOREF_KNOWN_COEFFICIENTS)
        return ProjAssertFailed("hvGeoRef", __LINE__);
    const int n = s.Info.nPoints;
    // RefForward overwrites its input, so the stored source points are transformed in a copy.
    std::unique_ptr<GEOREFPOINT[]> work(CopyPoints(s.Info.pSource, n));
    if (!work)
        return ProjAssertFailed("hvGeoRef", __LINE__);
    if (!RefForward(handle, work.get(), n))
        return false;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double d = std::hypot(s.Info.pTarget[i].x - work[i].x, s.Info.pTarget[i].y - work[i].y);
        if (residuals)
            residuals[i] = d;
        sum += d;
    }
    // The division is by at least 1, because RefForward has already refused an empty set.
    if (mean)
        *mean = sum / n;
    return true;
}

// The array pointers in the returned record still belong to the handle: the caller must not free
// them, and they end with the handle.
bool RefGetHandleInfo(HGEOREF handle, GEOREF* georef) {
    if (!handle || !georef)
        return false;
    std::memcpy(georef, &static_cast<const GeorefSystem*>(handle)->Info, sizeof(GEOREF));
    return true;
}

bool RefAllocControls(GEOREF* georef, int n) {
    if (!georef)
        return false;
    // The record is cleared first, so it holds no arrays after a failure. Arrays it pointed to
    // before are not freed, so release those beforehand.
    georef->nPoints = 0;
    georef->pSource = nullptr;
    georef->pTarget = nullptr;
    if (n < 1 || n > kMaxControls)
        return false;
    auto* source = new (std::nothrow) GEOREFPOINT[static_cast<size_t>(n)]();
    auto* target = new (std::nothrow) GEOREFPOINT[static_cast<size_t>(n)]();
    if (!source || !target) {
        delete[] source;
        delete[] target;
        return false;
    }
    georef->pSource = source;
    georef->pTarget = target;
    georef->nPoints = n;
    return true;
}

void RefFreeControls(GEOREF* georef) {
    if (!georef)
        return;
    delete[] georef->pSource;
    delete[] georef->pTarget;
    georef->pSource = nullptr;
    georef->pTarget = nullptr;
    georef->nPoints = 0;
}

bool RefCoeffToControls(GEOREF* georef, int width, int height) {
    if (!georef || georef->Method != GEOREF_KNOWN_COEFFICIENTS)
        return false;
    // Without a usable image size a 100 by 100 square is assumed; any size describes the same
    // affine map.
    const double w = width <= 0 ? 100 : width;
    const double h = height <= 0 ? 100 : height;
    // The work is done in a copy, leaving the caller's record untouched if allocation fails. On
    // success the caller owns the new arrays and releases them with RefFreeControls.
    GEOREF copy = *georef;
    if (!RefAllocControls(&copy, 4))
        return false;
    const GEOREFPOINT corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        copy.pSource[i] = corners[i];
        copy.pTarget[i] = {georef->A * corners[i].x + georef->B * corners[i].y + georef->C,
                           georef->D * corners[i].x + georef->E * corners[i].y + georef->F};
    }
    copy.Method = GEOREF_AFFINE;
    *georef = copy;
    return true;
}

bool RefControlsToCoeff(GEOREF* georef) {
    if (!georef || georef->Method == GEOREF_KNOWN_COEFFICIENTS || georef->Method == GEOREF_NONE ||
        georef->nPoints < 3 || !georef->pSource || !georef->pTarget)
        return false;
    GEOREF copy = *georef;
    // The points are refitted as affine whatever the method was, so a curved georeference is
    // reduced to its closest affine map by least squares.
    copy.Method = GEOREF_AFFINE;
    HGEOREF h = RefCreateSystem(&copy);
    if (!h)
        return false;
    const auto* s = static_cast<const GeorefSystem*>(h);
    // The fit stores the constant first, then the x and y factors, hence C from index 0 and A and
    // B from 1 and 2.
    georef->A = s->XCoeff[1];
    georef->B = s->XCoeff[2];
    georef->C = s->XCoeff[0];
    georef->D = s->YCoeff[1];
    georef->E = s->YCoeff[2];
    georef->F = s->YCoeff[0];
    RefDeleteSystem(h);
    georef->Method = GEOREF_KNOWN_COEFFICIENTS;
    return true;
}

bool RefResize(GEOREF* georef, int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!georef || oldWidth < 1 || oldHeight < 1 || newWidth < 1 || newHeight < 1)
        return false;
    const double fx = static_cast<double>(newWidth) / oldWidth;
    const double fy = static_cast<double>(newHeight) / oldHeight;
    // Known coefficients have no points to scale, so they pass through the old image's corners and
    // back. With A = 3 and C = 10, the corner (100,0) maps to 310; doubling the width moves it to
    // (200,0), and the refit gives A = 1.5 with C still 10.
    const bool known = georef->Method == GEOREF_KNOWN_COEFFICIENTS;
    if (known && !RefCoeffToControls(georef, oldWidth, oldHeight))
        return false;
    for (int i = 0; i < georef->nPoints && georef->pSource; ++i) {
        georef->pSource[i].x *= fx;
        georef->pSource[i].y *= fy;
    }
    if (known) {
        if (!RefControlsToCoeff(georef))
            return false;
        RefFreeControls(georef);
    }
    return true;
}

const char* RefMethodName(TransformMethod method) {
    return method >= 0 && method <= 11 ? kMethodNames[method] : "";
}

CGeorefTransform::CGeorefTransform(const GEOREF* georef) : m_hGeoref(RefCreateSystem(georef)) {}

// The copy is fitted anew from the other object's stored points, so the two share no arrays; it is
// empty if that fit fails.
CGeorefTransform::CGeorefTransform(const CGeorefTransform& other)
    : m_hGeoref(other.m_hGeoref ? RefCreateSystem(&static_cast<const GeorefSystem*>(other.m_hGeoref)->Info)
                                : nullptr) {}

CGeorefTransform::~CGeorefTransform() {
    Delete();
}

bool CGeorefTransform::Create(const GEOREF* georef) {
    // The old system goes before the new record is read. A record from GetInfo of this same object
    // must not be passed in, as its arrays would already be freed.
    Delete();
    m_hGeoref = RefCreateSystem(georef);
    return m_hGeoref != nullptr;
}

void CGeorefTransform::Delete() {
    RefDeleteSystem(m_hGeoref);
    m_hGeoref = nullptr;
}

bool CGeorefTransform::Forward(GEOREFPOINT* points, int count) {
    return RefForward(m_hGeoref, points, count);
}

bool CGeorefTransform::ComputeError(double* mean, double* residuals) {
    return RefComputeError(m_hGeoref, mean, residuals);
}

bool CGeorefTransform::GetInfo(GEOREF* georef) const {
    return RefGetHandleInfo(m_hGeoref, georef);
}

} // namespace Geoxform
