// Writes natural_grid_reference.csv and natural_xval_reference.csv: Sibson
// natural neighbour interpolation of methods_points.csv, made with CGAL's
// natural neighbour coordinates over an exact-construction kernel.
//
// Build and run from this folder with libcgal-dev installed:
//     g++ -std=c++17 -O2 natural_reference.cpp -o /tmp/natural_reference -lgmp -lmpfr
//     /tmp/natural_reference
//
// natural_grid_reference.csv: row, col, value at every node of the grid
// below (node (i, j) at xMin + j * dx, yMin + i * dy with dx = (xMax - xMin) /
// (nCol - 1)), "outside" for a node that is not strictly inside the hull.
// natural_xval_reference.csv: id, estimate, triangles for each datum estimated
// from all the others: the interpolated value and the number of Delaunay
// triangles whose circumcircle holds the datum, "outside" when it is not
// inside the hull of the others.
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/natural_neighbor_coordinates_2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = K::Point_2;
using Dt = CGAL::Delaunay_triangulation_2<K>;

namespace {

constexpr int kRows = 25, kCols = 33;
constexpr double kXMin = 0, kXMax = 80, kYMin = 10, kYMax = 70;

struct Datum {
    double x, y, z;
};

std::vector<Datum> ReadPoints(const char* path) {
    std::vector<Datum> points;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        Datum d;
        char c1, c2;
        std::istringstream s(line);
        if (s >> d.x >> c1 >> d.y >> c2 >> d.z)
            points.push_back(d);
    }
    return points;
}

struct Surface {
    Dt dt;
    std::map<Point, double> z;

    explicit Surface(const std::vector<Datum>& points, int skip = -1) {
        for (int k = 0; k < static_cast<int>(points.size()); ++k) {
            if (k == skip)
                continue;
            const Point p(points[k].x, points[k].y);
            dt.insert(p);
            z[p] = points[k].z;
        }
    }

    bool Inside(const Point& p) const {
        Dt::Locate_type type;
        int li;
        const Dt::Face_handle f = dt.locate(p, type, li);
        return type == Dt::FACE || type == Dt::VERTEX ||
               (type == Dt::EDGE && !dt.is_infinite(f) && !dt.is_infinite(f->neighbor(li)));
    }

    // The Sibson interpolant at p; false outside the hull.
    bool Value(const Point& p, double& value) const {
        if (!Inside(p))
            return false;
        std::vector<std::pair<Point, K::FT>> coordinates;
        const auto result = CGAL::natural_neighbor_coordinates_2(dt, p, std::back_inserter(coordinates));
        if (!result.third)
            return false;
        K::FT sum = 0;
        for (const auto& [q, weight] : coordinates)
            sum += weight * z.at(q);
        value = CGAL::to_double(sum / result.second);
        return true;
    }

    int Conflicts(const Point& p) const {
        std::vector<Dt::Face_handle> faces;
        dt.get_conflicts(p, std::back_inserter(faces));
        int finite = 0;
        for (const Dt::Face_handle& f : faces)
            finite += dt.is_infinite(f) ? 0 : 1;
        return finite;
    }
};

} // namespace

int main() {
    const std::vector<Datum> points = ReadPoints("methods_points.csv");
    const Surface all(points);
    std::FILE* grid = std::fopen("natural_grid_reference.csv", "w");
    std::fprintf(grid, "row,col,value\n");
    const double dx = (kXMax - kXMin) / (kCols - 1), dy = (kYMax - kYMin) / (kRows - 1);
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j) {
            double v;
            if (all.Value(Point(kXMin + j * dx, kYMin + i * dy), v))
                std::fprintf(grid, "%d,%d,%.17g\n", i, j, v);
            else
                std::fprintf(grid, "%d,%d,outside\n", i, j);
        }
    std::fclose(grid);

    std::FILE* xval = std::fopen("natural_xval_reference.csv", "w");
    std::fprintf(xval, "id,estimate,triangles\n");
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const Surface others(points, k);
        const Point p(points[k].x, points[k].y);
        double v;
        if (others.Value(p, v))
            std::fprintf(xval, "%d,%.17g,%d\n", k + 1, v, others.Conflicts(p));
        else
            std::fprintf(xval, "%d,outside,0\n", k + 1);
    }
    std::fclose(xval);
    return 0;
}
