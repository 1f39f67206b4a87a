#!/usr/bin/env python3
"""Writes the SDTS topological vector transfers the tvpimport tests read.

TR01 is a small UTM zone 13 transfer (NAD 27): a square polygon bounded by
four lines (one of them stored against the ring's direction), the world
polygon outside it, a dangling line inside with the square on both sides,
a free line, a free node, an area label point and four attribute records.
Its IREF scales and shifts the stored integers. The variants change one
thing each:

  TR02  the reference system is state plane ("SPCS"): no projection
  TR03  a catalogue name that climbs out of the folder ("LE/../../x")
  TR04  a composite polygon without lines (the read must fail)
  RS01  a raster transfer (IDEN and LDEF, no vector catalogue)
  GE01  a geographic ("GEO") transfer

Usage: make_transfer.py OUTDIR [--big LINES POLYGONS]  (--big writes BIG1,
a generated transfer of that many lines and square polygons, for the bench).
"""
import struct
import sys
import os

UT = b"\x1f"
FT = b"\x1e"


def digits(v, n):
    s = b"%0*d" % (n, v)
    assert len(s) == n
    return s


def record(fields, ddr):
    directory = b""
    area = b""
    for tag, data in fields:
        directory += tag.encode() + digits(len(data), 6) + digits(len(area), 6)
        area += data
    directory += FT
    start = 24 + len(directory)
    length = start + len(area)
    if ddr:
        leader = digits(length, 5) + b"3LE1 09" + digits(start, 5) + b" ! 6604"
    else:
        leader = digits(length, 5) + b" D     " + digits(start, 5) + b"   6604"
    assert len(leader) == 24
    return leader + directory + area


class Module:
    """One ISO 8211 file: field descriptions (tag, name, labels, formats,
    repeating) and data records."""

    def __init__(self, name):
        self.name = name
        self.defs = []
        self.records = []

    def field(self, tag, labels, formats, repeating=False, title=None):
        self.defs.append((tag, labels, formats, repeating, title or tag))

    def add(self, *fields):
        self.records.append(list(fields))

    def bytes(self):
        ddr = [("0000", b"0000;&   " + self.name.encode() + FT)]
        for tag, labels, formats, repeating, title in self.defs:
            code = b"2600;&   " if repeating else b"1600;&   "
            star = b"*" if repeating else b""
            ddr.append((tag, code + title.encode() + UT + star + labels.encode() + UT +
                        formats.encode() + FT))
        # Joined once: adding each record to the bytes so far copied them
        # all again (a transfer of 1e5 lines took many minutes to write).
        out = [record(ddr, True)]
        for fields in self.records:
            out.append(record([(tag, data) for tag, data in fields], False))
        return b"".join(out)


def text(*values):
    """A field of variable-length subfields."""
    return UT.join(v.encode() if isinstance(v, str) else v for v in values) + FT


def modid(module, rcid, obrp=None):
    return text(module, str(rcid)) if obrp is None else text(module, str(rcid), obrp)


def fixed_refs(pairs):
    """An ATID-style field: fixed-width MODN A(4) and RCID I(6) pairs."""
    return b"".join(m.encode().ljust(4)[:4] + b"%6d" % r for m, r in pairs) + FT


class Transfer:
    def __init__(self, prefix, sfax=0.01, sfay=0.01, xorg=100000.0, yorg=4000000.0):
        self.prefix = prefix
        self.sfax, self.sfay, self.xorg, self.yorg = sfax, sfay, xorg, yorg
        self.modules = {}
        self.catalogue = []  # (name, type)

    def stored(self, x, y):
        return (round((x - self.xorg) / self.sfax), round((y - self.yorg) / self.sfay))

    def sadr(self, points):
        out = b""
        for x, y in points:
            sx, sy = self.stored(x, y)
            out += struct.pack(">ii", sx, sy)
        return out + FT

    def module(self, name, kind=None):
        m = Module(self.prefix + name)
        self.modules[name] = m
        if kind is not None:
            self.catalogue.append((name, kind))
        return m

    def basics(self, title, rsnm, hdat="NAS", zone="13"):
        iden = self.module("IDEN")
        iden.field("IDEN", "MODN!RCID!STID!STVS!DOCU!PRID!PRVS!PDOC!TITL!DAST!MPDT!DCDT!SCAL",
                   "(A,I,11A)", title="IDENTIFICATION")
        iden.add(("IDEN", text("IDEN", "1", "SPATIAL DATA TRANSFER STANDARD", "1994 JUNE 10",
                                "FIPS 173", "SDTS TOPOLOGICAL VECTOR PROFILE", "VERSION 1.0",
                                "FIPS 173 PART 4", title, "DLG-3", "1995", "19960101", "24000")))
        iref = self.module("IREF")
        iref.field("IREF", "MODN!RCID!SATP!XLBL!YLBL!HFMT!SFAX!SFAY!XORG!YORG!XHRS!YHRS",
                   "(A,I,4A,6R)", title="INTERNAL SPATIAL REFERENCE")
        iref.add(("IREF", text("IREF", "1", "2-TUPLE", "EASTING", "NORTHING", "BI32",
                                repr(self.sfax), repr(self.sfay), repr(self.xorg), repr(self.yorg),
                                "1.0", "1.0")))
        xref = self.module("XREF")
        xref.field("XREF", "MODN!RCID!RDOC!RSNM!VDAT!SDAT!HDAT!ZONE!PROJ", "(A,I,7A)",
                   title="EXTERNAL SPATIAL REFERENCE")
        xref.add(("XREF", text("XREF", "1", "", rsnm, "", "", hdat, zone, "")))

    def write(self, folder, with_catalogue=True):
        catd = Module(self.prefix + "CATD")
        catd.field("CATD", "MODN!RCID!NAME!TYPE!FILE", "(A,I,3A)", title="CATALOG/DIRECTORY")
        entries = [("IDEN", "Identification"), ("IREF", "Internal Spatial Reference"),
                   ("XREF", "External Spatial Reference"), ("CATS", "Catalog/Spatial Domain")]
        entries += self.catalogue
        for i, (name, kind) in enumerate(entries, 1):
            catd.add(("CATD", text("CATD", str(i), name, kind, self.prefix + name + ".DDF")))
        cats = Module(self.prefix + "CATS")
        cats.field("CATS", "MODN!RCID!NAME!TYPE!DOMN!MAP!THEM", "(A,I,5A)",
                   title="CATALOG/SPATIAL DOMAIN")
        for i, (name, kind) in enumerate(self.catalogue, 1):
            cats.add(("CATS", text("CATS", str(i), name, kind, "", "", "")))
        files = dict(self.modules)
        files["CATD"] = catd
        if with_catalogue:
            files["CATS"] = cats
        for name, m in files.items():
            with open(os.path.join(folder, self.prefix + name + ".DDF"), "wb") as f:
                f.write(m.bytes())


