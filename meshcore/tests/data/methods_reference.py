#!/usr/bin/python3
"""Writes methods_points.csv and methods_reference.csv: grids of the same data
made by gdal_grid (nearest, average, linear), scipy (LinearNDInterpolator,
RBFInterpolator) and numpy (least-squares coefficients, a multilog system).

Run from this folder with gdal-bin and python3-scipy installed:
    /usr/bin/python3 methods_reference.py

gdal_grid's cells are areas; a grid of nodes from xMin to xMax with spacing dx
matches its cell centres when the extent is given as xMin - dx/2 .. xMax + dx/2.
Its rows run from the top down; the reference lists them from the bottom up
(row 0 at yMin). A blank node is written as "blank".

Rows of methods_reference.csv:  case, row, col, value
("coef" rows carry the coefficient index in col and -1 in row).
"""
import csv
import math
import os
import random
import subprocess
import tempfile

import numpy as np
from scipy.interpolate import LinearNDInterpolator, RBFInterpolator

random.seed(7)
N_POINTS = 30
GRID = dict(nrow=7, ncol=9, xmin=0.0, xmax=80.0, ymin=10.0, ymax=70.0)
NODATA = 1e30

points = []
for i in range(N_POINTS):
    x = round(random.uniform(-2, 82), 3)
    y = round(random.uniform(8, 72), 3)
    z = round(40 + 0.3 * x - 0.2 * y + 5 * math.sin(x / 9) + random.uniform(-2, 2), 3)
    points.append((x, y, z))

with open("methods_points.csv", "w") as f:
    f.write("x,y,z\n")
    for p in points:
        f.write("%.3f,%.3f,%.3f\n" % p)

P = np.array([p[:2] for p in points])
Z = np.array([p[2] for p in points])


def nodes():
    g = GRID
    xs = [g["xmin"] + j * (g["xmax"] - g["xmin"]) / (g["ncol"] - 1) for j in range(g["ncol"])]
    ys = [g["ymin"] + i * (g["ymax"] - g["ymin"]) / (g["nrow"] - 1) for i in range(g["nrow"])]
    return xs, ys


def gdal(alg, tmp):
    g = GRID
    dx = (g["xmax"] - g["xmin"]) / (g["ncol"] - 1)
    dy = (g["ymax"] - g["ymin"]) / (g["nrow"] - 1)
    vrt = os.path.join(tmp, "points.vrt")
    with open(vrt, "w") as f:
        f.write('<OGRVRTDataSource><OGRVRTLayer name="methods_points">'
                '<SrcDataSource>%s</SrcDataSource>'
                '<GeometryType>wkbPoint</GeometryType>'
                '<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>'
                '</OGRVRTLayer></OGRVRTDataSource>' % os.path.abspath("methods_points.csv"))
    tif = os.path.join(tmp, "out.tif")
    asc = os.path.join(tmp, "out.asc")
    subprocess.run(
        ["gdal_grid", "-q", "-ot", "Float64", "-a", alg, "-zfield", "z",
         "-txe", repr(g["xmin"] - dx / 2), repr(g["xmax"] + dx / 2),
         "-tye", repr(g["ymax"] + dy / 2), repr(g["ymin"] - dy / 2),
         "-outsize", str(g["ncol"]), str(g["nrow"]),
         "-l", "methods_points", vrt, tif], check=True)
    subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", "-co", "DECIMAL_PRECISION=17", tif, asc], check=True)
    values = []
    with open(asc) as f:
        for line in f:
            words = line.split()
            if words and not words[0][0].isalpha():
                values.extend(float(v) for v in words)
    nrow, ncol = g["nrow"], g["ncol"]
    return [[values[(nrow - 1 - i) * ncol + j] for j in range(ncol)] for i in range(nrow)]


def evaluate(f):
    xs, ys = nodes()
    return [[f(x, y) for x in xs] for y in ys]


def rbf(kernel, degree, epsilon):
    r = RBFInterpolator(P, Z, kernel=kernel, degree=degree, epsilon=epsilon)
    return evaluate(lambda x, y: float(r(np.array([[x, y]]))[0]))


def multilog(R2):
    # The bordered system with the kernel -ln(d^2 + R2) and the terms 1, x, y.
    n = len(points)
    A = np.zeros((n + 3, n + 3))
    for i in range(n):
        for j in range(n):
            A[i, j] = -math.log(np.sum((P[i] - P[j]) ** 2) + R2)
        A[i, n:] = [1, P[i, 0], P[i, 1]]
        A[n:, i] = [1, P[i, 0], P[i, 1]]
    sol = np.linalg.solve(A, np.concatenate([Z, np.zeros(3)]))
    w, c = sol[:n], sol[n:]

    def f(x, y):
        k = -np.log(np.sum((P - [x, y]) ** 2, axis=1) + R2)
        return float(c[0] + c[1] * x + c[2] * y + w @ k)
    return evaluate(f)


def polyreg(max_x, max_y, max_total):
    terms = [(i, j) for i in range(max_x + 1) for j in range(max_y + 1) if i + j <= max_total]
    M = np.array([[x ** i * y ** j for i, j in terms] for x, y in P])
    a = np.linalg.lstsq(M, Z, rcond=None)[0]
    grid = evaluate(lambda x, y: float(sum(a[k] * x ** i * y ** j for k, (i, j) in enumerate(terms))))
    return grid, list(a)


def linear():
    f = LinearNDInterpolator(P, Z)
    return evaluate(lambda x, y: float(f(x, y)))


with tempfile.TemporaryDirectory() as tmp, open("methods_reference.csv", "w", newline="") as out:
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["case", "row", "col", "value"])

    def put(name, grid):
        for i, r in enumerate(grid):
            for j, z in enumerate(r):
                blank = z >= NODATA / 2 or z != z
                w.writerow([name, i, j, "blank" if blank else "%.17g" % z])

    put("nearest_r40", gdal("nearest:radius1=40:radius2=40:angle=0:nodata=%g" % NODATA, tmp))
    put("nearest_r6", gdal("nearest:radius1=6:radius2=6:angle=0:nodata=%g" % NODATA, tmp))
    # No anisotropic nearest case: gdal_grid takes the Euclidean nearest inside
    # the ellipse, our search the nearest in the ellipse's own metric.
    put("average_r20_min3", gdal("average:radius1=20:radius2=20:angle=0:min_points=3:nodata=%g" % NODATA, tmp))
    put("average_e35", gdal("average:radius1=35:radius2=12:angle=120:min_points=1:nodata=%g" % NODATA, tmp))
    put("linear_gdal", gdal("linear:radius=0:nodata=%g" % NODATA, tmp))
    put("linear_scipy", linear())
    put("rbf_imq_R2_100", rbf("inverse_multiquadric", 0, 0.1))
    put("rbf_mq_R2_100", rbf("multiquadric", 0, 0.1))
    put("rbf_cubic", rbf("cubic", 1, 1.0))
    put("rbf_tps", rbf("thin_plate_spline", 1, 1.0))
    put("rbf_multilog_R2_4", multilog(4.0))
    for name, orders in [("poly_1_1_1", (1, 1, 1)), ("poly_2_2_2", (2, 2, 2)), ("poly_3_3_6", (3, 3, 6))]:
        grid, coef = polyreg(*orders)
        put(name, grid)
        for k, a in enumerate(coef):
            w.writerow([name + "_coef", -1, k, "%.17g" % a])
