#!/usr/bin/python3
"""Reference outputs of the 64 digital filters on one small grid with blank
nodes, for every edge method and blank method, made with scipy.ndimage.

Run from this folder:  /usr/bin/python3 make_filter_reference.py
It writes filter_reference.txt: the grid ("grid ROWS COLS", then its rows
from row 0, '*' for a blank node) and one line per case,
"ID EDGE BLANK" followed by the output nodes in row-major order.

Linear kernels go through scipy.ndimage.correlate: the weighted sum S, the
sum of the weights met W and the counts of valid entries are correlations
of the values and of the validity mask. The nonlinear filters go through
scipy.ndimage.generic_filter with invalid entries as NaN.
"""
import math

import numpy as np
from scipy import ndimage

EDGE_FILL = 2.5
BLANK_FILL = -1.25
DBL_EPSILON = 2.220446049250313e-16
FLT_MIN = 1.1754943508222875e-38
MODES = {1: "constant", 2: "nearest", 3: "mirror", 4: "wrap", 5: "constant"}

GRID = np.array([
    [3.25, 4.0, 6.5, 7.0, 5.5, 2.0, 1.75],
    [2.0, 5.5, np.nan, 8.25, 6.0, 3.5, 2.5],
    [1.5, 4.75, 7.0, 9.5, 7.25, 4.0, 3.0],
    [0.5, 3.0, 5.25, 6.0, 6.5, np.nan, 4.25],
    [-1.0, 1.25, 2.5, 4.0, 3.75, 5.0, 6.5],
])

K = {
    5: "0 1 0 / 1 1 1 / 0 1 0", 6: "1 0 1 / 0 1 0 / 1 0 1", 7: "1 1 1 / 1 1 1 / 1 1 1",
    8: "1 2 1 / 2 4 2 / 1 2 1", 9: "1 1 1 / 1 2 1 / 1 1 1", 10: "1 1 1 / 1 4 1 / 1 1 1",
    11: "1 1 1 / 1 12 1 / 1 1 1", 12: "-1 -1 -1 / -1 9 -1 / -1 -1 -1", 13: "0 -1 0 / -1 5 -1 / 0 -1 0",
    14: "1 -2 1 / -2 5 -2 / 1 -2 1", 15: "0 -1 0 / -1 20 -1 / 0 -1 0", 16: "0 0 0 / 0 1 0 / -1 0 0",
    17: "0 0 0 / 0 1 0 / 0 0 -1", 18: "1 0 -1 / 1 0 -1 / 1 0 -1", 19: "1 1 1 / 0 0 0 / -1 -1 -1",
    20: "1 0 -1 / 2 0 -2 / 1 0 -1", 21: "1 2 1 / 0 0 0 / -1 -2 -1",
    22: "1 0 -1 / 1.414213562 0 -1.414213562 / 1 0 -1",
    23: "1 1.414213562 1 / 0 0 0 / -1 -1.414213562 -1",
    24: "0 -1 0 / -1 4 -1 / 0 -1 0", 25: "-1 -1 -1 / -1 8 -1 / -1 -1 -1", 26: "1 -2 1 / -2 4 -2 / 1 -2 1",
    27: "-1 0 -1 / 0 4 0 / -1 0 -1", 28: "0 -1 0 / -1 5 -1 / 0 -1 0",
    29: "0 0 -1 -1 -1 0 0 / 0 -2 -3 -3 -3 -2 0 / -1 -3 5 5 5 -3 -1 / -1 -3 5 16 5 -3 -1 / "
        "-1 -3 5 5 5 -3 -1 / 0 -2 -3 -3 -3 -2 0 / 0 0 -1 -1 -1 0 0",
    30: "0 0 0 -1 -1 -1 0 0 0 / 0 -2 -3 -3 -3 -3 -3 -2 0 / 0 -3 -2 -1 -1 -1 -2 -3 0 / "
        "-1 -3 -1 9 9 9 -1 -3 -1 / -1 -3 -1 9 19 9 -1 -3 -1 / -1 -3 -1 9 9 9 -1 -3 -1 / "
        "0 -3 -2 -1 -1 -1 -2 -3 0 / 0 -2 -3 -3 -3 -3 -3 -2 0 / 0 0 0 -1 -1 -1 0 0 0",
    31: "0 0 0 / 0 1 0 / 0 -1 0", 32: "0 0 0 / -1 1 0 / 0 0 0",
    33: "-1 1 1 / -1 -2 1 / -1 1 1", 34: "1 1 1 / -1 -2 1 / -1 -1 1", 35: "1 1 1 / 1 -2 1 / -1 -1 -1",
    36: "1 1 1 / 1 -2 -1 / 1 -1 -1", 37: "1 1 -1 / 1 -2 -1 / 1 1 -1", 38: "1 -1 -1 / 1 -2 -1 / 1 1 1",
    39: "-1 -1 -1 / 1 -2 1 / 1 1 1", 40: "-1 -1 1 / -1 -2 1 / 1 1 1", 41: "-1 0 1 / -1 1 1 / -1 0 1",
    42: "0 1 1 / -1 1 1 / -1 -1 0", 43: "1 1 1 / 0 1 0 / -1 -1 -1", 44: "1 1 0 / 1 1 -1 / 0 -1 -1",
    45: "1 0 -1 / 1 1 -1 / 1 0 -1", 46: "0 -1 -1 / 1 1 -1 / 1 1 0", 47: "-1 -1 -1 / 0 1 0 / 1 1 1",
    48: "-1 -1 0 / -1 1 1 / 0 1 1",
}


