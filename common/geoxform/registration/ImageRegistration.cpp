// Image registration: fits the warper of the method asked for and falls back
// along a fixed chain of simpler methods until one fits.
#include <geoxform/ImageRegistration.h>

#include "Warpers.h"

namespace {

// The method tried after a failed fit, by method.
constexpr WarpingMethod kNextMethod[] = {
    WARP_INVERSE_DISTANCE_SQUARED,
    WARP_INVERSE_DISTANCE_SQUARED,
    WARP_INVERSE_DISTANCE_SQUARED,
    WARP_INVERSE_DISTANCE_SQUARED,
    WARP_INVERSE_DISTANCE_SQUARED,
    WARP_SIMILARITY,
    WARP_AFFINE,
    WARP_SIMILARITY,
    WARP_UNIFORM_SCALE,
    WARP_UNIFORM_SCALE,
    WARP_TRANSLATION,
    WARP_IDENTITY,
};

} // namespace

CImageRegistration::CImageRegistration() : m_pWarper(new CIdentityWarper) {}

CImageRegistration::CImageRegistration(const CImageRegistration& other)
    : m_pWarper(other.m_pWarper->Clone()) {}

CImageRegistration& CImageRegistration::operator=(const CImageRegistration& other) {
    if (this != &other) {
        CWarper* copy = other.m_pWarper->Clone();
        delete m_pWarper;
        m_pWarper = copy;
    }
    return *this;
}

CImageRegistration::~CImageRegistration() {
    delete m_pWarper;
}

WarpingMethod CImageRegistration::Calibrate(const RPoints& source, const RPoints& target,
                                            WarpingMethod method) {
    // Lists of different lengths cannot be fitted by any method: the check
    // reports them and the object keeps the identity.
    if (source.size() != target.size()) {
        try {
            UtilAssert(false);
        } catch (const UtilCheckFailed&) {
        }
        delete m_pWarper;
        m_pWarper = new CIdentityWarper;
        return WARP_IDENTITY;
    }
    const size_t n = source.size();
    if (n == 0)
        method = WARP_IDENTITY;
    else if (n == 1 && method != WARP_IDENTITY)
        method = WARP_TRANSLATION;
    if (method < WARP_THIN_PLATE_SPLINE || method > WARP_IDENTITY) {
        try {
            UtilAssert(false);
        } catch (const UtilCheckFailed&) {
        }
        return method;
    }
    for (;;) {
        delete m_pWarper;
        m_pWarper = MakeWarper(method);
        if (method == WARP_IDENTITY)
            return method;
        try {
            if (m_pWarper->Fit(source, target))
                return method;
        } catch (const UtilCheckFailed&) {
            // A failed internal check was reported; keep a warper that works.
            delete m_pWarper;
            m_pWarper = new CIdentityWarper;
            return WARP_IDENTITY;
        }
        method = kNextMethod[method];
    }
}

RPoint CImageRegistration::Transform(const RPoint& point) const {
    return m_pWarper->Evaluate(point);
}
