#!/usr/bin/env python3
"""Converts KStars' Hipparcos-derived star list (Debian package kstars-data) into
the binary star catalog Tycho2.dat: 27-byte little-endian records.

Usage:
  tools/stars_to_tycho2.py OUTPUT [--input FILE] [--first N] [--region RA1 RA2 DEC1 DEC2]

Record: int32 (RA - 180 deg) in 1e-7 deg, float32 pmRA in arcsec/yr of the
coordinate, int32 Dec in 1e-7 deg, float32 pmDec in arcsec/yr, int16 parallax in
0.1 mas, int16 V magnitude in hundredths, int16 B magnitude (V + B-V) in
hundredths, uint8 catalogue id, int32 star number.

The source gives J2000 positions, the proper motion in right ascension as a great
circle rate (mu_alpha* in mas/yr, divided here by cos Dec to get the rate of the
coordinate), pmDec in mas/yr and the parallax in mas. It carries no catalogue
numbers, so every star gets catalogue id 0 ("UNKNOWN" in the program's output) and
as its number the 1-based index of its line among the data lines of the source
file: star n is the n-th line of /usr/share/kstars/stars.dat that is not a comment.
--first keeps the first N data lines (the brightest stars); --region keeps the
stars with RA1 <= RA < RA2 and DEC1 <= Dec < DEC2 (degrees); --numbers keeps the
listed star numbers (for test fixtures).

Beside OUTPUT (its extension replaced by .names: Tycho2.dat -> Tycho2.names) it
writes what the source knows of each star's identity, for the reports: a text
table, one star a line, tab-separated: catalogue id, star number, Henry Draper
number (0: none), Bayer designation (genitive, "alp Ori") and common name
("Betelgeuse"), the last two possibly empty. The names come from stars.dat
itself; the HD numbers from KStars' binary star files (namedstars.dat and
unnamedstars.dat beside it, the records that Henry-Draper.idx indexes), matched
to the star by position within 1 arcsecond. Only stars with something to say
are listed.
"""
import argparse
import math
import os
import struct
import sys

DEFAULT_INPUT = "/usr/share/kstars/stars.dat"
CATALOGUE_ID = 0
RECORD = struct.Struct("<ifif hhhBi".replace(" ", ""))
assert RECORD.size == 27


def parse(line):
    """(ra_deg, dec_deg, pmra_mas_great_circle, pmdec_mas, plx_mas, v, bv) of a data line."""
    ra = int(line[0:2]) * 15.0 + int(line[2:4]) / 4.0 + float(line[4:9]) / 240.0
    sign = -1.0 if line[10] == "-" else 1.0
    dec = sign * (int(line[11:13]) + int(line[13:15]) / 60.0 + float(line[15:19]) / 3600.0)
    return (ra, dec, float(line[20:29]), float(line[29:38]), float(line[38:45]),
            float(line[45:51]), float(line[51:56]))


def names_path(output):
    root, extension = os.path.splitext(output)
    if extension == ".tmp":  # make-data.sh writes Tycho2.dat.tmp, then renames it
        root, extension = os.path.splitext(root)
        return root + ".names.tmp"
    return root + ".names"


def read_hd_numbers(folder):
    """{(round(ra arcsec), round(dec arcsec)): HD} from KStars' binary star files."""
    found = {}
    for name in ("namedstars.dat", "unnamedstars.dat"):
        try:
            data = open(os.path.join(folder, name), "rb").read()
        except OSError:
            continue
        # Header: 124 bytes of text, the byte-order mark, the version, the field
        # descriptors (16 bytes each), then the trixel index (12 bytes an entry);
        # each entry gives the offset and count of its 32-byte records.
        if len(data) < 131 or data[124:126] != b"SK":
            continue
        fields = struct.unpack_from("<H", data, 127)[0]
        offset = 129 + 16 * fields
        trixels = struct.unpack_from("<I", data, offset)[0]
        offset += 4
        for k in range(trixels):
            _, start, count = struct.unpack_from("<III", data, offset + 12 * k)
            for r in range(count):
                at = start + 32 * r
                if at + 32 > len(data):
                    break
                ra, dec, _, _, _, hd = struct.unpack_from("<iiiiii", data, at)
                if hd > 0:
                    key = (round(ra / 1e6 * 15.0 * 3600.0), round(dec / 1e5 * 3600.0))
                    found[key] = hd
    return found


