#!/usr/bin/python3
"""Writes idw_points.csv and idw_reference.csv: inverse-distance grids made by gdal_grid.

Run from this folder with gdal-bin installed:  /usr/bin/python3 idw_reference.py

gdal_grid's cells are areas; a grid of nodes from xMin to xMax with spacing dx
matches its cell centres when the extent is given as xMin - dx/2 .. xMax + dx/2.
Its rows run from the top down; the reference lists them from the bottom up
(row 0 at yMin). Cases:
    name, power, smoothing, nearest-N (0 = all data)
"""
import csv
import os
import random
import subprocess
import tempfile

random.seed(11)
N_POINTS = 25
GRID = dict(nrow=7, ncol=9, xmin=0.0, xmax=80.0, ymin=10.0, ymax=70.0)
CASES = [
    ("all_p2", 2.0, 0.0, 0),
    ("all_p3_s5", 3.0, 5.0, 0),
    ("all_p1", 1.0, 0.0, 0),
    ("nearest6_p2", 2.0, 0.0, 6),
    ("nearest10_p1.5_s2", 1.5, 2.0, 10),
]

points = []
for i in range(N_POINTS):
    x = round(random.uniform(-5, 85), 3)
    y = round(random.uniform(5, 75), 3)
    z = round(50 + 0.3 * x - 0.2 * y + random.uniform(-5, 5), 3)
    points.append((x, y, z))

with open("idw_points.csv", "w") as f:
    f.write("x,y,z\n")
    for p in points:
        f.write("%.3f,%.3f,%.3f\n" % p)


def run_case(power, smoothing, nearest, tmp):
    g = GRID
    dx = (g["xmax"] - g["xmin"]) / (g["ncol"] - 1)
    dy = (g["ymax"] - g["ymin"]) / (g["nrow"] - 1)
    if nearest:
        alg = "invdistnn:power=%g:smoothing=%g:radius=1000:max_points=%d:min_points=1" % (power, smoothing, nearest)
    else:
        alg = "invdist:power=%g:smoothing=%g" % (power, smoothing)
    vrt = os.path.join(tmp, "points.vrt")
    with open(vrt, "w") as f:
        f.write('<OGRVRTDataSource><OGRVRTLayer name="idw_points">'
                '<SrcDataSource>%s</SrcDataSource>'
                '<GeometryType>wkbPoint</GeometryType>'
                '<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>'
                '</OGRVRTLayer></OGRVRTDataSource>' % os.path.abspath("idw_points.csv"))
    tif = os.path.join(tmp, "out.tif")
    asc = os.path.join(tmp, "out.asc")
    subprocess.run(
        ["gdal_grid", "-q", "--config", "GDAL_USE_AVX", "NO", "--config", "GDAL_USE_SSE", "NO", "-ot", "Float64", "-a", alg,
         "-zfield", "z",
         "-txe", repr(g["xmin"] - dx / 2), repr(g["xmax"] + dx / 2),
         "-tye", repr(g["ymax"] + dy / 2), repr(g["ymin"] - dy / 2),
         "-outsize", str(g["ncol"]), str(g["nrow"]),
         "-l", "idw_points", vrt, tif],
        check=True)
    # The ASCII grid keeps every digit (the XYZ writer rounds to single precision).
    subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", "-co", "DECIMAL_PRECISION=17", tif, asc], check=True)
    values = []
    with open(asc) as f:
        for line in f:
            words = line.split()
            if words and not words[0][0].isalpha():
                values.extend(float(v) for v in words)
    nrow, ncol = g["nrow"], g["ncol"]
    # top row first in the file
    return [[values[(nrow - 1 - i) * ncol + j] for j in range(ncol)] for i in range(nrow)]


with tempfile.TemporaryDirectory() as tmp, open("idw_reference.csv", "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["case", "power", "smoothing", "nearest", "row", "col", "z"])
    for name, power, smoothing, nearest in CASES:
        grid = run_case(power, smoothing, nearest, tmp)
        for i, r in enumerate(grid):
            for j, z in enumerate(r):
                w.writerow([name, power, smoothing, nearest, i, j, "%.17g" % z])
