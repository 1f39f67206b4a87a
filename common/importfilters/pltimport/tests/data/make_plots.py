#!/usr/bin/env python3
"""Writes the plot-call files the pltimport tests read: one drawing in the
text encoding (drawing.plt) and the same drawing in the binary encoding
(drawing_binary.plt), from the published command set: moves, draws, pens,
a symbol set, symbols, a scale and a translation. Values are chosen to be
exact in 32-bit floats, so both encodings give the same objects.

Usage: make_plots.py OUTDIR [--big PAIRS] (--big writes big.plt, one
polyline of that many coordinate pairs in the binary encoding, for the
bench)."""
import os
import struct
import sys

DRAWING = [
    ("SP", 2),
    ("MA", 1.0, 1.0),
    ("PA", 3.0, 1.0),
    ("PA", 3.0, 2.5),
    ("SP", 5),
    ("MA", 0.0, 0.0),
    ("PA", 1.0, 0.0),
    ("PA", 1.0, 1.0),
    ("PA", 0.0, 0.0),
    ("SS", "SCRIPTS"),
    ("PS", 0.5, 0.25, 0.125, 30.0, "Grid 'A'"),
    ("SC", 2.0, 0.5),
    ("TR", 1.0, 1.0),
    ("SP", 3),
    ("MA", 0.0, 0.0),
    ("PA", 4.0, 4.0),
    ("FL", 1),
    ("SS", "NOSUCH"),
    ("PS", 1.0, 2.0, 0.25, 0.0, ""),
]


def text_line(cmd):
    op, *args = cmd
    if op == "SS":
        return "SS '%s'" % args[0]
    if op == "PS":
        return "PS %r, %r, %r, %r, '%s'" % (args[0], args[1], args[2], args[3],
                                             args[4].replace("'", "''"))
    return " ".join([op] + [("%d" % a) if isinstance(a, int) else repr(a) for a in args])


def binary_command(cmd):
    op, *args = cmd
    codes = {"PA": 1, "MA": 2, "TR": 3, "PS": 4, "SC": 5, "SS": 6, "SP": 7, "FL": 8}
    out = bytes([codes[op]])
    if op in ("PA", "MA", "TR", "SC"):
        out += struct.pack("<ff", *args)
    elif op == "PS":
        text = args[4].encode()
        out += struct.pack("<ffff", *args[:4]) + bytes([len(text)]) + text
    elif op == "SS":
        name = args[0].encode()
        out += bytes([len(name)]) + name
    else:
        out += bytes([args[0]])
    return out


def binary_file(commands):
    return b"102758".ljust(256, b"\0") + b"".join(binary_command(c) for c in commands)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if len(sys.argv) == 4 and sys.argv[2] == "--big":
        pairs = int(sys.argv[3])
        cmds = [("MA", 0.0, 0.0)] + [("PA", float(i % 1000), float(i // 1000)) for i in range(pairs)]
        with open(os.path.join(folder, "big.plt"), "wb") as f:
            f.write(binary_file(cmds))
        return
    with open(os.path.join(folder, "drawing.plt"), "w", newline="\r\n") as f:
        f.write("\n".join(text_line(c) for c in DRAWING) + "\n")
    with open(os.path.join(folder, "drawing_binary.plt"), "wb") as f:
        f.write(binary_file(DRAWING))


if __name__ == "__main__":
    main()
