// Digital filters: rules that turn a grid into another by looking at a moving
// window of nodes around each node. The host lists them from a static tree,
// creates one by its id with CDigitalFilter::New, sets its window, edge and
// blank handling and parameters, and filters a grid with Apply.
#pragma once

#include <utility>
#include <vector>

#include <meshcore/Grid.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// One row of the static filter tree. A row belongs to the nearest earlier row
// of a lower level; a row of level -1 ends the table.
struct MESHCORE_API CDigitalFilterTreeNode {
    int level;
    int id; // 0..63 for a filter, -1 for a group
    const char* name;
    const char* description; // " " when there is none

    CDigitalFilterTreeNode& operator=(const CDigitalFilterTreeNode& other) = default;
};

// The description of one filter parameter for the host's controls. The
// filters do not clamp their parameters to these bounds.
struct CParamProp {
    const char* name;
    double minimum;
    double maximum;
    double reserved; // 0 in every record
};

// The nodes around one output node, row-major: entry i * nCol + j holds the
// value of grid row r - nRow/2 + i, column c - nCol/2 + j, and whether it
// takes part. Filters use only the entries marked valid.
using FilterWindow = std::vector<std::pair<double, bool>>;

class MESHCORE_API CDigitalFilter {
public:
    // Capability bits of Flags().
    enum : int {
        kLinear = 1,     // Weight (read) returns the kernel weight
        kResizable = 2,  // Resize changes the window
        kEditable = 4,   // Weight (store) edits the kernel
        kHasParam1 = 8,  // Param1Prop describes parameter 1
        kHasParam2 = 16, // Param2Prop describes parameter 2
    };
    // Edge methods: how a node outside the grid is read.
    enum : int {
        kEdgeBlankBorder = 0,
        kEdgeAsBlank = 1,
        kEdgeReplicate = 2,
        kEdgeMirror = 3,
        kEdgeWrap = 4,
        kEdgeFill = 5,
    };
    // Blank methods: how invalid nodes in the window are treated.
    enum : int {
        kBlankAny = 0,
        kBlankSkip = 1,
        kBlankFillHoles = 2,
        kBlankUseFill = 3,
    };

    static constexpr int kFilterCount = 64;

    // The window size must be odd and positive.
    CDigitalFilter(int nRow, int nCol);
    CDigitalFilter(const CDigitalFilter& other);
    CDigitalFilter& operator=(const CDigitalFilter& other);
    virtual ~CDigitalFilter();

    virtual void Weight(int i, int j, double w);
    virtual double Weight(int i, int j) const;
    virtual void Resize(int nRow, int nCol);
    virtual const CParamProp* Param1Prop() const;
    virtual void Param1(double value);
    virtual double Param1() const;
    virtual const CParamProp* Param2Prop() const;
    virtual void Param2(double value);
    virtual double Param2() const;
    // The output value of one node from its window; false makes the node
    // blank. May reorder the window's entries.
    virtual bool Evaluate(FilterWindow& window, double& result) const = 0;

    int nRow() const { return nRow_; }
    int nCol() const { return nCol_; }
    int Flags() const { return flags_; }
    int EdgeMethod() const { return edgeMethod_; }
    void EdgeMethod(int method) { edgeMethod_ = method; }
    double EdgeFill() const { return edgeFill_; }
    void EdgeFill(double value) { edgeFill_ = value; }
    int BlankMethod() const { return blankMethod_; }
    void BlankMethod(int method) { blankMethod_ = method; }
    double BlankFill() const { return blankFill_; }
    void BlankFill(double value) { blankFill_ = value; }

    // The filter with that id (0..63) with its default window and parameters;
    // the caller deletes it. Null when memory runs out.
    static CDigitalFilter* New(int id);

    // Filters in into out `passes` times; out takes in's geometry and blank
    // value. False when the host cancelled.
    bool Apply(const CGrid& in, CGrid& out, int passes) const;

    static const CDigitalFilterTreeNode* TreeRoot();
    // The first row whose id equals id, else null.
    static const CDigitalFilterTreeNode* FromMetric(int id);

protected:
    // Rejects a window that is not odd and positive (internal error).
    static void CheckWindowSize(int nRow, int nCol);
    void SetWindowSize(int nRow, int nCol);
    void AddFlags(int bits) { flags_ |= bits; }

private:
    int nRow_;
    int nCol_;
    int flags_ = 0;
    int edgeMethod_ = 0;
    double edgeFill_ = 0.0;
    int blankMethod_ = 0;
    double blankFill_ = 0.0;
};

} // namespace grd
