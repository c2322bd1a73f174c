#!/usr/bin/env python3
"""A sites file of N observers for the report-run benchmark (bench/sites.sh).

The places lie on a Fibonacci lattice, so that they cover the globe evenly:
land and sea alike (ships, islands), both poles' neighbourhoods and the date
line. Each site's rules are drawn, with a fixed seed, from what observers with
small telescopes set: the star to V 11 to 14, a drop of 0.2 or 0.5 mag, at
least 0.2 to 1 s, within 100 to 500 km beyond the asteroid's radius, the Sun
6 or 12 degrees down, the star 10 to 20 degrees up, a chance of 0 to 10%.
Text reports (1) sorted by date (1).
  bench/make_sites.py N OUTPUT
"""
import math
import random
import sys


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    rng = random.Random(20231201)
    golden = math.pi * (3.0 - math.sqrt(5.0))
    lines = ["# name e-mail outputs sorts longitude latitude maxdist maxmv mindur sunelev "
             "mindrop minprob mincenterprob minstarelev"]
    for i in range(n):
        z = 1.0 - (2.0 * i + 1.0) / n
        lat = math.degrees(math.asin(z))
        lon = math.degrees(math.remainder(golden * i, 2.0 * math.pi))
        maxdist = rng.choice([100, 200, 300, 500])
        maxmv = rng.choice([11.0, 12.0, 12.5, 13.0, 14.0])
        mindur = rng.choice([0.2, 0.5, 1.0])
        sunelev = rng.choice([-6, -12])
        mindrop = rng.choice([0.2, 0.5])
        minprob = rng.choice([0, 5, 10])
        minstarelev = rng.choice([10, 15, 20])
        lines.append(f"S{i:04d} observer@example.org 1 1 {lon:.4f} {lat:.4f} {maxdist} {maxmv} "
                     f"{mindur} {sunelev} {mindrop} {minprob} 0 {minstarelev}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
