#!/usr/bin/python3
"""Makes the seed files of the fuzz corpus that cannot simply be copied:
the multi-file inputs (GTOPO30 tiles with their .hdr and .stx, SDTS raster
transfers) in the targets' container, and single ISO 8211 modules. Run by
hand from this folder:

    ./make_seeds.py

The container is the one the targets unpack: each file starts with a line
"--8<-- NAME" and its bytes end at the newline before the next such line."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FOREIGN = os.path.join(HERE, "..", "..", "meshcore", "tests", "data", "foreign")
UT, FT = b"\x1f", b"\x1e"


def container(files):
    return b"\n".join(b"--8<-- " + name.encode() + b"\n" + data for name, data in files)


def save(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


def read(name):
    with open(os.path.join(FOREIGN, name), "rb") as f:
        return f.read()


# ---- ISO 8211 ----

def record(ident, fields, ddr):
    directory, area = b"", b""
    for tag, data in fields:
        directory += tag.encode() + b"%04d%04d" % (len(data), len(area))
        area += data
    directory += FT
    start = 24 + len(directory)
    leader = (b"%05d" % (start + len(area)) + (b"3" if ddr else b" ") + ident.encode()
              + (b"E1 06" if ddr else b"     ") + b"%05d" % start + (b" ! " if ddr else b"   ") + b"4404")
    return leader + directory + area


def field_def(name, labels, formats):
    return b"1600;&" + name.encode() + UT + labels.encode() + UT + formats.encode() + FT


def subfields(*values):
    return UT.join(v.encode() for v in values) + FT


def module(tag, labels, formats, records, extra_defs=(), extra_fields=None):
    defs = [("0001", b"0000;&RECORD ID" + FT), (tag, field_def(tag, labels, formats))] + list(extra_defs)
    out = record("L", defs, True)
    for k, data in enumerate(records):
        fields = [("0001", str(k + 1).encode() + FT), (tag, data)]
        if extra_fields:
            fields += extra_fields[k]
        out += record("D", fields, False)
    return out


def sdts_transfer(stem, rows, cols, fmt, claimed_rows=None):
    """The modules of a small geographic transfer, values row by row from the north;
    the header may claim more rows than the cell module holds."""
    corners = [-5, 40, -5, 42, -4.25, 42, -4.25, 40]
    cells = []
    for r in reversed(range(rows)):
        values = [100 * r + 7 * c - 50 for c in range(cols)]
        if fmt == "BI16":
            cells.append(b"".join(struct.pack(">h", v) for v in values) + FT)
        else:
            cells.append(b"".join(struct.pack(">f", v) for v in values) + FT)
    dmsa = subfields(*[repr(float(v)) for v in corners])
    return [
        (stem + "IDEN.DDF", module("IDEN", "TITL!DAID!MPDT!PRID", "(4A)", [subfields("A TINY DEM", "D01", "1999", "PRF")])),
        (stem + "IREF.DDF", module("IREF", "SFAX!SFAY!XORG!YORG!XHRS!YHRS", "(6R)", [subfields("1", "1", "0", "0", "0.25", "0.5")])),
        (stem + "LDEF.DDF", module("LDEF", "NROW!NCOL", "(2I)", [subfields(str(claimed_rows or rows), str(cols))])),
        (stem + "XREF.DDF", module("XREF", "RSNM!HDAT!ZONE!COMT", "(A,A,I,A)", [subfields("GEO", "NAS", "31", "c")],
                                   [("VATT", field_def("VATT", "*VDAT", "(A)"))], [[("VATT", b"NGVD" + FT)]])),
        (stem + "SPDM.DDF", module("SPDM", "MODN", "(A)", [subfields("SPDM")],
                                   [("DMSA", field_def("DMSA", "*X!Y", "(2R)"))], [[("DMSA", dmsa)]])),
        (stem + "DDOM.DDF", module("DDOM", "DVAL", "(R)", [subfields(v) for v in ("-32767", "-32766", "-50", "400")])),
        (stem + "DDSH.DDF", module("DDSH", "UNIT!FMT", "(2A)", [subfields("METERS", fmt)])),
        (stem + "CEL0.DDF", module("CVLS", "*ELEVATION", "(B(16))" if fmt == "BI16" else "(B(32))", cells)),
    ]


def main():
    # The cell module comes first: the target reads the first file of the input.
    transfers = {"bi16_5x4": (5, 4, "BI16", None), "bfp32_3x3": (3, 3, "BFP32", None),
                 # once allocated 8 GB of nodes before reading a cell
                 "rows_past_cell_module": (5, 4, "BI16", 32000)}
    for name, (rows, cols, fmt, claimed) in transfers.items():
        files = sdts_transfer("TINY", rows, cols, fmt, claimed)
        if claimed:  # the columns as well
            files = [(n, module("LDEF", "NROW!NCOL", "(2I)", [subfields(str(claimed), str(claimed))]))
                     if n.endswith("LDEF.DDF") else (n, d) for n, d in files]
        files.insert(0, files.pop())
        save("sdts", name, container(files))
        if name == "bi16_5x4":
            save("grid_type", "sdts_transfer", container(files))
            for module_name, data in files[:3]:
                save("iso8211", module_name.lower(), data)

    # The transfer of the reader's tests, complete enough for other readers too.
    folder = os.path.join(FOREIGN, "sdts16")
    names = sorted(os.listdir(folder), key=lambda n: (not n.endswith("CEL0.DDF"), n))
    save("sdts", "complete_transfer", container([(n, read(os.path.join("sdts16", n)))
                                                  for n in names if n.endswith(".DDF")]))

    # Headers claiming far more nodes than their files hold; the readers once
    # allocated them before reading a single profile.
    dem = bytearray(read("geo.dem"))
    dem[816:840] = b"1.200120D-021.500150D-02"  # 10000 x 10000 nodes
    dem[858:864] = b" 10000"
    save("dem", "huge_grid.dem", bytes(dem))
    dted = bytearray(read("cell.dt1"))
    dted[284:344] = b"400000N0050000W401500N0050000W401500N0044500W400000N0044500W"
    dted[353:369] = b"0001000190019001"  # 9001 x 9001 posts
    save("dted", "huge_cell.dt1", bytes(dted))

    tile = container([("tile.dem", read("tile.dem")), ("tile.hdr", read("tile.hdr")), ("tile.stx", read("tile.stx"))])
    save("gtopo30", "tile", tile)
    save("gtopo30", "no_stx", container([("tile.dem", read("tile.dem")), ("tile.hdr", read("tile.hdr"))]))
    save("grid_type", "gtopo30_tile", tile)


if __name__ == "__main__":
    main()
