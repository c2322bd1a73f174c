#!/usr/bin/env python3
"""Writes leona_off_earth.bin: the quick start's (319) Leona event of 2023
December 12 (from quickstart_warnings.bin) with its shadow's axis moved three
Earth radii north (the constant of the path's z series), so that its central
line never meets the ground: an event a station plan has no path for.

  leona_off_earth.py quickstart_warnings.bin leona_off_earth.bin
"""
import struct
import sys

EARTH_RADII_AU = 3 * 6378.137 / 149597870.691


def main():
    data = open(sys.argv[1], "rb").read()
    length, = struct.unpack_from("<i", data, 4)
    at = 8 + length
    version, count = struct.unpack_from("<ii", data, at)
    header = data[:at]
    at += 8
    for _ in range(count):
        start = at
        number, name_length = struct.unpack_from("<ii", data, at)
        at += 8 + name_length + 9 * 8 + 1 + 4 + 2
        degree, = struct.unpack_from("<h", data, at)
        cheb = at + 2
        at = cheb + 3 * (degree + 1) * 8 + 3 * 8 + 4 + 9 * 8
        if version >= 2:
            extra, = struct.unpack_from("<H", data, at)
            at += 2 + extra
        if number != 319:
            continue
        record = bytearray(data[start:at])
        z0 = cheb - start + 2 * (degree + 1) * 8
        value, = struct.unpack_from("<d", record, z0)
        # Coefficient 0 stands halved in the sum.
        struct.pack_into("<d", record, z0, value + 2 * EARTH_RADII_AU)
        with open(sys.argv[2], "wb") as f:
            f.write(header + struct.pack("<ii", version, 1) + bytes(record))
        return
    sys.exit("no event of (319) in " + sys.argv[1])


main()
