// The processors' mapping-mode object: a window and a viewport as the
// desktop platform's mapping modes define them, with the isotropic fit, and
// two small arrays the drawing slots convert their points through.
//
// With the integer flag every extent the object computes and every
// converted coordinate is rounded half away from zero to a whole number, as
// on an integer device. Extents are never zero: a setter given a zero or
// non-finite extent stores nothing and says false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <platform/base/WinDef.h>
#include <shapemath/Geometry.h>

// The mapping modes, numbered as the platform numbers them.
enum HvoMapMode : int {
    HVO_MM_TEXT = 1,
    HVO_MM_LOMETRIC = 2,
    HVO_MM_HIMETRIC = 3,
    HVO_MM_LOENGLISH = 4,
    HVO_MM_HIENGLISH = 5,
    HVO_MM_TWIPS = 6,
    HVO_MM_ISOTROPIC = 7,
    HVO_MM_ANISOTROPIC = 8,
};

// Half away from zero, saturated to the 32-bit range (NaN gives 0).
int32_t HvoRoundToInt(double v);

class HvoMapping {
public:
    explicit HvoMapping(bool integer) : integer_(integer) {}

    // width and height of the output in millimetres (a, b) and in device
    // units (c, d). Returns the previous mode, or 0 (nothing changed) for a
    // mode outside 1..8 or sizes that would give a zero or non-finite extent.
    int SetMapMode(int mode, double a, double b, double c, double d);
    int MapMode() const { return mode_; }

    // Each setter hands the previous pair back through `previous` when given.
    bool SetWindowOrg(double x, double y, POINT* previous = nullptr);
    bool SetViewportOrg(double x, double y, POINT* previous = nullptr);
    // Stored only in the isotropic and anisotropic modes (the isotropic one
    // fits again); in the others the call changes nothing and says true.
    bool SetWindowExt(double x, double y, POINT* previous = nullptr);
    bool SetViewportExt(double x, double y, POINT* previous = nullptr);

    bool GetWindowOrg(POINT* out) const { return Get(windowOrg_, out); }
    bool GetViewportOrg(POINT* out) const { return Get(viewportOrg_, out); }
    bool GetWindowExt(POINT* out) const { return Get(windowExt_, out); }
    bool GetViewportExt(POINT* out) const { return Get(viewportExt_, out); }

    // Device units per logical unit along each axis (signed).
    double ScaleX() const { return viewportExt_.x / windowExt_.x; }
    double ScaleY() const { return viewportExt_.y / windowExt_.y; }

    // Logical to device and back; `in` and `out` may be the same array.
    void LogToDev(const POINT* in, POINT* out, size_t n) const;
    void LogToDev(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, size_t n) const;
    void DevToLog(const POINT* in, POINT* out, size_t n) const;
    void DevToLog(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, size_t n) const;

private:
    struct Pair {
        double x, y;
    };

    static bool Get(Pair p, POINT* out);
    double Whole(double v) const;
    void Hand(Pair p, POINT* previous) const;
    void FitIsotropic();

    bool integer_;
    int mode_ = HVO_MM_TEXT;
    Pair viewportOrg_{0, 0};
    Pair viewportExt_{1, 1};
    Pair windowOrg_{0, 0};
    Pair windowExt_{1, 1};
};

// Points or rectangles of reals as whole numbers, rounded half away from
// zero; a rectangle becomes its two corners, (left, top) then (right,
// bottom). An empty request allocates nothing; false when memory runs out.
class HvoIntArray {
public:
    bool FromPoints(const hvs::tagGPOINT* points, size_t n);
    bool FromRects(const hvs::tagGRECT* rects, size_t n);

    size_t Count() const { return count_; } // of points
    POINT* Points() { return points_.get(); }
    const POINT* Points() const { return points_.get(); }

private:
    bool Reserve(size_t n);

    std::unique_ptr<POINT[]> points_;
    size_t count_ = 0;
};

// Points of reals, built from integer points or copied. An empty request
// allocates nothing; false when memory runs out.
class HvoPointArray {
public:
    bool FromPoints(const POINT* points, size_t n);
    bool FromPoints(const hvs::tagGPOINT* points, size_t n);

    size_t Count() const { return count_; }
    hvs::tagGPOINT* Data() { return points_.get(); }
    const hvs::tagGPOINT* Data() const { return points_.get(); }

private:
    bool Reserve(size_t n);

    std::unique_ptr<hvs::tagGPOINT[]> points_;
    size_t count_ = 0;
};
