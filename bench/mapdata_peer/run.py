#!/usr/bin/python3
"""The map-data import filters beside ogrinfo on generated data: a shapefile
of polylines and one of polygons (1e6 vertices together, 1e4 shapes, 10
attributes), the same shapes as one MIF/MID pair, and a topological vector
transfer of 1e5 lines and 2e4 polygons (written by the TVP tests' writer).
Each pair runs in this one call: `hvhost import FILE --attributes --json >
/dev/null` beside
`ogrinfo -al -q FILE > /dev/null`; prints wall seconds, peak memory and
peer / ours. The same files at a tenth of the size show that hvhost's peak
memory does not grow with the file. Needs gdal-bin for the peer."""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
HVHOST = BUILD / "bin" / "hvhost"
SHAPES, VERTICES = 10000, 1000000
TVP_LINES, TVP_POLYGONS = 100000, 20000
TVP_WRITER = ROOT / "common" / "importfilters" / "tvpimport" / "tests" / "data" / "make_transfer.py"
NUMBERS, TEXTS = 5, 5


def measured(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, status


def ring(i, n, closed):
    cx, cy = (i % 100) * 1000.0, (i // 100) * 1000.0
    pts = [(cx + 400 * math.cos(2 * math.pi * k / (n - 1)), cy + 400 * math.sin(2 * math.pi * k / (n - 1)))
           for k in range(n)]
    if closed:
        pts[-1] = pts[0]
    return [(round(x, 3), round(y, 3)) for x, y in pts]


def attributes(i):
    return [i * (k + 1) for k in range(NUMBERS)] + ["name %d-%d" % (i % 997, k) for k in range(TEXTS)]


def write_shapefile(path, shapes, polygon):
    """Single-part shapes of one type, with the index file and the table."""
    records, index, offset = [], [], 50
    for i, pts in shapes:
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        body = struct.pack("<i4dii", 5 if polygon else 3, min(xs), min(ys), max(xs), max(ys), 1, len(pts))
        body += struct.pack("<i", 0) + b"".join(struct.pack("<2d", x, y) for x, y in pts)
        records.append(struct.pack(">2i", i + 1, len(body) // 2) + body)
        index.append(struct.pack(">2i", offset, len(body) // 2))
        offset += 4 + len(body) // 2

    def header(words):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, words) + struct.pack("<2i", 1000, 5 if polygon else 3) + bytes(64)

    with open(path, "wb") as f:
        f.write(header(offset))
        f.writelines(records)
    with open(path.with_suffix(".shx"), "wb") as f:
        f.write(header(50 + 4 * len(index)))
        f.writelines(index)
    fields = [("N%d" % k, b"N", 12) for k in range(NUMBERS)] + [("T%d" % k, b"C", 16) for k in range(TEXTS)]
    length = 1 + sum(f[2] for f in fields)
    with open(path.with_suffix(".dbf"), "wb") as f:
        f.write(struct.pack("<4BIHH20x", 3, 126, 1, 1, len(shapes), 32 + 32 * len(fields) + 1, length))
        for name, kind, size in fields:
            f.write(name.encode().ljust(11, b"\0") + kind + bytes(4) + bytes([size, 0]) + bytes(14))
        f.write(b"\r")
        for i, _ in shapes:
            values = attributes(i)
            f.write(b" " + b"".join(str(v).encode().rjust(12) for v in values[:NUMBERS]) +
                    b"".join(v.encode().ljust(16) for v in values[NUMBERS:]))
        f.write(b"\x1a")


def write_mif(path, lines, polygons):
    with open(path, "w") as mif, open(path.with_suffix(".mid"), "w") as mid:
        mif.write('Version 300\nCharset "Neutral"\nDelimiter ","\nCoordSys NonEarth Units "m"\nColumns %d\n'
                  % (NUMBERS + TEXTS))
        for k in range(NUMBERS):
            mif.write("  N%d Integer\n" % k)
        for k in range(TEXTS):
            mif.write("  T%d Char(16)\n" % k)
        mif.write("Data\n\n")
        for (i, pts), region in [(s, False) for s in lines] + [(s, True) for s in polygons]:
            if region:
                mif.write("Region 1\n  %d\n" % len(pts))
            else:
                mif.write("Pline %d\n" % len(pts))
            mif.write("".join("%r %r\n" % p for p in pts))
            mif.write("    Pen (1,2,0)\n" + ("    Brush (2,16777215,16777215)\n" if region else ""))
            values = attributes(i)
            mid.write(",".join([str(v) for v in values[:NUMBERS]] + ['"%s"' % v for v in values[NUMBERS:]]) + "\n")


def write_inputs(work, scale):
    shapes, per = SHAPES // scale, VERTICES // SHAPES
    lines = [(i, ring(i, per, False)) for i in range(shapes // 2)]
    polygons = [(i, ring(i, per, True)) for i in range(shapes // 2, shapes)]
    write_shapefile(work / ("lines%d.shp" % scale), lines, False)
    write_shapefile(work / ("polygons%d.shp" % scale), polygons, True)
    write_mif(work / ("shapes%d.mif" % scale), lines, polygons)
    tvp = work / ("tvp%d" % scale)
    tvp.mkdir()
    subprocess.run([sys.executable, str(TVP_WRITER), str(tvp), "--big", str(TVP_LINES // scale),
                    str(TVP_POLYGONS // scale)], check=True)


def row(name, ours, theirs):
    (t1, m1, s1), (t2, m2, s2) = ours, theirs
    flag = "" if s1 == 0 and s2 == 0 else "  (a command failed: status %d, %d)" % (s1, s2)
    print("%-24s %8.3f s %8.1f MB | %8.3f s %8.1f MB | time x%.1f memory x%.1f%s"
          % (name, t1, m1, t2, m2, t2 / t1 if t1 else 0, m2 / m1 if m1 else 0, flag), flush=True)
    return m1


def main():
    if not HVHOST.exists():
        print("mapdata: %s is missing (build the release preset)" % HVHOST, file=sys.stderr)
        return 1
    if not shutil.which("ogrinfo"):
        print("mapdata: ogrinfo is not installed (gdal-bin)", file=sys.stderr)
        return 1
    work = Path(tempfile.mkdtemp(prefix="hvmapdata-"))
    try:
        print("%d shapes, %d vertices, %d attributes; ours | ogrinfo; ratios peer / ours"
              % (SHAPES, VERTICES, NUMBERS + TEXTS))
        peaks = {}
        for scale in (1, 10):
            # Written by a child: a command forked from a parent holding the
            # shapes would count the parent's pages in its peak memory.
            subprocess.run([sys.executable, __file__, "--write", str(work), str(scale)], check=True)
            for name in ("lines%d.shp", "polygons%d.shp", "shapes%d.mif", "tvp%d/BIG1CATD.DDF"):
                path = str(work / (name % scale))
                ours = measured([str(HVHOST), "import", path, "--attributes", "--json"])
                theirs = measured(["ogrinfo", "-al", "-q", path])
                label = name.replace("%d", "").split("/")[0] + ("" if scale == 1 else " (1/%d)" % scale)
                peaks.setdefault(name, []).append(row(label, ours, theirs))
        for name, (full, tenth) in peaks.items():
            print("%-24s peak memory %.1f MB at full size, %.1f MB at a tenth"
                  % (name.replace("%d", "").split("/")[0], full, tenth))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--write":
        write_inputs(Path(sys.argv[2]), int(sys.argv[3]))
        sys.exit(0)
    sys.exit(main())
