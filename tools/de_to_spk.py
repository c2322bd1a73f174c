#!/usr/bin/python3
"""Writes the bodies of a JPL DE binary ephemeris as an SPK kernel (NAIF DAF).

Usage:
  tools/de_to_spk.py INPUT OUTPUT [--byte-order little|big]

The kernel holds what JPL's planetary kernels (de440s.bsp) hold, as type 2
segments (Chebyshev position): Mercury .. Pluto (barycentres 1-9) and the Sun
(10) relative to the Solar System barycentre (0), the Earth-Moon barycentre (3),
and the Moon (301) and the Earth (399) relative to it. The DE file's series are
copied, one SPK record per sub-interval (the Moon's and the Earth's scaled from
the file's geocentric Moon by the Earth/Moon mass ratio), so that the kernel
gives the file's bodies to the last bits of the arithmetic. Little-endian
("LTL-IEEE") unless asked; the input may be either (tools/de405_to_jpl.py
writes one from Debian's DE405).
"""
import argparse
import struct
import sys

FTPSTR = b"FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP"
RECORD = 1024
WORDS = RECORD // 8


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--byte-order", choices=["little", "big"], default="little")
    args = parser.parse_args()
    e = "<" if args.byte_order == "little" else ">"

    data = open(args.input, "rb").read()
    order = "<"
    ncon = struct.unpack_from("<i", data, 2676)[0]
    if not 0 <= ncon <= 1000:
        order = ">"
    start, end, span = struct.unpack_from(order + "3d", data, 2652)
    emrat = struct.unpack_from(order + "d", data, 2688)[0]
    triples = [struct.unpack_from(order + "3i", data, 2696 + 12 * i) for i in range(12)]
    librations = struct.unpack_from(order + "3i", data, 2844)
    doubles = 2
    for i, (first, n, sub) in enumerate(triples + [librations]):
        if n:
            doubles = max(doubles, first - 1 + n * (2 if i == 11 else 3) * sub)
    record_bytes = 8 * doubles
    records = (len(data) - 2 * record_bytes) // record_bytes
    if records < 1:
        sys.exit("de_to_spk: %s holds no data record" % args.input)
    j2000 = 2451545.0
    et0 = (start - j2000) * 86400.0
    et1 = et0 + records * span * 86400.0

    def series(entry, scale=1.0):
        """The SPK records (MID, RADIUS, x, y, z coefficients) of a DE entry."""
        first, n, sub = triples[entry]
        out = []
        interval = span * 86400.0 / sub
        for r in range(records):
            rec = struct.unpack_from(order + "%dd" % doubles, data, (2 + r) * record_bytes)
            t0 = (rec[0] - j2000) * 86400.0
            for k in range(sub):
                block = rec[first - 1 + k * 3 * n: first - 1 + (k + 1) * 3 * n]
                mid = t0 + (k + 0.5) * interval
                out.append([mid, interval / 2] + [c * scale for c in block])
        return out, interval, 2 + 3 * n

    # (target, centre, DE entry, scale)
    bodies = [(1, 0, 0, 1.0), (2, 0, 1, 1.0), (3, 0, 2, 1.0), (4, 0, 3, 1.0), (5, 0, 4, 1.0),
              (6, 0, 5, 1.0), (7, 0, 6, 1.0), (8, 0, 7, 1.0), (9, 0, 8, 1.0), (10, 0, 10, 1.0),
              (301, 3, 9, emrat / (1.0 + emrat)), (399, 3, 9, -1.0 / (1.0 + emrat))]
    segments = []
    address = 3 * WORDS + 1  # the file record, one summary record, one name record
    payload = bytearray()
    for target, centre, entry, scale in bodies:
        recs, interval, rsize = series(entry, scale)
        words = []
        for rec in recs:
            words.extend(rec)
        words.extend([et0, interval, float(rsize), float(len(recs))])
        begin = address
        address += len(words)
        segments.append((et0, et1, target, centre, 1, 2, begin, address - 1))
        payload += struct.pack(e + "%dd" % len(words), *words)

    file_record = bytearray(RECORD)
    file_record[0:8] = b"DAF/SPK "
    struct.pack_into(e + "ii", file_record, 8, 2, 6)
    file_record[16:76] = b"umbracast de_to_spk".ljust(60)
    struct.pack_into(e + "iii", file_record, 76, 2, 2, address)
    file_record[88:96] = b"LTL-IEEE" if e == "<" else b"BIG-IEEE"
    file_record[699:699 + len(FTPSTR)] = FTPSTR
    summary = bytearray(RECORD)
    struct.pack_into(e + "3d", summary, 0, 0.0, 0.0, float(len(segments)))
    for k, (f, l, target, centre, frame, kind, begin, last) in enumerate(segments):
        struct.pack_into(e + "2d6i", summary, 24 + 40 * k, f, l, target, centre, frame, kind,
                         begin, last)
    names = bytearray(b" " * RECORD)
    for k, (_, _, target, centre, _, _, _, _) in enumerate(segments):
        text = ("DE %d from %d" % (target, centre)).encode("ascii").ljust(40)
        names[40 * k:40 * k + 40] = text
    with open(args.output, "wb") as out:
        out.write(file_record)
        out.write(summary)
        out.write(names)
        out.write(payload)
        tail = len(payload) % RECORD
        if tail:
            out.write(bytes(RECORD - tail))
    print("de_to_spk: wrote %s: %d segments, JD %.1f to %.1f"
          % (args.output, len(segments), start, start + records * span))


if __name__ == "__main__":
    main()
