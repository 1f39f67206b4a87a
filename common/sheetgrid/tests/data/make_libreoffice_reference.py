#!/usr/bin/python3
"""Writes numformat_libreoffice.csv: how LibreOffice shows values in number
formats. The values and formats go into a workbook through openpyxl (one
format a column); LibreOffice Calc headless saves it as CSV with the cells
as shown. Needs python3-openpyxl and libreoffice-calc; the result is
committed and the tests only read it."""
import csv
import os
import subprocess
import tempfile

import openpyxl

VALUES = [0.0, 1.0, -1.0, 0.5, -0.5, 0.125, 2.5, 3.5, 12.345, 1234.5678, -1234.5678, 999.995,
          1000000.0, 123456789.123, 0.0001234, 1e-5, 1e15, 42.0, 0.75, 99.5]
FORMATS = ["0", "0.00", "0.000", "#,##0", "#,##0.00", "#", "#.##", "00000", "0.0E+00", "0.00E+00",
           "##0.0E+0", "0%", "0.00%", "$#,##0.00", "$#,##0;($#,##0)", '0.00;-0.00;"zero"', "#,##0.0,"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        book = openpyxl.Workbook()
        sheet = book.active
        for c, fmt in enumerate(FORMATS, 1):
            for r, value in enumerate(VALUES, 1):
                cell = sheet.cell(row=r, column=c, value=value)
                cell.number_format = fmt
        path = os.path.join(work, "formats.xlsx")
        book.save(path)
        # The CSV filter options: comma, quote, UTF-8, from line 1, ..., cells saved as shown.
        subprocess.run(["soffice", "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true", "--outdir", work, path],
                       check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "formats.csv"), newline="", encoding="utf-8") as f:
            shown = list(csv.reader(f))
    with open(os.path.join(here, "numformat_libreoffice.csv"), "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["value", "format", "text"])
        for r, value in enumerate(VALUES):
            for c, fmt in enumerate(FORMATS):
                out.writerow([repr(value), fmt, shown[r][c]])


if __name__ == "__main__":
    main()
