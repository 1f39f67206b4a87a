// Faults as barriers of the minimum-curvature surface: the links of a node
// that cross a fault are cut, and the regions that no datum reaches through
// uncut links become isolated (blank in the grid).
#include "MinimumCurvatureRelax.h"

#include <meshcore/Data.h>

#include "SearchEngine.h"
#include "Utility.h"

namespace grd {

namespace {

constexpr uint8_t kUnlabelled = 0;
constexpr uint8_t kReachesData = 1;
constexpr uint8_t kReachesNone = 255;

// A direct neighbour and the bit of its own link back to the node it is
// entered from.
struct BackLink {
    int di;
    int dj;
    int bit;
};
constexpr BackLink kSpreadOrder[4] = {
    {1, 0, kCutBelow}, {0, 1, kCutLeft}, {-1, 0, kCutAbove}, {0, -1, kCutRight}};

} // namespace

void SetCutBits(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine) {
    CSpatialDomain& domain = engine.Domain();
    for (int i = 0; i < frame.rows; ++i) {
        int* row = states.Row(i);
        for (int j = 0; j < frame.cols; ++j) {
            if (row[j] < 0)
                continue;
            const RPoint p = frame.Node(i, j);
            for (const CutLink& link : kCutLinks)
                if (!domain.IsVisible(p, frame.Node(i + link.di, j + link.dj)))
                    row[j] |= link.bit;
        }
    }
}

namespace {

// The spread of SpreadNodeLabels; poll() after each node taken from the
// queue, false to stop.
template <class Poll>
bool Spread(int rows, int cols, const CNodeStates& states, std::vector<uint8_t>& labels, NodeQueue& queue,
            size_t& head, int& counter, Poll poll) {
    while (head < queue.size()) {
        const auto [r, c] = queue[head++];
        const uint8_t label = labels[static_cast<size_t>(r) * cols + c];
        for (const BackLink& n : kSpreadOrder) {
            const int i = r + n.di, j = c + n.dj;
            if (i < 0 || i >= rows || j < 0 || j >= cols)
                continue;
            uint8_t& target = labels[static_cast<size_t>(i) * cols + j];
            const int s = states(i, j);
            if (target != kUnlabelled || s < 0 || (s & n.bit) != 0)
                continue;
            target = label;
            ++counter;
            queue.emplace_back(i, j);
        }
        if (!poll(counter))
            return false;
    }
    queue.clear();
    head = 0;
    return true;
}

// The labelling of FindIsolatedNodes: data nodes spread first, then each
// node still unlabelled in row-major order asks `reaches` and spreads its
// answer. False when poll stopped it.
template <class Reaches, class Poll>
bool LabelNodes(int rows, int cols, CNodeStates& states, Reaches reaches, Poll poll) {
    std::vector<uint8_t> labels(static_cast<size_t>(rows) * cols, kUnlabelled);
    NodeQueue queue;
    size_t head = 0;
    int counter = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (states(i, j) < 0) {
                labels[static_cast<size_t>(i) * cols + j] = kReachesData;
                ++counter;
                queue.emplace_back(i, j);
            }
    if (!Spread(rows, cols, states, labels, queue, head, counter, poll))
        return false;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            uint8_t& label = labels[static_cast<size_t>(i) * cols + j];
            if (label != kUnlabelled)
                continue;
            label = reaches(i, j) ? kReachesData : kReachesNone;
            ++counter;
            queue.emplace_back(i, j);
            if (!Spread(rows, cols, states, labels, queue, head, counter, poll))
                return false;
        }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (labels[static_cast<size_t>(i) * cols + j] != kReachesData)
                states(i, j) = kIsolatedNode;
    return true;
}

} // namespace

bool SpreadNodeLabels(int rows, int cols, const CNodeStates& states, std::vector<uint8_t>& labels,
                      NodeQueue& queue, size_t& head, int& counter, CProgress& progress) {
    const int total = rows * cols;
    return Spread(rows, cols, states, labels, queue, head, counter,
                  [&](int count) { return progress.SetProgress(count, total); });
}

bool FindIsolatedNodes(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine, CData& scratch,
                       const char* caption, CProgress& progress) {
    progress.SetText(caption);
    const int total = frame.rows * frame.cols;
    return LabelNodes(
        frame.rows, frame.cols, states,
        [&](int i, int j) { return engine.SelectNeighbors(frame.Node(i, j), scratch); },
        [&](int count) { return progress.SetProgress(count, total); });
}

void FindIsolatedNodesQuietly(const LevelFrame& frame, CNodeStates& states, CSearchEngine& engine,
                              CData& scratch, std::vector<int8_t>& answers) {
    answers.resize(static_cast<size_t>(frame.rows) * frame.cols, 0);
    LabelNodes(
        frame.rows, frame.cols, states,
        [&](int i, int j) {
            int8_t& answer = answers[static_cast<size_t>(i) * frame.cols + j];
            if (answer == 0)
                answer = engine.SelectNeighbors(frame.Node(i, j), scratch) ? 1 : 2;
            return answer == 1;
        },
        [](int) { return true; });
}

} // namespace grd
