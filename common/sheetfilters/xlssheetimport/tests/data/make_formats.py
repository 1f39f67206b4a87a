#!/usr/bin/python3
"""Writes the workbooks of the format tests: plain_xlwt.xls (values without
formatting), formats_xlwt.xls by xlwt (number
formats by FORMAT record, dates and times, formulas stored without their
results, a boolean), the same workbook saved by LibreOffice
(formats_libreoffice.xls) and by gnumeric after a recalculation
(formats_gnumeric.xls), and for each the texts LibreOffice shows
(<name>.shown.csv, "save cell contents as shown"). Needs python3-xlwt,
libreoffice-calc and gnumeric; run from this folder:
  /usr/bin/python3 make_formats.py
which runs
  soffice --headless --convert-to 'xls:MS Excel 97' --outdir OUT formats_xlwt.xls
  ssconvert --recalc formats_xlwt.xls formats_gnumeric.xls
  soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true' ...
"""
import os
import shutil
import subprocess
import tempfile

import xlwt

NUMBERS = [("#,##0.00", 512037.25), ("$#,##0.00;[Red]-$#,##0.00", -11110.5), ("0.0%", 0.2176917),
           ("0.00E+00", 12345.678), ("#,##0_);(#,##0)", -1234), ("0.000", 3.14159)]
DATES = [("yyyy-mm-dd", 61.0), ("dd/mm/yyyy hh:mm:ss", 45351.5732638889), ("h:mm:ss", 0.9999999),
         ("m/d/yy", 37000.0), ("h:mm", 0.75), ("d-mmm-yy", 36982.0)]


def write_xlwt(path):
    book = xlwt.Workbook(encoding="utf-8")
    s = book.add_sheet("Formats")
    for r, (f, v) in enumerate(NUMBERS):
        s.write(r, 0, f)
        s.write(r, 1, v, xlwt.easyxf(num_format_str=f))
    for r, (f, v) in enumerate(DATES):
        s.write(r, 3, f)
        s.write(r, 4, v, xlwt.easyxf(num_format_str=f))
    s.write(0, 6, 1.5)
    s.write(1, 6, 2.25)
    s.write(2, 6, -20)
    s.write(3, 6, xlwt.Formula("SUM(G1:G3)"))
    s.write(4, 6, xlwt.Formula('"ab"&"cd"'))
    s.write(5, 6, xlwt.Formula("1/0"))
    s.write(6, 6, True)
    book.save(path)


def write_plain(path):
    """No formatting at all: the warning about lost formatting stays away."""
    book = xlwt.Workbook(encoding="utf-8")
    s = book.add_sheet("Wells")
    s.write(0, 0, "well")
    s.write(0, 1, "depth")
    for i in range(1, 5):
        s.write(i, 0, "W-%d" % i)
        s.write(i, 1, 100.25 * i)
    book.save(path)


def shown(name, work):
    subprocess.run(["soffice", "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true", "--outdir", work,
                    name + ".xls"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(os.path.join(work, name + ".csv"), name + ".shown.csv")


def main():
    write_xlwt("formats_xlwt.xls")
    write_plain("plain_xlwt.xls")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["soffice", "--headless", "--convert-to", "xls:MS Excel 97", "--outdir", work,
                        "formats_xlwt.xls"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "formats_xlwt.xls"), "formats_libreoffice.xls")
        subprocess.run(["ssconvert", "--recalc", "formats_xlwt.xls", "formats_gnumeric.xls"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in ("formats_xlwt", "formats_libreoffice", "formats_gnumeric"):
            shown(name, work)


if __name__ == "__main__":
    main()
