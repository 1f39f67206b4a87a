#!/usr/bin/python3
# Reference fills of integer polygons whose edges pass through no pixel
# centre, drawn by cairo without antialiasing (pixel-centre sampling), so
# that no tie-breaking rule can make two rasterisers differ; vertices stay
# on the canvas (0..SIZE), where nothing clips the path first. Cairo's
# converter without antialiasing departs from point sampling at single
# pixels in some rows through a vertex; each fill is checked against exact
# rational point-in-polygon sampling and kept only when the two agree.
# Writes
# cairo_polygons.txt beside this script:
#   polygon <alternate|winding> <n> x0 y0 ... x(n-1) y(n-1)
#   then SIZE rows of '#' (filled) and '.'.
# Needs python3-cairo; the tests read only the output.
import os
from fractions import Fraction

import cairo

SIZE = 32
COUNT = 40


def lcg(state):
    state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
    return state, state >> 33


def hits_centre(pts):
    n = len(pts)
    for k in range(n):
        x0, y0 = pts[k]
        x1, y1 = pts[(k + 1) % n]
        for j in range(SIZE):
            for i in range(SIZE):
                # (2i+1, 2j+1) / 2 on the segment, in doubled integers
                cx, cy = 2 * i + 1, 2 * j + 1
                ax, ay, bx, by = 2 * x0, 2 * y0, 2 * x1, 2 * y1
                if (bx - ax) * (cy - ay) != (by - ay) * (cx - ax):
                    continue
                if min(ax, bx) <= cx <= max(ax, bx) and min(ay, by) <= cy <= max(ay, by):
                    return True
    return False


def render(pts, winding):
    surface = cairo.ImageSurface(cairo.FORMAT_A8, SIZE, SIZE)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING if winding else cairo.FILL_RULE_EVEN_ODD)
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.fill()
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    return ["".join("#" if data[y * stride + x] else "." for x in range(SIZE)) for y in range(SIZE)]


def exact(pts, winding):
    n = len(pts)
    rows = []
    for y in range(SIZE):
        row = ""
        for x in range(SIZE):
            px, py = Fraction(2 * x + 1, 2), Fraction(2 * y + 1, 2)
            crossings = turns = 0
            for k in range(n):
                (x0, y0), (x1, y1) = pts[k], pts[(k + 1) % n]
                if (y0 <= py < y1) or (y1 <= py < y0):
                    if x0 + (py - y0) * (x1 - x0) / Fraction(y1 - y0) < px:
                        crossings += 1
                        turns += 1 if y1 > y0 else -1
            row += "#" if (turns != 0 if winding else crossings % 2 == 1) else "."
        rows.append(row)
    return rows


def main():
    state = 2024
    out = []
    made = 0
    while made < COUNT:
        state, r = lcg(state)
        n = 3 + r % 6
        pts = []
        for _ in range(n):
            state, a = lcg(state)
            state, b = lcg(state)
            pts.append((int(a % (SIZE + 1)), int(b % (SIZE + 1))))
        if hits_centre(pts):
            continue
        winding = made % 2 == 1
        fill = render(pts, winding)
        if fill != exact(pts, winding):
            continue
        out.append("polygon %s %d %s" % ("winding" if winding else "alternate", n,
                                         " ".join("%d %d" % p for p in pts)))
        out.extend(fill)
        made += 1
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cairo_polygons.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


main()
