#!/usr/bin/python3
"""Writes looks.xls, a workbook of the look of cells as xlwt writes it:
negative numbers in red or in parentheses, font colours and italics, text
wrapped in its cell in a row of the height the file gives, and dates with
month names; then the same workbook saved by LibreOffice
(looks_libreoffice.xls) and the texts LibreOffice shows for it
(looks.shown.csv, "save cell contents as shown"). Needs python3-xlwt and
libreoffice-calc; run from this folder:
  /usr/bin/python3 make_looks.py
which runs
  soffice --headless --convert-to 'xls:MS Excel 97' --outdir OUT looks.xls
  soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true' ...
To compare the pictures by eye:
  soffice -env:UserInstallation=file:///tmp/lo-sheets --headless --convert-to pdf looks.xls
  hvhost sheet show looks.xls looks.png
"""
import os
import shutil
import subprocess
import tempfile

import xlwt

NUMBERS = [("$#,##0.00;[Red]-$#,##0.00", -11110.5), ("$#,##0.00;[Red]-$#,##0.00", 2.5),
           ("#,##0.00_);(#,##0.00)", -1234.5), ("#,##0.00_);(#,##0.00)", 1234.5),
           ("#,##0_);[Red](#,##0)", -42), ("0.00;[Blue]-0.00;\"zero\"", 0)]
DATES = [("d-mmm-yy", 36982.0), ("d-mmm", 36982.0), ("mmm-yy", 45351.0), ("d-mmm-yy", 45657.0),
         ("dd-mmm-yy", 36982.0)]
LONG = "A text that is too long for its cell wraps inside it, over three lines"


def write_looks(path):
    book = xlwt.Workbook(encoding="utf-8")
    s = book.add_sheet("Looks")
    s.col(0).width = 256 * 28
    s.col(1).width = 256 * 16
    s.col(3).width = 256 * 12
    for r, (f, v) in enumerate(NUMBERS):
        s.write(r, 0, f)
        s.write(r, 1, v, xlwt.easyxf(num_format_str=f))
    for r, (f, v) in enumerate(DATES):
        s.write(r, 2, f)
        s.write(r, 3, v, xlwt.easyxf(num_format_str=f))
    s.write(6, 0, "red text", xlwt.easyxf("font: colour red"))
    s.write(6, 1, 7.25, xlwt.easyxf("font: colour blue"))
    s.write(7, 0, "italic text", xlwt.easyxf("font: italic on"))
    s.write(7, 1, "bold italic green", xlwt.easyxf("font: bold on, italic on, colour green"))
    s.write(8, 0, LONG, xlwt.easyxf("align: wrap on"))
    s.write(8, 1, "not wrapped")
    s.row(8).height_mismatch = True
    s.row(8).height = 3 * 255
    book.save(path)


def main():
    write_looks("looks.xls")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["soffice", "-env:UserInstallation=file:///tmp/lo-sheets", "--headless", "--convert-to",
                        "xls:MS Excel 97", "--outdir", work, "looks.xls"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "looks.xls"), "looks_libreoffice.xls")
        subprocess.run(["soffice", "-env:UserInstallation=file:///tmp/lo-sheets", "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true", "--outdir", work,
                        "looks.xls"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "looks.csv"), "looks.shown.csv")


if __name__ == "__main__":
    main()
