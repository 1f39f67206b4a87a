#include <meshcore/FaultModel.h>
#include <meshcore/FaultTree.h>
#include <meshcore/GrdReport.h>

#include "FaultTreeNode.h"
#include "Utility.h"

#include <memory>
#include <vector>

namespace grd {

namespace {
const char kCreateCaption[] = "Creating the fault tree...";
} // namespace

// ---- Nodes -----------------------------------------------------------------

CFaultTreeNode* CFaultTreeLeaf::Clone() const {
    auto* copy = new CFaultTreeLeaf(segment);
    copy->id = id;
    return copy;
}

bool CFaultTreeLeaf::Crosses(const RPoint& p, const RPoint& q) const {
    if (segment.a == p || segment.a == q || segment.b == p || segment.b == q)
        return true;
    return segment.Intersects(RSegment(p, q));
}

void CFaultTreeLeaf::Report(CGrdReport& report) const {
    report.Printf("[%d]\tL\t%G\t%G\t%G\t%G\n", id, segment.a.x, segment.a.y, segment.b.x, segment.b.y);
}

CFaultTreeBranch::CFaultTreeBranch(CFaultTreeNode* left, CFaultTreeNode* right)
    : left(left), right(right), box(left->BoundingBox() | right->BoundingBox()) {}

CFaultTreeBranch::~CFaultTreeBranch() {
    delete left;
    delete right;
}

CFaultTreeNode* CFaultTreeBranch::Clone() const {
    std::unique_ptr<CFaultTreeNode> l(left->Clone());
    std::unique_ptr<CFaultTreeNode> r(right->Clone());
    auto* copy = new CFaultTreeBranch(l.get(), r.get());
    l.release();
    r.release();
    copy->id = id;
    return copy;
}

bool CFaultTreeBranch::Crosses(const RPoint& p, const RPoint& q) const {
    if (!box.Intersects(RSegment(p, q)))
        return false;
    return left->Crosses(p, q) || right->Crosses(p, q);
}

void CFaultTreeBranch::Report(CGrdReport& report) const {
    report.Printf("[%d]\tB\t[%d]\t[%d]\t%G\t%G\t%G\t%G\n", id, left->id, right->id, box.xMin, box.yMax,
                  box.xMax, box.yMin);
    left->Report(report);
    right->Report(report);
}

// ---- The greedy build ------------------------------------------------------

namespace {

// The work list of the build. Entries keep their place; a merged one is
// marked dead and the new branch goes to the end, so the list order of the
// live entries is the order of their positions. Each entry remembers its
// cheapest partner among the live entries before it (the first of equal
// cost), which only changes when that partner is merged away.
class MergeList {
public:
    MergeList() = default;
    ~MergeList() {
        for (Entry& e : entries)
            if (e.alive)
                delete e.node;
    }
    MergeList(const MergeList&) = delete;
    MergeList& operator=(const MergeList&) = delete;

    // One leaf per segment, in segment order.
    void Fill(const std::vector<RSegment>& segments) {
        // Room for every branch too: appending never moves the entries.
        entries.reserve(2 * segments.size());
        for (const RSegment& s : segments) {
            std::unique_ptr<CFaultTreeLeaf> leaf(new CFaultTreeLeaf(s));
            leaf->id = static_cast<int>(entries.size());
            Append(leaf.release());
        }
        live = static_cast<int>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            FindPartner(i);
    }

    int Live() const { return live; }

    // Merges the cheapest pair: the entry found first in list order, with
    // its partner, as the left and right child of a new branch at the end.
    void MergeCheapest() {
        size_t a = SIZE_MAX;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].alive && entries[i].partner != SIZE_MAX &&
                (a == SIZE_MAX || entries[i].cost < entries[a].cost))
                a = i;
        GRD_ASSERT(a != SIZE_MAX);
        size_t b = entries[a].partner;
        auto* branch = new CFaultTreeBranch(entries[a].node, entries[b].node);
        branch->id = static_cast<int>(entries.size());
        entries[a].alive = false;
        entries[b].alive = false;
        Append(branch);
        --live;
        FindPartner(entries.size() - 1);
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            if (entries[i].alive && (entries[i].partner == a || entries[i].partner == b))
                FindPartner(i);
    }

    // The last live entry, handed over to the caller.
    CFaultTreeNode* TakeRoot() {
        for (Entry& e : entries)
            if (e.alive) {
                e.alive = false;
                return e.node;
            }
        return nullptr;
    }

private:
    struct Entry {
        CFaultTreeNode* node;
        RRect box;
        bool alive;
        size_t partner; // SIZE_MAX for none
        double cost;
    };

    void Append(CFaultTreeNode* node) { entries.push_back({node, node->BoundingBox(), true, SIZE_MAX, 0.0}); }

    static double Cost(const RRect& a, const RRect& b) {
        RRect u = a | b;
        return u.Width() + u.Height();
    }

    void FindPartner(size_t i) {
        Entry& e = entries[i];
        e.partner = SIZE_MAX;
        for (size_t j = 0; j < i; ++j) {
            if (!entries[j].alive)
                continue;
            double c = Cost(e.box, entries[j].box);
            if (e.partner == SIZE_MAX || c < e.cost) {
                e.partner = j;
                e.cost = c;
            }
        }
    }

    std::vector<Entry> entries;
    int live = 0;
};

} // namespace

// ---- CFaultTree ------------------------------------------------------------

CFaultTree::CFaultTree(const CFaultTree& other) : root(other.root ? other.root->Clone() : nullptr) {}

CFaultTree& CFaultTree::operator=(const CFaultTree& other) {
    if (this != &other) {
        CFaultTreeNode* copy = other.root ? other.root->Clone() : nullptr;
        delete root;
        root = copy;
    }
    return *this;
}

CFaultTree::~CFaultTree() {
    delete root;
}

bool CFaultTree::Create(const CFaultSegments& segments) {
    CProgress progress(kCreateCaption, 3);
    progress.Start();
    MergeList list;
    list.Fill(segments.segments);
    const int total = list.Live();
    while (list.Live() >= 2) {
        if (!progress.SetProgress(total - list.Live(), total))
            return false;
        list.MergeCheapest();
    }
    CFaultTreeNode* built = list.TakeRoot();
    delete root;
    root = built;
    return true;
}

bool CFaultTree::Crosses(const RPoint& p, const RPoint& q) const {
    return root != nullptr && root->Crosses(p, q);
}

void CFaultTree::Report(CGrdReport& report) const {
    report.Write("\n");
    report.Heading(2, "Fault Tree");
    if (root != nullptr)
        root->Report(report);
}

} // namespace grd
