#!/usr/bin/python3
"""Point sets for the triangulation tests and their Delaunay triangles as
scipy.spatial.Delaunay (qhull) finds them.

For each set NAME it writes NAME.xy (one "x y" line per point, 17 significant
digits) and NAME.tri (one "i j k" line per triangle, point numbers in
increasing order, lines sorted). The sets are in general position, so their
Delaunay triangulation is unique and any correct triangulator gives the same
triangles. Run:  /usr/bin/python3 make_reference.py

coincident41.xy is not made here: it is 41 points of host/hvhost/samples/
sample.csv, two pairs of them at exactly the same place, cut down (removing
points while the triangulation still failed) to a set on which the
triangulation meets a singular edge.
"""
import os

import numpy as np
from scipy.spatial import Delaunay

here = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(7)

sets = {
    "uniform300": rng.uniform(0.0, 1.0, size=(300, 2)),
    "clustered300": np.vstack([rng.normal(c, 0.05, size=(100, 2)) for c in ((0.2, 0.3), (0.7, 0.6), (0.4, 0.9))]),
    # far from the origin and stretched, as projected coordinates are
    "offset200": np.column_stack([rng.uniform(5.0e5, 5.1e5, 200), rng.uniform(4.2e6, 4.2005e6, 200)]),
}

for name, pts in sets.items():
    tri = Delaunay(pts)
    simplices = sorted(tuple(sorted(int(v) for v in s)) for s in tri.simplices)
    with open(os.path.join(here, name + ".xy"), "w") as f:
        for x, y in pts:
            f.write(f"{x:.17g} {y:.17g}\n")
    with open(os.path.join(here, name + ".tri"), "w") as f:
        for s in simplices:
            f.write(f"{s[0]} {s[1]} {s[2]}\n")
    print(name, len(pts), "points", len(simplices), "triangles")
