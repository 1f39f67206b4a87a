#!/usr/bin/env python3
"""Writes the Windows-metafile fixtures of wmfimport's tests from the
published record layouts: drawing.wmf (placeable, one record of each
drawing kind), drawing.clp (the same metafile in a clipboard file),
no_metafile.clp (a clipboard file without a metafile picture) and
hostile/*.wmf (records whose sizes, counts or slots lie). Run it from this
folder; the files are committed."""
import os
import struct


def rec(function, *params, raw=b"", words=None):
    body = struct.pack("<%dh" % len(params), *params) + raw
    if len(body) % 2:
        body += b"\0"
    size = words if words is not None else 3 + len(body) // 2
    return struct.pack("<IH", size, function) + body


def metafile(records, slots=8, largest=None):
    body = b"".join(records) + rec(0)
    biggest = max(struct.unpack_from("<I", r)[0] for r in records + [rec(0)])
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, slots,
                       largest if largest is not None else biggest, 0)
    return head + body


def placeable(mf, box=(0, 0, 1000, 800), inch=1000):
    return struct.pack("<IH4hhIH", 0x9AC6CDD7, 0, *box, inch, 0, 0) + mf


def clipboard(mf, with_metafile=True):
    formats = 2 if with_metafile else 1
    data_at = 4 + 89 * formats
    out = struct.pack("<HH", 0xC350, formats)
    out += struct.pack("<HII", 1, 4, data_at) + b"\0" * 79
    if with_metafile:
        out += struct.pack("<HII", 3, 8 + len(mf), data_at + 4) + b"\0" * 79
    out += b"tex\0"
    if with_metafile:
        out += struct.pack("<hhhH", 8, 1000, 800, 0) + mf
    return out


def dib_bitblt(x, y):
    # A 2 x 2 8-bit bitmap with two colours: black and white.
    dib = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 8, 0, 0, 0, 0, 2, 0)
    dib += struct.pack("<II", 0, 0xFFFFFF) + bytes([0, 1, 0, 0, 1, 0, 0, 0])
    return rec(2368, 0x0020, 0x00CC, 0, 0, 2, 2, y, x, raw=dib)


def drawing():
    font = struct.pack("<5h8B", -40, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + b"Arial\0"
    return metafile([
        rec(764, 0, 0x00FF, 0, 0),                       # red brush
        rec(301, 0),
        rec(762, 0, 2, 2, 0x0000, 0x00FF),               # blue pen, width 2
        rec(301, 1),
        rec(805, 3, 10, 10, 110, 10, 110, 60),           # polyline
        rec(804, 3, 200, 200, 300, 200, 250, 280),       # polygon
        rec(1051, 180, 500, 100, 400),                   # rectangle
        rec(1048, 160, 700, 100, 600),                   # ellipse
        rec(1564, 10, 20, 800, 300, 700, 100),           # rounded rectangle
        rec(763, raw=font),
        rec(301, 2),
        rec(1313, 4, raw=b"Grid" + struct.pack("<hh", 900, 50)),
        dib_bitblt(800, 700),
    ])


def hostile():
    rect = rec(1051, 1, 1, 0, 0)
    cases = {
        "above_largest": metafile([rect, rec(1051, 1, 2, 3, 4, 5, 6, 7, 8)], largest=7),
        "below_header": metafile([rect, rec(1051, 1, 2, words=2)]),
        "text_count": metafile([rect, rec(1313, 200, raw=b"ab")]),
        "slot_outside": metafile([rect, rec(301, 9)], slots=2),
        "empty_slot": metafile([rect, rec(496, 1)], slots=2),
        "palette_entries_without_palette": metafile([rect, rec(55, 0, 1, 0, 0)]),
        "dib_without_bits": metafile([rect, rec(2368, 0x0020, 0x00CC, 0, 0, 2, 4, 0, 0,
                                                raw=struct.pack("<IiiHHIIiiII", 40, 64, 64, 1, 24, 0, 0, 0, 0, 0, 0))]),
    }
    for name, data in cases.items():
        with open(os.path.join("hostile", name + ".wmf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    os.makedirs("hostile", exist_ok=True)
    mf = drawing()
    with open("drawing.wmf", "wb") as f:
        f.write(placeable(mf))
    with open("drawing.clp", "wb") as f:
        f.write(clipboard(mf))
    with open("no_metafile.clp", "wb") as f:
        f.write(clipboard(mf, with_metafile=False))
    hostile()
