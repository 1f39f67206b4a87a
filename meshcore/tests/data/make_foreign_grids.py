#!/usr/bin/python3
"""Makes the small foreign grid fixtures in foreign/ and their reference node
values. USGS DEM files are written by GDAL (gdal_translate); DTED, GTOPO30
and SDTS raster transfers are written here byte by byte and read back by GDAL
for the references. Run by hand from this folder (needs gdal-bin), for all
fixtures or for the groups named:

    ./make_foreign_grids.py [dem] [dted] [gtopo30] [sdts]

Each reference file foreign/NAME.ref holds "nRow nCol xMin xMax yMin yMax",
then the node values row by row from the south, "blank" for a void, as GDAL
reads them (node x and y are the centres of GDAL's pixels)."""
import os
import struct
import subprocess

OUT = "foreign"


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def values(rows, cols, void=None):
    z = [[100 * r - 7 * c + (r * c) % 3 - 150 for c in range(cols)] for r in range(rows)]
    if void:
        for (r, c) in void:
            z[r][c] = None
    return z  # row 0 is the south


def write_asc(path, z, xll, yll, cell, nodata=-32767):
    rows, cols = len(z), len(z[0])
    with open(path, "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {xll!r}\nyllcorner {yll!r}\n"
                f"cellsize {cell!r}\nNODATA_value {nodata}\n")
        for r in reversed(range(rows)):
            f.write(" ".join(str(nodata if v is None else v) for v in z[r]) + "\n")


def reference(src, name, blank_values=()):
    """Reads src with GDAL (as an ASCII grid) into foreign/NAME.ref; GDAL's
    no-data value and blank_values are written as blank."""
    tmp = os.path.join(OUT, name + ".tmp.asc")
    run("gdal_translate", "-q", "-of", "AAIGrid", src, tmp)
    head, data = {}, []
    with open(tmp) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0].isalpha() or (parts and parts[0].lower().startswith(("x", "y", "n", "c", "d"))):
                head[parts[0].lower()] = float(parts[1])
            elif parts:
                data.append(parts)
    for ext in ("", ".aux.xml"):
        if os.path.exists(tmp + ext):
            os.remove(tmp + ext)
    prj = tmp[:-4] + ".prj"
    if os.path.exists(prj):
        os.remove(prj)
    rows, cols = int(head["nrows"]), int(head["ncols"])
    dx = head.get("cellsize", head.get("dx"))
    dy = head.get("cellsize", head.get("dy"))
    nodata = head.get("nodata_value")
    xmin = head["xllcorner"] + dx / 2
    ymin = head["yllcorner"] + dy / 2
    with open(os.path.join(OUT, name + ".ref"), "w") as f:
        f.write(f"{rows} {cols} {xmin!r} {xmin + (cols - 1) * dx!r} {ymin!r} {ymin + (rows - 1) * dy!r}\n")
        for r in reversed(range(rows)):
            row = data[r]
            blank = set(blank_values) | ({nodata} if nodata is not None else set())
            f.write(" ".join("blank" if float(v) in blank else v for v in row) + "\n")


# ---- USGS DEM through GDAL ----

def make_dem():
    z = values(6, 5, void=[(2, 3)])
    write_asc("dem_geo.asc", z, -5.0 - 15 / 3600, 40.0 - 15 / 3600, 30 / 3600)
    run("gdal_translate", "-q", "-a_srs", "EPSG:4326", "-of", "USGSDEM", "-co", "PRODUCT=DEFAULT",
        "dem_geo.asc", os.path.join(OUT, "geo.dem"))
    z = values(5, 7, void=[(0, 0)])
    # Real UTM DEMs lie on multiples of their spacing, which the reader snaps to.
    write_asc("dem_utm.asc", z, 500010.0 - 15, 3999990.0 - 15, 30.0)
    run("gdal_translate", "-q", "-a_srs", "EPSG:32631", "-of", "USGSDEM", "-co", "PRODUCT=DEFAULT",
        "dem_utm.asc", os.path.join(OUT, "utm.dem"))
    for name in ("dem_geo.asc", "dem_utm.asc"):
        for ext in ("", ".aux.xml"):
            if os.path.exists(name + ext):
                os.remove(name + ext)
        if os.path.exists(name[:-4] + ".prj"):
            os.remove(name[:-4] + ".prj")
    reference(os.path.join(OUT, "geo.dem"), "geo.dem")
    reference(os.path.join(OUT, "utm.dem"), "utm.dem")


# ---- DTED, byte by byte ----

def angle(v, degree_digits, hemi=None):
    hemi = hemi or (("N", "S") if degree_digits == 2 else ("E", "W"))
    h = hemi[1] if v < 0 else hemi[0]
    s = round(abs(v) * 3600)
    return f"{s // 3600:0{degree_digits}d}{s // 60 % 60:02d}{s % 60:02d}{h}"


