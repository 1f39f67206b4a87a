#!/usr/bin/python3
"""Writes rbf_local_reference.csv: radial basis function grids of
methods_points.csv in which every node has its own system of its K nearest
data, made by scipy's RBFInterpolator with `neighbors` (it solves each
distinct neighbourhood directly).

Run from this folder with python3-scipy installed:
    /usr/bin/python3 rbf_local_reference.py

The nodes are those of methods_reference.csv (7 rows from y = 10 to 70, 9
columns from x = 0 to 80), listed from the bottom row up. Kernels in scipy's
terms: a multiquadric -sqrt(1 + (e r)^2) with e = 1 / sqrt(R2) is -sqrt(r^2 +
R2) / sqrt(R2), and thin_plate_spline r^2 ln r is half of s ln s with s = r^2,
so both give the same interpolant as the kernels with R2.

Rows:  case, row, col, value
"""
import csv

import numpy as np
from scipy.interpolate import RBFInterpolator

xyz = np.loadtxt("methods_points.csv", delimiter=",", skiprows=1)
P, Z = xyz[:, :2], xyz[:, 2]
xs = np.linspace(0.0, 80.0, 9)
ys = np.linspace(10.0, 70.0, 7)
gx, gy = np.meshgrid(xs, ys)
nodes = np.column_stack([gx.ravel(), gy.ravel()])

# case, kernel, polynomial degree, epsilon, neighbours
CASES = [
    ("mq_R2_100_k8", "multiquadric", 0, 0.1, 8),
    ("imq_R2_100_k10", "inverse_multiquadric", 0, 0.1, 10),
    ("cubic_k10", "cubic", 1, 1.0, 10),
    ("tps_k12", "thin_plate_spline", 1, 1.0, 12),
]

with open("rbf_local_reference.csv", "w", newline="") as out:
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["case", "row", "col", "value"])
    for name, kernel, degree, epsilon, k in CASES:
        r = RBFInterpolator(P, Z, neighbors=k, kernel=kernel, degree=degree, epsilon=epsilon)
        values = r(nodes).reshape(len(ys), len(xs))
        for i in range(len(ys)):
            for j in range(len(xs)):
                w.writerow([name, i, j, "%.17g" % values[i, j]])