HIPPARCOS_EPOCH_YEARS_BEFORE_J2000 = 8.75  # the binary files' positions are at J1991.25


def find_hd(hd_numbers, ra_deg, dec_deg, pmra_mas, pmdec_mas):
    cos_dec = math.cos(math.radians(dec_deg))
    back = HIPPARCOS_EPOCH_YEARS_BEFORE_J2000 / 3600000.0
    places = [(ra_deg, dec_deg)]
    if cos_dec > 1e-9:
        places.append((ra_deg - pmra_mas * back / cos_dec, dec_deg - pmdec_mas * back))
    for ra, dec in places:
        ra_s, dec_s = round(ra * 3600.0), round(dec * 3600.0)
        for dra in (0, -1, 1):
            for ddec in (0, -1, 1):
                hd = hd_numbers.get((ra_s + dra, dec_s + ddec))
                if hd is not None:
                    return hd
    return 0


def identity(line):
    """(Bayer designation, common name) from the text after the first comma."""
    parts = line.rstrip("\r\n").split(",")
    bayer = parts[1].strip() if len(parts) > 1 else ""
    name = parts[2].strip() if len(parts) > 2 else ""
    return bayer, name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--input", default=DEFAULT_INPUT)
    parser.add_argument("--first", type=int, default=None)
    parser.add_argument("--region", type=float, nargs=4, default=None)
    parser.add_argument("--numbers", default=None)
    args = parser.parse_args()
    wanted = None if args.numbers is None else {int(n) for n in args.numbers.split(",")}

    hd_numbers = read_hd_numbers(os.path.dirname(args.input))
    written = skipped = named = 0
    names = open(names_path(args.output), "w", encoding="utf-8")
    names.write("# catalogue\tnumber\tHD\tBayer\tname\n")
    try:
        source = open(args.input, encoding="latin-1")
    except OSError as error:
        sys.exit("stars_to_tycho2: cannot read %s: %s" % (args.input, error))
    with source, open(args.output, "wb") as out:
        number = 0
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            number += 1
            if args.first is not None and number > args.first:
                break
            if wanted is not None and number not in wanted:
                continue
            try:
                ra, dec, pmra, pmdec, plx, v, bv = parse(line)
            except (ValueError, IndexError):
                skipped += 1
                continue
            if args.region is not None:
                ra1, ra2, dec1, dec2 = args.region
                if not (ra1 <= ra < ra2 and dec1 <= dec < dec2):
                    continue
            cos_dec = math.cos(math.radians(dec))
            pm_ra_coordinate = pmra / 1000.0 / cos_dec if cos_dec > 1e-9 else 0.0
            out.write(RECORD.pack(
                int(round((ra - 180.0) * 1e7)), pm_ra_coordinate,
                int(round(dec * 1e7)), pmdec / 1000.0,
                max(-32768, min(32767, int(round(plx * 10.0)))),
                int(round(v * 100.0)), int(round((v + bv) * 100.0)),
                CATALOGUE_ID, number))
            written += 1
            bayer, name = identity(line)
            hd = find_hd(hd_numbers, ra, dec, pmra, pmdec)
            if hd or bayer or name:
                names.write("%d\t%d\t%d\t%s\t%s\n" % (CATALOGUE_ID, number, hd, bayer, name))
                named += 1
    names.close()
    print("stars_to_tycho2: wrote %s: %d stars; skipped %d unreadable lines; %d stars "
          "with an HD number or a name in %s"
          % (args.output, written, skipped, named, names_path(args.output)))


if __name__ == "__main__":
    main()
