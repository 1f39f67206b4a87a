#!/usr/bin/env python3
"""Writes the boundary-file fixtures: one file of each of the six versions
(short and full headers, record forms A to E, float and double coordinates,
parts, attribute names and values) and the hostile variants, each of which
must end with the format message. Run from this folder; the files are
committed beside it."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(s, width):
    b = s.encode("cp1252")
    return b[:width].ljust(width, b"\0")


def short_header(version, fmt, code, params=(0.0,) * 6):
    h = struct.pack("<HhifffF".replace("F", "f"), version, fmt, 0, 0.0, 0.0, 100.0, 100.0)
    h += struct.pack("<h", code) + struct.pack("<6d", *params)
    return h.ljust(138, b"\0")


def projdata(type_, lon0=0.0, k0=1.0, xorg=0.0, ellipsoid=0, radius=6378137.0, flat=1 / 298.257223563):
    p = struct.pack("<i12d", type_, 1.0, xorg, 0.0, 0.0, lon0, 0, 0, 0, 0, 0, 0, k0)
    p += struct.pack("<BiBdBBiddiB", 0, 0, 0, 0.0, 0, 0, ellipsoid, radius, flat, 0, 0)
    p += b"\0" * 255
    assert len(p) == 396
    return p


def datum2wgs84(method=1, dx=-8.0, dy=160.0, dz=176.0):
    d = struct.pack("<iBi10d", method, 0, 5, 0.0, dx, dy, dz, 0, 0, 0, 0, 6378206.4, 1 / 294.9786982)
    d += b"\0" * 64
    assert len(d) == 153
    return d


def full_header(version, fmt, flags, names=()):
    h = struct.pack("<Hhi4d", version, fmt, 0, 0.0, 100.0, 100.0, 0.0)
    # The record's reserved tail runs under the datum type at 432.
    h += projdata(17, lon0=-117.0, k0=0.9996, xorg=500000.0)[:392]
    h += struct.pack("<i", 3) + datum2wgs84()
    assert len(h) == 589
    h = h.ljust(592, b"\0") + struct.pack("<i", flags)
    h = h.ljust(656, b"\0") + struct.pack("<i", len(names))
    h = h.ljust(720, b"\0")
    for n in names:
        b = n.encode("cp1252") + b"\0"
        h += struct.pack("<i", len(b)) + b"\0" * 12 + b
    return h


def assemble(header, records):
    """The header at 256 with its first-record offset patched in."""
    first = 256 + len(header)
    header = header[:4] + struct.pack("<i", first) + header[8:]
    return b"\0" * 256 + header + b"".join(records)


def pts(points, fmt):
    code = "<2f" if fmt < 3 else "<2d"
    return b"".join(struct.pack(code, x, y) for x, y in points)


def form_a(type_, n, p="", s=""):
    return struct.pack("<hi", type_, 1) + text(p, 20) + text(s, 20) + struct.pack("<H", n)


def form_b(type_, n, p="", s=""):
    return struct.pack("<hi", type_, 1) + text(p, 65) + text(s, 65) + struct.pack("<H", n)


def form_c(type_, n, p="", s=""):
    return struct.pack("<hi", type_, 1) + text(p, 65) + text(s, 65) + struct.pack("<i", n)


def form_d(type_, n, parts, p="", s=""):
    return form_c(type_, n, p, s) + struct.pack("<i", parts)


def form_e(type_, n, parts, values=None):
    head = struct.pack("<hiiii", type_, 1, n, parts, 1 if values is not None else 0)
    for v in values or ():
        b = v.encode("cp1252")
        head += struct.pack("<i", len(b)) + b
    return head


SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)]
ISLAND = [(2, 2), (4, 2), (4, 4), (2, 2)]
ISLAND2 = [(6, 6), (8, 6), (8, 8), (6, 6)]
END = struct.pack("<h", -1).ljust(48, b"\0")


def files():
    out = {}
    rad = math.radians
    # Short header, form A, floats, spherical Albers: coordinates scaled.
    albers = (rad(29.5), rad(45.5), rad(23.0), rad(-96.0), 1000.0, 2000.0)
    rings = SQUARE + ISLAND + [(0, 0)] + ISLAND2
    out["v9a3d.hvb"] = assemble(short_header(0x9A3D, 2, 2, albers), [
        form_a(3, 1, "Well", "W-1") + pts([(1, 2)], 2),
        form_a(2, 3, "Road") + pts([(0, 0), (1, 1), (2, 0)], 2),
        form_a(1, len(rings), "Lake", "Islands") + pts(rings, 2),
        form_a(4, 0, "skipped"),
        END])
    # Form B, floats, Miller.
    out["va9d3.hvb"] = assemble(short_header(0xA9D3, 1, 3, (rad(10.0), 5.0, 6.0, 0, 0, 0)), [
        form_b(1, 5, "A" * 70, "Square") + pts(SQUARE, 1),
        END.ljust(138, b"\0")])
    # Form C, doubles, geographic: the island loses its closing point.
    two = SQUARE + ISLAND
    out["v4139.hvb"] = assemble(short_header(0x4139, 3, 1), [
        form_c(1, len(two), "Park") + pts(two, 3),
        END.ljust(140, b"\0")])
    # Full header with projection and datum, form C, doubles.
    out["vfd03.hvb"] = assemble(full_header(0xFD03, 3, 3), [
        form_c(2, 2, "Line") + pts([(500000.5, 4000000.25), (500100, 4000100)], 3),
        END.ljust(140, b"\0")])
    # Form D with parts.
    parts = SQUARE + ISLAND
    out["vfc04.hvb"] = assemble(full_header(0xFC04, 4, 1), [
        form_d(1, len(parts), 2, "Parts") + struct.pack("<2i", 5, 4) + pts(parts, 4),
        END.ljust(144, b"\0")])
    # Form E with attribute names and values (one empty).
    out["vfb05.hvb"] = assemble(full_header(0xFB05, 5, 0, ["NAME", "CODE", "NOTE"]), [
        form_e(3, 1, 1, ["Zürich", "ZH", ""]) + pts([(8.5, 47.4)], 5),
        form_e(2, 2, 1) + pts([(0, 0), (1, 1)], 5),
        struct.pack("<h", -1).ljust(18, b"\0")])
    # Records that run out without the end record.
    out["no_end.hvb"] = assemble(short_header(0x4139, 3, 0), [form_c(3, 1, "P") + pts([(1, 1)], 3)])

    hostile = {}
    hostile["point_count"] = assemble(short_header(0x4139, 3, 0), [form_c(2, 0x7FFFFFF0) + pts([(1, 1)], 3)])
    hostile["negative_points"] = assemble(short_header(0x4139, 3, 0), [form_c(2, -5) + pts([(1, 1)], 3)])
    hostile["part_count"] = assemble(full_header(0xFC04, 4, 0), [form_d(1, 5, 0x40000000) + pts(SQUARE, 4)])
    hostile["part_sizes"] = assemble(full_header(0xFC04, 4, 0),
                                     [form_d(1, 5, 2) + struct.pack("<2i", 5, 9) + pts(SQUARE, 4)])
    hostile["open_ring"] = assemble(short_header(0x4139, 3, 0), [form_c(1, 4) + pts(SQUARE[:4], 3)])
    big_names = full_header(0xFB05, 5, 0)
    big_names = big_names[:656] + struct.pack("<i", 0x10000000) + big_names[660:]
    hostile["name_count"] = assemble(big_names, [])
    long_name = full_header(0xFB05, 5, 0, ["N"])
    long_name = long_name[:720] + struct.pack("<i", 0x7FFFFF00) + long_name[724:]
    hostile["name_length"] = assemble(long_name, [])
    hostile["value_length"] = assemble(full_header(0xFB05, 5, 0, ["N"]),
                                       [form_e(3, 1, 1) + struct.pack("<i", 300) + b"x" * 300])
    hostile["value_beyond"] = assemble(full_header(0xFB05, 5, 0, ["N"]),
                                       [form_e(3, 1, 1) + struct.pack("<i", 200) + b"x" * 10])
    hostile["first_record"] = (lambda h: h[:260] + struct.pack("<i", 0x7FFFFFFF) + h[264:])(
        assemble(short_header(0x4139, 3, 0), [END]))
    return out, hostile


def main():
    out, hostile = files()
    for name, data in out.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(HERE, "hostile"), exist_ok=True)
    for name, data in hostile.items():
        with open(os.path.join(HERE, "hostile", name + ".hvb"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
