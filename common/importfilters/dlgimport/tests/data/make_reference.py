#!/usr/bin/env python3
"""Makes lonlat.reference: the longitude and latitude of every node of the
UTM, southern UTM and Albers fixtures, as PROJ's invproj gives them for the
map coordinates the files' transformation parameters make. One node a line:
fixture, node number, longitude, latitude (degrees).

Needs invproj (the proj-bin package); the tests only read the result.
Run from this folder after make_fixtures.py: python3 make_reference.py"""
import os
import subprocess

import make_fixtures as mf

CASES = [
    ("utm_optional_lf.dlg", mf.UTM, ["+proj=utm", "+zone=13", "+ellps=clrk66"]),
    ("utm_south.dlg", dict(mf.UTM, transform=(1.0, 0.0, 400000.0, 6000000.0)),
     ["+proj=utm", "+zone=13", "+south", "+ellps=clrk66"]),
    ("albers_optional.dlg", mf.ALBERS,
     ["+proj=aea", "+lat_1=29.5", "+lat_2=45.5", "+lat_0=23", "+lon_0=-96", "+ellps=clrk66"]),
]


def map_coordinates(params, x, y):
    a1, a2, a3, a4 = params["transform"]
    return a1 * x + a2 * y + a3, a1 * y - a2 * x + a4


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    out = []
    for name, params, proj in CASES:
        text = "".join("%.6f %.6f\n" % map_coordinates(params, x, y) for x, y in mf.NODES)
        result = subprocess.run(["invproj", "-f", "%.10f"] + proj, input=text, capture_output=True, text=True,
                                check=True).stdout.split("\n")
        for i, row in enumerate(r for r in result if r.strip()):
            lon, lat = row.split()[:2]
            out.append("%s %d %s %s" % (name, i + 1, lon, lat))
    with open("lonlat.reference", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
