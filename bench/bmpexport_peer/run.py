#!/usr/bin/python3
"""The image exporter beside gdal_rasterize on generated lines: a shapefile
of 1e4 polylines with 1e6 vertices together (the map-data bench's shapes),
drawn into an 8000 x 8000 24-bit TIFF. One call runs each whole command:
`hvhost export lines.shp out.tif --size 8000x8000` beside `gdal_rasterize
-ts 8000 8000` burning the same lines black into three white bands; prints
wall seconds, peak memory and peer / ours (above 1: ours is faster or
smaller), and the pixel buffer that any exporter of that image needs.
Needs gdal-bin for the peer.

  bench/bmpexport_peer/run.py [--side 8000]
"""
import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
HVHOST = BUILD / "bin" / "hvhost"


def mapdata():
    found = importlib.util.spec_from_file_location("mapdata_peer", ROOT / "bench" / "mapdata_peer" / "run.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def measured(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, status


def write_lines(path):
    m = mapdata()
    per = m.VERTICES // m.SHAPES
    m.write_shapefile(path, [(i, m.ring(i, per, False)) for i in range(m.SHAPES)], False)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--side", type=int, default=8000, help="pixels a side (8000)")
    args = p.parse_args()
    if not HVHOST.exists():
        print("bmpexport: %s is missing (build the release preset)" % HVHOST, file=sys.stderr)
        return 1
    if not shutil.which("gdal_rasterize"):
        print("bmpexport: gdal_rasterize is not installed (gdal-bin)", file=sys.stderr)
        return 1
    work = Path(tempfile.mkdtemp(prefix="hvbmpexport-"))
    try:
        lines = work / "lines.shp"
        # Written by a child: a command forked from a parent holding the
        # shapes would count the parent's pages in its peak memory.
        subprocess.run([sys.executable, __file__, "--write", str(lines)], check=True)
        side = str(args.side)
        ours = measured([str(HVHOST), "export", str(lines), str(work / "ours.tif"), "--size", side + "x" + side])
        theirs = measured(["gdal_rasterize", "-q", "-ts", side, side, "-ot", "Byte", "-init", "255",
                           "-burn", "0", "-burn", "0", "-burn", "0",
                           "-of", "GTiff", str(lines), str(work / "peer.tif")])
        (t1, m1, s1), (t2, m2, s2) = ours, theirs
        flag = "" if s1 == 0 and s2 == 0 else "  (a command failed: status %d, %d)" % (s1, s2)
        print("1e6 vertices as a %s x %s TIFF; ours | gdal_rasterize; ratios peer / ours" % (side, side))
        print("%-24s %8.3f s %8.1f MB | %8.3f s %8.1f MB | time x%.1f memory x%.1f%s"
              % ("lines.shp -> tif", t1, m1, t2, m2, t2 / t1 if t1 else 0, m2 / m1 if m1 else 0, flag))
        print("the 24-bit pixel buffer alone: %.1f MB" % (args.side * ((args.side * 3 + 3) // 4 * 4) / 2**20))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        write_lines(Path(sys.argv[2]))
        sys.exit(0)
    sys.exit(main())
