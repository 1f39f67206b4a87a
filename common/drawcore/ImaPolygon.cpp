// The exported polygon: every geometry operation that can raise is caught,
// reported and answered with false.
#include "Internal.h"

#include <cstring>

namespace drawcore {
namespace {

// Puts an exported polygon over hvs::GPolygon, whose methods do the geometry. Guarded runs one
// step and turns whatever it throws into the same memory report and false. Assignment, the vector
// getters, the set operations, AddContours and Decompose pass through it. The constructors and the
// getters that fill raw buffers call the base class directly, so an exception raised there goes on
// to the caller. Decompose also routes the caller's callback through ForwardStrip.
template <class F> bool Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
}

} // namespace
} // namespace drawcore

using drawcore::Guarded;

CImaPolygon::CImaPolygon() = default;
CImaPolygon::CImaPolygon(const hvs::tagGPOINT* points, unsigned count) : hvs::GPolygon(points, count) {}
CImaPolygon::CImaPolygon(const hvs::tagGPOINT* points, const unsigned* counts, unsigned contours)
    : hvs::GPolygon(points, counts, contours) {}
CImaPolygon::CImaPolygon(const POINT* points, int count) : hvs::GPolygon(points, count) {}
CImaPolygon::CImaPolygon(const POINT* points, const int* counts, int contours)
    : hvs::GPolygon(points, counts, contours) {}
CImaPolygon::CImaPolygon(const hvs::tagGRECT& r) : hvs::GPolygon(r.left, r.top, r.right, r.bottom) {}
CImaPolygon::CImaPolygon(const RECT& r) : hvs::GPolygon(r) {}
CImaPolygon::CImaPolygon(const CImaPolygon& other) : hvs::GPolygon(other) {}
CImaPolygon::~CImaPolygon() = default;

CImaPolygon& CImaPolygon::operator=(const CImaPolygon& other) {
    if (this != &other)
        Guarded([&] { hvs::GPolygon::operator=(other); });
    // A failed copy shows only in the report: the reference comes back either way.
    return *this;
}

unsigned CImaPolygon::GetContourVertexCount(unsigned index) const {
    // Valid indices run from 0 to GetNumContours() - 1: with two contours, index 2 gets the report
    // and 0.
    if (index >= GetNumContours()) {
        ImaReportError(drawcore::SEV_ERROR, drawcore::MSG_INTERNAL);
        return 0;
    }
    return hvs::GPolygon::GetContourVertexCount(index);
}

bool CImaPolygon::IsRectangle(hvs::tagGRECT* out) const {
    // Without the hvs::GPolygon qualifier the call would find this method again and recurse
    // without end.
    return const_cast<CImaPolygon*>(this)->hvs::GPolygon::IsRectangle(out);
}

int CImaPolygon::GetPolyPolygon(std::vector<hvs::tagGPOINT>& points, std::vector<unsigned>& counts,
                                bool closed) const {
    // The result is 1 or 0, not a count. Both vectors are emptied first, so nothing from an
    // earlier call remains even when the base call throws.
    return Guarded([&] {
        points.clear();
        counts.clear();
        hvs::GPolygon::GetPolyPolygon(points, counts, closed);
    });
}

int CImaPolygon::GetPolyPolygon(std::vector<POINT>& points, std::vector<int>& counts, bool closed) const {
    return Guarded([&] {
        points.clear();
        counts.clear();
        hvs::GPolygon::GetPolyPolygon(points, counts, closed);
    });
}

unsigned CImaPolygon::GetPolyPolygon(hvs::tagGPOINT* points, unsigned* counts, bool closed) const {
    // Hands on the base class's own return value, not Guarded's 1 or 0. No capacity is passed, so
    // the caller must provide enough room.
    return hvs::GPolygon::GetPolyPolygon(points, counts, closed);
}

int CImaPolygon::GetPolyPolygon(POINT* points, int* counts, bool closed) const {
    return hvs::GPolygon::GetPolyPolygon(points, counts, closed);
}

int CImaPolygon::GetPolygon(std::vector<hvs::tagGPOINT>& points) const {
    return Guarded([&] {
        points.clear();
        hvs::GPolygon::GetPolygon(points);
    });
}

int CImaPolygon::GetPolygon(std::vector<POINT>& points) const {
    return Guarded([&] {
        points.clear();
        hvs::GPolygon::GetPolygon(points);
    });
}

unsigned CImaPolygon::GetPolygon(hvs::tagGPOINT* points) const {
    return hvs::GPolygon::GetPolygon(points);
}

unsigned CImaPolygon::GetPolygon(POINT* points) const {
    return hvs::GPolygon::GetPolygon(points);
}

bool CImaPolygon::Combine(const CImaPolygon& other, SET_OPERATION op) {
    if (&other == this)
        return true;
    // True means only that nothing was thrown: Guarded drops any value the call itself returns.
    return Guarded([&] { hvs::GPolygon::Combine(other, op); });
}

bool CImaPolygon::Intersection(const CImaPolygon& other) {
    return Combine(other, SET_INTERSECTION);
}
bool CImaPolygon::Union(const CImaPolygon& other) {
    return Combine(other, SET_UNION);
}
bool CImaPolygon::Difference(const CImaPolygon& other) {
    return Combine(other, SET_DIFFERENCE);
}
bool CImaPolygon::XOR(const CImaPolygon& other) {
    return Combine(other, SET_XOR);
}

bool CImaPolygon::AddContours(const CImaPolygon& other) {
    return Guarded([&] { hvs::GPolygon::AddContours(other); });
}

bool CImaPolygon::AddContours(const hvs::tagGPOINT* points, const unsigned* counts, unsigned contours) {
    return Guarded([&] { hvs::GPolygon::AddContours(points, counts, contours); });
}

namespace {
// The base class takes a single user value, which the address of this record fills; the caller's
// callback and own user value travel inside it.
struct DecomposeForward {
    CImaPolygon::DecomposeCallback callback;
    unsigned long user;
};
bool ForwardStrip(const hvs::tagGPOINT* points, unsigned count, unsigned long user) {
    auto* f = reinterpret_cast<DecomposeForward*>(user);
    // Any nonzero answer counts as true, so a callback returning 2 passes true to the base class.
    return f->callback(points, count, f->user) != 0;
}
} // namespace

bool CImaPolygon::Decompose(DecomposeCallback callback, unsigned long user) const {
    if (!callback)
        return false;
    // Lives in this stack frame, so ForwardStrip may use its address only until this call returns.
    DecomposeForward forward{callback, user};
    bool result = false;
    bool ok = Guarded(
        [&] { result = hvs::GPolygon::Decompose(ForwardStrip, reinterpret_cast<unsigned long>(&forward)); });
    // Two conditions meet here: ok says nothing was thrown, result is the base class's answer and
    // stays false after a throw.
    return ok && result;
}
