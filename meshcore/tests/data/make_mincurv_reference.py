#!/usr/bin/python3
"""Reference surfaces for the minimum-curvature tests from GMT's `surface`.

z = sin(x) * cos(y) is sampled at the four corners and 146 more nodes, drawn
at random, of the 33 x 33 node lattice over [0, 6.4] x [0, 6.4] (spacing 0.2), so that both programs
bind each datum to a node of its own and the comparison measures the
surfaces, not the binding. `gmt surface` grids them at tensions 0, 0.25 and 1
(interior and boundary alike) with a tight convergence limit.

Writes mincurv_points.csv (x,y,z) and mincurv_reference.csv
(tension,row,col,z; row 0 at y = 0). Run from this folder:
    /usr/bin/python3 make_mincurv_reference.py
"""
import math
import os
import random
import subprocess
import tempfile

SIZE = 33
STEP = 0.2
TENSIONS = ["0", "0.25", "1"]


def points():
    rng = random.Random(20240917)
    corners = [(0, 0), (0, SIZE - 1), (SIZE - 1, 0), (SIZE - 1, SIZE - 1)]
    others = [(i, j) for i in range(SIZE) for j in range(SIZE) if (i, j) not in corners]
    nodes = corners + rng.sample(others, 146)
    out = []
    for i, j in sorted(nodes):
        x, y = round(j * STEP, 10), round(i * STEP, 10)
        out.append((x, y, math.sin(x) * math.cos(y)))
    return out


def surface(xyz_path, tension, work):
    grid = os.path.join(work, "out.nc")
    top = (SIZE - 1) * STEP
    subprocess.run(["gmt", "surface", xyz_path, f"-R0/{top:g}/0/{top:g}", f"-I{STEP:g}", f"-T{tension}",
                    "-C1e-9", "-N100000", f"-G{grid}"], check=True)
    text = subprocess.run(["gmt", "grd2xyz", grid], check=True, capture_output=True, text=True).stdout
    nodes = {}
    for line in text.splitlines():
        x, y, z = (float(v) for v in line.split())
        nodes[(round(y / STEP), round(x / STEP))] = z
    return nodes


def main():
    pts = points()
    with open("mincurv_points.csv", "w") as f:
        f.write("x,y,z\n")
        for x, y, z in pts:
            f.write(f"{x:.10g},{y:.10g},{z:.17g}\n")
    with tempfile.TemporaryDirectory() as work:
        xyz = os.path.join(work, "points.xyz")
        with open(xyz, "w") as f:
            for x, y, z in pts:
                f.write(f"{x:.10g} {y:.10g} {z:.17g}\n")
        with open("mincurv_reference.csv", "w") as f:
            f.write("tension,row,col,z\n")
            for t in TENSIONS:
                nodes = surface(xyz, t, work)
                for (i, j), z in sorted(nodes.items()):
                    f.write(f"{t},{i},{j},{z:.10g}\n")


if __name__ == "__main__":
    main()
