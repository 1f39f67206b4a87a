#!/usr/bin/python3
"""Reference values for the image-registration warpers, from numpy and scipy.

A small set of control points (source x y, target X Y) is fitted by each
warping method as it is defined (source points normalised to the centre of
their bounding box and half its larger side, targets raw), and the fitted
map is evaluated at query points away from the controls.

Radial-basis splines: scipy.interpolate.RBFInterpolator with an affine
polynomial where scipy has the kernel (thin-plate, cubic, linear, inverse
quadratic), cross-checked against a direct numpy solve of the bordered
system [K P'; P 0][w; a] = [t; 0]; the exponential kernel by the direct solve
alone. Least-squares warpers: numpy.linalg.lstsq on their design matrices.

Output: warper_refs.txt with "cp x y X Y" lines, then "method x y X Y" lines
(method = WarpingMethod number). Run: /usr/bin/python3 make_warper_refs.py
(needs python3-numpy and python3-scipy).
"""
import os

import numpy as np
from scipy.interpolate import RBFInterpolator

HERE = os.path.dirname(os.path.abspath(__file__))
TINY = 1.1754943508222875e-38


def target(x, y):
    # Smooth but neither affine nor quadratic, so that every method differs.
    return (250.0 + 1.7 * x - 0.4 * y + 0.002 * x * y + 1e-5 * x ** 3,
            -80.0 + 0.3 * x + 2.1 * y - 0.003 * x * x + 40.0 * np.sin(y / 90.0))


SOURCES = [(1000, 2000), (1180, 2010), (1390, 1985), (1020, 2160), (1205, 2140),
           (1400, 2190), (1010, 2305), (1190, 2290), (1380, 2310), (1110, 2075)]
CONTROLS = [(x, y) + target(x - 1000.0, y - 2000.0) for x, y in SOURCES]
QUERIES = [(1090, 2230), (1300, 2060), (1250, 2250), (1050, 2020), (1450, 2350), (960, 1950)]


def normalise(src):
    lo, hi = src.min(axis=0), src.max(axis=0)
    centre = (lo + hi) / 2
    scale = max(hi - lo) / 2
    if scale < TINY:
        scale = 1.0
    return centre, scale


KERNELS = {
    0: lambda r: np.where(r * r > TINY, 0.5 * r * r * np.log(np.maximum(r * r, TINY)), 0.0),
    1: lambda r: r ** 3,
    2: lambda r: -r,
    3: lambda r: np.exp(-r),
    4: lambda r: -(r * r / (r * r + 1)),
}
# scipy kernels spanning the same interpolants: the rational quadratic differs
# from the inverse quadratic by a constant, which the zero-sum weights cancel.
SCIPY_KERNEL = {0: 'thin_plate_spline', 1: 'cubic', 2: 'linear', 4: 'inverse_quadratic'}


def distances(a, b):
    return np.sqrt(((a[:, None, :] - b[None, :, :]) ** 2).sum(axis=2))


def radial_direct(method, uv, tgt, quv):
    n = len(uv)
    kern = KERNELS[method]
    k = kern(distances(uv, uv))
    p = np.column_stack([np.ones(n), uv])
    m = np.block([[k, p], [p.T, np.zeros((3, 3))]])
    sol = np.linalg.solve(m, np.vstack([tgt, np.zeros((3, 2))]))
    w, a = sol[:n], sol[n:]
    qp = np.column_stack([np.ones(len(quv)), quv])
    return qp @ a + kern(distances(quv, uv)) @ w


def radial(method, uv, tgt, quv):
    direct = radial_direct(method, uv, tgt, quv)
    if method in SCIPY_KERNEL:
        rbf = RBFInterpolator(uv, tgt, kernel=SCIPY_KERNEL[method], degree=1, epsilon=1.0)
        ref = rbf(quv)
        assert np.allclose(ref, direct, rtol=1e-11, atol=1e-9), (method, ref - direct)
        return ref
    return direct


def inverse_distance(uv, tgt, quv):
    design = np.column_stack([np.ones(len(uv)), uv])
    trend = np.linalg.lstsq(design, tgt, rcond=None)[0]
    resid = tgt - design @ trend
    d2 = ((quv[:, None, :] - uv[None, :, :]) ** 2).sum(axis=2)
    w = 1.0 / np.maximum(d2, TINY)
    return np.column_stack([np.ones(len(quv)), quv]) @ trend + (w @ resid) / w.sum(axis=1)[:, None]


def poly_rows(uv, quadratic):
    u, v = uv[:, 0], uv[:, 1]
    cols = [np.ones(len(u)), u, v] + ([u * v, u * u, v * v] if quadratic else [])
    return np.column_stack(cols)


def polynomial(quadratic, uv, tgt, quv):
    c = np.linalg.lstsq(poly_rows(uv, quadratic), tgt, rcond=None)[0]
    return poly_rows(quv, quadratic) @ c


def interleaved(rows_x, rows_y, tgt):
    design = np.empty((2 * len(rows_x), rows_x.shape[1]))
    design[0::2], design[1::2] = rows_x, rows_y
    return np.linalg.lstsq(design, tgt.reshape(-1), rcond=None)[0]


def similarity(uv, tgt, quv):
    u, v = uv[:, 0], uv[:, 1]
    one, zero = np.ones(len(u)), np.zeros(len(u))
    c = interleaved(np.column_stack([one, zero, u, v]), np.column_stack([zero, one, v, -u]), tgt)
    qu, qv = quv[:, 0], quv[:, 1]
    return np.column_stack([c[0] + c[2] * qu + c[3] * qv, c[1] - c[3] * qu + c[2] * qv])


def axis_scale(uv, tgt, quv):
    out = np.empty_like(quv)
    for k in range(2):
        design = np.column_stack([np.ones(len(uv)), uv[:, k]])
        c = np.linalg.lstsq(design, tgt[:, k], rcond=None)[0]
        out[:, k] = c[0] + c[1] * quv[:, k]
    return out


def uniform_scale(uv, tgt, quv):
    u, v = uv[:, 0], uv[:, 1]
    one, zero = np.ones(len(u)), np.zeros(len(u))
    c = interleaved(np.column_stack([one, zero, u]), np.column_stack([zero, one, v]), tgt)
    return np.column_stack([c[0] + c[2] * quv[:, 0], c[1] + c[2] * quv[:, 1]])


def evaluate(method, src, tgt, q):
    if method == 11:  # translation works in raw coordinates
        return q + (tgt - src).mean(axis=0)
    centre, scale = normalise(src)
    uv, quv = (src - centre) / scale, (q - centre) / scale
    if method <= 4:
        return radial(method, uv, tgt, quv)
    table = {5: inverse_distance,
             6: lambda a, b, c: polynomial(True, a, b, c),
             7: lambda a, b, c: polynomial(False, a, b, c),
             8: similarity, 9: axis_scale, 10: uniform_scale}
    return table[method](uv, tgt, quv)


def main():
    ctl = np.array(CONTROLS, dtype=float)
    src, tgt = ctl[:, :2], ctl[:, 2:]
    q = np.array(QUERIES, dtype=float)
    lines = ['# cp x y X Y, then method x y X Y; make_warper_refs.py (numpy, scipy)']
    lines += ['cp %.17g %.17g %.17g %.17g' % tuple(c) for c in ctl]
    for method in range(12):
        out = evaluate(method, src, tgt, q)
        lines += ['%d %.17g %.17g %.17g %.17g' % (method, a, b, c, d)
                  for (a, b), (c, d) in zip(q, out)]
    with open(os.path.join(HERE, 'warper_refs.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
