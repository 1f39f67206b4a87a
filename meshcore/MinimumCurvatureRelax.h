// The pieces of minimum curvature below its two entry points: the node
// matrices shared by every level of the multigrid, the level with its ghost
// nodes, the relaxation of one level, and the fault barriers (cut links and
// isolated regions).
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <meshcore/Geometry.h>

namespace grd {

class CProgress;
class CSearchEngine;
class CData;

// Node states: negative counts the values bound to a data node, 0 is a free
// node, a positive value holds cut bits, and the largest int marks a node
// that no datum reaches.
constexpr int kIsolatedNode = INT_MAX;

// One bit per stencil neighbour (row offset, column offset) whose link to
// the node crosses a fault.
struct CutLink {
    int di;
    int dj;
    int bit;
};
inline constexpr CutLink kCutLinks[12] = {
    {2, 0, 0x1},  {1, -1, 0x2}, {1, 0, 0x4},     {1, 1, 0x8},    {0, -2, 0x10},  {0, -1, 0x20},
    {0, 1, 0x40}, {0, 2, 0x80}, {-1, -1, 0x100}, {-1, 0, 0x200}, {-1, 1, 0x400}, {-2, 0, 0x800},
};
constexpr int kCutAbove = 0x4;   // (1, 0)
constexpr int kCutLeft = 0x20;   // (0, -1)
constexpr int kCutRight = 0x40;  // (0, 1)
constexpr int kCutBelow = 0x200; // (-1, 0)

// A row-major matrix whose stride is fixed at the full grid's column count,
// so every level of the multigrid lives in its first rows and columns.
template <class T> class CNodeMatrix {
public:
    CNodeMatrix() = default;
    CNodeMatrix(int rows, int cols) { Resize(rows, cols); }

    // Reallocates only when the element count changes; new storage is zero.
    void Resize(int newRows, int newCols) {
        const size_t count = static_cast<size_t>(newRows) * static_cast<size_t>(newCols);
        if (count != data.size())
            data.assign(count, T());
        rows = newRows;
        cols = newCols;
    }
    void Fill(T value) { std::fill(data.begin(), data.end(), value); }

    int Rows() const { return rows; }
    int Cols() const { return cols; }
    size_t Count() const { return data.size(); }
    T& operator()(int r, int c) { return data[static_cast<size_t>(r) * cols + c]; }
    const T& operator()(int r, int c) const { return data[static_cast<size_t>(r) * cols + c]; }
    T* Row(int r) { return data.data() + static_cast<size_t>(r) * cols; }
    const T* Row(int r) const { return data.data() + static_cast<size_t>(r) * cols; }

private:
    int rows = 0;
    int cols = 0;
    std::vector<T> data;
};

using CLevelValues = CNodeMatrix<double>;
using CNodeStates = CNodeMatrix<int>;

// One level with two rows and columns of ghost nodes on every side. The
// level's values are copied into a padded block for the call and back on
// every way out; the four cells of each 2 x 2 corner block are one cell, the
// one diagonally next to the level's corner node.
//
// Each padded row keeps its cells in three runs by padded column (j + 2)
// modulo 3, so that the nodes (i, j), (i, j + 3), (i, j + 6), ... of one
// colour class lie next to each other, and so do their neighbours at every
// offset of the stencil: the node sweep reads them as plain arrays. Every run
// ends in kRunPad spare cells, so that a sweep may read and write back whole
// vectors past a row's last node.
class CGhostGrid {
public:
    static constexpr int kRunPad = 4;

    CGhostGrid(CLevelValues& level, int rows, int cols);
    ~CGhostGrid() { Store(); }
    CGhostGrid(const CGhostGrid&) = delete;
    CGhostGrid& operator=(const CGhostGrid&) = delete;

    // -2 <= i <= rows + 1, -2 <= j <= cols + 1.
    double& At(int i, int j) { return cells[Offset(i, j)]; }
    double At(int i, int j) const { return cells[Offset(i, j)]; }
    // The run from cell (i, j) on: element t is cell (i, j + 3 t). A corner
    // block's other cells are not mapped here; no node's stencil reaches them.
    double* Run(int i, int j) { return cells.data() + RunOffset(i, j); }
    size_t RunOffset(int i, int j) const {
        const int p = j + 2;
        return static_cast<size_t>(i + 2) * rowStride + static_cast<size_t>(p % 3) * runStride +
               static_cast<size_t>(p / 3);
    }
    size_t CellCount() const { return cells.size(); }
    int Rows() const { return rows; }
    int Cols() const { return cols; }
    // Writes the level's nodes back into the caller's matrix.
    void Store();

private:
    size_t Offset(int i, int j) const;

