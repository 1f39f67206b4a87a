#!/usr/bin/python3
"""The worksheet filters beside their peers on one generated workbook of
1e5 cells (numbers, shared-string texts and dates, 20 columns): the import
through wsi-probe's counting mode beside xlrd reading every cell (and
`soffice --headless --convert-to csv` where LibreOffice is installed), the
export through wsw-probe beside xlwt writing the same cells (and soffice
converting a CSV of them to Excel 97). Each pair runs in this one call;
prints wall seconds, processor seconds (user and system), peak memory and
peer / ours. A one-cell book and sheet through the probes first show the
fixed cost of a probe run (loading, platform set-up) that every row holds.
LibreOffice runs in a profile of its own, made by one unmeasured conversion,
so it neither hands the work to another running instance nor counts its
first-start set-up. Needs python3-xlrd and python3-xlwt (Debian) for the
peers."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
BIN = BUILD / "bin"
CELLS, COLUMNS = 100000, 20
PY = "/usr/bin/python3"


def measured(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return (time.perf_counter() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0,
            status)


def write_inputs(work):
    sheet, csv = work / "sheet.txt", work / "sheet.csv"
    with open(sheet, "w") as out, open(csv, "w") as table:
        out.write("title Bench\nrange %d %d\n" % (CELLS // COLUMNS, COLUMNS))
        for i in range(CELLS):
            r, c = divmod(i, COLUMNS)
            if c % 3 == 0:
                out.write("text %d %d label %d\n" % (r, c, i % 997))
                table.write("label %d" % (i % 997))
            else:
                out.write("number %d %d %r\n" % (r, c, i * 0.5))
                table.write("%r" % (i * 0.5))
            table.write("\n" if c == COLUMNS - 1 else ",")
    book = work / "book.xls"
    script = (
        "import xlwt\n"
        "b = xlwt.Workbook(); s = b.add_sheet('Bench'); d = xlwt.easyxf(num_format_str='M/D/YY')\n"
        "for i in range(%d):\n"
        "    r, c = divmod(i, %d)\n"
        "    if c %% 3 == 0: s.write(r, c, 'label %%d' %% (i %% 997))\n"
        "    elif c %% 3 == 1: s.write(r, c, 30000 + i %% 5000, d)\n"
        "    else: s.write(r, c, i * 0.5)\n"
        "b.save(%r)\n" % (CELLS, COLUMNS, str(book)))
    return sheet, csv, book, script


def row(name, ours, theirs):
    (t1, c1, m1, s1), (t2, c2, m2, s2) = ours, theirs
    flag = "" if s1 == 0 and s2 == 0 else "  (a command failed: status %d, %d)" % (s1, s2)
    print("%-22s %7.3f s %7.3f cpu %7.1f MB | %7.3f s %7.3f cpu %7.1f MB | time x%.1f cpu x%.1f memory x%.1f%s"
          % (name, t1, c1, m1, t2, c2, m2, t2 / t1 if t1 else 0, c2 / c1 if c1 else 0, m2 / m1 if m1 else 0,
             flag), flush=True)


def fixed(name, run):
    t, c, m, s = run
    print("%-22s %7.3f s %7.3f cpu %7.1f MB%s" % (name, t, c, m, "" if s == 0 else "  (status %d)" % s),
          flush=True)


def main():
    for tool in ("wsi-probe", "wsw-probe"):
        if not (BIN / tool).exists():
            print("sheets: %s is missing (build the release preset)" % (BIN / tool), file=sys.stderr)
            return 1
    work = Path(tempfile.mkdtemp(prefix="hvsheets-"))
    try:
        sheet, csv, book, xlwt_script = write_inputs(work)
        subprocess.run([PY, "-c", xlwt_script], check=True)
        one_book, one_sheet = work / "one.xls", work / "one.txt"
        subprocess.run([PY, "-c", "import xlwt\nb = xlwt.Workbook(); b.add_sheet('One').write(0, 0, 1.5)\n"
                        "b.save(%r)\n" % str(one_book)], check=True)
        one_sheet.write_text("title One\nrange 1 1\nnumber 0 0 1.5\n")
        lib = BUILD / "lib"
        probe_in = [str(BIN / "wsi-probe"), str(lib / "xlssheetimport.so")]
        probe_out = [str(BIN / "wsw-probe"), str(lib / "xlssheetexport.so")]
        print("%d cells (%.2f MB book, %.2f MB sheet text); ours | peer; ratios peer / ours"
              % (CELLS, book.stat().st_size / 1e6, sheet.stat().st_size / 1e6))
        fixed("one-cell import", measured(probe_in + [str(one_book), "--count"]))
        fixed("one-cell export", measured(probe_out + [str(one_sheet), str(work / "one-out.xls")]))
        ours = measured(probe_in + [str(book), "--count"])
        xlrd = measured([PY, "-c", "import xlrd,sys\nb=xlrd.open_workbook(sys.argv[1])\n"
                         "s=b.sheet_by_index(0)\nn=sum(1 for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r,c) != '')",
                         str(book)])
        row("import vs xlrd", ours, xlrd)
        soffice = shutil.which("soffice")
        if soffice:
            profile = ["-env:UserInstallation=file://%s" % (work / "lo-profile")]
            subprocess.run([soffice] + profile + ["--headless", "--convert-to", "csv", "--outdir", str(work / "warm"),
                            str(one_book)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            row("import vs soffice", ours, measured([soffice] + profile + ["--headless", "--convert-to", "csv",
                                                                            "--outdir", str(work), str(book)]))
        out = work / "out.xls"
        ours = measured(probe_out + [str(sheet), str(out)])
        theirs = measured([PY, "-c", xlwt_script.replace(str(book), str(work / "peer.xls"))])
        row("export vs xlwt", ours, theirs)
        if soffice:
            row("export vs soffice", ours, measured([soffice] + profile + [
                "--headless", "--convert-to", "xls:MS Excel 97", "--outdir", str(work / "lo"), str(csv)]))
        print("export file %.2f MB" % (out.stat().st_size / 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
