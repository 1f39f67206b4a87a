#!/usr/bin/env python3
"""Seeds of the drawcore_bxf fuzz target: a 96-byte request (placement
corners and clip polygon in 1/64 pixels, option bytes) before each of the
transform engine's packed fixtures. Run from this folder."""
import os
import struct

FIXTURES = os.path.join("..", "..", "common", "drawcore", "tests", "bxf", "data")
REQUESTS = {
    # corners, clip, flags, grey, transparent, clip on, target bits index, strip, cell
    "affine": ([0, 0, 40, 4, 36, 30, -4, 26], [0, 0, 60, 0, 60, 40, 0, 40], 0x10, 0, 0, 0, 4, 3, 8),
    "perspective_bilinear": ([2, 2, 60, 0, 50, 44, 0, 30], [5, 5, 50, 5, 40, 40, 5, 30], 0x05, 0, 0, 1, 4, 10, 4),
    "scanlines_dither": ([0, 0, 30, 0, 30, 20, 0, 20], [0] * 8, 0xA2, 128, 1, 0, 2, 1, 64),
}
os.makedirs("drawcore_bxf", exist_ok=True)
for depth in ["bits1", "bits4", "bits8", "bits16_565", "bits24", "bits32"]:
    dib = open(os.path.join(FIXTURES, depth + ".dib"), "rb").read()
    for name, (corners, clip, flags, grey, transparent, clipped, bits, strip, cell) in REQUESTS.items():
        head = struct.pack("<8h", *[c * 64 for c in corners]) + struct.pack("<8h", *[c * 64 for c in clip])
        head += bytes([flags, grey, transparent, clipped, bits, strip, cell])
        head = head.ljust(96, b"\0")
        with open(os.path.join("drawcore_bxf", "%s_%s.bin" % (depth, name)), "wb") as f:
            f.write(head + dib)