def kernel(text):
    return np.array([[float(v) for v in row.split()] for row in text.split("/")])


def generated(fid):
    """The 5 x 5 kernels of ids 0 to 4 with their default parameters."""
    h = k = 2
    w = np.zeros((5, 5))
    for i in range(5):
        for j in range(5):
            if fid == 0:
                w[i, j] = 1.0
            elif fid == 1:
                d = max(abs(i - h) / (h + 1.0), abs(j - k) / (k + 1.0))
                w[i, j] = (1.0 - d) ** 1.0
            elif fid == 2:
                w[i, j] = 2.0 if (i, j) == (h, k) else ((i - h) ** 2 + (j - k) ** 2) ** -0.5
            elif fid == 3:
                u, v = (i - h) / h, (j - k) / k
                w[i, j] = math.exp(-4.0 * (u * u + v * v))
            else:
                w[i, j] = 1.0 if (i, j) == (h, k) else 0.0
    return w


def compass_set(first):
    ring = [0, 1, 2, 5, 8, 7, 6, 3]
    kernels = [list(first)]
    for _ in range(7):
        prev = kernels[-1]
        nxt = list(prev)
        for q in range(8):
            nxt[ring[q]] = prev[ring[(q + 7) % 8]]
        kernels.append(nxt)
    return kernels


COMPASS = {
    60: compass_set([1, 1, -1, 1, -2, -1, 1, 1, -1]),
    61: compass_set([5, -3, -3, 5, 0, -3, 5, -3, -3]),
    62: compass_set([1, 0, -1, 1, 0, -1, 1, 0, -1]),
    63: compass_set([1, 0, -1, 2, 0, -2, 1, 0, -1]),
}


def prepared(edge, blank):
    """The values and validity the window sees, and the outside values/validity."""
    valid = ~np.isnan(GRID)
    values = np.where(valid, GRID, 0.0)
    if blank == 3:
        values = np.where(valid, GRID, BLANK_FILL)
        valid = np.ones_like(valid)
    outside_value = EDGE_FILL if edge == 5 else 0.0
    outside_valid = 1.0 if edge == 5 else 0.0
    if edge == 1 and blank == 3:
        # Outside nodes count as blank ones, and blank ones take the fill.
        outside_value, outside_valid = BLANK_FILL, 1.0
    return values, valid.astype(float), outside_value, outside_valid


def correlate(a, w, edge, cval):
    mode = MODES.get(edge, "nearest")
    return ndimage.correlate(a, w, mode=mode, cval=cval)


def linear(w, edge, blank):
    values, valid, ov, oval = prepared(edge, blank)
    nz = (w != 0).astype(float)
    s = correlate(values * valid, w, edge, ov * oval)
    wsum = correlate(valid, w, edge, oval)
    counted = correlate(valid, nz, edge, oval)
    any_valid = correlate(valid, np.ones_like(w), edge, oval)
    out = np.where(np.abs(wsum) <= DBL_EPSILON, s, s / np.where(wsum == 0, 1, wsum))
    out = np.where((counted > 0.5) & (any_valid > 0.5), out, np.nan)
    return out


