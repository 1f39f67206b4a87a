#!/usr/bin/env python3
"""Writes the demo map and worksheet beside this script:

  map.shp, map.shx, map.dbf  three land parcels as areas (one with a pond cut
                             out of it) with a name and a number each
  map.mif, map.mid           a road and a stream as lines, two wells as points
                             and a label, each with a name and a kind
  sheet.csv                  a small table of numbers, texts and a date

Coordinates are UTM zone 11 (WGS 84) metres near 117 degrees west, 34 north.
Standard library only; the outputs are committed, so the demo needs nothing
but hvhost. Run it from anywhere: python3 make_map.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Areas: (name, number, rings). Outer rings run clockwise, holes counter-
# clockwise, as the shapefile format wants.
PARCELS = [
    ("North Field", 101, [[(500200, 3804800), (504800, 3804800), (504800, 3802200),
                           (500200, 3802200), (500200, 3804800)]]),
    ("Lake Farm", 102, [[(505200, 3804800), (509800, 3804800), (509800, 3800200),
                         (505200, 3800200), (505200, 3804800)],
                        [(506500, 3803500), (506500, 3801500), (508500, 3801500),
                         (508500, 3803500), (506500, 3803500)]]),
    ("South Wood", 103, [[(500200, 3801800), (502600, 3801800), (504800, 3800200),
                          (504800, 3796200), (500200, 3796200), (500200, 3801800)]]),
]

LINES = [
    ("Mill Road", "road", [(500000, 3802000), (503000, 3802000), (505000, 3800000), (510000, 3800000)]),
    ("Cold Creek", "stream", [(503000, 3805000), (503500, 3803000), (502500, 3800500), (503200, 3796000)]),
]
POINTS = [("Well 1", "well", (501500, 3803500)), ("Well 2", "well", (508800, 3799000))]
LABEL = ("Pond", "label", (506900, 3802400), (508100, 3802400))


def bounds(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def shp_header(length_words, box):
    head = struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words)
    return head + struct.pack("<2i4d4d", 1000, 5, *box, 0.0, 0.0, 0.0, 0.0)


def write_shapefile():
    records = []
    for _, _, rings in PARCELS:
        points = [p for ring in rings for p in ring]
        parts, at = [], 0
        for ring in rings:
            parts.append(at)
            at += len(ring)
        content = struct.pack("<i4d2i", 5, *bounds(points), len(rings), len(points))
        content += struct.pack("<%di" % len(parts), *parts)
        for x, y in points:
            content += struct.pack("<2d", x, y)
        records.append(content)
    box = bounds([p for _, _, rings in PARCELS for ring in rings for p in ring])
    body, index, offset = b"", b"", 50
    for number, content in enumerate(records, 1):
        body += struct.pack(">2i", number, len(content) // 2) + content
        index += struct.pack(">2i", offset, len(content) // 2)
        offset += 4 + len(content) // 2
    with open(os.path.join(HERE, "map.shp"), "wb") as f:
        f.write(shp_header(50 + len(body) // 2, box) + body)
    with open(os.path.join(HERE, "map.shx"), "wb") as f:
        f.write(shp_header(50 + len(index) // 2, box) + index)

    fields = [(b"NAME", b"C", 24, 0), (b"NUMBER", b"N", 6, 0)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    dbf = struct.pack("<4BIHH20x", 3, 126, 1, 1, len(PARCELS), header_length, record_length)
    for name, kind, length, decimals in fields:
        dbf += struct.pack("<11sc4xBB14x", name, kind, length, decimals)
    dbf += b"\r"
    for name, number, _ in PARCELS:
        dbf += b" " + name.encode("ascii").ljust(24) + str(number).encode("ascii").rjust(6)
    dbf += b"\x1a"
    with open(os.path.join(HERE, "map.dbf"), "wb") as f:
        f.write(dbf)


def write_mif():
    mif = [
        "Version 300",
        'Charset "WindowsLatin1"',
        'Delimiter ","',
        'CoordSys Earth Projection 8, 104, "m", -117, 0, 0.9996, 500000, 0',
        "Columns 2",
        "  Name Char(24)",
        "  Kind Char(12)",
        "Data",
    ]
    mid = []
    for name, kind, points in LINES:
        mif.append("Pline %d" % len(points))
        mif.extend("%d %d" % p for p in points)
        mif.append("    Pen (%d,2,%d)" % ((3, 0x808080) if kind == "road" else (2, 0x0000FF)))
        mid.append('"%s","%s"' % (name, kind))
    for name, kind, (x, y) in POINTS:
        mif.append("Point %d %d" % (x, y))
        mif.append("    Symbol (34,16711680,12)")
        mid.append('"%s","%s"' % (name, kind))
    name, kind, (x1, y1), (x2, y2) = LABEL
    mif.append('Text "%s"' % name)
    mif.append("    %d %d %d %d" % (x1, y1, x2, y2 + 500))
    mif.append('    Font ("Arial",0,0,0)')
    mid.append('"%s","%s"' % (name, kind))
    with open(os.path.join(HERE, "map.mif"), "w", newline="\n") as f:
        f.write("\n".join(mif) + "\n")
    with open(os.path.join(HERE, "map.mid"), "w", newline="\n") as f:
        f.write("\n".join(mid) + "\n")


def write_sheet():
    rows = [
        ("Parcel", "Number", "Area ha", "Surveyed"),
        ("North Field", "101", "1196", "2024-05-14"),
        ("Lake Farm", "102", "1716", "2024-06-02"),
        ("South Wood", "103", "2530.4", "2023-11-30"),
    ]
    with open(os.path.join(HERE, "sheet.csv"), "w", newline="\n") as f:
        for row in rows:
            f.write(",".join(row) + "\n")


if __name__ == "__main__":
    write_shapefile()
    write_mif()
    write_sheet()
