#!/usr/bin/python3
"""Reference outputs of the grid calculus operations on one small grid with
a blank node and unequal spacing, made with numpy.

Run from this folder:  /usr/bin/python3 make_calculus_reference.py
It writes calculus_reference.txt: "grid ROWS COLS XMIN XMAX YMIN YMAX",
the rows of the grid from row 0 ('*' blank), then one line per operation,
"NAME PARAMETER" followed by the output nodes in row-major order ('*' for
a node without a value: the border and nodes whose stencil meets the blank).

The first derivatives come from numpy.gradient (central differences at
interior nodes); the second ones from shifted slices.
"""
import math

import numpy as np

ROWS, COLS = 6, 7
XMIN, XMAX, YMIN, YMAX = 10.0, 22.0, -1.0, 1.5
MIN_GRADIENT = 0.05
ANGLE = 30.0


def surface():
    x = np.linspace(XMIN, XMAX, COLS)
    y = np.linspace(YMIN, YMAX, ROWS)
    X, Y = np.meshgrid(x, y)
    z = 0.02 * (X - 15) ** 2 - 0.4 * X * Y + np.sin(X / 3) + 1.5 * Y ** 3
    z = np.round(z, 3)
    z[2, 4] = np.nan
    return z


def main():
    z = surface()
    dx = (XMAX - XMIN) / (COLS - 1)
    dy = (YMAX - YMIN) / (ROWS - 1)
    q, p = np.gradient(z, dy, dx)  # rows are y, columns x
    S = lambda dr, dc: np.roll(np.roll(z, -dr, axis=0), -dc, axis=1)  # z(r + dr, c + dc)
    zxx = (S(0, -1) - 2 * z + S(0, 1)) / dx ** 2
    zyy = (S(-1, 0) - 2 * z + S(1, 0)) / dy ** 2
    zxy = (S(1, 1) - S(1, -1) - S(-1, 1) + S(-1, -1)) / (4 * dx * dy)
    g = np.hypot(p, q)
    p2, q2 = p * p, q * q
    t = math.radians(ANGLE)
    d1 = p * math.cos(t) + q * math.sin(t)
    d2 = zxx * math.cos(t) ** 2 + 2 * zxy * math.sin(t) * math.cos(t) + zyy * math.sin(t) ** 2
    aspect = 270 - np.degrees(np.arctan2(q, p))
    aspect = np.where(aspect < 0, aspect + 360, np.where(aspect > 360, aspect - 360, aspect))
    zxxxx = (S(0, -2) - 4 * S(0, -1) + 6 * z - 4 * S(0, 1) + S(0, 2)) / dx ** 4
    zyyyy = (S(-2, 0) - 4 * S(-1, 0) + 6 * z - 4 * S(1, 0) + S(2, 0)) / dy ** 4
    zxxyy = (S(1, -1) - 2 * S(1, 0) + S(1, 1) - 2 * S(0, -1) + 4 * z - 2 * S(0, 1)
             + S(-1, -1) - 2 * S(-1, 0) + S(-1, 1)) / (dx ** 2 * dy ** 2)

    cross4 = np.isnan(S(0, -1)) | np.isnan(S(0, 1)) | np.isnan(S(-1, 0)) | np.isnan(S(1, 0))
    cross5 = cross4 | np.isnan(z)
    block9 = cross5 | np.isnan(S(1, 1)) | np.isnan(S(1, -1)) | np.isnan(S(-1, 1)) | np.isnan(S(-1, -1))
    block13 = block9 | np.isnan(S(0, -2)) | np.isnan(S(0, 2)) | np.isnan(S(-2, 0)) | np.isnan(S(2, 0))
    flat = g < MIN_GRADIENT
    ops = [
        ("slope", 0, np.degrees(np.arctan(g)), cross4, 1),
        ("aspect", MIN_GRADIENT, aspect, cross4 | flat, 1),
        ("profile", MIN_GRADIENT,
         (zxx * p2 + 2 * zxy * p * q + zyy * q2) / ((p2 + q2) * (1 + p2 + q2) ** 1.5), block9 | flat, 1),
        ("plan", MIN_GRADIENT, (zxx * q2 - 2 * zxy * p * q + zyy * p2) / (p2 + q2) ** 1.5, block9 | flat, 1),
        ("tangential", MIN_GRADIENT,
         (zxx * q2 - 2 * zxy * p * q + zyy * p2) / ((p2 + q2) * np.sqrt(1 + p2 + q2)), block9 | flat, 1),
        ("derivative1", ANGLE, d1, cross4, 1),
        ("derivative2", ANGLE, d2, block9, 1),
        ("curvature", ANGLE, np.abs(d2) / (1 + d1 * d1) ** 1.5, block9, 1),
        ("gradient", 0, g, cross4, 1),
        ("laplacian", 0, zxx + zyy, cross5, 1),
        ("biharmonic", 0, zxxxx + 2 * zxxyy + zyyyy, block13, 2),
    ]
    fmt = lambda v: "*" if math.isnan(v) else repr(float(v))
    lines = [f"grid {ROWS} {COLS} {XMIN!r} {XMAX!r} {YMIN!r} {YMAX!r}"]
    lines += [" ".join(fmt(v) for v in row) for row in z]
    for name, param, value, blanked, border in ops:
        out = np.where(blanked, np.nan, value)
        out[:border, :] = np.nan
        out[-border:, :] = np.nan
        out[:, :border] = np.nan
        out[:, -border:] = np.nan
        lines.append(f"{name} {param!r} " + " ".join(fmt(v) for v in out.ravel()))

    # The volume under the surface from the first node, by the trapezoid
    # rule over each cell, summed cell by cell with numpy.cumsum.
    cells = (z[1:, 1:] + z[1:, :-1] + z[:-1, 1:] + z[:-1, :-1]) * dx * dy / 4
    volume = np.zeros_like(z)
    volume[1:, 1:] = np.cumsum(np.cumsum(cells, axis=0), axis=1)
    lines.append("volume 0 " + " ".join(fmt(v) for v in volume.ravel()))
    with open("calculus_reference.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
