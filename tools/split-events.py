#!/usr/bin/env python3
"""Splits an events file into N shards of consecutive records (the benchmark's
merge inputs): split-events.py <events.bin> <N> <prefix> writes prefix-1.bin ...
Reads the layout of docs/file-formats.md (src/events/EventsFile.h)."""
import struct
import sys


def main():
    path, n, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = open(path, 'rb').read()
    at = 4
    (length,) = struct.unpack_from('<i', data, at)
    at += 4 + length
    version, count = struct.unpack_from('<ii', data, at)
    head = data[:at]
    at += 8
    starts = []
    for _ in range(count):
        starts.append(at)
        (k,) = struct.unpack_from('<i', data, at + 4)
        at += 8 + k + 9 * 8 + 1 + 4 + 2
        (degree,) = struct.unpack_from('<h', data, at)
        at += 2 + 3 * (degree + 1) * 8 + 3 * 8 + 4 + 9 * 8
        if version >= 2:
            (extra,) = struct.unpack_from('<H', data, at)
            at += 2 + extra
    starts.append(at)
    for s in range(n):
        first, last = count * s // n, count * (s + 1) // n
        with open('%s-%d.bin' % (prefix, s + 1), 'wb') as out:
            out.write(head + struct.pack('<ii', version, last - first))
            out.write(data[starts[first]:starts[last]])


main()