def point_module(t, name, points):
    """points: (rcid, (x, y), obrp, atids, arid or None)."""
    m = t.module(name, "Point-Node")
    m.field("PNTS", "MODN!RCID!OBRP", "(A,I,A)", title="POINT-NODE")
    m.field("ATID", "MODN!RCID", "(A(4),I(6))", repeating=True, title="ATTRIBUTE ID")
    m.field("ARID", "MODN!RCID", "(A,I)", title="AREA ID")
    m.field("SADR", "X!Y", "(2B(32))", title="SPATIAL ADDRESS")
    for rcid, xy, obrp, atids, arid in points:
        fields = [("PNTS", modid(name, rcid, obrp)), ("SADR", t.sadr([xy]))]
        if atids:
            fields.append(("ATID", fixed_refs(atids)))
        if arid:
            fields.append(("ARID", modid(*arid)))
        m.add(*fields)


def line_module(t, name, lines):
    """lines: (rcid, points, pidl, pidr, snid, enid, atids); references are
    (module, rcid) or None."""
    m = t.module(name, "Line")
    m.field("LINE", "MODN!RCID!OBRP", "(A,I,A)", title="LINE")
    m.field("ATID", "MODN!RCID", "(A(4),I(6))", repeating=True, title="ATTRIBUTE ID")
    for tag in ("PIDL", "PIDR", "SNID", "ENID"):
        m.field(tag, "MODN!RCID", "(A,I)", title=tag)
    m.field("SADR", "X!Y", "(B(32),B(32))", repeating=True, title="SPATIAL ADDRESS")
    for rcid, points, pidl, pidr, snid, enid, atids in lines:
        fields = [("LINE", modid(name, rcid, "LE"))]
        if atids:
            fields.append(("ATID", fixed_refs(atids)))
        for tag, ref in (("PIDL", pidl), ("PIDR", pidr), ("SNID", snid), ("ENID", enid)):
            if ref:
                fields.append((tag, modid(*ref)))
        fields.append(("SADR", t.sadr(points)))
        m.add(*fields)


def polygon_module(t, name, polygons):
    """polygons: (rcid, obrp, atids)."""
    m = t.module(name, "Polygon")
    m.field("POLY", "MODN!RCID!OBRP", "(A,I,A)", title="POLYGON")
    m.field("ATID", "MODN!RCID", "(A(4),I(6))", repeating=True, title="ATTRIBUTE ID")
    for rcid, obrp, atids in polygons:
        fields = [("POLY", modid(name, rcid, obrp))]
        if atids:
            fields.append(("ATID", fixed_refs(atids)))
        m.add(*fields)


def attribute_module(t, name, rows):
    m = t.module(name, "Attribute Primary")
    m.field("ATPR", "MODN!RCID", "(A,I)", title="ATTRIBUTE PRIMARY")
    m.field("ATTP", "ENTITY_LABEL!NAME", "(A(7),A)", title="PRIMARY ATTRIBUTES")
    for rcid, label, value in rows:
        m.add(("ATPR", modid(name, rcid)), ("ATTP", label.encode() + text(value)))


X0, Y0 = 500000.0, 4400000.0
SQUARE = [(X0, Y0), (X0 + 1000, Y0), (X0 + 1000, Y0 + 1000), (X0, Y0 + 1000)]