def signed_magnitude(v):
    return (0x8000 | -v) if v < 0 else v


def make_dted():
    lat0, lon0 = 40, -5
    nlat, nlon = 4, 5           # points per profile, profiles
    lat_int, lon_int = 300, 600 # tenths of a second
    z = values(nlat, nlon, void=[(1, 2)])
    lat1 = lat0 + (nlat - 1) * lat_int / 36000
    lon1 = lon0 + (nlon - 1) * lon_int / 36000
    uhl = ("UHL1" + angle(lon0, 3) + angle(lat0, 3, ("N", "S")) + f"{lon_int:04d}{lat_int:04d}" + "  15" + "U  " +
           " " * 12 + f"{nlon:04d}{nlat:04d}" + "0" + " " * 24)
    dsi = bytearray(b" " * 648)
    def put(off, text):
        dsi[off:off + len(text)] = text.encode()
    put(0, "DSIU")
    put(59, "DTED1")
    put(141, "MSL")
    put(144, "WGS84")
    corners = [(lat0, lon0), (lat1, lon0), (lat1, lon1), (lat0, lon1)]
    for k, (la, lo) in enumerate(corners):
        put(204 + 15 * k, angle(la, 2) + angle(lo, 3))
    put(273, f"{lat_int:04d}{lon_int:04d}{nlat:04d}{nlon:04d}")
    acc = "ACC" + " " * 2697
    body = bytearray()
    for c in range(nlon):
        rec = bytearray([0xAA]) + struct.pack(">I", c)[1:] + struct.pack(">HH", c, 0)
        for r in range(nlat):
            v = z[r][c]
            rec += struct.pack(">H", 0xFFFF if v is None else signed_magnitude(v))
        rec += struct.pack(">I", sum(rec) & 0xFFFFFFFF)
        body += rec
    path = os.path.join(OUT, "cell.dt1")
    with open(path, "wb") as f:
        f.write(uhl.encode() + bytes(dsi) + acc.encode() + bytes(body))
    # GDAL 3.6 places the inner points of a profile this short out of order,
    # so this cell's reference is the values written here.
    write_ref(os.path.join(OUT, "cell.dt1.ref"), z, lon0, lon1, lat0, lat1)


def make_dted_gdal():
    """A level-0 cell north of 80 degrees (21 profiles of 121 points) written by GDAL."""
    rows, cols = 121, 21
    z = [[3 * r - 11 * c + (r * c) % 5 - 40 for c in range(cols)] for r in range(rows)]
    z[3][4] = None
    with open("dted.asc", "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {10 - 90 / 3600!r}\nyllcorner {80 - 15 / 3600!r}\n"
                f"dx {180 / 3600!r}\ndy {30 / 3600!r}\nNODATA_value -32767\n")
        for r in reversed(range(rows)):
            f.write(" ".join(str(-32767 if v is None else v) for v in z[r]) + "\n")
    path = os.path.join(OUT, "gdal.dt0")
    run("gdal_translate", "-q", "-a_srs", "EPSG:4326", "-of", "DTED", "dted.asc", path)
    os.remove("dted.asc")
    reference(path, "gdal.dt0")


def write_ref(path, z, xmin, xmax, ymin, ymax):
    with open(path, "w") as f:
        f.write(f"{len(z)} {len(z[0])} {xmin!r} {xmax!r} {ymin!r} {ymax!r}\n")
        for row in z:
            f.write(" ".join("blank" if v is None else str(v) for v in row) + "\n")


# ---- GTOPO30, byte by byte ----

def make_gtopo():
    rows, cols = 5, 6
    z = values(rows, cols, void=[(4, 1)])
    nodata = -9999
    dim = 0.00833333333333
    ulx, uly = 20.00416666666667, 39.99583333333333
    stem = os.path.join(OUT, "tile")
    with open(stem + ".hdr", "w") as f:
        f.write(f"BYTEORDER      M\nLAYOUT       BIL\nNROWS         {rows}\nNCOLS         {cols}\n"
                f"NBANDS        1\nNBITS         16\nBANDROWBYTES         {2 * cols}\n"
                f"TOTALROWBYTES        {2 * cols}\nBANDGAPBYTES         0\nNODATA        {nodata}\n"
                f"ULXMAP        {ulx!r}\nULYMAP        {uly!r}\nXDIM          {dim!r}\nYDIM          {dim!r}\n")
    flat = [v for r in reversed(range(rows)) for v in z[r]]
    real = [v for v in flat if v is not None]
    with open(stem + ".stx", "w") as f:
        f.write(f"1 {min(real)} {max(real)} 12.5 3.25\n")
    with open(stem + ".dem", "wb") as f:
        for v in flat:
            f.write(struct.pack(">h", nodata if v is None else v))
    reference(stem + ".dem", "tile.dem")


