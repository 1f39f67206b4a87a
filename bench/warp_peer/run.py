#!/usr/bin/env python3
"""hvhost image warp beside ImageMagick and GDAL, in one run: a generated
4000 x 4000 24-bit image warped by a 30-degree rotation (nearest and
bilinear) and by a perspective (bilinear; GDAL has no perspective, so its
row repeats the bilinear rotation). Each whole command (read, warp, write a
24-bit TIFF) is timed; the peers run single-threaded. Prints seconds and the
ratios peer / hvhost (above 1: hvhost is faster).

  bench/warp_peer/run.py [BUILD_DIR] [--side N]     (default build-release, 4000)

Needs ImageMagick's convert and gdalwarp (scripts/bench --install-peers
brings gdal-bin; imagemagick likewise from Debian); a missing peer is
reported "not installed".
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def timed(argv, env=None):
    start = time.monotonic()
    result = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        return None
    return time.monotonic() - start


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    side = 4000
    if "--side" in argv:
        side = int(argv[argv.index("--side") + 1])
        args = [a for a in args if a != str(side)]
    build = Path(args[0]) if args else ROOT / "build-release"
    hvhost = build / "bin" / "hvhost"
    if not hvhost.exists():
        print(f"bench: {hvhost} is missing (build the release preset)", file=sys.stderr)
        return 1
    # Debian's ImageMagick itself: a convert earlier on the path may be a
    # wrapper whose own start-up would be timed with it.
    convert = "/usr/bin/convert" if os.access("/usr/bin/convert", os.X_OK) else shutil.which("convert")
    gdalwarp = shutil.which("gdalwarp")
    env = dict(os.environ, OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1", GDAL_NUM_THREADS="1")
    work = Path(tempfile.mkdtemp(prefix="warpbench"))
    try:
        src = work / "in.tif"
        if not convert:
            print("bench: ImageMagick's convert makes the input; it is not installed", file=sys.stderr)
            return 1
        subprocess.run([convert, "-size", f"{side}x{side}", "plasma:fractal", "-seed", "7", "-depth", "8",
                        "-type", "truecolor", "-compress", "none", str(src)], check=True, env=env)
        c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
        affine = f"{c},{-s},{side * s},{s},{c},0"
        n = side - 1
        control = [0, 0, 0.1 * n, 0.05 * n, n, 0, 0.9 * n, 0, n, n, n, n, 0, n, 0, 0.9 * n]
        rows = [
            ("affine nearest", ["--affine", affine, "--resample", "nearest"],
             ["-filter", "point", "-distort", "SRT", "1,30"], ["-r", "near"]),
            ("affine bilinear", ["--affine", affine, "--resample", "bilinear"],
             ["-filter", "triangle", "-distort", "SRT", "1,30"], ["-r", "bilinear"]),
            ("perspective bilinear", ["--perspective", ",".join(f"{v:g}" for v in control), "--resample",
                                      "bilinear"],
             ["-filter", "triangle", "-distort", "Perspective", " ".join(f"{v:g}" for v in control)],
             ["-r", "bilinear"]),
        ]
        # GDAL warps by georeference: a copy of the input with a rotated world
        # file (north up after the warp).
        if gdalwarp:
            shutil.copy(src, work / "rotated.tif")
            (work / "rotated.tfw").write_text(f"{c}\n{-s}\n{-s}\n{-c}\n0\n0\n")
        print(f"| case ({side} x {side}) | hvhost s | ImageMagick s | ratio | gdalwarp s | ratio |")
        print("|---|---|---|---|---|---|")
        for name, ours, im, gd in rows:
            mine = timed([str(hvhost), "-q", "image", "warp", str(src), str(work / "ours.tif")] + ours, env)
            theirs = timed([convert, "-limit", "thread", "1", str(src), "-virtual-pixel", "white"] + im +
                           [str(work / "im.tif")], env)
            gdal = None
            if gdalwarp:
                gdal = timed([gdalwarp, "-q", "-overwrite", "-wo", "NUM_THREADS=1", "-multi", "-wm", "256"] + gd
                             + [str(work / "rotated.tif"), str(work / "gdal.tif")], env)

            def cell(v):
                return "failed" if v is None else f"{v:.2f}"

            def ratio(v):
                return "-" if v is None or not mine else f"{v / mine:.2f}"

            print(f"| {name} | {cell(mine)} | {cell(theirs)} | {ratio(theirs)} | "
                  f"{cell(gdal) if gdalwarp else 'not installed'} | {ratio(gdal)} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
