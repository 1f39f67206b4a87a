#!/usr/bin/python3
"""The roads beside their peers: whole `hvhost export`, `hvhost image
convert` and `hvhost sheet convert` runs next to the Debian programs that do
the same, each pair in this one call, on generated data:

  - 1e4 polygons of 100 vertices (1e6 vertices) with 10 attributes, as a
    shapefile, as MIF/MID and as a UTM zone 11 shapefile;
  - a topological vector transfer of 1e5 lines and 2e4 polygons;
  - an 8000 x 8000 24-bit GeoTIFF;
  - a workbook of 65536 rows and 16 columns, as CSV and as XLS.

Each row prints the goal (peer time / hvhost time), both times and peak
memories, and the ratios; a row whose goal is missed is marked. The vector
roads run again at a tenth of the size: hvhost's peak memory must not grow
with the input. Needs gdal-bin, imagemagick and libreoffice-calc for the
peers (a missing one is reported "not installed").

--rows A,B,... runs only the rows whose names contain one of the words
(e.g. "png,xls"), at full size, and writes the TVP transfer (seconds of
Python) only when a TVP row is among them."""
import importlib.util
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
TVP_WRITER = ROOT / "common" / "importfilters" / "tvpimport" / "tests" / "data" / "make_transfer.py"
SHAPES, PER_SHAPE = 10000, 100
TVP_LINES, TVP_POLYGONS = 100000, 20000
IMAGE_SIDE = 8000
SHEET_ROWS, SHEET_COLUMNS = 65536, 16
UTM = "Type=4 Lon0=-117 K0=0.9996 Scale=1 Ellipsoid=47"


