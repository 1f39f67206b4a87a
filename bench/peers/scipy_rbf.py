#!/usr/bin/python3
"""Local multiquadric radial basis functions through scipy, the way a user
would grid the same points: sqrt(r^2 + R2) with a constant term, each node
from its K nearest data.
   scipy_rbf.py DATA.csv OUT.npy ROWS COLS XMIN XMAX YMIN YMAX R2 K"""
import sys

import numpy as np
from scipy.interpolate import RBFInterpolator

data, out = sys.argv[1], sys.argv[2]
rows, cols = int(sys.argv[3]), int(sys.argv[4])
x0, x1, y0, y1, r2 = (float(v) for v in sys.argv[5:10])
k = int(sys.argv[10])
xyz = np.loadtxt(data, delimiter=",", skiprows=1)
# scipy's multiquadric is -sqrt(1 + (eps r)^2): eps = 1 / sqrt(R2) gives the
# same interpolant as -sqrt(r^2 + R2).
rbf = RBFInterpolator(xyz[:, :2], xyz[:, 2], neighbors=k, kernel="multiquadric", epsilon=1 / np.sqrt(r2), degree=0)
gx, gy = np.meshgrid(np.linspace(x0, x1, cols), np.linspace(y0, y1, rows))
np.save(out, rbf(np.column_stack([gx.ravel(), gy.ravel()])).reshape(rows, cols))
