// A binary tree of bounding rectangles over the fault segments that answers
// whether a straight segment crosses a fault, descending only into subtrees
// whose rectangle the segment touches. Built bottom-up by always merging the
// two subtrees whose combined rectangle is smallest.
#pragma once

#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class CFaultSegments;
class CFaultTreeNode;
class CGrdReport;

class MESHCORE_API CFaultTree {
public:
    CFaultTree() = default;
    CFaultTree(const CFaultTree& other);
    CFaultTree& operator=(const CFaultTree& other);
    ~CFaultTree();

    // Builds the tree over the segments; false when the host cancels (the
    // tree keeps what it held).
    bool Create(const CFaultSegments& segments);
    // The segment p -> q meets a fault segment: crosses it, has an end on
    // it, or starts or ends exactly at one of its end points.
    bool Crosses(const RPoint& p, const RPoint& q) const;
    void Report(CGrdReport& report) const;

    bool IsEmpty() const { return root == nullptr; }
    const CFaultTreeNode* Root() const { return root; }

private:
    CFaultTreeNode* root = nullptr;
};

} // namespace grd
