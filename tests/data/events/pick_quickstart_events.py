#!/usr/bin/env python3
"""Copies chosen events of the quick start's events file into a small one, from
the published record layout (docs/file-formats.md), the header's program marked
as the goldens have it.

  quickstart_warnings.bin  (319) Leona on Betelgeuse (a cool supergiant), (919)
                           Ilsebill and (38600) 1999 XR213 (the Moon 99% lit 14
                           deg away) of December 2023:
      pick_quickstart_events.py output/quickstart/events-2023-12.bin \\
          quickstart_warnings.bin 319 38600 919
"""
import struct
import sys

PROGRAM = b"Umbracast @VERSION@"


def records(data):
    length, = struct.unpack_from("<i", data, 4)
    at = 8 + length
    version, count = struct.unpack_from("<ii", data, at)
    at += 8
    out = []
    for _ in range(count):
        start = at
        number, name_length = struct.unpack_from("<ii", data, at)
        at += 8 + name_length + 9 * 8 + 1 + 4 + 2
        degree, = struct.unpack_from("<h", data, at)
        at += 2 + 3 * (degree + 1) * 8 + 3 * 8 + 4 + 9 * 8
        if version >= 2:
            extra, = struct.unpack_from("<H", data, at)
            at += 2 + extra
        out.append((number, data[start:at]))
    return version, out


def main():
    source, target = sys.argv[1], sys.argv[2]
    keep = {int(n) for n in sys.argv[3:]}
    version, found = records(open(source, "rb").read())
    chosen = [r for n, r in found if n in keep]
    header = struct.pack("<Ii", 0x0F0F0F0F, len(PROGRAM)) + PROGRAM
    with open(target, "wb") as f:
        f.write(header + struct.pack("<ii", version, len(chosen)) + b"".join(chosen))


main()
