#!/usr/bin/env python3
"""Writes an excerpt of Stellarium's default star catalog (Debian's stellarium-data)
for the tests: the zone files keep their headers and zone tables, with only the
chosen stars in their zones; the side files keep the chosen stars' lines.

Usage: tools/make-stellarium-excerpt.py OUT_FOLDER
  OUT_FOLDER/stars/default/   stars_0_0v0_8.cat (the chosen HIP stars), stars_3_1v0_4.cat
                              (the first star of the first zones), hip_pm.dat,
                              hip_plx_err.dat, wds_hip_part.dat, cross-id.dat, name.fab
  OUT_FOLDER/skycultures/western/star_names.fab
"""
import os
import struct
import sys

SOURCE = "/usr/share/stellarium"
# Betelgeuse, Sirius, Vega, alpha Centauri A (a double).
HIP = {27989, 32349, 91262, 71683}
LEVEL3_STARS = 3


def excerpt_zone_file(name, out, keep):
    data = open(os.path.join(SOURCE, "stars/default", name), "rb").read()
    magic, kind, major, minor, level = struct.unpack_from("<5I", data, 0)
    zones = 20 * 4 ** level
    sizes = struct.unpack_from("<%dI" % zones, data, 32)
    record = 28 if kind == 0 else 10
    offset = 32 + 4 * zones
    kept_sizes, kept = [], []
    for zone, size in enumerate(sizes):
        stars = [data[offset + record * k:offset + record * (k + 1)] for k in range(size)]
        offset += record * size
        chosen = [s for k, s in enumerate(stars) if keep(zone, k, s)]
        kept_sizes.append(len(chosen))
        kept.extend(chosen)
    with open(os.path.join(out, name), "wb") as f:
        f.write(data[:32])
        f.write(struct.pack("<%dI" % zones, *kept_sizes))
        f.write(b"".join(kept))


def excerpt_lines(relative, out_path, separator):
    with open(os.path.join(SOURCE, relative), encoding="utf-8") as f, \
            open(out_path, "w", encoding="utf-8") as o:
        for line in f:
            head = line.split(separator)[0].strip()
            if line.startswith("#") or (head.isdigit() and int(head) in HIP):
                o.write(line)


def main():
    out = sys.argv[1]
    stars = os.path.join(out, "stars/default")
    culture = os.path.join(out, "skycultures/western")
    os.makedirs(stars, exist_ok=True)
    os.makedirs(culture, exist_ok=True)
    excerpt_zone_file("stars_0_0v0_8.cat", stars,
                      lambda z, k, s: struct.unpack_from("<I", s, 0)[0] & 0xFFFFFF in HIP)
    excerpt_zone_file("stars_3_1v0_4.cat", stars, lambda z, k, s: z < LEVEL3_STARS and k == 0)
    for name in ("hip_pm.dat", "hip_plx_err.dat", "wds_hip_part.dat", "cross-id.dat"):
        excerpt_lines("stars/default/" + name, os.path.join(stars, name), "\t")
    excerpt_lines("stars/default/name.fab", os.path.join(stars, "name.fab"), "|")
    excerpt_lines("skycultures/western/star_names.fab", os.path.join(culture, "star_names.fab"), "|")


main()
