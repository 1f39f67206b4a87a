#!/usr/bin/python3
"""Writes libreoffice.xls, a workbook as LibreOffice Calc saves it ("MS
Excel 97"), and what xlrd finds in it (libreoffice.xls.<sheet>.txt, the
lines of make_reference.py). The cells go in through python3-openpyxl, as
an .xlsx that LibreOffice headless converts. Needs python3-openpyxl,
python3-xlrd and libreoffice-calc; run from this folder."""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

from make_reference import dump


def main():
    book = openpyxl.Workbook()
    s = book.active
    s.title = "Wells"
    s["A1"] = "well"
    s["B1"] = "depth"
    s["C1"] = "drilled"
    for i in range(1, 21):
        s.cell(row=i + 1, column=1, value="W-%03d" % i)
        s.cell(row=i + 1, column=2, value=100.25 * i).number_format = "0.00"
        s.cell(row=i + 1, column=3, value=datetime.date(2001, 4, i)).number_format = "m/d/yy"
    s["E1"] = "Grüße 北京"
    s["E2"] = 1e10
    s["E3"] = -0.125
    other = book.create_sheet("Notes")
    other["A1"] = "checked"
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "libreoffice.xlsx")
        book.save(source)
        subprocess.run(["soffice", "--headless", "--convert-to", "xls:MS Excel 97", "--outdir", work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "libreoffice.xls"), "libreoffice.xls")
    dump("libreoffice.xls")


if __name__ == "__main__":
    main()