def main_transfer(prefix, rsnm="UTM", hdat="NAS", inner_obrp="PC", lines_for_inner=True,
                  catalogue_extra=None):
    t = Transfer(prefix)
    t.basics("TEST SQUARE TRANSFER", rsnm, hdat)
    n = lambda i: ("NO01", i)
    p = lambda i: ("PC01", i)
    point_module(t, "NO01", [
        (1, SQUARE[0], "NO", None, None),
        (2, SQUARE[1], "NO", None, None),
        (3, SQUARE[2], "NO", None, None),
        (4, SQUARE[3], "NO", None, None),
        (5, (X0 + 1500, Y0 + 1500), "NO", [("AP01", 1)], None),
        (6, (X0 + 2000, Y0), "NO", None, None),
        (7, (X0 + 3000, Y0 + 500), "NO", None, None),
        (8, (X0 + 500, Y0 + 500), "NO", None, None),
        (9, (X0 + 250, Y0 + 750), "NP", None, p(2)),
    ])
    inner = p(2) if lines_for_inner else None
    outer = p(1)
    line_module(t, "LE01", [
        (1, [SQUARE[0], SQUARE[1]], inner, outer, n(1), n(2), [("AP01", 2)]),
        (2, [SQUARE[1], SQUARE[2]], inner, outer, n(2), n(3), None),
        # Stored east to west along the top: the square lies to its right.
        (3, [SQUARE[3], (X0 + 500, Y0 + 1000), SQUARE[2]], outer, inner, n(4), n(3), None),
        (4, [SQUARE[3], SQUARE[0]], inner, outer, n(4), n(1), None),
        (5, [(X0 + 2000, Y0), (X0 + 2500, Y0 + 250), (X0 + 3000, Y0 + 500)], None, None, n(6), n(7),
         [("AP01", 3), ("AP01", 1), ("ZZ99", 1)]),
        (6, [SQUARE[0], (X0 + 500, Y0 + 500)], inner, inner, n(1), n(8), None),
    ])
    polygon_module(t, "PC01", [(1, "PW", None), (2, inner_obrp, [("AP01", 4)])])
    attribute_module(t, "AP01", [
        (1, "0010001", "Spring  "),
        (2, "1700201", "Main St"),
        (3, "1700202", "Creek"),
        (4, "0210001", "Lake"),
    ])
    if catalogue_extra:
        t.catalogue.append(catalogue_extra)
    return t


def raster_transfer(prefix):
    t = Transfer(prefix)
    t.basics("TEST RASTER TRANSFER", "UTM")
    ldef = t.module("LDEF", "Layer Definition")
    ldef.field("LDEF", "MODN!RCID!CMNM!LYID!RWOO!CLOO!NROW!NCOL!SORI!SCOR", "(A,I,A,I,6I)",
               title="LAYER DEFINITION")
    ldef.add(("LDEF", text("LDEF", "1", "CELL", "1", "0", "0", "10", "10", "", "")))
    t.catalogue = []
    return t


def big_transfer(prefix, lines, polygons):
    """Squares side by side, each bounded by four lines of its own, and
    free lines to make up the count."""
    t = Transfer(prefix, 1.0, 1.0, 0.0, 0.0)
    t.basics("GENERATED TRANSFER", "UTM")
    nodes = []
    edges = []
    for k in range(polygons):
        x, y = (k % 1000) * 20.0, (k // 1000) * 20.0
        base = len(nodes) + 1
        corners = [(x, y), (x + 10, y), (x + 10, y + 10), (x, y + 10)]
        for c in corners:
            nodes.append((len(nodes) + 1, c, "NO", None, None))
        for s in range(4):
            a, b = s, (s + 1) % 4
            edges.append((len(edges) + 1, [corners[a], corners[b]], ("PC01", k + 2), ("PC01", 1),
                          ("NO01", base + a), ("NO01", base + b), None))
    while len(edges) < lines:
        i = len(edges)
        x, y = (i % 1000) * 3.0, -100.0 - (i // 1000) * 3.0
        edges.append((i + 1, [(x, y), (x + 1, y + 1), (x + 2, y)], None, None, None, None, None))
    point_module(t, "NO01", nodes)
    line_module(t, "LE01", edges)
    polygon_module(t, "PC01", [(1, "PW", None)] + [(k + 2, "PC", None) for k in range(polygons)])
    return t


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if len(sys.argv) == 5 and sys.argv[2] == "--big":
        big_transfer("BIG1", int(sys.argv[3]), int(sys.argv[4])).write(folder)
        return
    main_transfer("TR01").write(folder)
    main_transfer("TR02", rsnm="SPCS", hdat="NAX").write(folder)
    main_transfer("TR03", catalogue_extra=("LE/../../x", "Line")).write(folder)
    main_transfer("TR04", inner_obrp="PC", lines_for_inner=False).write(folder)
    main_transfer("GE01", rsnm="GEO", hdat="WGE").write(folder)
    raster_transfer("RS01").write(folder, with_catalogue=False)


if __name__ == "__main__":
    main()
