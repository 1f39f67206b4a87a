#!/usr/bin/python3
"""Writes the reference documents of the compound-document tests.

two_sheets.xls comes from an independent writer (xlwt) and olefile lists its
root entries; the listing goes to two_sheets.txt, one "name size" a line, so
the tests need neither package. Run from this folder."""
import olefile
import xlwt

book = xlwt.Workbook()
book.add_sheet("First").write(0, 0, 1.5)
book.add_sheet("Second").write(1, 1, "text")
book.save("two_sheets.xls")

ole = olefile.OleFileIO("two_sheets.xls")
with open("two_sheets.txt", "w") as out:
    for entry in ole.listdir(streams=True, storages=False):
        name = "/".join(entry)
        out.write(f"{name} {ole.get_size(name)}\n")
