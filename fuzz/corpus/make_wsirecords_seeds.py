#!/usr/bin/python3
"""Makes the seeds of the wsirecords target, in the byte form the target
decodes into script lines of the test import filter. Run by hand from this
folder:

    ./make_wsirecords_seeds.py

An integer is one byte naming an edge value of the target's table (20 + its
index gives the value itself) or 0xC0 and up followed by four raw bytes; a
text is a length byte and the bytes; a value one byte naming a text."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EDGES = [0, 1, 2, 3, 7, -1, -2, 255, 256, 1000, 65535, 999999990, 999999995, 999999999,
         1000000000, 1000000001, 2**31 - 1, -2**31, 2**31, -2**40]
KINDS = "BPNTEISFR"


def integer(v):
    if v in EDGES:
        return bytes([20 + EDGES.index(v)])
    return b"\xc0" + struct.pack(">i", v)


def text(t):
    data = t.encode()
    assert len(data) < 0xF0
    return bytes([len(data)]) + data


def long_text(data, n):
    # 0xF0 + k stands for 256 + 4k bytes
    k = (n - 256) // 4
    return bytes([0xF0 + k]) + (data * n)[:256 + 4 * k]


def record(kind, *parts):
    return bytes([KINDS.index(kind)]) + b"".join(parts)


def ints(*values):
    return b"".join(integer(v) for v in values)


def save(name, data):
    with open(os.path.join(HERE, "wsirecords", name), "wb") as f:
        f.write(data)


os.makedirs(os.path.join(HERE, "wsirecords"), exist_ok=True)
save("cells.bin", ints(0, 0) + record("B", ints(1000)) + record("N", ints(0, 0), b"\x01") +
     record("T", ints(1, 2), text("hello")) + record("E", ints(3, 0)) +
     record("S", ints(1, 2, 3, 0, 0, 2, 2)) + record("R", ints(1)))
save("edges.bin", ints(999999995, 999999990) + record("N", ints(3, 9), b"\x02") +
     record("T", ints(999999999, 1000000000), text("past")) + record("E", ints(-1, 7)) +
     record("P", ints(2**31 - 1)) + record("S", ints(3, 999999999, -1, -1, 0, 1000000000, 2**31 - 1)))
save("formats.bin", ints(0, 0) +
     record("F", ints(0x1F8F, 2, 1, 12, 300, 1, 2, 4, 255, -1), text("#,##0.00"), text("Arial"), ints(200, 0x17)) +
     record("F", ints(0x100, 0, 3, 0, 0, 0, 0, 0, 0, 0), long_text(b"0", 300), text("x"), ints(0, 0)) +
     record("F", ints(0x0804, -1, -1, 2**31 - 1, -2**31, 5, 255, 3, 0, 0), text("General"),
            long_text(b"F", 260), ints(2**31 - 1, 0xFFFF)) +
     record("N", ints(0, 0), b"\x06"))
save("items.bin", ints(7, 7) + record("I", ints(2), long_text(b"T", 256)) + record("I", ints(1), text("")) +
     record("B", ints(-1)) + record("R", ints(4)))
