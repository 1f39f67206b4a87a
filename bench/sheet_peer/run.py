#!/usr/bin/python3
"""The worksheet engine and window beside headless LibreOffice, in one call:

  - bench/sheetgrid's engine figures (build-release/bench/sheetgrid_bench)
    beside the same work done in a headless office through python3-uno, on
    sheets of 1e5 x 10 and 1000 x 1000 cells: entering 1e6 numbers and 1e6
    texts (the office's fastest road, one setDataArray of the whole range,
    with its undo locked as ours records none), 100 rows and then 10
    columns inserted and deleted at the front, a full clear undone, redone
    and undone again, and 1e6 numbers formatted with "#,##0.00",
    "0.00E+00", a date and the general format (the office has no call that
    formats without writing, so its figure is a CSV export "as shown" of the
    formatted range into memory-backed /dev/shm: an upper bound);
  - `hvhost sheet convert` of a 1e6-cell CSV (1e5 rows, 10 columns of
    numbers with a column of texts in every four) to CSV beside `soffice --headless --convert-to csv`,
    and `hvhost sheet show` of it beside `soffice --convert-to png`, whole
    commands with their peak memory.

Prints one row a pair: ours, the office's, office / ours (above 1: ours is
faster) and the goal. Needs libreoffice-calc(-nogui) and python3-uno."""
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
HVHOST = BUILD / "bin" / "hvhost"
GBENCH = BUILD / "bench" / "sheetgrid_bench"
SHAPES = [(100000, 10), (1000, 1000)]
FORMATS = [("#,##0.00", "#,##0.00"), ("0.00E+00", "0.00E+00"), ("m/d/yyyy", "M/D/YYYY"), ("general", "General")]
CSV_ROWS, CSV_COLUMNS = 100000, 10
REPEATS = 3


# The roads' sheet writer makes the CSV, and their measuring runs the commands.
_found = importlib.util.spec_from_file_location("roads_run", ROOT / "bench" / "roads_peer" / "run.py")
roads = importlib.util.module_from_spec(_found)
_found.loader.exec_module(roads)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


# ---- ours ----

