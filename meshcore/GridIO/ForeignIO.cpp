#include "ForeignIO.h"

#include "TextUtil.h"

#include <platform/base/Paths.h>

#include <cmath>
#include <cstring>

namespace grd {

namespace {

std::string FindCaseInsensitive(const std::string& exact) {
    return plat::FindCompanion(exact).value_or(exact);
}

double Down(double v, double s) {
    return std::floor(v / s) * s;
}
double Up(double v, double s) {
    return std::ceil(v / s) * s;
}
// Positive when (a, b) lies outside the side from (x1, y1) to (x2, y2).
double Cross(double x1, double y1, double x2, double y2, double a, double b) {
    return (x1 - a) * (y2 - b) - (x2 - a) * (y1 - b);
}

} // namespace

std::string FindSibling(const char* path, const char* extension) {
    std::string exact = path;
    ChangeExtension(exact, extension, true);
    return FindCaseInsensitive(exact);
}

bool FindModuleSibling(const char* path, const char* module, std::string& out) {
    const char* ext = FindExtension(path);
    const size_t n = std::strlen(module);
    if (ext == nullptr || size_t(ext - GetFileNamePart(path)) < n)
        return false;
    std::string name = path;
    name.replace(size_t(ext - path) - n, n, module);
    out = FindCaseInsensitive(name);
    return true;
}

CornerLimits ComputeCornerLimits(const double X[4], const double Y[4], double xs, double ys, bool snap) {
    CornerLimits l{std::fmin(X[0], X[1]), std::fmax(X[2], X[3]), std::fmin(Y[0], Y[3]),
                   std::fmax(Y[1], Y[2])};
    if (!snap || !(xs > 0) || !(ys > 0))
        return l;
    double a, b;
    // North side, from the north-west to the north-east corner.
    if (Y[1] <= Y[2])
        a = Down(X[2], xs), b = Down(Y[2], ys);
    else
        a = Up(X[1], xs), b = Down(Y[1], ys);
    l.yMax = b;
    if (Cross(X[1], Y[1], X[2], Y[2], a, b) > 0)
        l.yMax -= ys;
    // South side, from the south-east to the south-west corner.
    if (Y[0] <= Y[3])
        a = Up(X[0], xs), b = Up(Y[0], ys);
    else
        a = Down(X[3], xs), b = Up(Y[3], ys);
    l.yMin = b;
    if (Cross(X[3], Y[3], X[0], Y[0], a, b) > 0)
        l.yMin += ys;
    // West side, from the south-west to the north-west corner.
    if (X[1] <= X[0])
        a = Up(X[1], xs), b = Down(Y[1], ys);
    else
        a = Up(X[0], xs), b = Up(Y[0], ys);
    l.xMin = a;
    if (Cross(X[0], Y[0], X[1], Y[1], a, b) > 0)
        l.xMin += xs;
    // East side, from the north-east to the south-east corner.
    if (X[2] <= X[3])
        a = Down(X[3], xs), b = Down(Y[3], ys);
    else
        a = Down(X[2], xs), b = Down(Y[2], ys);
    l.xMax = a;
    if (Cross(X[2], Y[2], X[3], Y[3], a, b) > 0)
        l.xMax -= xs;
    return l;
}

std::string ReadingCaption(const char* name) {
    std::string caption;
    FormatString(caption, "正在读  %s...", name);
    return caption;
}

} // namespace grd
