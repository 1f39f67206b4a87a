#!/usr/bin/python3
"""Reference areas of the polygon set operations and of clipped fills.

Reads polygons.txt beside this script and writes polygon_areas.txt: for every
ordered pair (A, B) the areas Shapely gives for A and B, A & B, A | B, B - A
and A ^ B. The drawing core's tests compare against these numbers; they never
need Shapely themselves. Run again after changing polygons.txt.
"""
import os

from shapely.geometry import Polygon

HERE = os.path.dirname(os.path.abspath(__file__))


def read_polygons(path):
    polygons = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, body = line.split(":", 1)
            area = None
            for contour in body.split("|"):
                points = [tuple(float(v) for v in p.split()) for p in contour.split(",")]
                ring = Polygon(points).buffer(0)
                area = ring if area is None else area.symmetric_difference(ring)
            polygons[name.strip()] = area
    return polygons


def main():
    polygons = read_polygons(os.path.join(HERE, "polygons.txt"))
    names = list(polygons)
    with open(os.path.join(HERE, "polygon_areas.txt"), "w") as out:
        out.write("# a b area(a) area(b) intersection union difference(b-a) xor; from make_reference.py\n")
        for a in names:
            for b in names:
                if a == b:
                    continue
                pa, pb = polygons[a], polygons[b]
                values = [pa.area, pb.area, pa.intersection(pb).area, pa.union(pb).area,
                          pb.difference(pa).area, pa.symmetric_difference(pb).area]
                out.write("%s %s %s\n" % (a, b, " ".join(repr(v) for v in values)))


if __name__ == "__main__":
    main()