    CLevelValues& level;
    int rows;
    int cols;
    int runStride; // cells of one run: ceil((cols + 4) / 3) + kRunPad
    int rowStride; // three runs
    std::vector<double> cells;
};

// Relaxes one level of rows x cols nodes until the largest correction of an
// iteration is at most threshold. passes > 0: grid mode (pass of passes);
// passes <= 0: cross-validation of point `pass` of -passes. False on cancel,
// exhausted iterations or a stall (grid mode reports 25026 for the latter).
bool MinimumCurvature_Relax(CLevelValues& values, CNodeStates& states, int rows, int cols, double a,
                            double Ti, double Tb, double omega, double threshold, int maxIter, int pass,
                            int passes, CProgress& progress);

// How a relaxation ended.
enum class RelaxEnd { Converged, Failed, Cancelled };
// Asked every few iterations with the iteration and the relative error of
// its largest correction; false cancels.
using RelaxPoll = std::function<bool(int, double)>;

// The iteration of MinimumCurvature_Relax on a ghost grid the caller made
// (and so keeps, ghosts and all, once it returns); it reports nothing.
RelaxEnd RelaxGhostGrid(CGhostGrid& ghosts, CNodeStates& states, double a, double Ti, double Tb, double omega,
                        double threshold, int maxIter, const RelaxPoll& poll);

// A level and its ghost cells in one plain block of (rows + 4) x (cols + 4)
// cells. Of each 2 x 2 corner block only the cell diagonally next to the
// level's corner node is used, as in CGhostGrid.
class CPaddedLevel {
public:
    void Assign(const CGhostGrid& ghosts);
    // -2 <= i <= rows + 1, -2 <= j <= cols + 1.
    double& At(int i, int j) { return cells[static_cast<size_t>(i + 2) * stride + (j + 2)]; }
    const double& At(int i, int j) const { return cells[static_cast<size_t>(i + 2) * stride + (j + 2)]; }
    // Copies the cells of rows i0 .. i1 and columns j0 .. j1 (cut to the block).
    void CopyBlock(const CPaddedLevel& from, int i0, int i1, int j0, int j1);
    int Rows() const { return rows; }
    int Cols() const { return cols; }
    ptrdiff_t Stride() const { return stride; }

private:
    int rows = 0;
    int cols = 0;
    ptrdiff_t stride = 0;
    std::vector<double> cells;
};

// Nodes r0 .. r1 by c0 .. c1 of a level, both ends included.
struct NodeWindow {
    int r0, r1, c0, c1;
};

struct RelaxSettings {
    double a, Ti, Tb, omega;
    // How far a window may stay from where it converges, as its last
    // correction and their rate of decrease tell.
    double threshold;
    double edgeTolerance; // the largest change left on the sides of a final window
    int maxIter;
};

// What the relaxation of a window spent, and its last largest correction.
struct RelaxTally {
    int iterations = 0;
    double correction = 0;
};

// The relative error the captions show for a correction m against the
// threshold: 0 when it is met.
double RelativeCorrection(double m, double threshold);

// The radius around the changed nodes of a window's first try.
constexpr int kFirstWindowRadius = 2;

// Relaxes the nodes in a window (and the ghosts of the level's edges and
// corners in it) with everything outside held, until its last correction m
// and the slower of its last two rates of decrease q give m q / (1 - q) at
// most the threshold (or m is negligible beside it); the tally's iterations
// count on from their value and stay within maxIter. Stalls and divergence
// end it as in MinimumCurvature_Relax.
RelaxEnd RelaxWindow(CPaddedLevel& level, CNodeStates& states, const NodeWindow& window,
                     const RelaxSettings& s, RelaxTally& tally);

// Relaxes a level that differs from a converged `reference` only at the
// nodes of `changed`: a window around them, held at the reference outside,
// grows until the change on its sides is at most the edge tolerance (or it
// is the whole level). `window` receives the last window, the tally what
// all of them spent.
RelaxEnd RelaxAround(CPaddedLevel& level, const CPaddedLevel& reference, CNodeStates& states,
                     const NodeWindow& changed, const RelaxSettings& s, NodeWindow& window,
                     RelaxTally& tally);

// How the free nodes of a row are relaxed: four at a time where the
// processor has AVX2, or by plain scalar code. Both give the same bits.
enum class SweepKernel { Best, Scalar };

// One sweep of the level's nodes through the nine colour classes (the part
// of an iteration after the corners and edges); m collects the largest
// correction.
void SweepLevelNodes(CGhostGrid& ghosts, CNodeStates& states, double a, double Ti, double omega, double& m,
                     SweepKernel kernel = SweepKernel::Best);

// The bilinear blend of the four corner values of a cell at (s, t) in 0..1.
double BilinearInterpolate(double s, double t, double zLL, double zLR, double zUR, double zUL);

// Node positions of one level: (xMin + j * dx, yMin + i * dy).
struct LevelFrame {
    int rows;
    int cols;
    double xMin;
    double yMin;
    double dx;
    double dy;
    RPoint Node(int i, int j) const { return {xMin + j * dx, yMin + i * dy}; }
};

// Sets the cut bits of every node whose state is not negative: one bit for
// each stencil neighbour (inside the level or not) it does not see.
void SetCutBits(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine);

using NodeQueue = std::vector<std::pair<int, int>>;

// Spreads labels from the queued nodes over uncut direct links; false when
// the host cancelled. The queue is read from `head` on and grows at its back.
bool SpreadNodeLabels(int rows, int cols, const CNodeStates& states, std::vector<uint8_t>& labels,
                      NodeQueue& queue, size_t& head, int& counter, CProgress& progress);

// Marks as isolated every node that reaches no datum through uncut links
// (the first unreached node of a region asks the search engine); false on
// cancel.
bool FindIsolatedNodes(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine, CData& scratch,
                       const char* caption, CProgress& progress);

// FindIsolatedNodes without progress, for a level that differs a little
// from one searched before: `answers` keeps what the search engine said of
// each node (0 not asked, 1 a datum found, 2 none) from one call to the
// next of the same level and engine.
void FindIsolatedNodesQuietly(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine,
                              CData& scratch, std::vector<int8_t>& answers);

} // namespace grd
