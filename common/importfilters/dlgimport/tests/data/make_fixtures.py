#!/usr/bin/env python3
"""Writes the Digital Line Graph (level 3) fixtures of dlgimport's tests from
the published record layouts of the optional (80-column, real coordinates)
and the standard (144-column, integer coordinates) format.

Every fixture holds the same small map: a square (lines 1 to 4, area 2)
inside the map frame (area 1), a triangular island (closed line 5, area 3),
a free line (6) inside area 2 and a node without lines (6). The UTM files
lie in zone 13, the Albers files use the conterminous US parameters on
Clarke 1866. Hostile variants break one rule each.

Run from this folder: python3 make_fixtures.py"""
import math
import os

# ---- the map, in internal file coordinates ----

NODES = [(100000, 0), (101000, 0), (101000, 1000), (100000, 1000),
         (100300, 300), (100600, 800), (100100, 800), (100200, 900)]
NODE_LINES = [[1, -4], [-1, 2], [-2, 3], [-3, 4], [5, -5], [], [6], [-6]]
NODE_ATTRS = [[(10, 1)], [(10, 2)], [(10, 3)], [], [(10, 5)], [(50, 300)], [(10, 7)], [(10, 8)]]

# (start node, end node, left area, right area, points, attributes)
LINES = [
    (1, 2, 2, 1, [(100000, 0), (101000, 0)], [(91, 10)]),
    (2, 3, 2, 1, [(101000, 0), (101000, 500), (101000, 1000)], [(91, 10)]),
    (3, 4, 2, 1, [(101000, 1000), (100000, 1000)], [(91, 10)]),
    (4, 1, 2, 1, [(100000, 1000), (100000, 0)], [(91, 10)]),
    (5, 5, 3, 2, [(100300, 300), (100700, 300), (100500, 700), (100300, 300)], [(50, 200)]),
    (7, 8, 2, 2, [(100100, 800), (100150, 870), (100200, 900)], [(170, 201)]),
]

# (label point, line references with 0 between rings, islands, attributes)
AREAS = [
    ((99000, 500), [1, 2, 3, 4], 0, [(0, 0)]),
    ((100200, 200), [-1, -4, -3, -2, 0, 5], 1, [(50, 421)]),
    ((100500, 450), [-5], 0, [(50, 421), (50, 111)]),
]

UTM = {"system": 1, "zone": 13, "params": [0.0] * 15, "transform": (1.0, 0.0, 400000.0, 4400000.0)}


def packed(degrees):
    sign = -1 if degrees < 0 else 1
    v = abs(degrees)
    d = int(v)
    m = int(round((v - d) * 60, 9))
    s = (v - d - m / 60) * 3600
    return sign * (d * 1000000 + m * 1000 + s)


def albers_params(a=0.0, e2=0.0):
    p = [0.0] * 15
    p[0:8] = [a, e2, packed(29.5), packed(45.5), packed(-96.0), packed(23.0), 0.0, 0.0]
    return p


ALBERS = {"system": 3, "zone": 0, "params": albers_params(),
          "transform": (1.0, 0.001, -1100000.0, 1500000.0)}


def dexp(v, width):
    """A real in the D-exponent form, 0.637820640000000D+07, right-aligned."""
    m, e = 0.0, 0
    if v != 0:
        e = math.floor(math.log10(abs(v))) + 1
        m = v / 10 ** e
        if abs(m) >= 1:
            m, e = m / 10, e + 1
    text = "%.*f" % (min(15, width - 7), m) + "D%+03d" % e
    return text.rjust(width)


def pad(text, width):
    assert len(text) <= width, (text, width)
    return text.ljust(width)


def i6(v):
    return "%6d" % v


def r12(v):
    return "%12.2f" % v


def chunks(seq, n):
    return [seq[i:i + n] for i in range(0, len(seq), n)]


# ---- optional format ----

def optional_header(p, counts, level=3):
    rec = [pad("USGS-NMD  DLG DATA - CHARACTER FORMAT - 09-29-87 VERSION", 80)]
    rec.append(pad(pad("SAMPLE QUAD, NM", 40) + pad(" 1987", 12) + "  24000." + "   1  ", 80))
    rec.append(pad("", 80))
    rec.append(pad(i6(level) + i6(p["system"]) + i6(p["zone"]) + i6(2) + "%18.3f" % 0.61 + i6(4) + i6(0) + i6(1), 80))
    for r in range(5):
        rec.append(pad("".join(dexp(v, 24) for v in p["params"][3 * r:3 * r + 3]), 80))
    rec.append(pad("".join(dexp(v, 18) for v in p["transform"]), 80))
    for label in ("SW", "NW", "NE", "SE"):
        rec.append(pad(label + "    35.000000 -106.000000     100000.00         0.00", 80))
    n, a, l = counts
    rec.append(pad(pad("BOUNDARIES", 20) + " " * 10 + i6(n) + " " * 10 + i6(a) + " " * 10 + i6(l) + "   1", 80))
    return rec


