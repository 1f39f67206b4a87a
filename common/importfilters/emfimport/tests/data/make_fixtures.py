#!/usr/bin/env python3
"""Writes the enhanced-metafile fixtures of emfimport's tests from the
published record layouts: drawing.emf (one record of each drawing kind the
filter converts) and hostile/*.emf (records whose counts, offsets or sizes
reach past themselves). Run it from this folder; the files are committed."""
import os
import struct


def record(kind, payload=b""):
    body = payload + b"\0" * (-len(payload) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def header(records, handles=4, bounds=(0, 0, 1000, 1000)):
    l, t, r, b = bounds
    body = struct.pack("<4i4i", l, t, r, b, l * 25, t * 25, r * 25, b * 25)
    body += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 0, 0, handles, 0, 0, 0, 0)
    body += struct.pack("<iiii", 1000, 1000, 250, 250)
    body += struct.pack("<IIIii", 0, 0, 0, 250000, 250000)
    return record(1, body)


def metafile(records, palette=(), handles=4):
    eof = struct.pack("<II", len(palette), 16 if palette else 0)
    eof += b"".join(struct.pack("<I", c) for c in palette)
    eof += struct.pack("<I", 20 + 4 * len(palette))
    body = b"".join(records) + record(14, eof)
    head = bytearray(header(records, handles))
    total = len(head) + len(body)
    struct.pack_into("<II", head, 48, total, len(records) + 2)
    return bytes(head) + body


def points(kind, xy):
    return record(kind, struct.pack("<4iI", 0, 0, 0, 0, len(xy) // 2) + struct.pack("<%di" % len(xy), *xy))


def text_w(x, y, text):
    chars = text.encode("utf-16-le")
    emrtext = struct.pack("<iiIII4iI", x, y, len(text), 76, 0, 0, 0, 0, 0, 0)
    return record(84, struct.pack("<4iIff", 0, 0, 0, 0, 1, 1.0, 1.0) + emrtext + chars)


def bitblt_24(x, y):
    # A 2 x 2 24-bit bitmap: red, green / blue, white.
    bmi = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0)
    bits = bytes([0, 0, 255, 0, 255, 0, 0, 0]) + bytes([255, 0, 0, 255, 255, 255, 0, 0])
    fixed = struct.pack("<4iiiiiIii6fIIIIII", 0, 0, 0, 0, x, y, 2, 2, 0xCC0020, 0, 0,
                        1, 0, 0, 1, 0, 0, 0, 0, 100, len(bmi), 140, len(bits))
    return record(76, fixed + bmi + bits)


def drawing():
    return metafile([
        points(4, [10, 10, 110, 10, 110, 60]),                                   # polyline
        points(3, [200, 200, 300, 200, 250, 280]),                               # polygon
        record(43, struct.pack("<4i", 400, 100, 500, 180)),                      # rectangle
        record(42, struct.pack("<4i", 600, 100, 700, 160)),                      # ellipse
        points(2, [0, 500, 0, 600, 100, 600, 100, 500]),                         # bezier
        record(39, struct.pack("<IIII", 0, 0, 0x00FF00, 0)),                     # green brush
        record(37, struct.pack("<I", 0)),
        record(44, struct.pack("<4i2i", 100, 700, 300, 800, 20, 10)),            # rounded rectangle
        text_w(50, 900, "Grid"),
        bitblt_24(800, 800),
    ], palette=(0x0000FF, 0x00FF00))


def hostile():
    rect = record(43, struct.pack("<4i", 0, 0, 1, 1))
    cases = {
        "point_count": record(4, struct.pack("<4iI", 0, 0, 0, 0, 0x40000000) + struct.pack("<i", 1)),
        "polygon_counts": record(8, struct.pack("<4iIIII", 0, 0, 0, 0, 2, 3, 2, 2)),
        "text_length": record(84, struct.pack("<4iIff", 0, 0, 0, 0, 1, 1.0, 1.0)
                              + struct.pack("<iiIII4iI", 0, 0, 5000, 76, 0, 0, 0, 0, 0, 0)),
        "dib_without_bits": record(76, struct.pack("<4iiiiiIii6fIIIIII", 0, 0, 0, 0, 0, 0, 8, 8, 0xCC0020, 0, 0,
                                                   1, 0, 0, 1, 0, 0, 0, 0, 100, 40, 140, 192)
                                   + struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 24, 0, 0, 0, 0, 0, 0)),
        "region_count": record(71, struct.pack("<4iII", 0, 0, 0, 0, 48, 0x80000000)
                               + struct.pack("<IIII4i4i", 32, 1, 100, 1600, 0, 0, 1, 1, 0, 0, 1, 1)),
        "palette_entries": record(49, struct.pack("<IHH", 1, 0x300, 200)),
        "size_zero": struct.pack("<II", 43, 0) + struct.pack("<4i", 0, 0, 1, 1),
    }
    for name, bad in cases.items():
        data = metafile([rect, bad], handles=4)
        with open(os.path.join("hostile", name + ".emf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    os.makedirs("hostile", exist_ok=True)
    with open("drawing.emf", "wb") as f:
        f.write(drawing())
    hostile()
