#!/usr/bin/python3
"""The metafile import filters beside the Debian metafile converters on
generated drawings: an enhanced metafile of 1e6 records through
`hvhost import FILE --json > /dev/null` beside `emf2svg-conv -i FILE -o
OUT.svg`, and a Windows metafile of 1e6 records beside `wmf2svg -o OUT.svg
FILE`, each pair in this one call. Prints wall seconds, peak memory and
peer / ours. The same drawings at a tenth of the records show that
hvhost's peak memory does not grow with the file. Needs emf2svg and
libwmf-bin for the peers."""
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
RECORDS = 1000000


def measured(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, status


# ---- enhanced metafile ----

def emr(kind, payload):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emr_points(kind, xy):
    return emr(kind, struct.pack("<4iI", 0, 0, 0, 0, len(xy) // 2) + struct.pack("<%di" % len(xy), *xy))


def emf_drawing(count):
    """Polylines, polygons, rectangles and ellipses in cells of a 1000 x 1000
    grid, a brush of its own every 16 shapes; `count` records in all."""
    body, records = [], 0
    while records < count - 2:
        i = records
        x, y = (i % 1000) * 100, (i // 1000 % 1000) * 100
        k = i % 16
        if k == 0:
            body.append(emr(39, struct.pack("<IIII", 1, 0, (i * 2654435761) & 0xFFFFFF, 0)))  # brush 1
        elif k == 1:
            body.append(emr(37, struct.pack("<I", 1)))                                      # select it
        elif k % 4 == 0:
            body.append(emr_points(4, [x, y, x + 60, y + 10, x + 80, y + 70, x + 20, y + 90]))
        elif k % 4 == 1:
            body.append(emr_points(3, [x, y, x + 90, y, x + 45, y + 80]))
        elif k % 4 == 2:
            body.append(emr(43, struct.pack("<4i", x, y, x + 70, y + 50)))
        else:
            body.append(emr(42, struct.pack("<4i", x, y, x + 60, y + 60)))
        records += 1
    eof = emr(14, struct.pack("<III", 0, 0, 20))
    data = b"".join(body) + eof
    head = struct.pack("<4i4i", 0, 0, 100000, 100000, 0, 0, 2500000, 2500000)
    head += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 0, 0, 4, 0, 0, 0, 0)
    head += struct.pack("<iiii", 1000, 1000, 250, 250)
    head += struct.pack("<IIIii", 0, 0, 0, 250000, 250000)
    header = bytearray(emr(1, head))
    struct.pack_into("<II", header, 48, len(header) + len(data), records + 2)
    return bytes(header) + data


# ---- Windows metafile ----

def wmr(function, *params):
    body = struct.pack("<%dh" % len(params), *params)
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf_drawing(count):
    """The same kinds of shapes in 16-bit coordinates, placeable."""
    body, records, largest = [], 0, 3
    while records < count - 1:
        i = records
        x, y = (i % 300) * 100, (i // 300 % 300) * 100
        k = i % 16
        if k == 0:
            r = wmr(764, 0, (i * 40503) & 0x7FFF, (i >> 8) & 0xFF, 0)                 # brush
        elif k == 1:
            r = wmr(301, 0)                                                           # select it
        elif k == 2:
            r = wmr(496, 0)                                                           # and delete it
        elif k % 4 == 0:
            r = wmr(805, 4, x, y, x + 60, y + 10, x + 80, y + 70, x + 20, y + 90)     # polyline
        elif k % 4 == 1:
            r = wmr(804, 3, x, y, x + 90, y, x + 45, y + 80)                          # polygon
        elif k % 4 == 2:
            r = wmr(1051, y + 50, x + 70, y, x)                                       # rectangle
        else:
            r = wmr(1048, y + 60, x + 60, y, x)                                       # ellipse
        largest = max(largest, struct.unpack_from("<I", r)[0])
        body.append(r)
        records += 1
    data = b"".join(body) + struct.pack("<IH", 3, 0)
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(data) // 2, 1, largest, 0)
    placeable = struct.pack("<IH4hhIH", 0x9AC6CDD7, 0, 0, 0, 30000, 30000, 1000, 0, 0)
    return placeable + head + data


def write_inputs(work, scale):
    (work / ("drawing%d.emf" % scale)).write_bytes(emf_drawing(RECORDS // scale))
    (work / ("drawing%d.wmf" % scale)).write_bytes(wmf_drawing(RECORDS // scale))


def row(name, ours, theirs):
    (t1, m1, s1), (t2, m2, s2) = ours, theirs
    flag = "" if s1 == 0 and s2 == 0 else "  (a command failed: status %d, %d)" % (s1, s2)
    print("%-22s %8.3f s %8.1f MB | %8.3f s %8.1f MB | time x%.1f memory x%.1f%s"
          % (name, t1, m1, t2, m2, t2 / t1 if t1 else 0, m2 / m1 if m1 else 0, flag), flush=True)
    return m1


def main():
    if not HVHOST.exists():
        print("metafiles: %s is missing (build the release preset)" % HVHOST, file=sys.stderr)
        return 1
    peers = {"emf": "emf2svg-conv", "wmf": "wmf2svg"}
    for tool in peers.values():
        if not shutil.which(tool):
            print("metafiles: %s is not installed (emf2svg, libwmf-bin)" % tool, file=sys.stderr)
            return 1
    work = Path(tempfile.mkdtemp(prefix="hvmetafile-"))
    try:
        print("%d records a file; ours | peer; ratios peer / ours" % RECORDS)
        peaks = {}
        for scale in (1, 10):
            # Written by a child, so that no command is forked from a parent
            # that holds the drawings.
            subprocess.run([sys.executable, __file__, "--write", str(work), str(scale)], check=True)
            for ext, tool in peers.items():
                path = work / ("drawing%d.%s" % (scale, ext))
                svg = str(work / "peer.svg")
                ours = measured([str(HVHOST), "import", str(path), "--json"])
                theirs = measured([tool, "-i", str(path), "-o", svg] if ext == "emf" else [tool, "-o", svg, str(path)])
                label = "%s beside %s%s" % (ext.upper(), tool, "" if scale == 1 else " (1/%d)" % scale)
                peaks.setdefault(ext, []).append(row(label, ours, theirs))
        for ext, (full, tenth) in peaks.items():
            print("%s peak memory %.1f MB at full size, %.1f MB at a tenth" % (ext.upper(), full, tenth))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--write":
        write_inputs(Path(sys.argv[2]), int(sys.argv[3]))
        sys.exit(0)
    sys.exit(main())
