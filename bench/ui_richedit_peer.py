#!/usr/bin/env python3
"""The rich edit's report load beside pandoc: the 10 MB of text that
ui_richedit_bench appends in 127-character pieces and streams out as RTF,
converted to RTF by pandoc (Debian package pandoc) from a file. Prints both
times and the ratio pandoc / rich edit (above 1: the rich edit is faster).

  bench/ui_richedit_peer.py [BUILD_DIR]   (default build-release)
"""
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TOTAL = 10 << 20
PIECE = 127


def piece(n):
    text = f"Node {n}\tz = {n * 37 % 1000}.25\testimate ok"
    return (text + " " * PIECE)[: PIECE - 1] + "\n"


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build-release"
    bench = build / "bench" / "ui_richedit_bench"
    if not bench.exists():
        sys.exit(f"{bench} is missing: build the release preset first")
    if shutil.which("pandoc") is None:
        sys.exit("pandoc is not installed (apt-get install pandoc)")
    out = subprocess.run([str(bench), "--benchmark_filter=AppendAndStreamRtf", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    ours = json.loads(out)["benchmarks"][0]["real_time"] / 1000.0
    with tempfile.TemporaryDirectory() as tmp:
        source = Path(tmp) / "report.txt"
        with open(source, "w") as f:
            n = done = 0
            while done < TOTAL:
                f.write(piece(n))
                n += 1
                done += PIECE
        start = time.monotonic()
        subprocess.run(["pandoc", "-f", "commonmark", "-t", "rtf", "-s", "-o", str(Path(tmp) / "report.rtf"),
                        str(source)], check=True)
        theirs = time.monotonic() - start
    print(f"rich edit append + RTF: {ours:8.3f} s")
    print(f"pandoc text -> RTF:     {theirs:8.3f} s")
    print(f"ratio pandoc / rich edit: {theirs / ours:6.1f}")


if __name__ == "__main__":
    main()
