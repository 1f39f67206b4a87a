#!/usr/bin/env python3
"""Makes TR01.reference, the points, lines and attribute values tvpimport
must give for the TR01 transfer, from an independent SDTS reader: the
listing of `ogrinfo -al TR01CATD.DDF` (gdal-bin). One object a line:

  point MODULE RCID x y [LABEL=VALUE ...]
  line MODULE RCID x y x y ... [LABEL=VALUE ...]

Attribute values lose their trailing blanks, as the filter delivers them.
Needs ogrinfo; the tests only read the result."""
import re
import subprocess
import sys

listing = subprocess.run(["ogrinfo", "-al", "TR01CATD.DDF"], check=True, capture_output=True,
                         text=True).stdout
out = []
layer = None
feature = None


def flush():
    if feature and feature.get("geometry"):
        kind, coords = feature["geometry"]
        attrs = " ".join("%s=%s" % kv for kv in feature["attrs"])
        out.append(" ".join(filter(None, [kind, layer, feature["rcid"], coords, attrs])))


for line in listing.splitlines():
    m = re.match(r"Layer name: (\w+)", line)
    if m:
        flush()
        feature = None
        layer = m.group(1)
        continue
    if line.startswith("OGRFeature("):
        flush()
        feature = {"attrs": [], "geometry": None, "rcid": None}
        continue
    if feature is None:
        continue
    m = re.match(r"\s+(\w+) \((\w+)\) = (.*)$", line)
    if m:
        name, _, value = m.groups()
        if name == "RCID":
            feature["rcid"] = value
        elif name in ("SNID", "ENID"):
            pass
        else:
            feature["attrs"].append((name, value.rstrip(" ")))
        continue
    m = re.match(r"\s+(POINT|LINESTRING) Z \((.*)\)$", line)
    if m:
        pts = [p.split()[:2] for p in m.group(2).split(",")]
        feature["geometry"] = ("point" if m.group(1) == "POINT" else "line",
                               " ".join(" ".join(p) for p in pts))
flush()
with open("TR01.reference", "w") as f:
    f.write("\n".join(out) + "\n")
