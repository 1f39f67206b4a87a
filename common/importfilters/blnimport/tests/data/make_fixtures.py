#!/usr/bin/env python3
"""Writes the BLN fixtures: records of every kind with their blanking
flags and names, point lines that are missing or short, and the hostile
variants. Run from this folder; the files are committed beside it."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FILES = {
    "drawing.bln": (
        '5,0,"My Lake"\n0,0\n10,0\n10,10\n0,10\n0,0\n'
        "3 1 Road A\r\n0 0\r\n1 1\r\n2 0\r\n"
        "1\n5 5\n"
        "2,1\n0 0 extra\n1 1\n"
        "0\n9 9\n"
    ),
    "missing_point.bln": "3,1,Cut\n0 0\n1 1\n",
    "short_point.bln": "2,1,Short\n0 0\n5\n",
}

HOSTILE = {
    "count_beyond": "2000000000,1,Big\n0 0\n1 1\n",
    "long_name": "2,1," + "N" * 300 + "\n0 0\n1 1\n",
}


def main():
    for name, text in FILES.items():
        with open(os.path.join(HERE, name), "w", newline="") as f:
            f.write(text)
    os.makedirs(os.path.join(HERE, "hostile"), exist_ok=True)
    for name, text in HOSTILE.items():
        with open(os.path.join(HERE, "hostile", name + ".bln"), "w", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main()
