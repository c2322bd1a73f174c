#!/usr/bin/env python3
"""Writes many_leda.bin: 21 copies of the 38 Leda event of the real events fixture
(tests/e2e/cases/calculation_finds_real_events/expected/results.bin), each with
another star number, star magnitude and path uncertainty, so that one site sees
21 events: a LaTeX table of 21 rows (more than a page in the observer's report), and many equal keys for the sorts.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "e2e", "cases", "calculation_finds_real_events",
                      "expected", "results.bin")

data = open(SOURCE, "rb").read()
length = struct.unpack_from("<i", data, 4)[0]
header_end = 8 + length + 8
count = struct.unpack_from("<i", data, 8 + length + 4)[0]
records, offset = [], header_end
for _ in range(count):
    start = offset
    name_length = struct.unpack_from("<i", data, offset + 4)[0]
    offset += 8 + name_length + 72
    degree = struct.unpack_from("<h", data, offset + 7)[0]
    offset += 9 + 3 * 8 * (degree + 1) + 24 + 4 + 72
    records.append((start, offset))
leda = next(data[s:e] for s, e in records if struct.unpack_from("<i", data, s)[0] == 38)

name_length = struct.unpack_from("<i", leda, 4)[0]
star_at = 8 + name_length + 72 + 1          # StarNumber after Catalogue
uncertainty_at = len(leda) - 8              # PathUncertainty, the last double
copies = []
for i in range(21):
    r = bytearray(leda)
    struct.pack_into("<ih", r, star_at, 5000 + i, 700 + (i * 7) % 50)
    struct.pack_into("<d", r, uncertainty_at, 100.0 + (i % 4) * 10.0)
    copies.append(bytes(r))
with open(os.path.join(HERE, "many_leda.bin"), "wb") as out:
    out.write(data[:8 + length] + struct.pack("<ii", 1, len(copies)) + b"".join(copies))
