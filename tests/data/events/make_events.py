#!/usr/bin/env python3
"""Writes the small events files of the tests, from the published record layout
(an implementation of the format independent of the program's writer).

  three.bin            3 events of December 2023, in date order
  three_reversed.bin   the same records in reverse order (what reading and
                       writing back gives)
  second_only.bin      only the event of 2023 December 10 (a one-day range)
  empty.bin            a header with no records
  *_v2.bin             the same as version 2 writes them (each record followed by
                       uint16 E and E bytes: uint8 uncertainty source, float32 B - V),
                       from version-1 records: source 0 (unknown), B - V NaN
  three_v2.bin         version 2 with sources and colours, the last record with four
                       bytes more than this version knows (E = 9), which readers skip
  three_v2_reversed.bin  what reading and writing it back gives (E = 5 each)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
# The program that wrote them, as the goldens have it: the tests put in the
# running version (umtest::ReadGolden).
PROGRAM = b"Umbracast @VERSION@"


def mjd(year, month, day, hours=0.0):
    # Gregorian calendar to MJD, for dates after 1582.
    if month <= 2:
        year -= 1
        month += 12
    b = year // 400 - year // 100 + year // 4
    return 365 * year - 679004 + b + int(30.6001 * (month + 1)) + day + hours / 24.0


def record(number, name, begin, end, degree=11, central=1):
    name = name.encode("ascii")
    out = struct.pack("<ii", number, len(name)) + name
    # Diameter, EphemerisUncertainty, ObservationEpoch, M, W, O, I, E, A
    out += struct.pack("<9d", 939.4 / number, 1e-6 * number, 59800.0, 0.1 * number, 1.2, 2.3,
                       0.18, 0.0785, 2.77)
    out += struct.pack("<Bih", 1, 1000 + number, 850 + number)
    out += struct.pack("<h", degree)
    for axis in range(3):
        out += struct.pack("<%dd" % (degree + 1),
                           *[(axis + 1) * 0.5 ** k * (-1) ** k for k in range(degree + 1)])
    out += struct.pack("<3d", 69.2, begin, end)
    out += struct.pack("<i", central)
    # Duration, StarRA, StarDec, MoonPhase, SunDist, MoonDist, AstMag, Drop, PathUncertainty
    out += struct.pack("<9d", 12.5, 1.1, 0.45, 37.5, 2.0, 1.5, 11.25, 0.75, 25.0)
    assert len(out) == 477 + len(name) + 8 * 3 * (degree - 11)
    return out


def header(count, version=1):
    return (struct.pack("<Ii", 0x0F0F0F0F, len(PROGRAM)) + PROGRAM +
            struct.pack("<ii", version, count))


def extension(source=0, b_minus_v=float("nan"), later=b""):
    return struct.pack("<HBf", 5 + len(later), source, b_minus_v) + later


def write(name, records, version=1):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header(len(records), version) + b"".join(records))


events = [
    record(1, "Ceres             ", mjd(2023, 12, 3, 4.0), mjd(2023, 12, 3, 4.1)),
    record(2, "Pallas            ", mjd(2023, 12, 10, 23.95), mjd(2023, 12, 11, 0.05)),
    record(433, "Eros              ", mjd(2023, 12, 20, 12.0), mjd(2023, 12, 20, 12.02),
           degree=0, central=0),
]
write("three.bin", events)
write("three_reversed.bin", events[::-1])
write("second_only.bin", events[1:2])
write("empty.bin", [])

# Version 2: what the writer makes of version-1 records.
write("three_reversed_v2.bin", [r + extension() for r in events[::-1]], 2)
write("second_only_v2.bin", [events[1] + extension()], 2)
write("empty_v2.bin", [], 2)
# Version 2 with what it adds: catalog, orbit update, placeholder; B - V 0.5, unknown, 1.62.
known = [extension(1, 0.5), extension(2), extension(3, 1.62)]
write("three_v2.bin", [events[0] + known[0], events[1] + known[1],
                       events[2] + extension(3, 1.62, b"\x01\x02\x03\x04")], 2)
write("three_v2_reversed.bin", [events[2] + known[2], events[1] + known[1], events[0] + known[0]], 2)