def ours_engine():
    """Medians of sheetgrid_bench's wall times in ms, by benchmark name."""
    out = subprocess.run([str(GBENCH), "--benchmark_format=json", "--benchmark_repetitions=%d" % REPEATS,
                          "--benchmark_filter=BM_(Enter|InsertDelete|ClearUndo|FormatMillion)"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            times[b["run_name"]] = b["real_time"] * scale
    return times


# ---- the office through python3-uno ----

class Office:
    def __init__(self, work):
        import uno  # noqa: F401  (python3-uno, /usr/bin/python3)
        self.pipe = "hvsheetbench%d" % os.getpid()
        profile = work / "uno-profile"
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
             "-env:UserInstallation=" + profile.as_uri(), "--accept=pipe,name=%s;urp;" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(240):
            try:
                self.context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                time.sleep(0.5)
        else:
            raise RuntimeError("the office did not answer")
        self.desktop = self.context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", self.context)

    @staticmethod
    def prop(name, value):
        import uno
        p = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        p.Name, p.Value = name, value
        return p

    def new_sheet(self):
        doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                (self.prop("Hidden", True),))
        return doc, doc.Sheets.getByIndex(0)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def timed(action):
    start = time.perf_counter()
    action()
    return (time.perf_counter() - start) * 1000.0


def peer_engine(office, work):
    """The office's times in ms, by the names of our benchmarks."""
    times = {}
    for index, (rows, columns) in enumerate(SHAPES):
        numbers = tuple(tuple(r * 0.5 + c for c in range(columns)) for r in range(rows))
        texts = tuple(tuple("t%d" % (r + c) for c in range(columns)) for r in range(rows))
        for name, data in (("BM_EnterNumbers", numbers), ("BM_EnterTexts", texts)):
            runs = []
            for _ in range(REPEATS):
                doc, sheet = office.new_sheet()
                doc.UndoManager.lock()
                area = sheet.getCellRangeByPosition(0, 0, columns - 1, rows - 1)
                runs.append(timed(lambda: area.setDataArray(data)))
                doc.UndoManager.unlock()
                doc.close(True)
            times["%s/%d" % (name, index)] = median(runs)
        doc, sheet = office.new_sheet()
        doc.UndoManager.lock()
        sheet.getCellRangeByPosition(0, 0, columns - 1, rows - 1).setDataArray(numbers)
        doc.UndoManager.unlock()

        def insert_delete():
            sheet.Rows.insertByIndex(0, 100)
            sheet.Rows.removeByIndex(0, 100)
            sheet.Columns.insertByIndex(0, 10)
            sheet.Columns.removeByIndex(0, 10)
        times["BM_InsertDeleteFront/%d" % index] = median([timed(insert_delete) for _ in range(REPEATS)])
        # Values, dates, texts, formulas and hard formats: a clear of
        # values and formats.
        everything = sheet.getCellRangeByPosition(0, 0, columns - 1, rows - 1)

        def clear_undo_redo():
            everything.clearContents(1 | 2 | 4 | 16 | 32)
            doc.UndoManager.undo()
            doc.UndoManager.redo()
            doc.UndoManager.undo()
        times["BM_ClearUndoRedo/%d" % index] = median([timed(clear_undo_redo) for _ in range(REPEATS)])
        doc.close(True)
    import uno
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    locale.Language, locale.Country = "en", "US"
    values = tuple(tuple(40000.0 + (r * 1000 + c) * 0.37 for c in range(1000)) for r in range(1000))
    for index, (_, code) in enumerate(FORMATS):
        doc, sheet = office.new_sheet()
        doc.UndoManager.lock()
        area = sheet.getCellRangeByPosition(0, 0, 999, 999)
        area.setDataArray(values)
        key = doc.NumberFormats.queryKey(code, locale, False)
        if key < 0:
            key = doc.NumberFormats.addNew(code, locale)
        area.NumberFormat = key
        target = (Path("/dev/shm") if Path("/dev/shm").is_dir() else work) / ("hvsheet-%d.csv" % os.getpid())
        shown = (office.prop("FilterName", "Text - txt - csv (StarCalc)"),
                 office.prop("FilterOptions", "44,34,76,1,,1033,false,true,true"))
        runs = [timed(lambda: doc.storeToURL(target.as_uri(), shown)) for _ in range(REPEATS)]
        target.unlink(missing_ok=True)
        times["BM_FormatMillion/%d" % index] = median(runs)
        doc.close(True)
    return times


# ---- whole commands ----

def commands(work):
    big = work / "big.csv"
    roads.write_sheet(big, CSV_ROWS, CSV_COLUMNS)
    ours, peer = work / "ours", work / "peer"
    ours.mkdir()
    peer.mkdir()
    office = ["soffice", "--headless", "--norestore", "-env:UserInstallation=" + (work / "cli-profile").as_uri()]
    # A first start makes the office's profile, outside the figures.
    subprocess.run(office + ["--terminate_after_init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = [
        ("convert 1e6-cell csv", 3.0, [str(HVHOST), "sheet", "convert", str(big), str(ours / "big.csv")],
         office + ["--convert-to", "csv", "--outdir", str(peer), str(big)]),
        ("show 1e6-cell csv as png", 3.0, [str(HVHOST), "sheet", "show", str(big), str(ours / "big.png")],
         office + ["--convert-to", "png", "--outdir", str(peer), str(big)]),
    ]
    results = []
    for name, goal, mine, theirs in rows:
        results.append((name, goal, roads.measured(mine, work), roads.measured(theirs, work)))
    return results


def main():
    for needed in (HVHOST, GBENCH):
        if not needed.exists():
            print("sheet: %s is missing (build the release preset)" % needed, file=sys.stderr)
            return 1
    if shutil.which("soffice") is None:
        print("sheet: soffice is not installed (libreoffice-calc-nogui, python3-uno)", file=sys.stderr)
        return 1
    work = Path(tempfile.mkdtemp(prefix="hvsheet-"))
    try:
        # The whole commands run first: a child's peak memory counts the
        # parent's pages it forked with, and the engine pairs below make this
        # process large.
        whole = commands(work)
        ours = ours_engine()
        office = Office(work)
        try:
            theirs = peer_engine(office, work)
        finally:
            office.close()
        print("engine (ms, medians of %d)      ours     office   office/ours  goal" % REPEATS)
        goals = {"BM_EnterNumbers": 5, "BM_EnterTexts": 5, "BM_InsertDeleteFront": 2, "BM_ClearUndoRedo": 2,
                 "BM_FormatMillion": 3}
        for name in sorted(theirs, key=lambda n: (list(goals).index(n.split("/")[0]), n)):
            base, arg = name.split("/")
            label = FORMATS[int(arg)][0] if base == "BM_FormatMillion" else "%dx%d" % SHAPES[int(arg)]
            mine, peer = ours.get(name), theirs[name]
            goal = goals[base]
            ratio = peer / mine if mine else 0.0
            print("%-22s %-10s %9.1f %9.1f %9.2f %6s%s" % (base[3:], label, mine or 0.0, peer, ratio, "%dx" % goal,
                                                         "" if ratio >= goal else "  (missed)"), flush=True)
        print("commands                  ours s   ours MB | office s  office MB | time x  memory x  goal")
        for name, goal, (t1, m1, s1), (t2, m2, s2) in whole:
            flag = "" if s1 == 0 and s2 == 0 else "  (a command failed: status %d, %d)" % (s1, s2)
            print("%-24s %7.2f %9.1f | %8.2f %9.1f | %6.2f %8.2f  %dx%s" % (
                name, t1, m1, t2, m2, t2 / t1 if t1 else 0, m2 / m1 if m1 else 0, goal, flag), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
