// NADCON grid shifts: bilinear interpolation of longitude and latitude
// corrections (arc-seconds) in a pair of grid files N.LAS and N.LOS.
#include "DatumInternal.h"

#include <geoxform/ProjError.h>
#include <platform/base/Endian.h>
#include <platform/base/Library.h>
#include <platform/base/Paths.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Geoxform {

namespace {

constexpr int kHeaderBytes = 92;
// A grid larger than this many columns or rows is no grid of this kind; the
// bound keeps offsets and the per-call work sane for hostile headers.
constexpr int32_t kMaxDimension = 1 << 20;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct GridHeader {
    int32_t nc = 0;
    int32_t nr = 0;
    double xmin = 0, dx = 0, ymin = 0, dy = 0;
};

uint32_t Word(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float FloatOf(const unsigned char* p) {
    const uint32_t w = Word(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

bool ReadHeader(FILE* f, GridHeader& h) {
    unsigned char b[kHeaderBytes];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    h.nc = static_cast<int32_t>(Word(b + 64));
    h.nr = static_cast<int32_t>(Word(b + 68));
    h.xmin = FloatOf(b + 76);
    h.dx = FloatOf(b + 80);
    h.ymin = FloatOf(b + 84);
    h.dy = FloatOf(b + 88);
    return h.nc >= 2 && h.nr >= 2 && h.nc <= kMaxDimension && h.nr <= kMaxDimension &&
           std::isfinite(h.xmin) && std::isfinite(h.ymin) && std::isfinite(h.dx) && std::isfinite(h.dy) &&
           h.dx > 0 && h.dy > 0;
}

bool ReadTwo(FILE* f, int64_t word, double* first, double* second) {
    unsigned char b[8];
    if (fseeko(f, static_cast<off_t>(word * 4), SEEK_SET) != 0 || std::fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    *first = FloatOf(b);
    *second = FloatOf(b + 4);
    return true;
}

} // namespace

// v(i, j), v(i + 1, j) from record j and v(i, j + 1), v(i + 1, j + 1) from
// record j + 1.
bool NadconReadCell(FILE* f, int32_t j, int32_t nc, int32_t i, double* vij, double* vi1j, double* vij1,
                    double* vi1j1) {
    const int64_t record = static_cast<int64_t>(nc) + 1;
    return ReadTwo(f, static_cast<int64_t>(j) * record + i, vij, vi1j) &&
           ReadTwo(f, static_cast<int64_t>(j + 1) * record + i, vij1, vi1j1);
}

double NadconBilinear(double c, double r, double vij, double vij1, double vi1j, double vi1j1) {
    const double fx = c - std::trunc(c);
    const double fy = r - std::trunc(r);
    return (1 - fx) * (1 - fy) * vij + fx * (1 - fy) * vi1j + (1 - fx) * fy * vij1 + fx * fy * vi1j1;
}

namespace {

std::string HostFolder() {
    char path[4096];
    const unsigned n = plat::GetModuleFileName(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return {};
    return std::string(plat::FolderOf(std::string_view(path, n)));
}

std::string SettingFolder() {
    const char* dir = std::getenv(kNadconFolderVariable);
    if (!dir || !*dir)
        return {};
    return dir;
}

// A grid file under its name, else under the same name in other case.
File OpenBinary(const std::string& path) {
    const std::optional<std::string> found = plat::FindCompanion(path);
    return File(found ? std::fopen(found->c_str(), "rb") : nullptr);
}

// Opens N.LAS and N.LOS from the first folder that holds both.
bool OpenGrid(const char* grid, File& las, File& los) {
    for (const std::string& folder : {HostFolder(), SettingFolder()}) {
        if (folder.empty())
            continue;
        File a = OpenBinary(plat::JoinPath(folder, std::string(grid) + ".LAS"));
        File b = OpenBinary(plat::JoinPath(folder, std::string(grid) + ".LOS"));
        if (a && b) {
            las = std::move(a);
            los = std::move(b);
            return true;
        }
    }
    return false;
}

struct Shift {
    int index;
    double dx, dy;
};

} // namespace

bool DatNadcon(const char* grid, DATUMPOINT* points, int count) {
    File las, los;
    if (!OpenGrid(grid, las, los))
        return ProjAssertFailed("dNadcon", __LINE__);
    GridHeader h;
    if (!ReadHeader(las.get(), h))
        return ProjAssertFailed("dNadcon", __LINE__);
    // The shifts are gathered first, so that a short file leaves every point
    // as it was.
    std::vector<Shift> shifts;
    for (int k = 0; k < count; ++k) {
        const DATUMPOINT& p = points[k];
        if (p.x == kUnplottable || p.y == kUnplottable)
            continue;
        const double c = (p.x - h.xmin) / h.dx + 1;
        const double r = (p.y - h.ymin) / h.dy + 1;
        if (!(c >= 1 && c < h.nc && r >= 1 && r < h.nr))
            continue;
        const auto i = static_cast<int32_t>(c);
        const auto j = static_cast<int32_t>(r);
        double a[4], b[4];
        if (!NadconReadCell(las.get(), j, h.nc, i, &a[0], &a[1], &a[2], &a[3]) ||
            !NadconReadCell(los.get(), j, h.nc, i, &b[0], &b[1], &b[2], &b[3]))
            return ProjAssertFailed("dNadcon", __LINE__);
        shifts.push_back({k, NadconBilinear(c, r, a[0], a[2], a[1], a[3]) / 3600,
                          NadconBilinear(c, r, b[0], b[2], b[1], b[3]) / 3600});
    }
    for (const Shift& s : shifts) {
        points[s.index].x += s.dx;
        points[s.index].y += s.dy;
    }
    return true;
}

} // namespace Geoxform
