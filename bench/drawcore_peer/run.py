#!/usr/bin/env python3
"""drawcore beside Cairo on one scene, in one run: 1e5 polylines of 20
points, 1e4 polygons of 32 points with a 12-point hole (filled and
outlined), and both again under a 1,000-vertex clip polygon, on a 4000 x 3000
24-bit surface. Prints a table of seconds per layer, drawcore through the
screen processor, Cairo without antialiasing and the ratio Cairo / drawcore
(above 1: drawcore is faster), with antialiased Cairo beside; then
drawcore's own cost per polyline on a recorder that writes nothing.

  bench/drawcore_peer/run.py [BUILD_DIR]     (default build-release)
"""
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LAYERS = ["polylines", "polygons", "clipped-polylines", "clipped-polygons"]


def run(program):
    out = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    return {k: float(v) for k, v in (line.split() for line in out.splitlines() if line.strip())}


def main(argv):
    build = Path(argv[1]) if len(argv) > 1 else ROOT / "build-release"
    ours = build / "bench" / "drawcore_scene_peer"
    peer = build / "bench" / "cairo_scene_peer"
    if not ours.exists():
        print(f"bench: {ours} is missing (build the release preset)", file=sys.stderr)
        return 1
    mine = run(ours)
    cairo = run(peer) if peer.exists() else {}
    print("| layer | drawcore s | Cairo s | ratio | Cairo antialiased s |")
    print("|---|---|---|---|---|")
    for layer in LAYERS:
        c = cairo.get(layer)
        aa = cairo.get(layer + "-aa")
        ratio = f"{c / mine[layer]:.2f}" if c else "-"
        print(f"| {layer} | {mine[layer]:.2f} | {c if c is None else f'{c:.2f}'} | {ratio} | "
              f"{aa if aa is None else f'{aa:.2f}'} |")
    print(f"drawcore's own cost per 20-point polyline (silent recorder): "
          f"{mine['own-cost-per-polyline-us']:.2f} us")
    if not cairo:
        print("Cairo peer not built (libcairo2-dev missing)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
