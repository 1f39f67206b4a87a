// Pieces every gridding method shares: work arrays, node positions, storing
// an estimate into the host's grid and the removal step of the
// cross-validation with a search.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <meshcore/Data.h>
#include <meshcore/Grid.h>

namespace grd {

// A zero-filled array of numbers, for per-node work.
template <class T> class NumArray {
public:
    explicit NumArray(int n = 0) : count(n > 0 ? n : 0), allocated(count), elements(new T[count]()) {}
    ~NumArray() { delete[] elements; }
    NumArray(const NumArray&) = delete;
    NumArray& operator=(const NumArray&) = delete;

    int Fill(T value) {
        std::fill(elements, elements + count, value);
        return count;
    }
    int Count() const { return count; }
    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }
    T* Elements() { return elements; }

private:
    int count;
    int allocated;
    T* elements;
};

// rows x cols numbers stored row by row.
template <class T> class NumArray2 {
public:
    NumArray2(int rows, int cols) : rows(rows), cols(cols), a(rows * cols) {}
    T& operator()(int r, int c) { return a[r * cols + c]; }
    const T& operator()(int r, int c) const { return a[r * cols + c]; }
    T* Row(int r) { return a.Elements() + static_cast<long>(r) * cols; }
    int Fill(T value) { return a.Fill(value); }
    int Rows() const { return rows; }
    int Cols() const { return cols; }

private:
    int rows;
    int cols;
    NumArray<T> a;
};

// Node positions: x = xMin + j * (xMax - xMin) / (nCol - 1), in that order.
// A single column (or row) lies at xMin (yMin) rather than at 0 / 0.
inline double NodeCoordinate(double lo, double hi, int k, int n) {
    return n > 1 ? lo + k * (hi - lo) / (n - 1) : lo;
}

// Keeps, in order, the points whose id is not 0; returns the new end.
inline std::vector<CDatum>::iterator RemoveInactiveData(std::vector<CDatum>& points) {
    return std::remove_if(points.begin(), points.end(), [](const CDatum& d) { return d.id == 0; });
}

// Drops, keeping the order of the rest, the points with id 0 and those
// `excluded` rejects (a cross-validation point's exclusion rule).
template <typename Excluded> void RemoveExcludedData(std::vector<CDatum>& points, Excluded excluded) {
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const CDatum& d) { return d.id == 0 || excluded(d); }),
                 points.end());
}

// Writes one estimate: magnitudes below DBL_MIN as 0, values at or above the
// blank value as blank; z range kept in lo/hi.
inline void StoreNode(CGrid& grid, int row, int col, double z) {
    if (std::fabs(z) < DBL_MIN)
        z = 0;
    if (!(z < grid.GetBlankVal()))
        z = grid.GetBlankVal();
    grid.SetNode(row, col, z);
}

} // namespace grd
