#!/usr/bin/env python3
"""Writes the interchange-file fixtures from the record layouts: a drawing
with every record the importer reads, a few small files for single rules,
and the hostile variants, each of which must end with the format message.
Run from this folder; the files are committed beside it."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(extent=(0.0, 0.0, 100.0, 50.0), flip=0):
    left, bottom, right, top = extent
    h = b"HVIB" + struct.pack("<i", 573) + b"\0" * 20
    h += struct.pack("<4d", left, bottom, right, top) + bytes([flip])
    return h.ljust(573, b"\0")


def rec(id_, payload):
    return struct.pack("<ii", id_, len(payload)) + payload


def cstr(s, width=None):
    b = s.encode("cp1252") + b"\0"
    return b if width is None else b[:width].ljust(width, b"\0")


def points(pts):
    return b"".join(struct.pack("<2d", x, y) for x, y in pts)


def names(*ns):
    return rec(208, struct.pack("<i", len(ns)) + b"".join(cstr(n) for n in ns))


def projection(name, lon0=0.0, k0=1.0, xorg=0.0, ellipsoid="Clarke 1866"):
    p = cstr(name, 80)
    p += struct.pack("<12d", 1.0, xorg, 0.0, 0.0, lon0, 0, 0, 0, 0, 0, 0, k0)
    p += b"\0" + cstr("", 88) + b"\0" + struct.pack("<d", 0.0) + b"\0\0"
    p += cstr(ellipsoid, 80) + struct.pack("<2d", 6378206.4, 1 / 294.9786982) + b"\0" * 56
    assert len(p) == 428
    return rec(301, p)


def datum(name):
    p = cstr(name, 80) + struct.pack("<i", 1) + cstr("Clarke 1866", 80)
    p += struct.pack("<10d", 0.0, -8.0, 160.0, 176.0, 0, 0, 0, 0, 6378206.4, 1 / 294.9786982) + b"\0" * 64
    assert len(p) == 308
    return rec(302, p)


def georef(controls):
    n = len(controls)
    p = struct.pack("<ii6d", 3, n, 1, 0, 10, 0, -1, 20) + b"\0" * 384
    p += points([s for s, _ in controls]) + points([t for _, t in controls])
    return rec(303, p)


def pen(rgb, style, width):
    return rec(201, bytes(rgb) + b"\0" + struct.pack("<id", style, width) + b"\0" * 16)


def fill(rgb, back, transparent, style):
    return rec(203, bytes(rgb) + b"\0" + bytes(back) + b"\0" + bytes([transparent]) + struct.pack("<i", style) + b"\0" * 8)


def dib(width, height, bits, colours, pixel=lambda x, y: x + y, used=None, planes=1, compression=0):
    row = ((width * bits + 31) // 32) * 4
    h = struct.pack("<iiiHHiiiiii", 40, width, height, planes, bits, compression, 0, 0, 0,
                    len(colours) if used is None else used, 0)
    table = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in colours)
    data = b""
    for y in range(max(height, 0)):
        line = bytearray(row)
        for x in range(width):
            if bits == 8:
                line[x] = pixel(x, y) & 0xFF
            elif bits == 1 and pixel(x, y) & 1:
                line[x // 8] |= 0x80 >> (x % 8)
        data += bytes(line)
    return h + table + data


def text_attributes(height, width_factor, face="Arial"):
    p = struct.pack("<dd d", height, 0.0, width_factor) + cstr(face, 80)
    p += bytes([1, 0, 1]) + struct.pack("<h", 7) + b"\0\0" + struct.pack("<i", 1) + b"\1"
    p += struct.pack("<iii", 2, 0x200, 3)
    p += bytes([200, 100, 50, 0]) + struct.pack("<id", 1, 0.5)  # text pen
    p += b"\0" * 16
    p += bytes([1, 2, 3, 0, 4, 5, 6, 0, 1]) + struct.pack("<i", 1) + b"\0" * 8  # text fill
    p += b"\0" * 32
    assert len(p) == 213, len(p)
    return rec(206, p)


def text(x, y, angle, s):
    b = s.encode("cp1252")
    return rec(105, struct.pack("<3di", x, y, angle, len(b)) + b)


def box(id_, x1, y1, x2, y2, extra=b""):
    return rec(id_, struct.pack("<4d", x1, y1, x2, y2) + extra)


def bitmap(x1, y1, x2, y2, d):
    return rec(110, struct.pack("<4d", x1, y1, x2, y2) + b"\0" * 32 + d)


END = rec(999, b"")


def drawing():
    return header() + b"".join([
        names("NAME", "CLASS"),
        projection("universal transverse mercator (utm)", lon0=-117.0, k0=0.9996, xorg=500000.0),
        datum("North American Datum 1927"),
        georef([((0, 0), (10, 20)), ((100, 50), (110, -30))]),
        rec(297, struct.pack("<i", 3) + cstr("Roads")),
        rec(210, struct.pack("<ii", 1, 3)),
        pen((30, 20, 10), 0, 2.5),
        rec(202, struct.pack("<i10d", 2, 5.0, 0.0, *([0.0] * 8))),
        rec(209, cstr("Main St") + cstr("Road")),
        rec(102, struct.pack("<i", 3) + points([(0, 0), (10, 5), (20, 0)])),
        fill((1, 2, 3), (4, 5, 6), 1, 1),
        rec(209, cstr("") + cstr("Lake")),
        rec(103, struct.pack("<i", 4) + points([(0, 0), (5, 0), (5, 5), (0, 0)])),
        rec(104, struct.pack("<3i", 2, 5, 4) + points([(0, 0), (10, 0), (10, 10), (0, 10), (0, 0),
                                                        (2, 2), (4, 2), (4, 4), (2, 2)])),
        text_attributes(12.0, 0.5),
        text(1, 2, 90.0, "Zürich"),
        box(107, 0, 10, 20, 0),
        box(108, 0, 10, 20, 0, struct.pack("<2d", 3, 4)),
        box(109, 1, 9, 19, 1),
        box(111, 0, 10, 20, 0, struct.pack("<4d", 20, 5, 10, 10) + b"\0" * 8),
        bitmap(0, 0, 40, 20, dib(2, 2, 8, [(0, 0, 0), (255, 255, 255)], lambda x, y: (x + y) % 2)),
        rec(204, b"\0" * 24 + dib(8, 8, 1, [(0, 0, 0), (255, 0, 0)], lambda x, y: x ^ y)),
        fill((9, 9, 9), (0, 0, 0), 0, 8),
        rec(101, points([(7, 8)])),
        rec(205, b"ignored"),
        pen((1, 1, 1), 9, 1.0),
        rec(106, points([(9, 10)])),
        END,
    ])


def single(*records, flip=0):
    return header(flip=flip) + b"".join(records)


def files():
    out = {
        "drawing.hvi": drawing(),
        "first_end.hvi": single(END),
        # No names: both ID fields (0) select the layer.
        "layer_ids.hvi": single(rec(297, struct.pack("<i", 7) + cstr("Water")), rec(101, points([(1, 1)])), END),
        "flipped.hvi": single(bitmap(0, 0, 4, 8, dib(1, 1, 8, [(1, 2, 3)])), END, flip=1),
        "thin_text.hvi": single(text_attributes(5.0, 0.0), text(0, 0, 0, "x"), END),
    }
    start = names("A", "B")
    hostile = {
        "name_terminator": single(rec(208, struct.pack("<i", 2) + b"A\0B"), END),
        "dash_count": single(start, rec(202, struct.pack("<i10d", 11, *([1.0] * 10))), END),
        "values_fewer": single(start, rec(209, cstr("only")), END),
        "value_long": single(start, rec(209, cstr("v" * 300) + cstr("w")), END),
        "layer_unterminated": single(start, rec(297, struct.pack("<i", 1) + b"Roads"), END),
        "bitmap_negative_height": single(start, bitmap(0, 0, 1, 1, dib(2, -2, 8, [(0, 0, 0)])), END),
        "bitmap_beyond": single(start, bitmap(0, 0, 1, 1, dib(2, 2, 8, [(0, 0, 0)])[:50]), END),
        "bitmap_table": single(start, bitmap(0, 0, 1, 1, dib(2, 2, 8, [(0, 0, 0)], used=0x40000000)), END),
        "bitmap_no_plane": single(start, bitmap(0, 0, 1, 1, dib(2, 2, 8, [(0, 0, 0)], planes=0)), END),
        "bitmap_masks_beyond": single(start, bitmap(0, 0, 1, 1, dib(2, 2, 32, [], compression=3)), END),
        "pattern_beyond": single(start, rec(204, b"\0" * 24 + struct.pack("<iiiHHiiiiii", 40, 4000, 4000, 1, 8, 0, 0, 0, 0, 0, 0)), END),
        "points_beyond": single(start, rec(102, struct.pack("<i", 0x7FFFFFFF) + points([(1, 1)])), END),
        "contours_beyond": single(start, rec(104, struct.pack("<3i", 2, 3, 0x10000000) + points([(1, 1)] * 3)), END),
        "contour_negative": single(start, rec(104, struct.pack("<3i", 2, 4, -1) + points([(1, 1)] * 3)), END),
        "layer_select_length": single(start, rec(210, struct.pack("<ii", 1, 2)[:7]), END),
        "georef_count": single(start, rec(303, struct.pack("<ii6d", 1, 0x0FFFFFFF, 0, 0, 0, 0, 0, 0) + b"\0" * 384), END),
        "record_beyond": single(start, struct.pack("<ii", 102, 0x7FFFFFF0) + b"\0" * 8),
        "short_text_attributes": single(start, rec(206, b"\0" * 100), END),
    }
    return out, hostile


def main():
    out, hostile = files()
    for name, data in out.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(HERE, "hostile"), exist_ok=True)
    for name, data in hostile.items():
        with open(os.path.join(HERE, "hostile", name + ".hvi"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
