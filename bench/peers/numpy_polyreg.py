#!/usr/bin/python3
"""Least-squares quadratic trend surface through numpy (1, x, y, x^2, xy, y^2),
evaluated on the grid.
   numpy_polyreg.py DATA.csv OUT.npy ROWS COLS XMIN XMAX YMIN YMAX"""
import sys

import numpy as np


def terms(x, y):
    return np.column_stack([np.ones_like(x), x, y, x * x, x * y, y * y])


data, out = sys.argv[1], sys.argv[2]
rows, cols = int(sys.argv[3]), int(sys.argv[4])
x0, x1, y0, y1 = (float(v) for v in sys.argv[5:9])
xyz = np.loadtxt(data, delimiter=",", skiprows=1)
coef, *_ = np.linalg.lstsq(terms(xyz[:, 0], xyz[:, 1]), xyz[:, 2], rcond=None)
gx, gy = np.meshgrid(np.linspace(x0, x1, cols), np.linspace(y0, y1, rows))
np.save(out, (terms(gx.ravel(), gy.ravel()) @ coef).reshape(rows, cols))
