#!/usr/bin/python3
"""Re-lays a JPL DE binary ephemeris in the layout of DE430 and later.

Usage:
  tools/relayout_de.py INPUT OUTPUT [--byte-order little|big] [--constants N]

DE430 and later files carry more than 400 constants (the names past the 400th
follow the header's fixed part, before the 14th and 15th coefficient triples)
and two more series per record: the lunar mantle's angular velocity (three
components) and TT - TDB (one). This tool writes the planets of an older file
(DE405, say, from tools/de405_to_jpl.py) in that layout, so that a reader of
the new layout is tested without a download: the constants grow to N (default
420) with filler constants FIL001 ..., the asteroid masses MA0001, MA0002 and
MA0004 moved past the 400th; the mantle and TT - TDB series are appended to
every record (zeros: the planets are the input's, bit for bit).
"""
import argparse
import struct
import sys

FIXED_END = 2856
NAMES_IN_FIXED_PART = 400
MANTLE = (10, 4)   # coefficients, sub-intervals; three components
TT_TDB = (13, 8)   # one component
MOVED = ("MA0001", "MA0002", "MA0004")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--byte-order", choices=["little", "big"], default="little")
    parser.add_argument("--constants", type=int, default=420)
    args = parser.parse_args()

    data = open(args.input, "rb").read()
    if len(data) < FIXED_END:
        sys.exit("relayout_de: %s is shorter than a DE header" % args.input)
    src = "<"
    ncon = struct.unpack_from("<i", data, 2676)[0]
    if not 0 <= ncon <= 1000:
        src = ">"
        ncon = struct.unpack_from(">i", data, 2676)[0]
    if not 0 < ncon <= NAMES_IN_FIXED_PART:
        sys.exit("relayout_de: %s is not an old-layout DE file (%d constants)" % (args.input, ncon))
    titles = data[:252]
    names = [data[252 + 6 * i:258 + 6 * i].decode("ascii") for i in range(ncon)]
    start, end, span = struct.unpack_from(src + "3d", data, 2652)
    au, emrat = struct.unpack_from(src + "2d", data, 2680)
    triples = [struct.unpack_from(src + "3i", data, 2696 + 12 * i) for i in range(12)]
    de_number = struct.unpack_from(src + "i", data, 2840)[0]
    librations = struct.unpack_from(src + "3i", data, 2844)
    old_doubles = 2
    for i, (first, coefficients, subintervals) in enumerate(triples + [librations]):
        components = 2 if i == 11 else 3
        if coefficients:
            old_doubles = max(old_doubles, first - 1 + coefficients * components * subintervals)
    record_bytes = 8 * old_doubles
    values = list(struct.unpack_from(src + "%dd" % ncon, data, record_bytes))
    constants = [(n, v) for n, v in zip(names, values) if n.strip() not in MOVED]
    moved = [(n, v) for n, v in zip(names, values) if n.strip() in MOVED]
    count = max(args.constants, NAMES_IN_FIXED_PART + 1 + len(moved))
    k = 1
    while len(constants) + len(moved) < count:
        constants.append(("FIL%03d" % k, float(k)))
        k += 1
    constants += moved

    mantle = (old_doubles + 1,) + MANTLE
    tt_tdb = (mantle[0] + 3 * MANTLE[0] * MANTLE[1],) + TT_TDB
    new_doubles = tt_tdb[0] - 1 + TT_TDB[0] * TT_TDB[1]
    new_bytes = 8 * new_doubles
    if 8 * len(constants) > new_bytes:
        sys.exit("relayout_de: %d constants do not fit a record" % len(constants))

    e = "<" if args.byte_order == "little" else ">"
    header = bytearray(titles)
    all_names = [n.ljust(6)[:6].encode("ascii") for n, _ in constants]
    header += b"".join(all_names[:NAMES_IN_FIXED_PART]).ljust(6 * NAMES_IN_FIXED_PART)
    header += struct.pack(e + "3d", start, end, span)
    header += struct.pack(e + "i", len(constants))
    header += struct.pack(e + "2d", au, emrat)
    for t in triples:
        header += struct.pack(e + "3i", *t)
    header += struct.pack(e + "i", de_number)
    header += struct.pack(e + "3i", *librations)
    assert len(header) == FIXED_END
    header += b"".join(all_names[NAMES_IN_FIXED_PART:])
    header += struct.pack(e + "3i", *mantle) + struct.pack(e + "3i", *tt_tdb)
    if len(header) > new_bytes:
        sys.exit("relayout_de: the header does not fit a record")

    records = (len(data) - 2 * record_bytes) // record_bytes
    with open(args.output, "wb") as out:
        out.write(bytes(header).ljust(new_bytes, b"\0"))
        out.write(struct.pack(e + "%dd" % len(constants), *[v for _, v in constants])
                  .ljust(new_bytes, b"\0"))
        for r in range(records):
            offset = (2 + r) * record_bytes
            doubles = struct.unpack_from(src + "%dd" % old_doubles, data, offset)
            doubles += (0.0,) * (new_doubles - old_doubles)
            out.write(struct.pack(e + "%dd" % new_doubles, *doubles))
    print("relayout_de: wrote %s: %d records of %d doubles, %d constants, 15 series, %s-endian"
          % (args.output, records, new_doubles, len(constants), args.byte_order))


if __name__ == "__main__":
    main()
