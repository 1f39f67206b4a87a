#!/usr/bin/env python3
"""Writes sample.csv: scattered XYZ points of a smooth surface over a 1000 x 800
area, with a header line and a few duplicates (points sharing a location, and
points within half a unit of another). Run it from this folder; the output is
committed, so the program needs nothing but the file."""

import math
import random

POINTS = 300
EXACT_DUPLICATES = 10
NEAR_DUPLICATES = 6


def surface(x, y):
    return 120.0 + 0.05 * x - 0.02 * y + 25.0 * math.sin(x / 150.0) * math.cos(y / 110.0)


def main():
    rng = random.Random(20240611)
    rows = []
    for _ in range(POINTS):
        x = round(rng.uniform(0.0, 1000.0), 2)
        y = round(rng.uniform(0.0, 800.0), 2)
        rows.append((x, y, round(surface(x, y) + rng.gauss(0.0, 0.5), 3)))
    # Repeated measurements at one location, with their own noise.
    for i in rng.sample(range(POINTS), EXACT_DUPLICATES):
        x, y, _ = rows[i]
        rows.append((x, y, round(surface(x, y) + rng.gauss(0.0, 0.5), 3)))
    # Points a fraction of a unit away from another.
    for i in rng.sample(range(POINTS), NEAR_DUPLICATES):
        x, y, _ = rows[i]
        x, y = round(x + rng.uniform(-0.4, 0.4), 2), round(y + rng.uniform(-0.4, 0.4), 2)
        rows.append((x, y, round(surface(x, y) + rng.gauss(0.0, 0.5), 3)))
    rng.shuffle(rows)
    with open("sample.csv", "w", encoding="ascii", newline="\n") as out:
        out.write("X,Y,Z\n")
        for x, y, z in rows:
            out.write(f"{x:.2f},{y:.2f},{z:.3f}\n")


if __name__ == "__main__":
    main()
