#!/usr/bin/python3
"""Turns `ogrinfo -al` output (stdin) into the objects an importer should
deliver, one line each, tab-separated:

    feature N
    attr NAME TYPE VALUE        (the feature's attributes; (null) stays as is)
    point X Y                   (one point object)
    curve X,Y X,Y ...           (one curve object)
    area X,Y ...|X,Y ...        (one area; its contours separated by |)

Points of a multipoint, lines of a multilinestring each become an object of
their own; the polygons of a multipolygon become the contours of one area.
Only x and y are kept."""
import re
import sys

GEOMETRY = re.compile(r"^\s+(POINT|LINESTRING|POLYGON|MULTIPOINT|MULTILINESTRING|MULTIPOLYGON)"
                      r"(?:\s+(ZM|Z|M))?\s*(.*)$")
ATTRIBUTE = re.compile(r"^\s+(\S+) \(([^)]+)\) = (.*)$")


def dimensions(flag):
    return 2 + (1 if flag and "Z" in flag else 0) + (1 if flag and "M" in flag else 0)


def tuples(text, dims):
    out = []
    for item in text.split(","):
        values = item.replace("(", " ").replace(")", " ").split()
        if values:
            assert len(values) == dims, (text, dims)
            out.append("%s,%s" % (values[0], values[1]))
    return out


def groups(text, depth):
    """The innermost parenthesised lists at the given depth."""
    found, level, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch == "(":
            level += 1
            if level == depth:
                start = i + 1
        elif ch == ")":
            if level == depth:
                found.append(text[start:i])
            level -= 1
    return found


def objects(kind, flag, body):
    dims = dimensions(flag)
    if body.strip() == "EMPTY":
        return []
    if kind == "POINT":
        return ["point\t" + "\t".join(tuples(body, dims)[0].split(","))]
    if kind == "MULTIPOINT":
        return ["point\t" + "\t".join(p.split(",")) for p in tuples(body, dims)]
    if kind == "LINESTRING":
        return ["curve\t" + " ".join(tuples(body, dims))]
    if kind == "MULTILINESTRING":
        return ["curve\t" + " ".join(tuples(g, dims)) for g in groups(body, 2)]
    if kind == "POLYGON":
        return ["area\t" + "|".join(" ".join(tuples(g, dims)) for g in groups(body, 2))]
    if kind == "MULTIPOLYGON":
        return ["area\t" + "|".join(" ".join(tuples(g, dims)) for g in groups(body, 3))]
    raise ValueError(kind)


def main():
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line.startswith("OGRFeature("):
            print("feature\t" + line.split(":")[-1])
            continue
        m = GEOMETRY.match(line)
        if m:
            for o in objects(m.group(1), m.group(2), m.group(3)):
                print(o)
            continue
        m = ATTRIBUTE.match(line)
        if m and m.group(1) != "Style":
            print("attr\t%s\t%s\t%s" % m.groups())


main()
