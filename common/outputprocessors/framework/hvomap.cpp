// The mapping-mode object and the processors' point arrays.
#include <hvoframework/Mapping.h>

#include <cmath>
#include <limits>
#include <new>

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Flooring the negated
// value keeps the two signs symmetric; a plain floor(v + 0.5) would turn -2.5 into -2.
double RoundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Extents end up as divisors in the conversions, so zero is refused together with NaN and the
// infinities.
bool Usable(double v) {
    return std::isfinite(v) && v != 0;
}

// Window extents per millimetre of the fixed modes (2 to 7).
double UnitsPerMillimetre(int mode) {
    // The inch-based factors are divided by 25.4: 100 / 25.4 = 3.937 for hundredths, 1000 / 25.4 =
    // 39.37 for thousandths, 1440 / 25.4 = 56.69 for twips. The isotropic mode starts with tenths
    // of a millimetre.
    switch (mode) {
    case HVO_MM_LOMETRIC:
    case HVO_MM_ISOTROPIC:
        return 10;
    case HVO_MM_HIMETRIC:
        return 100;
    case HVO_MM_LOENGLISH:
        return 3.937007874015748;
    case HVO_MM_HIENGLISH:
        return 39.37007874015748;
    case HVO_MM_TWIPS:
        return 56.69291338582677;
    // Zero leads to a zero window extent, which SetMapMode refuses.
    default:
        return 0;
    }
}

} // namespace