def attr_records(attrs, per):
    return [pad("".join(i6(a) + i6(b) for a, b in c), 12 * per if per == 12 else 80)
            for c in chunks(attrs, per)]


def optional_elements(nodes=NODES, lines=LINES, areas=AREAS, node_lines=NODE_LINES):
    rec = []
    for i, (x, y) in enumerate(nodes, 1):
        refs = node_lines[i - 1]
        attrs = NODE_ATTRS[i - 1] if i <= len(NODE_ATTRS) else []
        rec.append(pad("N" + "%5d" % i + r12(x) + r12(y) + " " * 6 + i6(len(refs)) + " " * 6 + i6(len(attrs)), 80))
        rec += [pad("".join(i6(v) for v in c), 80) for c in chunks(refs, 12)]
        rec += attr_records(attrs, 6)
    for i, (label, refs, islands, attrs) in enumerate(areas, 1):
        rec.append(pad("A" + "%5d" % i + r12(label[0]) + r12(label[1]) + " " * 6 + i6(len(refs)) + " " * 6 +
                       i6(len(attrs)) + " " * 6 + i6(islands), 80))
        rec += [pad("".join(i6(v) for v in c), 80) for c in chunks(refs, 12)]
        rec += attr_records(attrs, 6)
    for i, (s, e, left, right, pts, attrs) in enumerate(lines, 1):
        rec.append(pad("L" + "%5d" % i + i6(s) + i6(e) + i6(left) + i6(right) + " " * 12 + i6(len(pts)) +
                       i6(len(attrs)), 80))
        rec += [pad("".join(r12(x) + r12(y) for x, y in c), 80) for c in chunks(pts, 3)]
        rec += attr_records(attrs, 6)
    return rec


def optional_file(p, **kw):
    counts = kw.pop("counts", (len(NODES), len(AREAS), len(LINES)))
    level = kw.pop("level", 3)
    return optional_header(p, counts, level) + optional_elements(**kw)


# ---- standard format ----

def standard_header(p, counts, level=3):
    rec = [pad(pad("SAMPLE QUAD, NM", 40) + pad(" 1987", 12) + "  24000.", 144)]
    rec.append(pad(i6(level) + i6(p["system"]) + i6(p["zone"]) + "".join(dexp(v, 24) for v in p["params"][0:5]), 144))
    rec.append(pad("".join(dexp(v, 24) for v in p["params"][5:8]), 144))
    rec.append(pad("", 144))
    rec.append(pad("".join("%12.6f%12.6f" % (35.0, -106.0) for _ in range(3)), 144))
    rec.append(pad("%12.6f%12.6f" % (35.0, -106.0), 144))
    rec.append(pad("".join(dexp(v, 24) for v in p["transform"]), 144))
    rec.append(pad("".join(label + i6(0) + i6(0) for label in ("SW", "NW", "NE", "SE")), 144))
    rec.append(pad("", 144))
    n, a, l = counts
    rec.append(pad(pad("BOUNDARIES", 20) + " " * 6 + i6(n) + " " * 6 + i6(a) + " " * 6 + i6(l), 144))
    return rec


def standard_elements(lines=LINES):
    rec = []
    for i, (x, y) in enumerate(NODES, 1):
        attrs = NODE_ATTRS[i - 1]
        rec.append(pad("N " + i6(i) + i6(x) + i6(y) + i6(len(attrs)), 144))
        rec += attr_records(attrs, 12)
    for i, (label, refs, islands, attrs) in enumerate(AREAS, 1):
        rec.append(pad("A " + i6(i) + i6(label[0]) + i6(label[1]) + i6(len(attrs)), 144))
        rec += attr_records(attrs, 12)
    for i, (s, e, left, right, pts, attrs) in enumerate(lines, 1):
        rec.append(pad("L " + i6(i) + i6(s) + i6(e) + i6(left) + i6(right) + i6(len(pts)) + i6(len(attrs)), 144))
        rec += [pad("".join(i6(x) + i6(y) for x, y in c), 144) for c in chunks(pts, 12)]
        rec += attr_records(attrs, 12)
    return rec


