#!/usr/bin/python3
"""Writes a synthetic star sky in the 27-byte Tycho2.dat format for the density
benchmark: half the stars spread evenly over the sphere, half concentrated to the
galactic plane (latitude exponential, scale height 5 degrees), magnitudes whose
counts grow by 10^0.35 a magnitude up to the limit, as Gaia's do towards G 16.
Records are written in chunks, so memory stays small for any count.
    bench/make_sky.py STARS OUT [--limit MAG] [--seed N]
Needs numpy (Debian's python3-numpy)."""
import argparse
import sys

import numpy as np

# Galactic unit vectors in ICRS (rows: x towards the centre, y towards l = 90,
# z the north galactic pole), Hipparcos' definition (ESA SP-1200, vol. 1, 1.5.3).
GALACTIC_TO_ICRS = np.array([
    [-0.0548755604162154, -0.8734370902348850, -0.4838350155487132],
    [0.4941094278755837, -0.4448296299600112, 0.7469822444972189],
    [-0.8676661490190047, -0.1980763734312015, 0.4559837761750669],
])

RECORD = np.dtype([("ra", "<i4"), ("pmra", "<f4"), ("dec", "<i4"), ("pmdec", "<f4"),
                   ("plx", "<i2"), ("mv", "<i2"), ("mp", "<i2"), ("cat", "u1"),
                   ("num", "<i4")])
assert RECORD.itemsize == 27


def chunk(rng, first, n, limit):
    even = n // 2
    # Even half: uniform on the sphere.
    z = rng.uniform(-1.0, 1.0, even)
    lon = rng.uniform(0.0, 2 * np.pi, even)
    r = np.sqrt(1.0 - z * z)
    v_even = np.stack([r * np.cos(lon), r * np.sin(lon), z], axis=1)
    # Galactic half: in galactic coordinates, then to ICRS.
    m = n - even
    b = np.radians(rng.laplace(0.0, 5.0, m).clip(-89.9, 89.9))
    l = rng.uniform(0.0, 2 * np.pi, m)
    v_gal = np.stack([np.cos(b) * np.cos(l), np.cos(b) * np.sin(l), np.sin(b)], axis=1)
    v = np.concatenate([v_even, v_gal @ GALACTIC_TO_ICRS])
    ra = np.degrees(np.arctan2(v[:, 1], v[:, 0])) % 360.0
    dec = np.degrees(np.arcsin(v[:, 2].clip(-1.0, 1.0)))
    # N(< m) proportional to 10^(0.35 m): m = limit + log10(u) / 0.35, from 2 on.
    mag = (limit + np.log10(rng.uniform(1e-12, 1.0, n)) / 0.35).clip(2.0, limit)
    rec = np.zeros(n, RECORD)
    rec["ra"] = np.rint((ra - 180.0) * 1e7).clip(-1800000000, 1799999999)
    rec["dec"] = np.rint(dec * 1e7)
    rec["pmra"] = rng.normal(0.0, 0.005, n)  # arcsec/yr
    rec["pmdec"] = rng.normal(0.0, 0.005, n)
    rec["mv"] = np.rint(mag * 100)
    rec["mp"] = np.rint((mag + 0.6) * 100)
    rec["cat"] = 1
    rec["num"] = np.arange(first + 1, first + n + 1)
    return rec


def main():
    p = argparse.ArgumentParser()
    p.add_argument("stars", type=int)
    p.add_argument("out")
    p.add_argument("--limit", type=float, default=16.0)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    if a.stars < 1 or a.stars >= 2**31:
        sys.exit("make_sky.py: STARS must be 1 to 2^31 - 1")
    rng = np.random.default_rng(a.seed)
    step = 4_000_000
    with open(a.out + ".part", "wb") as out:
        for first in range(0, a.stars, step):
            chunk(rng, first, min(step, a.stars - first), a.limit).tofile(out)
    import os
    os.replace(a.out + ".part", a.out)


if __name__ == "__main__":
    main()
