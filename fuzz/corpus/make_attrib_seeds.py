#!/usr/bin/python3
"""Makes the seed files of the attribute table targets (AttribTargets.cpp):
the table archives (a byte choosing the table, 0 line styles, 1 fill
patterns, 2 typefaces, then the table's little-endian archive) and the
bundles' text forms (a byte choosing the bundle, 0 line, 1 fill, 2 font,
3 marker, then the text). Run by hand from this folder:

    ./make_attrib_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def save(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


def name(text):
    raw = text.encode()
    return struct.pack("<H", len(raw)) + raw


def line(text, style, dashes):
    padded = dashes + [0] * (10 - len(dashes))
    return name(text) + struct.pack("<hh10h", style, len(dashes), *padded)


def vector(lines):
    body = b""
    for kind, points in lines:
        body += struct.pack("<ii", kind, len(points))
        for x, y in points:
            body += struct.pack("<ii", x, y)
    return struct.pack("<6i", 24 + len(body), 0, 0, 250, 250, len(lines)) + body


def pattern(text, kind, data):
    return name(text) + struct.pack("<hI", kind, len(data)) + data


def table(items):
    return struct.pack("<I", len(items)) + b"".join(items)


bits = struct.pack("<8h", 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88)
save("attrib_archive", "lines.bin",
     b"\0" + table([line("Dash", 1000, [100, 50]), line("Dot", 2, []), line("", -1, [10, 20, 30])]))
save("attrib_archive", "patterns.bin",
     b"\1" + table([pattern("Bits", -3000, bits), pattern("Solid", -2, b""),
                    pattern("Diag", -2000, vector([(1, [(0, 0), (250, 250)]), (2, [(0, 250), (250, 0)])]))]))
save("attrib_archive", "old_bitmaps.bin",
     b"\1" + table([name("Old") + struct.pack("<hI", -1000, 16) + bits,
                    name("Older") + struct.pack("<h", -1000) + bits]))
save("attrib_archive", "fonts.bin",
     b"\2" + table([name("Arial") + struct.pack("<hh", 4, 0x22), name("宋体") + struct.pack("<hh", 7, 0x31)]))

# Found by fuzzing: an archived pattern without dash lengths (damaged, not a
# failed registration), and stock entries that stand for no stock style.
save("attrib_archive", "no_dashes.bin", b"\0" + table([line("Empty", 1200, [])]))
save("attrib_file", "not_stock.ini",
     b"[Line Styles]\nSix=#6\nMinus=#-1\n[Fill Patterns]\nTwo=#2\nBits=#-3000\nSolid=#-2\n")

save("bundle_text", "line.txt", b"\0" + '"Sky" "Dash" 10'.encode())
save("bundle_text", "line_stock.txt", b"\0" + '"Red" "Internal Dot" 3'.encode())
save("bundle_text", "fill.txt", b"\1" + '"Sky" "R1 G2 B3" "Diag" 2 1.5 3'.encode())
save("bundle_text", "fill_old.txt", b"\1" + '"Black" "Red" "Hatch" 1 0'.encode())
save("bundle_text", "font.txt", b"\2" + '"Arial" "Sky" 20 12.5'.encode())
save("bundle_text", "marker.txt", b"\3" + '"Default Symbols" "Red" 4 0.25'.encode())
save("bundle_text", "marker_face.txt", b"\3" + '"Symbols" "Black" 65 1E+10'.encode())
