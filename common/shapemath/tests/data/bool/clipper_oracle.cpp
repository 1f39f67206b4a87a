// Reference side of make_oracles.py: one boolean operation by an independent
// polygon library (Debian's libpolyclipping), even-odd fill on both operands.
// Built and run by the script only; nothing in the build uses it.
//   clipper_oracle OP A.txt B.txt
// prints "area holes" and then the result in the contour text form with hole
// flags. Coordinates are scaled by 2^20, exact for the fixtures' values.
#include <polyclipping/clipper.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

using namespace ClipperLib;

static const double kScale = 1048576.0;

static Paths Read(const char* path) {
    std::ifstream in(path);
    int n = 0;
    in >> n;
    Paths paths;
    for (int c = 0; c < n; ++c) {
        int m = 0, hole = 0;
        in >> m >> hole;
        Path p;
        for (int i = 0; i < m; ++i) {
            double x, y;
            in >> x >> y;
            p.push_back(IntPoint(static_cast<cInt>(x * kScale), static_cast<cInt>(y * kScale)));
        }
        paths.push_back(p);
    }
    return paths;
}

static void Collect(const PolyNode* node, Paths& rings, std::vector<int>& holes) {
    for (const PolyNode* child : node->Childs) {
        rings.push_back(child->Contour);
        holes.push_back(child->IsHole() ? 1 : 0);
        Collect(child, rings, holes);
    }
}

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const char* ops[] = {"intersection", "union", "difference", "xor"};
    const ClipType types[] = {ctIntersection, ctUnion, ctDifference, ctXor};
    int op = -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(argv[1], ops[i]) == 0)
            op = i;
    if (op < 0)
        return 2;
    Clipper clipper;
    clipper.AddPaths(Read(argv[2]), ptSubject, true);
    clipper.AddPaths(Read(argv[3]), ptClip, true);
    PolyTree tree;
    clipper.Execute(types[op], tree, pftEvenOdd, pftEvenOdd);
    Paths rings;
    std::vector<int> holes;
    Collect(&tree, rings, holes);
    double area = 0;
    int holeCount = 0;
    for (size_t i = 0; i < rings.size(); ++i) {
        area += Area(rings[i]) / (kScale * kScale);
        holeCount += holes[i];
    }
    std::printf("%.17g %d\n%zu\n", area, holeCount, rings.size());
    for (size_t i = 0; i < rings.size(); ++i) {
        std::printf("%zu\n%d\n", rings[i].size(), holes[i]);
        for (const IntPoint& p : rings[i])
            std::printf("%.17g %.17g\n", p.X / kScale, p.Y / kScale);
    }
    return 0;
}
