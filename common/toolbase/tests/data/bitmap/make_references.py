#!/usr/bin/env python3
"""Makes the bitmap library's reference fixtures.

The source picture (source.bmp, 24 bits, 23 x 17) is generated here; the
references come from independent software: ImageMagick for resizing
(-sample and -filter Triangle -resize), numpy and scipy for the grey
levels, the 3 x 3 filters and the median. Each reference is raw RGB rows
from the top (name.rgb) beside its size in the file name. Needs imagemagick,
python3-numpy and python3-scipy; the tests need none of them.
"""
import struct
import subprocess
import sys

import numpy as np
from scipy import ndimage

W, H = 23, 17


def source_pixels():
    y, x = np.mgrid[0:H, 0:W]
    r = (x * 11 + y * 3) % 256
    g = (y * 15 + (x * x) % 37) % 256
    b = ((x ^ y) * 9 + 40) % 256
    img = np.stack([r, g, b], axis=-1).astype(np.uint8)
    img[5:9, 6:12] = [250, 250, 250]
    img[12, :] = [0, 0, 0]
    return img


def write_bmp(path, img):
    h, w, _ = img.shape
    stride = (w * 3 + 3) // 4 * 4
    rows = b""
    for y in range(h - 1, -1, -1):
        row = img[y, :, ::-1].tobytes()
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def magick(args, w, h):
    out = subprocess.run(["convert", "source.bmp"] + args + ["-depth", "8", "rgb:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    assert len(out) == w * h * 3, (args, len(out))
    return out


KERNELS = [
    ([0, 1, 0, 0, 0, 0, 0, -1, 0], 1, 128, False), ([0, 0, 1, 0, 0, 0, -1, 0, 0], 1, 128, False),
    ([0, 0, 0, -1, 0, 1, 0, 0, 0], 1, 128, False), ([-1, 0, 0, 0, 0, 0, 0, 0, 1], 1, 128, False),
    ([0, -1, 0, 0, 0, 0, 0, 1, 0], 1, 128, False), ([0, 0, -1, 0, 0, 0, 1, 0, 0], 1, 128, False),
    ([0, 0, 0, 1, 0, -1, 0, 0, 0], 1, 128, False), ([1, 0, 0, 0, 0, 0, 0, 0, -1], 1, 128, False),
    ([-1, 0, 1, -2, 0, 2, -1, 0, 1], 1, 0, True), ([-1, -2, -1, 0, 0, 0, 1, 2, 1], 1, 0, True),
    ([-1, 0, 1, -1, 0, 1, -1, 0, 1], 1, 0, True), ([-1, -1, -1, 0, 0, 0, 1, 1, 1], 1, 0, True),
    ([0, -1, 0, -1, 4, -1, 0, -1, 0], 1, 0, True), ([-1, -1, -1, -1, 8, -1, -1, -1, -1], 1, 0, True),
    ([-1, -1, -1, 2, 2, 2, -1, -1, -1], 1, 0, True), ([-1, 2, -1, -1, 2, -1, -1, 2, -1], 1, 0, True),
    ([1, 1, 1, 1, 1, 1, 1, 1, 1], 9, 0, False),
]


def round_half_away(v):
    return np.sign(v) * np.floor(np.abs(v) + 0.5)


def main():
    img = source_pixels()
    write_bmp("source.bmp", img)
    for w, h in [(37, 29), (9, 7), (23, 5)]:
        open(f"sample_{w}x{h}.rgb", "wb").write(magick(["-sample", f"{w}x{h}!"], w, h))
        open(f"triangle_{w}x{h}.rgb", "wb").write(
            magick(["-filter", "Triangle", "-resize", f"{w}x{h}!"], w, h))
    f = img.astype(np.int64)
    grey = (299 * f[..., 0] + 587 * f[..., 1] + 114 * f[..., 2] + 500) // 1000
    open("grey.rgb", "wb").write(np.repeat(grey[..., None], 3, axis=-1).astype(np.uint8).tobytes())
    for n, (k, div, bias, mag) in enumerate(KERNELS, start=1):
        kernel = np.array(k, dtype=np.float64).reshape(3, 3)
        out = np.empty_like(img)
        for c in range(3):
            v = ndimage.correlate(f[..., c].astype(np.float64), kernel, mode="nearest") / div
            if mag:
                v = np.abs(v)
            out[..., c] = np.clip(round_half_away(v + bias), 0, 255)
        open(f"filter_{n}.rgb", "wb").write(out.tobytes())
    for size in (3, 5):
        out = np.stack([ndimage.median_filter(img[..., c], size=size, mode="nearest") for c in range(3)], axis=-1)
        open(f"median_{size}.rgb", "wb").write(out.astype(np.uint8).tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
