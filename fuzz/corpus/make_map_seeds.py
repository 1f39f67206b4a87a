#!/usr/bin/env python3
"""Seeds of the mifimport and shpimport targets from the filters' fixtures:
each MIF with its MID, each shape file with its dBASE table (and code page
file), in the fuzz container of FuzzFiles.h."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FILTERS = os.path.join(HERE, "..", "..", "common", "importfilters")


def container(files):
    return b"\n".join(b"--8<-- " + name.encode() + b"\n" + data for name, data in files)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    data = os.path.join(FILTERS, "mifimport", "tests", "data")
    for name in sorted(os.listdir(data)):
        stem, ext = os.path.splitext(name)
        if ext == ".mif":
            files = [("input.mif", read(os.path.join(data, name)))]
            mid = os.path.join(data, stem + ".mid")
            if os.path.exists(mid):
                files.append(("input.mid", read(mid)))
            write("mifimport", stem, container(files))
    data = os.path.join(FILTERS, "shpimport", "tests", "data")
    for name in sorted(os.listdir(data)):
        stem, ext = os.path.splitext(name)
        if ext == ".shp":
            files = [("input.shp", read(os.path.join(data, name)))]
            for other, as_name in ((".dbf", "input.dbf"), (".DBF", "input.dbf"), (".cpg", "input.cpg")):
                path = os.path.join(data, stem + other)
                if os.path.exists(path):
                    files.append((as_name, read(path)))
            write("shpimport", stem, container(files))


main()
