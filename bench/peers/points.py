#!/usr/bin/env python3
"""Writes N scattered points of a smooth surface plus noise over the square
0..1000 as x,y,z text with a header; the same N and seed give the same file.
   points.py N SEED OUT.csv"""
import math
import random
import sys


def surface(x, y):
    # Two broad waves and a gentle tilt: smooth enough for every method,
    # varied enough that a wrong parameter shows in the grid.
    return 100 + 40 * math.sin(x / 160) * math.cos(y / 220) + 15 * math.sin((x + y) / 90) + 0.02 * (x - y)


def main():
    n, seed, out = int(float(sys.argv[1])), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    with open(out, "w") as f:
        f.write("x,y,z\n")
        for _ in range(n):
            x, y = rng.random() * 1000, rng.random() * 1000
            f.write("%.6f,%.6f,%.6f\n" % (x, y, surface(x, y) + rng.gauss(0, 1)))


main()
