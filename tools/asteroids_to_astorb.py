#!/usr/bin/env python3
"""Converts KStars' asteroid list (JSON from JPL's small-body database, Debian
package kstars-data) into astorb.dat lines of the Lowell fixed-column layout.

Usage:
  tools/asteroids_to_astorb.py OUTPUT [--input FILE] [--uncertainty ARCSEC]
                               [--numbers N,N,...] [--crlf]

Each numbered asteroid becomes one 268-byte line (269 with --crlf), sorted by
number: number, name, H, G, diameter, the osculating elements (epoch, M, w, node,
i, e, a) and, since the source has no ephemeris uncertainty, --uncertainty
arcseconds (default 0.1) in the current, peak and greatest uncertainty columns.
A missing slope G is written as 0.15, the usual default; a missing diameter is
left blank (the program then derives it from H). Columns the source lacks (orbit
computer, colour, codes, arc, observations) are filled with neutral values.
Unnumbered objects and those without elements are skipped and counted.
--numbers keeps only the listed asteroid numbers (for test excerpts).
"""
import argparse
import json
import re
import sys

DEFAULT_INPUT = "/usr/share/kstars/asteroids.dat"
LINE_LENGTH = 267  # without the line end
ELEMENTS = ["epoch_mjd", "ma", "w", "om", "i", "e", "a"]


def calendar_from_mjd(mjd):
    """Gregorian date of an integer MJD (0h)."""
    jd = int(mjd) + 2400001
    a = jd + 32044
    b = (4 * a + 3) // 146097
    c = a - 146097 * b // 4
    d = (4 * c + 3) // 1461
    e = c - 1461 * d // 4
    m = (5 * e + 2) // 153
    day = e - (153 * m + 2) // 5 + 1
    month = m + 3 - 12 * (m // 10)
    year = 100 * b + d - 4800 + m // 10
    return year, month, day


def put(line, offset, text):
    line[offset:offset + len(text)] = text


def field(value, width, fmt):
    text = fmt % value
    if len(text) > width:
        raise ValueError("%r does not fit %d columns" % (text, width))
    return text.rjust(width)


def astorb_line(number, name, h, g, diameter, elements, uncertainty):
    epoch, m, w, node, inc, ecc, a = elements
    year, month, day = calendar_from_mjd(epoch)
    date = "%04d%02d%02d" % (year, month, day)
    line = [" "] * LINE_LENGTH
    put(line, 0, field(number, 6, "%d"))
    put(line, 7, name[:18].ljust(18))
    put(line, 26, "JPL SBDB".ljust(15))
    if h is not None:
        put(line, 42, field(h, 5, "%.2f"))
    put(line, 48, field(g if g is not None else 0.15, 5, "%.2f"))
    if diameter is not None:
        put(line, 59, field(diameter, 5, "%.1f" if diameter < 1000 else "%.0f"))
    for k in range(6):
        put(line, 70 + 4 * k, field(0, 4, "%d"))
    put(line, 95, field(0, 5, "%d"))
    put(line, 100, field(0, 5, "%d"))
    put(line, 106, date)
    put(line, 115, field(m, 10, "%.6f"))
    put(line, 126, field(w, 10, "%.6f"))
    put(line, 137, field(node, 10, "%.6f"))
    put(line, 147, field(inc, 10, "%.6f"))
    put(line, 158, field(ecc, 10, "%.8f"))
    put(line, 169, field(a, 12, "%.8f"))
    put(line, 182, date)
    put(line, 191, field(uncertainty, 7, "%.2f"))
    put(line, 199, field(0.0, 8, "%.2f"))
    for offset in (208, 225, 242, 259):
        put(line, offset, date)
    for offset in (217, 234, 251):
        put(line, offset, field(uncertainty, 7, "%.2f"))
    return "".join(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--input", default=DEFAULT_INPUT)
    parser.add_argument("--uncertainty", type=float, default=0.1,
                        help="current ephemeris uncertainty written for every asteroid, arcsec")
    parser.add_argument("--numbers", default=None)
    parser.add_argument("--crlf", action="store_true")
    args = parser.parse_args()
    wanted = None if args.numbers is None else {int(n) for n in args.numbers.split(",")}

    try:
        with open(args.input) as f:
            source = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit("asteroids_to_astorb: cannot read %s: %s" % (args.input, error))
    names = source["fields"]
    asteroids, unnumbered, incomplete = [], 0, 0
    for row in source["data"]:
        record = dict(zip(names, row))
        match = re.match(r"\s*(\d+)\s+(.*?)\s*$", record["full_name"] or "")
        if not match:
            unnumbered += 1
            continue
        number, label = int(match.group(1)), match.group(2)
        # "Ceres (A801 AA)" -> "Ceres"; an unnamed "(1990 AB)" keeps its designation.
        name = re.sub(r"\s*\(.*\)$", "", label) or label.strip("()")
        try:
            elements = [float(record[k]) for k in ELEMENTS]
        except (TypeError, ValueError):
            incomplete += 1
            continue
        if elements[0] != int(elements[0]) or not 0 <= elements[5] < 1 or not 0 < elements[6] < 1000:
            incomplete += 1
            continue

        def number_or_none(key):
            try:
                return float(record[key])
            except (TypeError, ValueError):
                return None
        asteroids.append((number, name, number_or_none("H"), number_or_none("G"),
                          number_or_none("diameter"), elements))

    asteroids.sort(key=lambda a: a[0])
    if wanted is not None:
        asteroids = [a for a in asteroids if a[0] in wanted]
    end = "\r\n" if args.crlf else "\n"
    with open(args.output, "w", newline="") as out:
        for number, name, h, g, diameter, elements in asteroids:
            out.write(astorb_line(number, name, h, g, diameter, elements, args.uncertainty) + end)
    print("asteroids_to_astorb: wrote %s: %d asteroids; skipped %d unnumbered and %d without "
          "usable elements" % (args.output, len(asteroids), unnumbered, incomplete))


if __name__ == "__main__":
    main()
