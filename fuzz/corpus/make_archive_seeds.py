#!/usr/bin/python3
"""Makes the seed files of the archive fuzz target (ArchiveTarget.cpp): each
record is a byte choosing what is read, then that thing in the archive's
little-endian layout. Run by hand from this folder:

    ./make_archive_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def prefix(n):
    if n < 0xFF:
        return struct.pack('<B', n)
    if n < 0xFFFE:
        return struct.pack('<BH', 0xFF, n)
    return struct.pack('<BHI', 0xFF, 0xFFFF, n)


def count(n):
    return struct.pack('<H', n) if n < 0xFFFF else struct.pack('<HI', 0xFFFF, n)


def string(raw):
    return prefix(len(raw)) + raw


def utf16(text):
    units = text.encode('utf-16-le')
    return b'\xff\xfe\xff' + prefix(len(units) // 2) + units


SEEDS = {
    'string': b'\x00' + string(b'contour'),
    'long_string': b'\x00' + string(b'z' * 300),
    'cp936_string': b'\x00' + string('\u7b49\u503c\u7ebf'.encode('gbk')),
    'utf16_string': b'\x00' + utf16('\u4e2d\u6587'),
    'string_array': b'\x01' + count(3) + string(b'a') + string(b'') + string(b'grid'),
    'number_array': b'\x02' + count(4) + struct.pack('<4I', 1, 2, 3, 0xFFFFFFFF),
    'string_map': b'\x03' + count(2) + string(b'k1') + string(b'v1') + string(b'k2') + string(b'v2'),
    'string_list': b'\x04' + count(2) + string(b'first') + string(b'second'),
    'lines': b'\x05first line\r\n\x05second\n',
    'numbers': b'\x06' + struct.pack('<idH', -5, 2.5, 7),
    'block': b'\x07' + count(5) + b'12345',
    'mixed': (b'\x00' + string(b'name') + b'\x02' + count(1) + struct.pack('<I', 9) + b'\x06' +
              struct.pack('<idH', 1, -1.0, 2) + b'\x07' + count(0)),
}


def main():
    folder = os.path.join(HERE, 'archive')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + '.bin'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
