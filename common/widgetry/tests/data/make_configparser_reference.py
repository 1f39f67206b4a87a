#!/usr/bin/env python3
"""Reads exported.ini, the attribute file widgetry's tests export, with
Python's configparser and writes every entry as "section|key|value" to
exported.configparser.txt. Keys keep their case. configparser reads an entry
with an empty key (an unnamed colour) but calls it a parsing error; such
lines follow as "error|line N|text". Run from this folder."""
import configparser

parser = configparser.RawConfigParser(delimiters=("=",), comment_prefixes=(";",), strict=False,
                                      interpolation=None)
parser.optionxform = str
errors = []
try:
    parser.read("exported.ini", encoding="utf-8")
except configparser.ParsingError as e:
    errors = e.errors
with open("exported.configparser.txt", "w", encoding="utf-8", newline="\n") as out:
    for section in parser.sections():
        for key, value in parser.items(section):
            out.write(f"{section}|{key}|{value}\n")
    for line, text in errors:
        out.write(f"error|line {line}|{text.strip()}\n")
