// Data metrics: a statistic of the data around each node (order statistics
// and moments of Z, counts and distances, the slope or aspect of a fitted
// plane) gridded through the same neighbourhood search as the methods.
#pragma once

#include <meshcore/BreakLine.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// One row of the static metric tree: level 1 a group, 2 a metric, -1 the end.
struct MESHCORE_API CDataMetricsTreeNode {
    int level;
    int id; // 0..23 for a metric, -1 for a group
    const char* name;
    const char* description; // " " for a group

    CDataMetricsTreeNode& operator=(const CDataMetricsTreeNode& other) = default;

    static const CDataMetricsTreeNode* TreeRoot();
    // The first row before the end whose id is id, else null.
    static const CDataMetricsTreeNode* FromMetric(int id);
};

// Grids metric 0..23 into grid; false when the host cancelled. Failed
// argument checks raise the internal error.
MESHCORE_API bool DataMetrics_Grid(CGrid& grid, CData& data, CSearch& search, int metric, CFaults& faults,
                                   CBreakLines& breaklines);

} // namespace grd
