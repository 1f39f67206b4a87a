#!/usr/bin/env python3
"""Makes TR01.lonlat, the longitudes and latitudes of TR01's points and line
vertices (the UTM zone 13 coordinates of TR01.reference on the Clarke 1866
ellipsoid) from an independent projection program:
`invproj +proj=utm +zone=13 +ellps=clrk66` (proj-bin). One line per input
line of TR01.reference: kind, module, record ID, then lon lat pairs.
Needs invproj; the tests only read the result."""
import subprocess

rows = []
for line in open("TR01.reference"):
    words = line.split()
    numbers = []
    for w in words[3:]:
        try:
            numbers.append(float(w))
        except ValueError:
            break
    pairs = "\n".join("%r %r" % (numbers[i], numbers[i + 1]) for i in range(0, len(numbers), 2))
    out = subprocess.run(["invproj", "-f", "%.12f", "+proj=utm", "+zone=13", "+ellps=clrk66"],
                         input=pairs + "\n", check=True, capture_output=True, text=True).stdout
    rows.append(" ".join(words[:3] + out.split()))
with open("TR01.lonlat", "w") as f:
    f.write("\n".join(rows) + "\n")