def load_module(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


mapdata = load_module("mapdata_run", ROOT / "bench" / "mapdata_peer" / "run.py")


# ---- inputs ----

def write_vectors(work, scale, tvp_too=True):
    shapes = [(i, mapdata.ring(i, PER_SHAPE, True)) for i in range(SHAPES // scale)]
    mapdata.write_shapefile(work / ("shapes%d.shp" % scale), shapes, True)
    mapdata.write_mif(work / ("shapes%d.mif" % scale), [], shapes)
    # The same polygons placed in UTM zone 11 north, with the .prj ogr2ogr reads.
    utm = [(i, [(x + 400000.0, y + 3700000.0) for x, y in pts]) for i, pts in shapes]
    mapdata.write_shapefile(work / ("utm%d.shp" % scale), utm, True)
    if not tvp_too:
        return
    tvp = work / ("tvp%d" % scale)
    tvp.mkdir(exist_ok=True)
    subprocess.run([sys.executable, str(TVP_WRITER), str(tvp), "--big", str(TVP_LINES // scale),
                    str(TVP_POLYGONS // scale)], check=True, stdout=subprocess.DEVNULL)


def write_picture(path, side):
    """A 24-bit BMP with smooth gradients and some detail."""
    stride = (side * 3 + 3) // 4 * 4
    base = bytearray()
    for x in range(2 * side):
        base += bytes(((x * 7) % 256, (x * 3 + (x // 64) * 40) % 256, (x // 31) % 256))
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + stride * side, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, stride * side, 2835, 2835, 0, 0))
        pad = b"\0" * (stride - side * 3)
        for y in range(side):
            start = 3 * ((y * 5) % side)
            f.write(base[start:start + 3 * side] + pad)


def write_sheet(path, rows=SHEET_ROWS, columns=SHEET_COLUMNS):
    """Numbers with a column of texts in every four."""
    with open(path, "w") as f:
        for r in range(rows):
            cells = []
            for c in range(columns):
                if c % 4 == 3:
                    cells.append("name %d-%d" % (r % 997, c))
                else:
                    cells.append(repr((r * columns + c) * 0.25))
            f.write(",".join(cells) + "\n")


def write_inputs(work, tvp_too=True):
    for scale in (1, 10):
        write_vectors(work, scale, tvp_too)
    write_picture(work / "picture.bmp", IMAGE_SIDE)
    subprocess.run(["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32611",
                    "-a_ullr", "400000", "3708000", "408000", "3700000", str(work / "picture.bmp"),
                    str(work / "picture.tif")], check=True)
    (work / "picture.bmp").unlink()
    write_sheet(work / "sheet.csv")


# ---- measuring ----

def measured(argv, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, status


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    return folder


def roads(work, scale=1):
    """(goal, name, our command, peer name, peer command) of every row."""
    h, s = str(HVHOST), lambda name: str(work / (name % scale))
    o, p = work / "ours", work / "peer"
    rows = [
        (1.5, "shp -> dxf", [h, "export", s("shapes%d.shp"), str(o / "out.dxf")],
         "ogr2ogr", ["ogr2ogr", "-f", "DXF", str(p / "out.dxf"), s("shapes%d.shp")]),
        (1.5, "shp -> mif", [h, "export", s("shapes%d.shp"), str(o / "out.mif")],
         "ogr2ogr", ["ogr2ogr", "-f", "MapInfo File", "-dsco", "FORMAT=MIF", str(p / "out.mif"), s("shapes%d.shp")]),
        (2.0, "shp -> bna", [h, "export", s("shapes%d.shp"), str(o / "out.bna")],
         "ogr2ogr (CSV, WKT)", ["ogr2ogr", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT", str(p / "out.csv"),
                                s("shapes%d.shp")]),
        (1.5, "mif -> dxf", [h, "export", s("shapes%d.mif"), str(o / "out.dxf")],
         "ogr2ogr", ["ogr2ogr", "-f", "DXF", str(p / "out.dxf"), s("shapes%d.mif")]),
        (2.0, "UTM -> lon/lat mif", [h, "export", s("utm%d.shp"), str(o / "out.mif"), "--source-projection", UTM,
                                     "--target-projection", "Type=0"],
         "ogr2ogr -t_srs", ["ogr2ogr", "-s_srs", "EPSG:32611", "-t_srs", "EPSG:4326", "-f", "MapInfo File",
                            "-dsco", "FORMAT=MIF", str(p / "out.mif"), s("utm%d.shp")]),
        (1.5, "TVP -> mif", [h, "export", s("tvp%d/BIG1CATD.DDF"), str(o / "out.mif")],
         # Points, lines and polygons are three layers: ogr2ogr writes a MIF pair each into a folder
         # (it skips the polygons, whose rings it does not assemble on this road: less work than ours).
         "ogr2ogr", ["ogr2ogr", "-skipfailures", "-f", "MapInfo File", "-dsco", "FORMAT=MIF", str(p / "tvp"),
                     s("tvp%d/BIG1CATD.DDF")]),
    ]
    if scale != 1:
        return rows
    rows += [
        (1.0, "shp -> 4000x3000 png", [h, "export", s("shapes%d.shp"), str(o / "out.png"), "--size", "4000x3000"],
         "gdal_rasterize (tif)", ["gdal_rasterize", "-q", "-burn", "0", "-ts", "4000", "3000", "-ot", "Byte",
                                  "-init", "255", s("shapes%d.shp"), str(p / "out.tif")]),
        (1.0, "shp -> 8000x8000 tif", [h, "export", s("shapes%d.shp"), str(o / "out.tif"), "--size", "8000x8000"],
         "gdal_rasterize", ["gdal_rasterize", "-q", "-burn", "0", "-ts", "8000", "8000", "-ot", "Byte",
                            "-init", "255", s("shapes%d.shp"), str(p / "out.tif")]),
        (None, "shp -> cgm", [h, "export", s("shapes%d.shp"), str(o / "out.cgm")], None, None),
        (1.0, "GeoTIFF -> png", [h, "image", "convert", str(work / "picture.tif"), str(o / "out.png")],
         "gdal_translate", ["gdal_translate", "-q", "-of", "PNG", str(work / "picture.tif"), str(p / "out.png")]),
        (1.0, "GeoTIFF -> png", None,
         "convert", ["/usr/bin/convert", "-limit", "thread", "1", str(work / "picture.tif"), str(p / "out.png")]),
        (5.0, "csv -> xls", [h, "sheet", "convert", str(work / "sheet.csv"), str(o / "sheet.xls")],
         "soffice", ["soffice", "--headless", "--convert-to", "xls", "--outdir", str(p), str(work / "sheet.csv")]),
        (5.0, "xls -> csv", [h, "sheet", "convert", str(work / "ours.xls"), str(o / "sheet.csv")],
         "soffice", ["soffice", "--headless", "--convert-to", "csv", "--outdir", str(p), str(work / "ours.xls")]),
    ]
    return rows


def show(goal, name, ours, peer_name, theirs):
    def cell(m):
        if m is None:
            return "%23s" % "-"
        t, mem, status = m
        return "%8.3f s %8.1f MB%s" % (t, mem, "" if status == 0 else " failed")
    line = "%-5s %-22s %s | %-20s %s" % ("x%.1f" % goal if goal else "", name, cell(ours), peer_name or "",
                                          cell(theirs))
    if ours and theirs and ours[2] == 0 and theirs[2] == 0:
        ratio = theirs[0] / ours[0] if ours[0] else 0
        line += " | time x%.2f memory x%.1f" % (ratio, theirs[1] / ours[1] if ours[1] else 0)
        if goal and ratio < goal:
            line += "  (goal missed)"
    elif ours and ours[2] == 0 and theirs is None and name == "shp -> cgm":
        line += " | %.2f million vertices a second" % (SHAPES * PER_SHAPE / ours[0] / 1e6)
    print(line, flush=True)


def run_rows(rows, work, missing):
    peaks = {}
    last_ours = None
    for goal, name, ours_cmd, peer_name, peer_cmd in rows:
        ours = None
        if ours_cmd:
            fresh(work / "ours")
            ours = last_ours = measured(ours_cmd, work)
            if name == "csv -> xls" and ours[2] == 0:
                shutil.copy(work / "ours" / "sheet.xls", work / "ours.xls")
        else:
            ours = last_ours
        theirs = None
        if peer_cmd:
            tool = peer_cmd[0]
            if tool in missing:
                peer_name += " (not installed)"
            else:
                fresh(work / "peer")
                theirs = measured(peer_cmd, work)
        show(goal, name, ours, peer_name, theirs)
        if ours and ours[2] == 0:
            peaks[name] = ours[1]
    return peaks


def selected(rows, words):
    return [r for r in rows if any(w in r[1] for w in words)] if words else rows


def main(words=None):
    if not HVHOST.exists():
        print("roads: %s is missing (build the release preset)" % HVHOST, file=sys.stderr)
        return 1
    if not shutil.which("gdal_translate"):
        print("roads: gdal_translate is needed to write the inputs (gdal-bin)", file=sys.stderr)
        return 1
    missing = {t for t in ("ogr2ogr", "gdal_rasterize", "gdal_translate", "/usr/bin/convert", "soffice")
               if not shutil.which(t)}
    work = Path(tempfile.mkdtemp(prefix="hvroads-"))
    try:
        # Written by a child, so that no command is forked from a parent that
        # holds the inputs.
        tvp_too = not words or any("TVP" in r[1] for r in selected(roads(work), words))
        subprocess.run([sys.executable, __file__, "--write", str(work)] + (["--quick"] if SHAPES < 10000 else []) +
                       ([] if tvp_too else ["--no-tvp"]), check=True)
        print("goal  road                   hvhost                  | peer                 peer"
              "                    | peer / hvhost")
        full = run_rows(selected(roads(work), words), work, missing)
        if words:
            return 0
        print("at a tenth of the size:")
        tenth = run_rows(roads(work, 10), work, missing)
        for name, mem in tenth.items():
            if name in full:
                print("%-22s peak memory %.1f MB at full size, %.1f MB at a tenth" % (name, full[name], mem))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def quick():
    """--quick: every input a hundredth of its size (a check of the script)."""
    global SHAPES, TVP_LINES, TVP_POLYGONS, IMAGE_SIDE, SHEET_ROWS
    SHAPES, TVP_LINES, TVP_POLYGONS, IMAGE_SIDE, SHEET_ROWS = 100, 1000, 200, 800, 655


if __name__ == "__main__":
    if "--quick" in sys.argv:
        sys.argv.remove("--quick")
        quick()
    if len(sys.argv) >= 3 and sys.argv[1] == "--write":
        write_inputs(Path(sys.argv[2]), "--no-tvp" not in sys.argv)
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "--rows":
        sys.exit(main([w for w in sys.argv[2].split(",") if w]))
    if len(sys.argv) != 1:
        sys.exit("usage: run.py [--quick] [--rows WORD,...]")
    sys.exit(main())
