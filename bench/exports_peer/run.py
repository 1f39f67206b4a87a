#!/usr/bin/python3
"""The file output processors beside ogr2ogr: one drawing of 1e4 shapes with
1e6 vertices together (half open polylines, half solid polygons with a hole
each; bench/exports_peer/export_driver.cpp) exported as ASCII DXF (Release 14
layout), BNA, MIF/MID and CGM by `hvo_export_driver`, which feeds the
processor from memory through the probe host, so no reader is timed on our
side; beside it, in the same run, ogr2ogr writes the same shapes from GeoJSON
as DXF, as CSV with WKT geometry (the nearest plain-text peer of BNA) and as
MIF. Prints wall seconds, peak memory and peer / ours for each pair, CGM's
vertices a second, and every processor's peak memory again at a tenth of the
drawing (flat when the processor holds no more than a shape at a time).
Needs gdal-bin for the peers.

  bench/exports_peer/run.py [--quick]
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
DRIVER = BUILD / "bench" / "hvo_export_driver"
LIB = BUILD / "lib"
SHAPES, VERTICES = 10000, 1000000

# (row, processor, our file, our options, peer goal, peer name, ogr2ogr arguments, peer file)
ROWS = [
    ("DXF (ASCII, R14)", "dxfexport", "out.dxf", "FormatASCII=1,FileCompatibility=14,FillSolidAreas=1",
     2.0, "ogr2ogr -f DXF", ["-f", "DXF"], "peer.dxf"),
    ("BNA", "bnaexport", "out.bna", "", 2.0, "ogr2ogr -f CSV (WKT)", ["-f", "CSV", "-lco", "GEOMETRY=AS_WKT"],
     "peer.csv"),
    ("MIF/MID", "mifexport", "out.mif", "", 2.0, "ogr2ogr -f MapInfo (MIF)",
     ["-f", "MapInfo File", "-dsco", "FORMAT=MIF"], "peer.mif"),
    ("CGM", "cgmexport", "out.cgm", "", None, None, None, None),
]


def ring(cx, cy, radius, n, closed, reversed_):
    """The driver's Ring: n points on a circle; a closed one repeats its first point."""
    steps = n - 1
    pts = []
    for k in range(n):
        j = 0 if closed and k == n - 1 else k
        a = 2 * math.pi * ((steps - j) if reversed_ else j) / steps
        pts.append((round(cx + radius * math.cos(a), 6), round(cy + radius * math.sin(a), 6)))
    return pts


def write_geojson(path, shapes, vertices):
    per = vertices // shapes
    outer = per * 3 // 5
    hole = per - outer
    with open(path, "w") as f:
        f.write('{"type":"FeatureCollection","features":[\n')
        for i in range(shapes):
            cx, cy = (i % 100) * 1000.0 + 500.0, (i // 100 % 100) * 1000.0 + 500.0
            if i % 2 == 0:
                geometry = {"type": "LineString", "coordinates": ring(cx, cy, 400, per, False, False)}
            else:
                geometry = {"type": "Polygon", "coordinates": [ring(cx, cy, 400, outer, True, False),
                                                               ring(cx, cy, 200, hole, True, True)]}
            f.write(("," if i else "") + json.dumps({"type": "Feature", "properties": {"id": i},
                                                     "geometry": geometry}, separators=(",", ":")) + "\n")
        f.write("]}\n")


def measured(argv, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.stderr.close()
    return elapsed, usage.ru_maxrss / 1024.0, status, err


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    return folder


def ours(work, processor, name, options, vertices):
    out = fresh(work / "ours") / name
    argv = [str(DRIVER), str(LIB / (processor + ".so")), str(out), "--vertices", str(vertices),
            "--shapes", str(SHAPES * vertices // VERTICES)]
    if options:
        argv += ["--options", options]
    return measured(argv, work)


def cell(m):
    t, mem, status, err = m
    return "%8.3f s %8.1f MB%s" % (t, mem, "" if status == 0 else " failed (%s)" % err.splitlines()[-1:])


def main():
    if not DRIVER.exists():
        print("exports: %s is missing (build the release preset)" % DRIVER, file=sys.stderr)
        return 1
    have_peer = shutil.which("ogr2ogr") is not None
    work = Path(tempfile.mkdtemp(prefix="hvexports-"))
    try:
        geojson = work / "shapes.geojson"
        if have_peer:
            # Written by a child, so that no command is forked from a parent holding the shapes.
            subprocess.run([sys.executable, __file__, "--write", str(geojson), str(SHAPES), str(VERTICES)],
                           check=True)
        print("%d vertices in %d shapes; ours: hvo_export_driver from memory | peer: ogr2ogr from GeoJSON"
              % (VERTICES, SHAPES))
        peaks = {}
        for name, processor, file, options, goal, peer_name, peer_args, peer_file in ROWS:
            mine = ours(work, processor, file, options, VERTICES)
            peaks[name] = mine[1]
            line = "%-18s %s" % (name, cell(mine))
            if peer_args is None:
                if mine[2] == 0:
                    line += " | %.2f million vertices a second" % (VERTICES / mine[0] / 1e6)
            elif not have_peer:
                line += " | %s (not installed)" % peer_name
            else:
                fresh(work / "peer")
                theirs = measured(["ogr2ogr"] + peer_args + [str(work / "peer" / peer_file), str(geojson)], work)
                line += " | %-24s %s" % (peer_name, cell(theirs))
                if mine[2] == 0 and theirs[2] == 0:
                    ratio = theirs[0] / mine[0]
                    line += " | time x%.2f memory x%.1f" % (ratio, theirs[1] / mine[1])
                    if goal and ratio < goal:
                        line += "  (goal x%.1f missed)" % goal
            print(line, flush=True)
        print("peak memory at a tenth of the drawing:")
        for name, processor, file, options, *_ in ROWS:
            tenth = ours(work, processor, file, options, VERTICES // 10)
            print("%-18s %.1f MB at %d vertices, %.1f MB at %d" % (name, peaks[name], VERTICES, tenth[1],
                                                                  VERTICES // 10), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--write":
        write_geojson(Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
        sys.exit(0)
    if "--quick" in sys.argv:
        SHAPES, VERTICES = 100, 10000
    sys.exit(main())
