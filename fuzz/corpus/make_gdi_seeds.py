#!/usr/bin/env python3
"""Seeds for fuzz_wmf, fuzz_emf and fuzz_dib beside the recorded scenes
(scene.wmf and scene.emf, copies of platform/gdi/tests/data/metafile): small
metafiles with the records the recorder does not write (world transforms,
paths, Beziers, regions, palettes, pattern brushes), and packed DIBs of
each depth and compression, each prefixed by the fuzz_dib split word."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


def dib(bpp, w, h, compression=0, colors=None, bits=None, size_image=0):
    colors = colors if colors is not None else ([] if bpp > 8 else [(i * 40 % 256, i * 80 % 256, i * 120 % 256) for i in range(1 << bpp)])
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, compression, size_image, 0, 0, len(colors) if bpp <= 8 else 0, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colors)
    if compression == 3:
        table = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    if bits is None:
        stride = ((w * bpp + 31) // 32) * 4
        bits = bytes((i * 37) % 256 for i in range(stride * abs(h)))
    return head + table, bits


def seed(header, bits):
    return struct.pack("<H", len(header)) + header + bits


# Packed DIBs.
for name, args in {
    "mono": dict(bpp=1, w=9, h=5),
    "four": dict(bpp=4, w=7, h=-3),
    "eight": dict(bpp=8, w=5, h=4),
    "rgb565": dict(bpp=16, w=4, h=4, compression=3),
    "rgb24": dict(bpp=24, w=3, h=3),
    "rgb32": dict(bpp=32, w=2, h=2),
    "rle8": dict(bpp=8, w=4, h=2, compression=1, bits=bytes([2, 1, 0, 0, 4, 3, 0, 1]), size_image=8),
    "rle4": dict(bpp=4, w=4, h=2, compression=2, bits=bytes([4, 0x12, 0, 0, 0, 2, 2, 1, 0, 1]), size_image=10),
}.items():
    write("dib", name + ".dib", seed(*dib(**args)))
core = struct.pack("<IHHHH", 12, 3, 2, 1, 8) + bytes([0, 0, 255, 255, 0, 0]) + bytes(8)
write("dib", "core.dib", struct.pack("<H", 18) + core)


# WMF records: words after the 6-byte record header.
def wmf(records, objects=4):
    body = b""
    largest = 3
    for function, words in records + [(0, [])]:
        size = 3 + len(words)
        largest = max(largest, size)
        body += struct.pack("<IH", size, function) + struct.pack("<%dH" % len(words), *[w & 0xFFFF for w in words])
    total = (18 + len(body)) // 2
    return struct.pack("<HHHIHIH", 1, 9, 0x300, total, objects, largest, 0) + body


def lo_hi(v):
    return [v & 0xFFFF if v & 0xFFFF < 0x8000 else (v & 0xFFFF) - 0x10000, (v >> 16)]


mono_brush_dib = dib(1, 8, 8)
brush_words = list(struct.unpack("<%dh" % ((len(mono_brush_dib[0]) + len(mono_brush_dib[1])) // 2), mono_brush_dib[0] + mono_brush_dib[1]))
region = [0, 6, 0, 0, 22 + 16, 1, 4, 2, 2, 30, 20, 4, 2, 20, 2, 10, 15, 30, 4]
write("wmf", "objects.wmf", wmf([
    (0x00F7, [0x300, 2, 0x00FF, 0, 0x7F00, 0]),    # palette
    (0x0234, [0]),
    (0x0035, []),
    (0x0142, [3, 0] + brush_words),                # monochrome pattern brush
    (0x012D, [1]),
    (0x06FF, region),
    (0x012C, [2]),
    (0x0228, [2, 1]),
    (0x0429, [2, 1, 2, 2]),
    (0x02FB, [-12, 0, 900, 0, 700, 0x0101, 0x8600, 0, 0] + list(struct.unpack("<4h", b"Ari\0\0\0\0\0"))),
    (0x012D, [3]),
    (0x0A32, [10, 5, 4, 6, 0, 0, 40, 20] + list(struct.unpack("<2h", b"\xd6\xd0\xce\xc4")) + [5, 0, 5, 0]),
    (0x001E, []),
    (0x020C, [-100, 100]),
    (0x0817, [0, 0, 40, 0, 40, 40, 0, 0]),
    (0x0127, [-1]),
    (0x01F0, [0]),
]))

# EMF records.
def emf(records):
    body = b""
    for rtype, fields in records + [(14, [0, 16, 20])]:
        payload = b"".join(struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF) for v in fields)
        body += struct.pack("<II", rtype, 8 + len(payload)) + payload
    head = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, 0, 0, 63, 47, 0, 0, 1693, 1270, 0x464D4520, 0x10000,
                       108 + len(body), len(records) + 2, 4, 0, 0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0, 508000, 285750)
    return head + body


def pts(*xy):
    return [(x & 0xFFFF) | ((y & 0xFFFF) << 16) for x, y in zip(xy[::2], xy[1::2])]


write("emf", "paths.emf", emf([
    (37, [0x80000004]),
    (36, [0.8, 0.6, -0.6, 0.8, 10.0, 0.0, 4]),
    (43, [5, 5, 25, 15]),
    (42, [30, 5, 50, 20]),
    (36, [0, 0, 0, 0, 0, 0, 1]),
    (17, [8]), (9, [100, 100]), (11, [64, 48]),
    (59, []),
    (86, [0, 0, 0, 0, 3] + pts(10, 10, 50, 10, 30, 40)),
    (88, [0, 0, 0, 0, 3] + pts(60, 10, 70, 30, 90, 40)),
    (61, []),
    (60, []),
    (63, [0, 0, 0, 0]),
    (56, [0, 0, 0, 0, 3, 10, 50, 40, 60, 70, 80, 0x02010606]),
    (41, [50, 50, 20, 0.0, 270.0]),
    (38, [1, 0, 3, 0, 0xFF]),
    (37, [1]),
    (82, [2, -12, 0, 0, 0, 400, 0, 0] + [ord(c) | (0 << 16) for c in "Ar"] + [0] * 15),
    (37, [2]),
    (84, [0, 0, 0, 0, 1, 0, 0, 5, 5, 2, 76, 0, 0, 0, 0, 0, 84, 0x00420041, 6, 6]),
    (75, [48, 5, 32, 1, 1, 16, 0, 0, 32, 24, 0, 0, 32, 24]),
    (40, [1]),
]))