# ---- SDTS raster transfers, byte by byte ----

UT, FT = b"\x1f", b"\x1e"


def iso_record(ident, fields, ddr):
    """One ISO 8211 record: leader, directory of 4-character tags with 4-digit
    lengths and positions, then the field area."""
    directory, area = b"", b""
    for tag, data in fields:
        directory += tag.encode() + b"%04d%04d" % (len(data), len(area))
        area += data
    directory += FT
    start = 24 + len(directory)
    leader = (b"%05d" % (start + len(area)) + (b"3L" if ddr else b" D") + (b"E1 06" if ddr else b"     ")
              + b"%05d" % start + (b" ! " if ddr else b"   ") + b"4404")
    return leader + directory + area


def texts(*values):
    """Subfields in text form, each ended by a unit terminator, the last by the field's."""
    return UT.join(str(v).encode() for v in values) + FT


def iso_module(defs, records):
    """A module file: defs are (tag, labels, formats) of its fields after the
    record id, records lists of (tag, bytes) in that order."""
    ddr = [("0001", b"0000;&DDF RECORD IDENTIFIER" + FT)]
    ddr += [(tag, b"1600;&" + tag.encode() + UT + labels.encode() + UT + formats.encode() + FT)
            for tag, labels, formats in defs]
    out = iso_record("L", ddr, True)
    for k, fields in enumerate(records):
        out += iso_record("D", [("0001", str(k + 1).encode() + FT)] + fields, False)
    return out


def one_field(tag, labels, formats, rows, extra=()):
    """A module whose records hold one text field each (rows of values) and
    the extra fields (tag, labels, formats, [bytes per record])."""
    defs = [(tag, labels, formats)] + [(t, l, f) for t, l, f, _ in extra]
    records = []
    for k, row in enumerate(rows):
        records.append([(tag, texts(*row))] + [(t, data[k]) for t, _, _, data in extra])
    return iso_module(defs, records)


SDTS_TYPES = {"CATD": "Catalog/Directory", "IDEN": "Identification", "IREF": "Internal Spatial Reference",
              "XREF": "External Spatial Reference", "SPDM": "Spatial Domain", "LDEF": "Layer Definition",
              "RSDF": "Raster Definition", "DDOM": "Data Dictionary/Domain", "DDSH": "Data Dictionary/Schema",
              "CEL0": "Cell"}
SDTS_VOID, SDTS_FILL = -32767, -32766


