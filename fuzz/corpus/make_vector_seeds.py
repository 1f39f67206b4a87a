#!/usr/bin/python3
"""Makes the seeds of the tvpimport and pltimport fuzz targets from the
filters' committed fixtures. Run by hand from this folder:

    ./make_vector_seeds.py

tvpimport seeds are containers ("--8<-- NAME" lines, as make_seeds.py
writes them) naming the TR01 module they replace, each module as it is
and in damaged forms: a catalogue naming modules with '/' and '..', a
line whose coordinates stop short of a whole pair, a record cut short, a
reference field of many attribute pairs. pltimport seeds are the two
encodings of the drawing and a few damaged plots."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TVP = os.path.join(HERE, "..", "..", "common", "importfilters", "tvpimport", "tests", "data")
PLT = os.path.join(HERE, "..", "..", "common", "importfilters", "pltimport", "tests", "data")
UT, FT = b"\x1f", b"\x1e"


def container(files):
    return b"\n".join(b"--8<-- " + name.encode() + b"\n" + data for name, data in files)


def save(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def main():
    modules = ["CATS", "LE01", "NO01", "PC01", "AP01"]
    for m in modules:
        save("tvpimport", m.lower(), container([("TR01%s.DDF" % m, read(TVP, "TR01%s.DDF" % m))]))
    cats = read(TVP, "TR01CATS.DDF")
    save("tvpimport", "cats_climbing_names",
         container([("TR01CATS.DDF", cats.replace(b"LE01", b"L/..").replace(b"AP01", b"../x"))]))
    line = read(TVP, "TR01LE01.DDF")
    save("tvpimport", "line_cut_short", container([("TR01LE01.DDF", line[:len(line) - 7])]))
    # A stored pair one byte short of whole: the last SADR loses a byte
    # and its record keeps its declared length.
    last = line.rfind(FT + FT)
    save("tvpimport", "line_odd_pair", container([("TR01LE01.DDF", line[:last - 1] + b"\0" + line[last:])]))
    points = read(TVP, "TR01NO01.DDF")
    save("tvpimport", "points_unknown_record",
         container([("TR01NO01.DDF", points.replace(b"AP01     1", b"AP01999999"))]))
    save("tvpimport", "raster_named", container([("TR01LDEF.DDF", read(TVP, "RS01LDEF.DDF"))]))
    save("pltimport", "drawing.plt", read(PLT, "drawing.plt"))
    save("pltimport", "drawing_binary.plt", read(PLT, "drawing_binary.plt"))
    binary = b"102758".ljust(256, b"\0")
    save("pltimport", "symbol_past_end.plt", binary + b"\x04" + struct.pack("<ffff", 1, 2, 3, 4) + b"\xff" + b"ab")
    save("pltimport", "every_text_command.plt",
         b"PI 1 1\r\nRW 45\r\nSC 2 2\r\nTR 1 0\r\nMA 0 0\r\nMR 1 1\r\nPR 1 0\r\nPA 2 2\r\n"
         b"SS '/x/../SCRIPTS.SYM'\r\nPS 0 0 1 0 'it''s'\r\nSP 17\r\nFL 0\r\n")
    for name, pen in (("solid", b"255;0;0;0;0.1;0;"), ("dashes", b"1;2;3;-1;0.25;3;0.1;0.2;0.3;"),
                      ("clamped", b"300;-1;20;1;0.5;0"), ("too_many_dashes", b"0;0;0;0;0;12;" + b"1;" * 12)):
        save("pltpen", name, pen)


if __name__ == "__main__":
    main()
