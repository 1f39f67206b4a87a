#!/usr/bin/env python3
"""Reference dates for the serial-date tests, from Python's datetime.

Serial n counts days from 1 January 1900 = 1, with the spreadsheet's own
29 February 1900 as day 60; from day 61 on a serial is the Gregorian date
30 December 1899 + n days. The fraction is the time of day. Serial 60 has no
Python date and is left out. Each row: the serial (as a C double literal),
year, month, day, hour, minute, second, and the text "m/d/yyyy h:mm:ss".

    /usr/bin/python3 make_dates.py > dates.csv
"""
import datetime
import random

EDGES = [1, 2, 31, 32, 59, 61, 365, 366, 367, 1462, 36525, 36526, 36585, 36586, 36950,
         43890, 43891, 73108, 73109, 73110, 73415, 109574, 2958465]


def moment(days, seconds):
    base = datetime.datetime(1899, 12, 31) if days < 60 else datetime.datetime(1899, 12, 30)
    return base + datetime.timedelta(days=days, seconds=seconds)


def row(days, seconds):
    serial = days + seconds / 86400.0
    t = moment(days, seconds)
    text = f"{t.month}/{t.day}/{t.year} {t.hour}:{t.minute:02d}:{t.second:02d}"
    return f"{serial!r},{t.year},{t.month},{t.day},{t.hour},{t.minute},{t.second},{text}"


def main():
    rng = random.Random(20240611)
    print("serial,year,month,day,hour,minute,second,text")
    for d in EDGES:
        print(row(d, 0))
        print(row(d, 86399))
    for _ in range(400):
        d = rng.randint(1, 2958465)
        if d == 60:
            continue
        print(row(d, rng.randint(0, 86399)))


if __name__ == "__main__":
    main()