def sdts_transfer(folder, stem, t):
    """Writes the modules of transfer t (a dict, see make_sdts) into folder;
    returns the cell module's path. Rows of t["z"] run from the south; the
    cell module holds them from the north."""
    rows, cols = len(t["z"]), len(t["z"][0])
    fmt = t["format"]
    scale = t["scale"]
    # The first (north-west) cell's centre in the internal reference's integers.
    sadr = struct.pack(">ii", round(t["xMin"] / scale), round(t["yMax"] / scale))
    corners = [v for xy in t["corners"] for v in xy]
    modules = {
        "IDEN": one_field("IDEN", "MODN!RCID!TITL!DAID!MPDT!PRID", "(A,I,4A)",
                          [["IDEN", 1, t["title"], "D" + stem, "1999", "PRF"]]),
        "IREF": one_field("IREF", "MODN!RCID!SATP!XLBL!YLBL!HFMT!SFAX!SFAY!XORG!YORG!XHRS!YHRS", "(A,I,4A,6R)",
                          [["IREF", 1, "2-TUPLE", "EASTING", "NORTHING", "BI32", repr(scale), repr(scale), "0.0",
                            "0.0", repr(t["xs"]), repr(t["ys"])]]),
        "XREF": one_field("XREF", "MODN!RCID!COMT!RSNM!HDAT!ZONE", "(A,I,3A,I)",
                          [["XREF", 1, "synthetic", t["refSystem"], "NAS", t["zone"]]],
                          [("VATT", "*VDAT", "(A)", [b"NGVD" + FT])]),
        "SPDM": one_field("SPDM", "MODN!RCID!DTYP", "(A,I,A)", [["SPDM", 1, "MINMAX"]],
                          [("DMSA", "*X!Y", "(2R)", [texts(*[repr(float(v)) for v in corners])])]),
        "LDEF": one_field("LDEF", "MODN!RCID!CMNM!LYID!NROW!NCOL!SORI!SOCI!RWXT!CLXT!INTR", "(A,I,A,7I,A)",
                          [["LDEF", 1, "CEL0", 1, rows, cols, 1, 1, rows, cols, "CE"]]),
        "RSDF": one_field("RSDF", "MODN!RCID!OBRP!AREG!SCOR", "(A,I,3A)", [["RSDF", 1, "G2", "CE", "TL"]],
                          [("LYID", "MODN!RCID", "(A,I)", [texts("LDEF", 1)]),
                           ("SADR", "X!Y", "(2B(32))", [sadr + FT])]),
        "DDOM": one_field("DDOM", "MODN!RCID!NAME!ATLB!RAVA!DVAL", "(A,I,4A)",
                          [["DDOM", k + 1, "CEL0", "ELEVATION", what, repr(v)] for k, (what, v) in
                           enumerate([("VOID", SDTS_VOID), ("FILL", SDTS_FILL), ("MIN", t["zMin"]),
                                      ("MAX", t["zMax"])])]),
        "DDSH": one_field("DDSH", "MODN!RCID!NAME!TYPE!ATLB!FMT!UNIT", "(A,I,5A)",
                          [["DDSH", 1, "CEL0", "CELL", "ELEVATION", fmt, "METERS"]]),
    }
    pack = ">h" if fmt == "BI16" else ">f"
    cells = [b"".join(struct.pack(pack, v) for v in t["z"][r]) + FT for r in reversed(range(rows))]
    modules["CEL0"] = iso_module([("CELL", "MODN!RCID!ROWI!COLI", "(A,3I)"), ("CVLS", "*ELEVATION", "(B(%d))" % (
        16 if fmt == "BI16" else 32))], [[("CELL", texts("CEL0", k + 1, k + 1, 1)), ("CVLS", c)]
                                          for k, c in enumerate(cells)])
    modules["CATD"] = one_field("CATD", "MODN!RCID!NAME!TYPE!FILE", "(A,I,3A)",
                                [["CATD", k + 1, name, SDTS_TYPES[name], stem + name + ".DDF"]
                                 for k, name in enumerate(["CATD"] + list(modules))])
    os.makedirs(folder, exist_ok=True)
    for name, data in modules.items():
        with open(os.path.join(folder, stem + name + ".DDF"), "wb") as f:
            f.write(data)
    return os.path.join(folder, stem + "CEL0.DDF")


def make_sdts():
    """Two transfers: a UTM quadrangle turned slightly against its grid (the
    nodes outside it void, as in real transfers) in 16-bit integers, and a
    geographic one in 32-bit floats. The cell module's path is the fixture."""
    z = values(6, 5, void=[(0, 0), (0, 4), (1, 0)])
    z = [[SDTS_VOID if v is None else v for v in row] for row in z]
    z[3][2] = SDTS_FILL
    utm = {"title": "TILTED QUAD", "format": "BI16", "refSystem": "UTM", "zone": 31, "xs": 30.0, "ys": 30.0,
           "scale": 1.0, "corners": [(500012, 3999985), (500004, 4000155), (500144, 4000160), (500150, 3999992)],
           "xMin": 500010, "yMax": 4000140, "zMin": -178, "zMax": 350, "z": z}
    path = sdts_transfer(os.path.join(OUT, "sdts16"), "T016", utm)
    sdts_reference(path, "sdts16/T016CEL0.DDF")

    z = [[100 * r - 7 * c + 0.25 * ((r * c) % 4) - 50.5 for c in range(4)] for r in range(5)]
    z[2][1] = SDTS_VOID
    geo = {"title": "FLOAT CELLS", "format": "BFP32", "refSystem": "GEO", "zone": 0, "xs": 0.25, "ys": 0.5,
           "scale": 0.000001, "corners": [(-5, 40), (-5, 42), (-4.25, 42), (-4.25, 40)],
           "xMin": -5, "yMax": 42, "zMin": -71.5, "zMax": 349.5, "z": z}
    path = sdts_transfer(os.path.join(OUT, "sdtsfp"), "T032", geo)
    sdts_reference(path, "sdtsfp/T032CEL0.DDF")


def sdts_reference(cell_path, name):
    """GDAL opens a transfer by its catalog module. Its no-data value is the
    fill value; the transfer's void cells are blank as well."""
    reference(cell_path[:-len("CEL0.DDF")] + "CATD.DDF", name, blank_values=(SDTS_VOID, SDTS_FILL))


GROUPS = {"dem": [make_dem], "dted": [make_dted, make_dted_gdal], "gtopo30": [make_gtopo], "sdts": [make_sdts]}

if __name__ == "__main__":
    import sys
    os.makedirs(OUT, exist_ok=True)
    for group in sys.argv[1:] or GROUPS:
        for make in GROUPS[group]:
            make()
