#!/usr/bin/python3
"""Converts Debian's casacore DE405 table into a JPL DE binary ephemeris file.

Usage:
  tools/de405_to_jpl.py OUTPUT [--from-mjd MJD] [--to-mjd MJD] [--byte-order little|big]
                               [--table DIR]

The table (package casacore-data-jpl-de405, read with python3-casacore) holds one
row per 32-day record: MJD, the record's first day, and x, its Chebyshev
coefficients in the published DE405 layout without the two leading Julian dates.
The output has the JPL layout: a header record (title lines, constant names,
start, end and span, AU, EMRAT, the coefficient-layout triples, the DE number),
a record of constant values, then one 1018-double record per 32 days, each
beginning with its Julian-date range. --from-mjd/--to-mjd keep the records that
overlap that range (all by default).
"""
import argparse
import struct
import sys

DEFAULT_TABLE = "/usr/share/casacore/data/ephemerides/DE405"

# DE405 layout: (first double counted from 1, coefficients per component, sub-intervals)
# for Mercury .. Pluto, the Moon, the Sun, nutations; then lunar librations.
TRIPLES = [(3, 14, 4), (171, 10, 2), (231, 13, 2), (309, 11, 1), (342, 8, 1),
           (366, 7, 1), (387, 6, 1), (405, 6, 1), (423, 6, 1), (441, 13, 8),
           (753, 11, 2), (819, 10, 4)]
LIBRATIONS = (899, 10, 4)
RECORD_DOUBLES = 1018
RECORD_BYTES = 8 * RECORD_DOUBLES
MAX_CONSTANTS = 400
# Keywords the casacore table adds that are not constants of the ephemeris.
NOT_CONSTANTS = {"MJD0", "dMJD"}
MJD_TO_JD = 2400000.5


def calendar(jd):
    """Calendar text of a Julian date at 0h, for the title lines."""
    a = int(jd + 0.5)
    b = int((a - 1867216.25) / 36524.25)
    a += 1 + b - b // 4
    c = a + 1524
    d = int((c - 122.1) / 365.25)
    e = int(365.25 * d)
    f = int((c - e) / 30.6001)
    day = c - e - int(30.6001 * f)
    month = f - 1 if f < 14 else f - 13
    year = d - 4716 if month > 2 else d - 4715
    months = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
    return "%04d %s %02d 00:00:00" % (year, months[month - 1], day)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--from-mjd", type=float, default=None)
    parser.add_argument("--to-mjd", type=float, default=None)
    parser.add_argument("--byte-order", choices=["little", "big"], default="little")
    parser.add_argument("--table", default=DEFAULT_TABLE)
    args = parser.parse_args()

    try:
        import casacore.tables as ct
    except ImportError:
        sys.exit("de405_to_jpl: python3-casacore is not installed (apt-get install python3-casacore)")
    try:
        table = ct.table(args.table, ack=False)
    except Exception as error:  # casacore raises RuntimeError for a missing table
        sys.exit("de405_to_jpl: cannot open %s: %s" % (args.table, error))

    keywords = table.getkeywords()
    span = float(keywords["dMJD"])
    mjds = table.getcol("MJD")
    rows = [i for i, mjd in enumerate(mjds)
            if (args.from_mjd is None or mjd + span > args.from_mjd)
            and (args.to_mjd is None or mjd <= args.to_mjd)]
    if not rows:
        sys.exit("de405_to_jpl: no record in the requested range")
    for a, b in zip(rows, rows[1:]):
        if mjds[b] - mjds[a] != span:
            sys.exit("de405_to_jpl: records are not contiguous at MJD %s" % mjds[b])

    constants = [(name, float(value)) for name, value in keywords.items()
                 if name not in NOT_CONSTANTS and len(name) <= 6
                 and isinstance(value, (int, float)) and not isinstance(value, bool)]
    constants = constants[:MAX_CONSTANTS]
    names = {name: value for name, value in constants}
    de_number = int(names.get("DENUM", 405))
    start_jd = mjds[rows[0]] + MJD_TO_JD
    end_jd = mjds[rows[-1]] + span + MJD_TO_JD

    e = "<" if args.byte_order == "little" else ">"
    titles = ["JPL Planetary Ephemeris DE%d/LE%d" % (de_number, de_number),
              "Start Epoch: JED= %11.1f %s" % (start_jd, calendar(start_jd)),
              "Final Epoch: JED= %11.1f %s" % (end_jd, calendar(end_jd))]
    header = b"".join(t.ljust(84).encode("ascii") for t in titles)
    header += b"".join(n.ljust(6).encode("ascii") for n, _ in constants).ljust(6 * MAX_CONSTANTS)
    header += struct.pack(e + "3d", start_jd, end_jd, span)
    header += struct.pack(e + "i", len(constants))
    header += struct.pack(e + "2d", names["AU"], names["EMRAT"])
    for triple in TRIPLES:
        header += struct.pack(e + "3i", *triple)
    header += struct.pack(e + "i", de_number)
    header += struct.pack(e + "3i", *LIBRATIONS)
    assert len(header) == 2856
    values = struct.pack(e + "%dd" % len(constants), *[v for _, v in constants])

    with open(args.output, "wb") as out:
        out.write(header.ljust(RECORD_BYTES, b"\0"))
        out.write(values.ljust(RECORD_BYTES, b"\0"))
        for i in rows:
            coefficients = table.getcell("x", i)[:RECORD_DOUBLES - 2]
            mjd = float(mjds[i])
            out.write(struct.pack(e + "2d", mjd + MJD_TO_JD, mjd + span + MJD_TO_JD))
            out.write(struct.pack(e + "%dd" % len(coefficients), *coefficients))
    print("de405_to_jpl: wrote %s: %d records, JD %.1f to %.1f, %s-endian"
          % (args.output, len(rows), start_jd, end_jd, args.byte_order))


if __name__ == "__main__":
    main()
