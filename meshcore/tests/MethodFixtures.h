// Small data sets, grids and the committed references shared by the tests of
// the gridding methods.
#pragma once

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Grid.h>

#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace methods_test {

inline grd::CData ReadPoints(const char* file = "methods_points.csv") {
    grd::CData data;
    std::ifstream in(testkit::DataPath(file));
    std::string line;
    std::getline(in, line);
    int id = 1;
    while (std::getline(in, line)) {
        double x, y, z;
        char c1, c2;
        std::istringstream s(line);
        s >> x >> c1 >> y >> c2 >> z;
        data.AddDatum(x, y, z, id++);
    }
    return data;
}

inline grd::CGrid MakeGrid(int nRow, int nCol, double xMin, double xMax, double yMin, double yMax) {
    grd::CGrid g(nRow, nCol);
    g.SetXMin(xMin);
    g.SetXMax(xMax);
    g.SetYMin(yMin);
    g.SetYMax(yMax);
    return g;
}

// The grid of the committed references.
inline grd::CGrid ReferenceGrid() {
    return MakeGrid(7, 9, 0, 80, 10, 70);
}

// Points given as (x, y, z) triples, ids from 1.
inline grd::CData Points(const std::vector<std::array<double, 3>>& xyz) {
    grd::CData data;
    int id = 1;
    for (const auto& p : xyz)
        data.AddDatum(p[0], p[1], p[2], id++);
    return data;
}

// Node value of a reference case; NAN stands for a blank node.
struct ReferenceGridValues {
    std::map<std::pair<int, int>, double> nodes;
};

inline std::map<std::string, ReferenceGridValues> ReadReferences(const char* file = "methods_reference.csv") {
    std::map<std::string, ReferenceGridValues> refs;
    std::ifstream in(testkit::DataPath(file));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
        refs[f.at(0)].nodes[{std::stoi(f.at(1)), std::stoi(f.at(2))}] =
            f.at(3) == "blank" ? NAN : std::stod(f.at(3));
    }
    return refs;
}

// A z plane and a quadratic, for the reproduction properties.
inline double Plane(double x, double y) {
    return 3 + 0.5 * x - 0.25 * y;
}
inline double Quadratic(double x, double y) {
    return 2 + 0.3 * x - 0.2 * y + 0.01 * x * y + 0.02 * x * x - 0.015 * y * y;
}

// Scattered points on [0, 100]^2 with z from f, drawn by a fixed linear congruential sequence.
inline grd::CData Scattered(int n, const std::function<double(double, double)>& f, unsigned seed = 12345) {
    grd::CData data;
    unsigned s = seed;
    auto next = [&s]() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xFFFFFF) / double(0x1000000);
    };
    for (int i = 0; i < n; ++i) {
        const double x = 100 * next(), y = 100 * next();
        data.AddDatum(x, y, f(x, y), i + 1);
    }
    return data;
}

// The number of progress polls and fractions that run() makes.
inline int CountPolls(const std::function<void()>& run) {
    testkit::GrdRecorder recorder;
    run();
    return static_cast<int>(recorder.Of(grd::kGrdPoll).size() + recorder.Of(grd::kGrdFraction).size());
}

} // namespace methods_test
