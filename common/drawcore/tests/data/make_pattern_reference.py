#!/usr/bin/python3
"""Reference cells of the vector-pattern grid and pieces of the dash phase.

A NumPy transcription of the two rules, written apart from drawcore's code:
  - cells: the columns start at ox + ((x0 - ox) / hstep - 1) * hstep (C
    division, truncating towards zero) and step by hstep while x < x1; rows
    alike with y. hstep = MulDiv(cellWidth, N, 1000), N = round(res * scale).
    For each case the cells whose marker segment (cell + (10,10) to
    cell + (110,10), scaled) lies inside the area are listed.
  - dashes: the lengths alternate dash and gap, each boundary toggles and
    moves to the next length cyclically; a polyline that starts where the
    previous one ended carries the phase on.
Writes pattern_reference.txt beside this script.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def muldiv(a, b, c):
    return int(np.floor(a * b / c + 0.5)) if a * b >= 0 else -int(np.floor(-a * b / c + 0.5))


def cells(area, origin, cell, scale, res):
    x0, y0, x1, y1 = area
    n = int(np.floor(res * scale + 0.5))
    h = max(0, muldiv(cell[0], n, 1000))
    v = max(0, muldiv(cell[1], n, 1000))
    h, v = (h or v), (v or h)
    if not h:
        h = v = 100
    fx = origin[0] + (trunc_div(x0 - origin[0], h) - 1) * h
    fy = origin[1] + (trunc_div(y0 - origin[1], v) - 1) * v
    xs = np.arange(fx, x1, h)
    ys = np.arange(fy, y1, v)
    a, b, dy = muldiv(10, n, 1000), muldiv(110, n, 1000), muldiv(10, n, 1000)
    out = []
    for y in ys:
        for x in xs:
            if x + a > x0 and x + b < x1 and y + dy > y0 and y + dy < y1:
                out.append((int(x), int(y)))
    return out


def dashes(lengths, polylines):
    lengths = np.asarray(lengths, dtype=float)
    pieces = []
    index, remaining, on, last = 0, lengths[0], True, None
    for line in polylines:
        line = np.asarray(line, dtype=float)
        if last is None or not np.array_equal(line[0], last):
            index, remaining, on = 0, lengths[0], True
        for p, q in zip(line[:-1], line[1:]):
            seg = np.linalg.norm(q - p)
            t = 0.0
            while seg - t > remaining:
                a = p + (q - p) * (t / seg)
                t += remaining
                b = p + (q - p) * (t / seg)
                if on and not np.array_equal(a, b):
                    pieces.append((a, b))
                on = not on
                index = (index + 1) % len(lengths)
                remaining = lengths[index]
            remaining -= seg - t
            if on and seg > t:
                pieces.append((p + (q - p) * (t / seg), q))
        last = line[-1]
    return pieces


CELL_CASES = [
    ("aligned", (0, 0, 1000, 600), (0, 0), (200, 200), 1.0, 1000),
    ("origin", (35, -50, 900, 430), (17, 90), (250, 150), 1.0, 1000),
    ("scaled", (-400, -300, 400, 300), (0, 0), (200, 200), 0.5, 1000),
    ("resolution", (100, 100, 700, 500), (-30, 40), (300, 200), 1.0, 600),
]
DASH_CASES = [
    ("odd", [30, 20, 12], [[(0, 0), (100, 0), (100, 80)], [(100, 80), (0, 80)]]),
    ("restart", [25, 15], [[(0, 0), (70, 0)], [(0, 10), (70, 10)]]),
]


def main():
    with open(os.path.join(HERE, "pattern_reference.txt"), "w") as out:
        out.write("# from make_pattern_reference.py\n")
        for name, area, origin, cell, scale, res in CELL_CASES:
            found = cells(area, origin, cell, scale, res)
            out.write("cells %s %s %s %s %r %d :" % (name, ",".join(map(str, area)), ",".join(map(str, origin)),
                                                     ",".join(map(str, cell)), scale, res))
            out.write("".join(" %d,%d" % c for c in found) + "\n")
        for name, lengths, polylines in DASH_CASES:
            found = dashes(lengths, polylines)
            out.write("dashes %s %s %s :" % (name, ",".join(map(str, lengths)),
                                           "|".join(" ".join("%g,%g" % p for p in l) for l in polylines)))
            out.write("".join(" %r,%r-%r,%r" % (float(a[0]), float(a[1]), float(b[0]), float(b[1]))
                              for a, b in found) + "\n")


if __name__ == "__main__":
    main()