def standard_file(p, counts=None, level=3, lines=LINES):
    counts = counts or (len(NODES), len(AREAS), len(lines))
    return standard_header(p, counts, level) + standard_elements(lines)


ENDS = {"lf": "\n", "crlf": "\r\n", "cr": "\r", "none": ""}


def write(name, records, end="\n"):
    with open(name, "wb") as f:
        f.write("".join(r + end for r in records).encode("ascii"))


def replace(records, index, record):
    out = list(records)
    out[index] = record
    return out


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    for key, end in ENDS.items():
        write("utm_optional_%s.dlg" % key, optional_file(UTM), end)
        write("utm_standard_%s.dlg" % key, standard_file(UTM), end)
    write("albers_optional.dlg", optional_file(ALBERS))
    write("albers_standard.lgo", standard_file(ALBERS))
    explicit = dict(ALBERS, params=albers_params(6378137.0, 0.00669438002290))
    write("albers_grs80.dlg", optional_file(explicit))
    # A second island in the square: triangle line 7 around area 4, both
    # islands rings of area 2.
    nodes = NODES + [(100650, 550)]
    node_lines = NODE_LINES + [[7, -7]]
    lines = LINES + [(9, 9, 4, 2, [(100650, 550), (100900, 550), (100775, 850), (100650, 550)], [(50, 200)])]
    areas = list(AREAS)
    areas[1] = ((100200, 200), [-1, -4, -3, -2, 0, 5, 0, 7], 2, [(50, 421)])
    areas.append(((100775, 650), [-7], 0, [(50, 421), (50, 111)]))
    write("utm_two_islands.dlg", optional_file(UTM, counts=(len(nodes), len(areas), len(lines)), nodes=nodes,
                                               lines=lines, areas=areas, node_lines=node_lines))
    south = dict(UTM, zone=-13, transform=(1.0, 0.0, 400000.0, 6000000.0))
    write("utm_south.dlg", optional_file(south))

    h = "hostile/"
    write(h + "level2_optional.dlg", optional_file(UTM, level=2))
    write(h + "level2_standard.dlg", standard_file(UTM, level=2))
    write(h + "state_plane_optional.dlg", optional_file(dict(UTM, system=2)))
    write(h + "state_plane_standard.dlg", standard_file(dict(UTM, system=2)))
    base = optional_file(UTM)
    head = len(optional_header(UTM, (0, 0, 0)))
    write(h + "huge_counts.dlg", optional_file(UTM, counts=(999999, 3, 6)))
    write(h + "zone_out_of_range.dlg", optional_file(dict(UTM, zone=61)))
    # Node 2 announced as node 3.
    write(h + "out_of_sequence.dlg", replace(base, head + 3, "N    3" + base[head + 3][6:]))
    # A blank record among the elements.
    write(h + "blank_line.dlg", base[:head + 3] + [""] + base[head + 3:])
    write(h + "unknown_element.dlg", base[:head + 3] + ["X" + " " * 79] + base[head + 3:])
    # Node 1 announces 999999 attribute pairs.
    write(h + "huge_attributes.dlg", replace(base, head, base[head][:48] + i6(999999) + base[head][54:]))
    # The last line's coordinates are cut off.
    write(h + "truncated.dlg", base[:-2])
    # A line whose left area comes after it.
    late = list(LINES)
    late[0] = (1, 2, 9, 1) + late[0][4:]
    write(h + "later_area.dlg", optional_file(UTM, lines=late))
    # A line with 999999 coordinate pairs announced.
    huge = [r if not r.startswith("L    1") else r[:42] + i6(999999) + r[48:] for r in base]
    write(h + "huge_coordinates.dlg", huge)
    # Line 2's coordinate record holds two of its three pairs.
    at = next(i for i, r in enumerate(base) if r.startswith("L    2"))
    write(h + "short_coordinates.dlg", replace(base, at + 1, base[at + 1][:48]))
    # Area 2's outer ring runs through the free line 6.
    areas = list(AREAS)
    areas[1] = ((100200, 200), [-1, -4, 6, -3, -2, 0, 5], 1, [(50, 421)])
    write(h + "free_line_in_ring.dlg", optional_file(UTM, areas=areas))
    # Standard layout: line 2 ends at node 5, so area 2's ring cannot close.
    broken = list(LINES)
    broken[1] = (2, 5) + broken[1][2:]
    write(h + "rings_broken.dlg", standard_file(UTM, lines=broken))
    # Standard layout: an area bounded by a line that names a later node.
    later = list(LINES)
    later[0] = (1, 20) + later[0][2:]
    write(h + "later_node.dlg", standard_file(UTM, lines=later))


if __name__ == "__main__":
    main()