// Casting a double outside the int32_t range is undefined in C++, so the limits are tested before
// the cast: 3e9 gives 2147483647. NaN fails both comparisons and therefore needs its own test
// first.
int32_t HvoRoundToInt(double v) {
    if (std::isnan(v))
        return 0;
    const double r = RoundAway(v);
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// An integer mapping keeps whole numbers even in its double fields; otherwise the value passes
// through unchanged.
double HvoMapping::Whole(double v) const {
    return integer_ ? RoundAway(v) : v;
}

bool HvoMapping::Get(Pair p, POINT* out) {
    if (!out)
        return false;
    out->x = HvoRoundToInt(p.x);
    out->y = HvoRoundToInt(p.y);
    return true;
}

// The setters call this before they change or check anything, so the caller gets the old pair even
// when the new one is refused. A null pointer means the caller does not want it.
void HvoMapping::Hand(Pair p, POINT* previous) const {
    if (previous)
        Get(p, previous);
}

// Takes a by b as a size in millimetres and c by d as the same area in device units. For
// HVO_MM_HIMETRIC, 210 by 297 gives a window of 21000 by 29700. Returns the previous mode, or 0
// with nothing changed when the mode or an extent is refused. The text mode ignores the sizes, and
// the anisotropic mode keeps the extents already set.
int HvoMapping::SetMapMode(int mode, double a, double b, double c, double d) {
    if (mode < HVO_MM_TEXT || mode > HVO_MM_ANISOTROPIC)
        return 0;
    Pair window = windowExt_, viewport = viewportExt_;
    if (mode == HVO_MM_TEXT) {
        window = viewport = {1, 1};
    } else if (mode != HVO_MM_ANISOTROPIC) {
        const double k = UnitsPerMillimetre(mode);
        window = {Whole(a * k), Whole(b * k)};
        // The minus turns the y axis over, so with positive sizes logical y grows upwards while
        // device y grows downwards.
        viewport = {Whole(c), Whole(-d)};
        if (!Usable(window.x) || !Usable(window.y) || !Usable(viewport.x) || !Usable(viewport.y))
            return 0;
    }
    // The new pairs stay in locals until this point, so a refusal above leaves the old mapping
    // whole.
    const int previous = mode_;
    mode_ = mode;
    windowExt_ = window;
    viewportExt_ = viewport;
    if (mode == HVO_MM_ISOTROPIC)
        FitIsotropic();
    return previous;
}

// Origins may be zero and are kept unrounded even in an integer mapping; rounding happens on the
// converted point.
bool HvoMapping::SetWindowOrg(double x, double y, POINT* previous) {
    Hand(windowOrg_, previous);
    windowOrg_ = {x, y};
    return true;
}

bool HvoMapping::SetViewportOrg(double x, double y, POINT* previous) {
    Hand(viewportOrg_, previous);
    viewportOrg_ = {x, y};
    return true;
}

bool HvoMapping::SetWindowExt(double x, double y, POINT* previous) {
    Hand(windowExt_, previous);
    // The other modes fix their own extents. The call then succeeds without changing anything,
    // apart from handing out the current pair.
    if (mode_ != HVO_MM_ISOTROPIC && mode_ != HVO_MM_ANISOTROPIC)
        return true;
    const Pair e{Whole(x), Whole(y)};
    // Tested after rounding, because 0.4 is a usable real extent but becomes 0 in an integer
    // mapping.
    if (!Usable(e.x) || !Usable(e.y))
        return false;
    windowExt_ = e;
    if (mode_ == HVO_MM_ISOTROPIC)
        FitIsotropic();
    return true;
}

bool HvoMapping::SetViewportExt(double x, double y, POINT* previous) {
    Hand(viewportExt_, previous);
    if (mode_ != HVO_MM_ISOTROPIC && mode_ != HVO_MM_ANISOTROPIC)
        return true;
    const Pair e{Whole(x), Whole(y)};
    if (!Usable(e.x) || !Usable(e.y))
        return false;
    viewportExt_ = e;
    // The fit overwrites viewportExt_, so the extent asked for is not kept. A later SetWindowExt
    // starts from the fitted one.
    if (mode_ == HVO_MM_ISOTROPIC)
        FitIsotropic();
    return true;
}

// One unit of the window covers as many device units along x as along y:
// the axis with the larger scale is brought down to the smaller one. A
// whole-number extent never rounds to zero.
void HvoMapping::FitIsotropic() {
    // With a window of 100 by 100 and a viewport of 200 by -100 the scales are 2 and 1. The x
    // extent is then cut to 1 * 100, giving 100 by -100.
    const double sx = std::fabs(viewportExt_.x / windowExt_.x);
    const double sy = std::fabs(viewportExt_.y / windowExt_.y);
    double& fitted = sx >= sy ? viewportExt_.x : viewportExt_.y;
    double v = Whole((sx >= sy ? sy * std::fabs(windowExt_.x) : sx * std::fabs(windowExt_.y)));
    if (v == 0)
        v = 1;
    // The size is worked out from absolute values, so the old sign is put back here to keep the
    // direction of the axis.
    fitted = std::copysign(v, fitted);
}

void HvoMapping::LogToDev(const POINT* in, POINT* out, size_t n) const {
    const double kx = ScaleX(), ky = ScaleY();
    for (size_t i = 0; i < n; ++i) {
        // Both coordinates are read before either is written, so in and out may be the same array.
        const double x = in[i].x, y = in[i].y;
        out[i].x = HvoRoundToInt(viewportOrg_.x + kx * (x - windowOrg_.x));
        out[i].y = HvoRoundToInt(viewportOrg_.y + ky * (y - windowOrg_.y));
    }
}

// The real-valued form rounds only in an integer mapping and does not clamp to the int32_t range
// as the POINT form does.
void HvoMapping::LogToDev(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, size_t n) const {
    const double kx = ScaleX(), ky = ScaleY();
    for (size_t i = 0; i < n; ++i) {
        const double x = in[i].x, y = in[i].y;
        out[i].x = Whole(viewportOrg_.x + kx * (x - windowOrg_.x));
        out[i].y = Whole(viewportOrg_.y + ky * (y - windowOrg_.y));
    }
}

void HvoMapping::DevToLog(const POINT* in, POINT* out, size_t n) const {
    // The inverse scale divides by the viewport extent, which is why the setters refuse a zero
    // there.
    const double kx = windowExt_.x / viewportExt_.x, ky = windowExt_.y / viewportExt_.y;
    for (size_t i = 0; i < n; ++i) {
        const double x = in[i].x, y = in[i].y;
        out[i].x = HvoRoundToInt(windowOrg_.x + kx * (x - viewportOrg_.x));
        out[i].y = HvoRoundToInt(windowOrg_.y + ky * (y - viewportOrg_.y));
    }
}

void HvoMapping::DevToLog(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, size_t n) const {
    const double kx = windowExt_.x / viewportExt_.x, ky = windowExt_.y / viewportExt_.y;
    for (size_t i = 0; i < n; ++i) {
        const double x = in[i].x, y = in[i].y;
        out[i].x = Whole(windowOrg_.x + kx * (x - viewportOrg_.x));
        out[i].y = Whole(windowOrg_.y + ky * (y - viewportOrg_.y));
    }
}

// Drops the old contents and leaves the new elements unset for the caller to fill. The count goes
// to zero first, so a failed allocation leaves an empty array and not a count without storage.
bool HvoIntArray::Reserve(size_t n) {
    count_ = 0;
    if (n == 0) {
        points_.reset();
        return true;
    }
    points_.reset(new (std::nothrow) POINT[n]);
    if (!points_)
        return false;
    count_ = n;
    return true;
}

// The source must not be this array's own storage, since Reserve frees that before the copy
// starts.
bool HvoIntArray::FromPoints(const hvs::tagGPOINT* points, size_t n) {
    if (!Reserve(n))
        return false;
    for (size_t i = 0; i < n; ++i)
        points_[i] = {HvoRoundToInt(points[i].x), HvoRoundToInt(points[i].y)};
    return true;
}

bool HvoIntArray::FromRects(const hvs::tagGRECT* rects, size_t n) {
    // Two points per rectangle: the division guards 2 * n against wrapping round to a small
    // allocation.
    if (n > std::numeric_limits<size_t>::max() / 2 || !Reserve(2 * n))
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Rectangle i fills slots 2i and 2i + 1, so the second one (i = 1) lands in slots 2 and 3.
        points_[2 * i] = {HvoRoundToInt(rects[i].left), HvoRoundToInt(rects[i].top)};
        points_[2 * i + 1] = {HvoRoundToInt(rects[i].right), HvoRoundToInt(rects[i].bottom)};
    }
    return true;
}

bool HvoPointArray::Reserve(size_t n) {
    count_ = 0;
    if (n == 0) {
        points_.reset();
        return true;
    }
    points_.reset(new (std::nothrow) hvs::tagGPOINT[n]);
    if (!points_)
        return false;
    count_ = n;
    return true;
}

bool HvoPointArray::FromPoints(const POINT* points, size_t n) {
    if (!Reserve(n))
        return false;
    for (size_t i = 0; i < n; ++i)
        points_[i] = {double(points[i].x), double(points[i].y)};
    return true;
}

bool HvoPointArray::FromPoints(const hvs::tagGPOINT* points, size_t n) {
    if (!Reserve(n))
        return false;
    for (size_t i = 0; i < n; ++i)
        points_[i] = points[i];
    return true;
}
