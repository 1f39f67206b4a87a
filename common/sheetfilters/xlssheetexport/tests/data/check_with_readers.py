#!/usr/bin/python3
"""Checks workbooks this filter wrote with independent readers (olefile for
the compound document, xlrd for the workbook). Not run by the tests; run by
hand after changing the writer:

    build/bin/wsw-probe xlssheetexport.so sheet.txt /tmp/out16.xls --format 16
    build/bin/wsw-probe xlssheetexport.so sheet.txt /tmp/out15.xls --format 15
    ./check_with_readers.py /tmp/out16.xls /tmp/out15.xls

For sheet.txt each file prints its stream, the sheet name, every cell, and
the bold cell's font, the width of column 1 and the height of row 2."""
import sys

import olefile
import xlrd

for path in sys.argv[1:]:
    print(path, olefile.OleFileIO(path).listdir())
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    print(" name", sheet.name, "biff", book.biff_version, "rows", sheet.nrows, "cols", sheet.ncols)
    for r in range(sheet.nrows):
        print(" ", [(sheet.cell(r, c).ctype, sheet.cell(r, c).value) for c in range(sheet.ncols)])
    font = book.font_list[book.xf_list[sheet.cell_xf_index(1, 2)].font_index]
    print(" font", font.bold, font.weight, font.name, font.height,
          "width", sheet.colinfo_map[1].width, "height", sheet.rowinfo_map[2].height)
