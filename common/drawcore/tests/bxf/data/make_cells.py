#!/usr/bin/env python3
"""Reference cells of the transform engine's resamplers: a plain transcription
of the span table (edge walk with e = 0.9999), the 16.16 fixed-point stepping,
the 0x7FFF bilinear shift and the alpha blend, written as cells.txt. Each cell
is a header line and then one line per drawn strip pixel:
    cell NAME BITS WIDTH ROWS BILINEAR ALPHA sx0 sy0 sx1 sy1 x0 y0 x1 y1 x2 y2 x3 y3
    px ROW COL B G R
Pixels not listed keep the strip's fill (B, G, R) = (50, 100, 200).
Run from this folder; the tests read only cells.txt."""

DBL_MAX = 1.7976931348623157e308
FILL = (50, 100, 200)


def source_pixel(x, y):
    return ((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, ((x ^ y) * 13) & 255, (x * 29 + y * 3) & 255)


class LinearMap:
    def __init__(self, a, b, c, d):
        self.min_in = min(a, b)
        range_in = max(a, b) - self.min_in
        range_out = max(c, d) - min(c, d)
        dir_in = 1 if b > a else -1
        dir_out = 1 if d > c else -1
        self.slope = 0.0 if range_in == 0 else range_out / range_in
        if dir_in == dir_out:
            self.offset = min(c, d)
        else:
            self.slope = -self.slope
            self.offset = max(c, d)

    def __call__(self, x):
        return (x - self.min_in) * self.slope + self.offset


def wrap32(v):
    return ((v + (1 << 31)) % (1 << 32)) - (1 << 31)


class FixedMap:
    def __init__(self, a, b, c, d):
        ia, ib = int(a), int(b)
        self.min_in = min(ia, ib)
        range_in = max(ia, ib) - self.min_in
        range_out = max(c, d) - min(c, d)
        dir_in = 1 if ib > ia else -1
        dir_out = 1 if d > c else -1
        self.slope = 0 if range_in == 0 else int(range_out * 65536.0 / range_in)
        if dir_in == dir_out:
            self.offset = int(min(c, d) * 65536.0)
        else:
            self.slope = -self.slope
            self.offset = int(max(c, d) * 65536.0)

    def __call__(self, x):
        return wrap32(self.offset + (x - self.min_in) * self.slope)


def build_spans(rect, quad, rows):
    spans = [[DBL_MAX, -DBL_MAX, 0.0, 0.0, 0.0, 0.0] for _ in range(rows)]
    e = 0.9999
    sx0, sy0, sx1, sy1 = rect
    uv = [(sx0, sy0), (sx1 + e, sy0), (sx1 + e, sy1 + e), (sx0, sy1 + e)]

    def update(row, x, u, v):
        s = spans[row]
        if x < s[0]:
            s[0], s[2], s[3] = x, u, v
        if x > s[1]:
            s[1], s[4], s[5] = x, u, v

    for k in range(4):
        n = (k + 1) % 4
        X0, Y0 = int(quad[2 * k]), int(quad[2 * k + 1])
        X1, Y1 = int(quad[2 * n]), int(quad[2 * n + 1])
        (uA, vA), (uB, vB) = uv[k], uv[n]
        if abs(Y1 - Y0) > abs(X1 - X0):
            mx, mu, mv = LinearMap(Y0, Y1, X0, X1), LinearMap(Y0, Y1, uA, uB), LinearMap(Y0, Y1, vA, vB)
            for j in range(min(Y0, Y1), max(Y0, Y1) + 1):
                if 0 <= j < rows:
                    update(j, mx(float(j)), mu(float(j)), mv(float(j)))
        else:
            my, mu, mv = LinearMap(X0, X1, Y0, Y1), LinearMap(X0, X1, uA, uB), LinearMap(X0, X1, vA, vB)
            for j in range(min(X0, X1), max(X0, X1) + 1):
                y = my(float(j))
                if 0 <= y < rows:
                    update(int(y), float(j), mu(float(j)), mv(float(j)))
    return spans


def lerp_fixed(p00, p01, p10, p11, fu, fv, channels):
    out = []
    for c in range(channels):
        c00, c01, c10, c11 = p00[c] << 8, p01[c] << 8, p10[c] << 8, p11[c] << 8
        top = c00 + (((c01 - c00) * fu) >> 8)
        bottom = c10 + (((c11 - c10) * fu) >> 8)
        out.append((top + (((bottom - top) * fv) >> 8)) >> 8)
    return out


def render(bits, sw, sh, width, rows, bilinear, alpha, rect, quad):
    strip = {}
    for i, s in enumerate(build_spans(rect, quad, rows)):
        if not s[0] <= s[1]:
            continue
        first, last = max(0, int(s[0])), min(int(s[1]), width - 1)
        mu, mv = FixedMap(s[0], s[1], s[2], s[4]), FixedMap(s[0], s[1], s[3], s[5])
        for j in range(first, last + 1):
            U, V = mu(j), mv(j)
            if bilinear:
                uu, vv = U & 0xFFFFFFFF, V & 0xFFFFFFFF
                uu -= min(uu, 0x7FFF)
                vv -= min(vv, 0x7FFF)
                iu, iv = uu >> 16, vv >> 16
                fu, fv = (uu >> 8) & 255, (vv >> 8) & 255
                iu1 = iu if iu >= sw - 1 else iu + 1
                iv1 = iv if iv >= sh - 1 else iv + 1
                p = lerp_fixed(source_pixel(iu, iv), source_pixel(iu1, iv), source_pixel(iu, iv1),
                               source_pixel(iu1, iv1), fu, fv, 4 if alpha else 3)
            else:
                p = list(source_pixel(U >> 16, V >> 16))
            if alpha:
                a = p[3]
                p = [(FILL[c] * (255 - a) + p[c] * a) // 255 for c in range(3)]
            strip[(i, j)] = tuple(p[:3])
    return strip


CELLS = [
    ("rotated_nearest", 24, 16, 12, 24, 20, 0, 0, (0, 0, 15, 11), (3.2, 1.5, 20.7, 5.1, 17.3, 18.9, -0.4, 15.2)),
    ("rotated_bilinear", 24, 16, 12, 24, 20, 1, 0, (0, 0, 15, 11), (3.2, 1.5, 20.7, 5.1, 17.3, 18.9, -0.4, 15.2)),
    ("perspective_cell", 24, 16, 12, 18, 16, 1, 0, (4, 2, 11, 9), (2, 1, 15, 3, 13, 14, 1, 11)),
    ("mirrored_scaled", 24, 16, 12, 40, 8, 0, 0, (0, 0, 15, 11), (37.5, -2.2, 1.1, -2.2, 1.1, 9.3, 37.5, 9.3)),
    ("alpha_nearest", 32, 16, 12, 20, 14, 0, 1, (0, 0, 15, 11), (1, 1, 18, 2, 17, 13, 0, 12)),
]

with open("cells.txt", "w") as out:
    for name, bits, sw, sh, width, rows, bilinear, alpha, rect, quad in CELLS:
        out.write("cell %s %d %d %d %d %d %d %d %s %s\n" % (
            name, bits, sw, sh, width, rows, bilinear, alpha,
            " ".join(repr(float(v)) for v in rect), " ".join(repr(float(v)) for v in quad)))
        for (i, j), (b, g, r) in sorted(render(bits, sw, sh, width, rows, bilinear, alpha, rect, quad).items()):
            out.write("px %d %d %d %d %d\n" % (i, j, b, g, r))
