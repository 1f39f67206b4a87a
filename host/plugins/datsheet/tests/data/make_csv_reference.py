#!/usr/bin/python3
"""Writes csv_reference.txt: delimited-text inputs and the cells an
independent reader, Python's csv module (the excel dialect, and excel with a
tab as delimiter), finds in them, so the import tests need no Python. Run
from this folder.

The reader gives fields only; a field becomes a cell by the worksheet's
rules, applied here on their own:
  - an empty field is an empty cell;
  - a field whose whole text is a decimal number (optional sign, digits with
    an optional point, optional exponent; ASCII digits only) is a number when
    float() gives a finite value that is not a nonzero number gone to zero;
  - anything else is text, with CR LF inside quoted fields read as LF.
The text is read as UTF-8 with an optional byte-order mark (utf-8-sig).

One case a block:
  case NAME
  # the input as a Python bytes literal, for the reader of this file
  subtype 4 (comma-separated) | 3 (tab-separated)
  input HEX                     the bytes
  cell ROW COLUMN empty | number REPR | text HEX
  end
"""
import csv
import io
import math
import re

NUMBER = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")

CASES = [
    # name, sub-type, input
    ("plain rows", 4, b"a,b,c\n1,2,3\n"),
    ("crlf lines", 4, b"a,b\r\n1,2\r\n"),
    ("lone cr lines", 4, b"a,b\r1,2\r"),
    ("final line without break", 4, b"x,y\n7,8"),
    ("byte-order mark skipped", 4, b"\xef\xbb\xbfname,value\nn,1\n"),
    ("empty fields", 4, b",a,,b,\n,,\n"),
    ("blank lines keep their rows", 4, b"a\n\n\nb\n"),
    ("quoted separator", 4, b'"a,b",c\n'),
    ("doubled quotes", 4, b'"say ""hi""",x\n'),
    ("quoted line breaks", 4, b'"two\nlines","crlf\r\ninside",z\n'),
    ("quoted empty field", 4, b'"",x\n'),
    ("quote inside an unquoted field", 4, b'5" pipe,a"b\n'),
    ("text after a closing quote", 4, b'"ab"c,"x" y\n'),
    ("spaces are kept", 4, b' a , b ,  \n'),
    ("quoted numbers are numbers", 4, b'"12","-3.5"\n'),
    ("numbers", 4, b"0,-0,+5,1.5E3,.5,5.,007,-2.5e-7,1e308,5e-324,123456789012345678901\n"),
    ("not numbers", 4, b"0x1A,inf,nan,1e999,-1e999,2e-324,1e,1e+,.,+,1.2.3,1_000,12 , 12,1 2,e5\n"),
    ("unicode digits are text", 4, "١٢,１２\n".encode()),
    ("utf-8 texts", 4, "Grüße,北京,😀\n".encode()),
    ("ragged rows", 4, b"a\nb,c,d\ne,f\n"),
    ("only separators", 4, b",\n"),
    ("unterminated quote keeps the rest", 4, b'a,"bc\nd,e\n'),
    ("unterminated after doubled quote", 4, b'"a""'),
    ("semicolons are text in csv", 4, b"a;b;c\n1;2\n"),
    ("tabs are text in csv", 4, b"a\tb,c\n"),
    ("tab rows", 3, b"a\tb\tc\n1\t2.5\t-3\n"),
    ("tab empty fields", 3, b"\ta\t\n"),
    ("tab quoted", 3, b'"x\ty"\t"q""q"\t"l\nm"\n'),
    ("commas are text in tab text", 3, b"1,5\t2\n"),
    ("tab crlf and final line", 3, b"a\tb\r\nc\td"),
]


def cell_lines(row, column, field):
    if field == "":
        return "cell %d %d empty" % (row, column)
    if NUMBER.fullmatch(field):
        mantissa = re.split("[eE]", field)[0]
        value = float(field)
        if math.isfinite(value) and not (value == 0 and re.search("[1-9]", mantissa)):
            return "cell %d %d number %r" % (row, column, value)
    text = field.replace("\r\n", "\n")
    return "cell %d %d text %s" % (row, column, text.encode().hex())


def main():
    with open("csv_reference.txt", "w", encoding="ascii", newline="\n") as out:
        out.write("# Written by make_csv_reference.py from Python's csv module; do not edit.\n")
        for name, subtype, data in CASES:
            text = data.decode("utf-8-sig")
            delimiter = "," if subtype == 4 else "\t"
            rows = csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)
            out.write("case %s\n# %r\nsubtype %d\ninput %s\n" % (name, data, subtype, data.hex()))
            for r, fields in enumerate(rows):
                for c, field in enumerate(fields):
                    out.write(cell_lines(r, c, field) + "\n")
            out.write("end\n")


if __name__ == "__main__":
    main()
