#!/usr/bin/python3
"""The update wizard's package download beside curl: a 100 MB signed package
served by the transfer tests' loopback HTTP server, fetched once by
`fetchpatch --headless --yes` (description, package, checks, start) and once
by `curl -s -o`, in this one call. Prints wall seconds, MB/s and peak memory
of each and the speed ratio ours / curl (the goal: at least 0.9, under 20 MB
peak). Needs curl for the peer. --runs N runs the pair N times, one after the
other, and keeps each side's fastest run (on a loaded machine)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("HV_BENCH_BUILD", ROOT / "build-release")).resolve()
FETCHPATCH = BUILD / "bin" / "fetchpatch"
SIGN = BUILD / "bin" / "fetchpatch-sign"
SERVER = ROOT / "host" / "testkit" / "net" / "httpserver.py"
SIZE = 100 * 1000 * 1000


def measured(argv, env=None):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status)


def write_package(path):
    # A shell script that ends at once, padded with comment lines to SIZE.
    head = b"#!/bin/sh\nexit 0\n"
    line = b"#" * 1023 + b"\n"
    with open(path, "wb") as f:
        f.write(head)
        left = SIZE - len(head)
        block = line * 1024
        while left >= len(block):
            f.write(block)
            left -= len(block)
        f.write(b"#" * left)


def main(runs=1):
    for program in (FETCHPATCH, SIGN):
        if not program.exists():
            sys.exit("%s is not built (cmake --build %s --target fetchpatch fetchpatch-sign)" % (program, BUILD))
    if shutil.which("curl") is None:
        sys.exit("curl is not installed")
    work = Path(tempfile.mkdtemp(prefix="fetchpatch-bench-"))
    server = None
    try:
        srv, app = work / "srv", work / "app"
        srv.mkdir()
        app.mkdir()
        write_package(srv / "upd.sh")
        subprocess.run([str(SIGN), "keygen", str(app / "FetchPatch")], check=True, stdout=subprocess.DEVNULL)
        server = subprocess.Popen(["/usr/bin/python3", str(SERVER), "--root", str(srv)], stdout=subprocess.PIPE,
                                  text=True)
        port = int(server.stdout.readline())
        base = "http://127.0.0.1:%d" % port
        (srv / "desc.ini").write_text("[Prod]\nOldVersions=1.0\nNewVersion=2.0\nURL=%s/files/upd.sh\n" % base)
        subprocess.run([str(SIGN), "sign", str(app / "FetchPatch.key"), str(srv / "desc.ini"), "Prod",
                        str(srv / "upd.sh")], check=True, stdout=subprocess.DEVNULL)
        (app / "FetchPatch.ini").write_text(
            "[Settings]\nProduct=Bench\nURL=%s/files/desc.ini\nCurrentVersion=1.0\nCfgSection=Prod\n"
            "InstallDir=%s\n" % (base, app))
        env = dict(os.environ)
        for v in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(v, None)
        ours = theirs = None
        for _ in range(runs):
            (app / "upd.sh").unlink(missing_ok=True)
            run = measured([str(FETCHPATCH), "-i", str(app / "FetchPatch.ini"), "--headless", "--yes"], env)
            if run[2] != 0 or not (app / "upd.sh").exists():
                print("fetchpatch failed (exit %d)" % run[2])
                return 1
            ours = run if ours is None or run[0] < ours[0] else ours
            run = measured(["curl", "-s", "-o", str(work / "curl.out"), base + "/files/upd.sh"], env)
            theirs = run if theirs is None or run[0] < theirs[0] else theirs
        mb = SIZE / 1e6
        print("| program | seconds | MB/s | peak MB |")
        print("|---|---|---|---|")
        print("| fetchpatch --headless --yes | %.2f | %.0f | %.1f |" % (ours[0], mb / ours[0], ours[1]))
        print("| curl -s -o | %.2f | %.0f | %.1f |" % (theirs[0], mb / theirs[0], theirs[1]))
        print("speed ours / curl: %.2f" % (theirs[0] / ours[0]))
        return 0
    finally:
        if server:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--runs" and sys.argv[2].isdigit() and int(sys.argv[2]) > 0:
        sys.exit(main(int(sys.argv[2])))
    if len(sys.argv) != 1:
        sys.exit("usage: run.py [--runs N]")
    sys.exit(main())