def windows_of(edge, blank, size):
    """generic_filter over the window with invalid entries as NaN."""
    values, valid, ov, oval = prepared(edge, blank)
    marked = np.where(valid > 0, values, np.nan)
    cval = ov if oval else np.nan
    mode = MODES.get(edge, "nearest")
    return marked, mode, cval


def nonlinear_rule(fid):
    def ordered(v):
        return sorted(v)

    def rule(win):
        n_all = len(win)
        centre = win[n_all // 2]
        v = [x for x in win if not math.isnan(x)]
        n = len(v)
        if fid in (49, 50, 51, 52, 53, 54):
            if n == 0:
                return math.nan
            s = ordered(v)
            return {49: s[0], 50: s[n // 4], 51: s[n // 2], 52: s[3 * n // 4], 53: s[-1],
                    54: s[-1] - s[0]}[fid]
        if fid in (55, 56, 57):
            if n == 0:
                return math.nan
            m = sum(v) / n
            ss = sum((x - m) * (x - m) for x in v)
            if fid == 56:
                return 0.0 if ss < FLT_MIN else ss / n
            if fid == 55:
                return 0.0 if ss < FLT_MIN else math.sqrt(ss / n)
            return 0.0 if (ss < FLT_MIN or abs(m) < FLT_MIN) else math.sqrt(ss / n) / m
        if fid == 58:
            if math.isnan(centre):
                return 0.0
            return centre - ordered(v)[n // 2]
        if fid == 59:
            others = [x for i, x in enumerate(win) if i != n_all // 2 and not math.isnan(x)]
            if not others:
                return centre
            m = sum(others) / len(others)
            if math.isnan(centre):
                return m
            return centre if abs(m - centre) <= 0.0 else m
        # compass sets
        best, replaced = 0.0, False
        for kern in COMPASS[fid]:
            s = w = 0.0
            cnt = 0
            for e in range(9):
                if math.isnan(win[e]) or kern[e] == 0:
                    continue
                cnt += 1
                s += kern[e] * win[e]
                w += kern[e]
            if cnt == 0:
                continue
            r = s if abs(w) <= DBL_EPSILON else s / w
            if abs(r) > abs(best):
                best, replaced = r, True
        return best if replaced else math.nan

    return rule


def nonlinear(fid, size, edge, blank):
    marked, mode, cval = windows_of(edge, blank, size)
    return ndimage.generic_filter(marked, nonlinear_rule(fid), size=size, mode=mode, cval=cval)


def apply(fid, edge, blank):
    if fid <= 4:
        w = generated(fid)
    elif fid <= 48:
        w = kernel(K[fid])
    else:
        w = None
    size = w.shape[0] if w is not None else (3 if fid >= 60 else 5)
    out = linear(w, edge, blank) if w is not None else nonlinear(fid, size, edge, blank)
    rows, cols = GRID.shape
    h = size // 2
    invalid = np.isnan(GRID)
    _, valid, _, oval = prepared(edge, blank)
    ones = np.ones((size, size))
    any_invalid = ndimage.correlate(1.0 - valid, ones, mode=MODES.get(edge, "nearest"), cval=1.0 - oval)
    for r in range(rows):
        for c in range(cols):
            if edge == 0 and (r < h or r > rows - 1 - h or c < h or c > cols - 1 - h):
                out[r, c] = math.nan
            elif blank in (0, 1) and invalid[r, c]:
                out[r, c] = math.nan
            elif blank == 0 and any_invalid[r, c] > 0.5:
                out[r, c] = math.nan
    return out


def fmt(v):
    return "*" if math.isnan(v) else repr(float(v))


def main():
    rows, cols = GRID.shape
    lines = [f"grid {rows} {cols}"]
    for r in range(rows):
        lines.append(" ".join(fmt(v) for v in GRID[r]))
    for fid in range(64):
        for edge in range(6):
            for blank in range(4):
                out = apply(fid, edge, blank)
                lines.append(f"{fid} {edge} {blank} " + " ".join(fmt(v) for v in out.ravel()))
    with open("filter_reference.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
