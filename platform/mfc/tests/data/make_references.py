#!/usr/bin/env python3
"""Makes the reference files of the framework-class tests.

ole_dates.txt: dates and times with their day numbers counted from
30 December 1899 (python's datetime arithmetic), the fraction being the
time of day, which runs forward from the day also before that date.

archive_bytes.txt: the bytes of archive records (python's struct, little-
endian), one record a line: a name, then the bytes in hex.

Run from this folder: python3 make_references.py
"""
import datetime
import struct

EPOCH = datetime.datetime(1899, 12, 30)

DATES = [
    (2024, 2, 29, 13, 45, 30),
    (1899, 12, 30, 0, 0, 0),
    (1899, 12, 30, 12, 0, 0),
    (1899, 12, 29, 6, 0, 0),
    (1899, 12, 28, 18, 0, 0),
    (1900, 1, 1, 0, 0, 0),
    (1900, 2, 28, 23, 59, 59),
    (1900, 3, 1, 0, 0, 1),
    (1970, 1, 1, 0, 0, 0),
    (2000, 2, 29, 0, 0, 0),
    (2000, 12, 31, 23, 59, 59),
    (100, 1, 1, 0, 0, 0),
    (1601, 1, 1, 12, 30, 45),
    (1752, 9, 14, 8, 15, 0),
    (9999, 12, 31, 23, 59, 59),
]


def ole_date(y, mo, d, h, mi, s):
    when = datetime.datetime(y, mo, d, h, mi, s)
    days = (when.date() - EPOCH.date()).days
    time = (h * 3600 + mi * 60 + s) / 86400.0
    return days - time if days < 0 else days + time


def prefix(n):
    if n < 0xFF:
        return struct.pack('<B', n)
    if n < 0xFFFE:
        return struct.pack('<BH', 0xFF, n)
    return struct.pack('<BHI', 0xFF, 0xFFFF, n)


def count(n):
    if n < 0xFFFF:
        return struct.pack('<H', n)
    return struct.pack('<HI', 0xFFFF, n)


def records():
    yield 'mixed', (struct.pack('<BhHiIqQfd?', 0x81, -2, 0xBEEF, -123456, 0xDEADBEEF, -(1 << 40), 1 << 63,
                                1.5, -0.25, True) + prefix(3) + b'abc' + prefix(0))
    for n in (0, 254, 255, 65533, 65534, 70000):
        yield 'prefix%d' % n, prefix(n)
    for n in (0, 0xFFFE, 0xFFFF, 0x10000):
        yield 'count%d' % n, count(n)
    # A string array: count, then each string with its prefix.
    words = ['grid', '', '\u7b49\u503c\u7ebf'.encode('utf-8')]
    body = count(len(words))
    for w in words:
        raw = w if isinstance(w, bytes) else w.encode('utf-8')
        body += prefix(len(raw)) + raw
    yield 'strings', body


def main():
    with open('ole_dates.txt', 'w') as out:
        out.write('# year month day hour minute second day-number (make_references.py)\n')
        for fields in DATES:
            out.write('%d %d %d %d %d %d %.10f\n' % (fields + (ole_date(*fields),)))
    with open('archive_bytes.txt', 'w') as out:
        out.write('# name hex-bytes (make_references.py)\n')
        for name, data in records():
            out.write('%s %s\n' % (name, data.hex() or '-'))


if __name__ == '__main__':
    main()
