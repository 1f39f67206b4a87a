// The nodes of the fault tree: leaves hold one fault segment, branches own
// two subtrees and the union of their rectangles.
#pragma once

#include <meshcore/Geometry.h>

namespace grd {

class CGrdReport;

class CFaultTreeNode {
public:
    virtual ~CFaultTreeNode() = default;
    // A deep copy of the subtree.
    virtual CFaultTreeNode* Clone() const = 0;
    virtual bool Crosses(const RPoint& p, const RPoint& q) const = 0;
    virtual RRect BoundingBox() const = 0;
    // Depth first: a branch before its children, the left child first.
    virtual void Report(CGrdReport& report) const = 0;

    // Unique within the tree; links a branch's report line to its children's.
    int id = 0;
};

class CFaultTreeLeaf : public CFaultTreeNode {
public:
    explicit CFaultTreeLeaf(const RSegment& segment) : segment(segment) {}

    CFaultTreeNode* Clone() const override;
    bool Crosses(const RPoint& p, const RPoint& q) const override;
    RRect BoundingBox() const override { return RRect(segment); }
    void Report(CGrdReport& report) const override;

    RSegment segment;
};

class CFaultTreeBranch : public CFaultTreeNode {
public:
    // Takes ownership of both children.
    CFaultTreeBranch(CFaultTreeNode* left, CFaultTreeNode* right);
    ~CFaultTreeBranch() override;
    CFaultTreeBranch(const CFaultTreeBranch&) = delete;
    CFaultTreeBranch& operator=(const CFaultTreeBranch&) = delete;

    CFaultTreeNode* Clone() const override;
    bool Crosses(const RPoint& p, const RPoint& q) const override;
    RRect BoundingBox() const override { return box; }
    void Report(CGrdReport& report) const override;

    CFaultTreeNode* left;
    CFaultTreeNode* right;
    RRect box;
};

} // namespace grd
