#!/usr/bin/env python3
"""How far the events of two runs of the same period lie apart: the CSV exports
(umbracast --export csv) of both, paired by asteroid and star in time order.
The shadow's place at the reference time on the fundamental plane (elements_x,
elements_y, Earth radii) is split into the shift across the path (km) and
along it (ms, at the shadow's speed x1, y1); the duration's change too.
  bench/compare_events.py a.csv b.csv"""
import csv
import datetime
import math
import sys

EARTH_RADIUS_KM = 6378.137


def events(path):
    by_pair = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            by_pair.setdefault((row["asteroid_number"], row["star"]), []).append(row)
    for rows in by_pair.values():
        rows.sort(key=lambda r: r["elements_t0_utc"])
    return by_pair


def stamp(utc):
    return datetime.datetime.strptime(utc, "%Y-%m-%dT%H:%M:%SZ").timestamp()


def poly(row, axis, t):
    c = [float(row["elements_" + axis + s]) for s in ("", "1", "2", "3")]
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]))


def main():
    a, b = events(sys.argv[1]), events(sys.argv[2])
    only = sum(abs(len(a.get(k, [])) - len(b.get(k, []))) for k in set(a) | set(b))
    for k in sorted(set(a) | set(b)):
        na, nb = len(a.get(k, [])), len(b.get(k, []))
        if na != nb:
            for r in (a.get(k, []) if na > nb else b.get(k, [])):
                print(f"in {'the first' if na > nb else 'the second'} run only: ({k[0]}) and "
                      f"{k[1]} at {r['closest_approach_utc']}, its central line "
                      f"{float(r['closest_approach_km']):.0f} km from the Earth's centre")
    cross = along = duration = 0.0
    durations = []
    worst = None
    pairs = 0
    for key in set(a) & set(b):
        for ra, rb in zip(a[key], b[key]):
            # The reference times are whole seconds, which a shift may move by
            # one: the second's place is taken at the first's time.
            t = (stamp(ra["elements_t0_utc"]) - stamp(rb["elements_t0_utc"])) / 3600.0
            if abs(t) > 2 / 3600.0:
                continue
            pairs += 1
            dx = poly(rb, "x", t) - float(ra["elements_x"])
            dy = poly(rb, "y", t) - float(ra["elements_y"])
            vx, vy = float(ra["elements_x1"]), float(ra["elements_y1"])  # radii an hour
            v = math.hypot(vx, vy)
            cross = max(cross, abs(dx * vy - dy * vx) / v * EARTH_RADIUS_KM)
            along = max(along, abs(dx * vx + dy * vy) / (v * v) * 3.6e6)
            shift = abs(float(rb["duration_s"]) - float(ra["duration_s"])) * 1e3
            if shift >= duration:
                worst = ra
            duration = max(duration, shift)
            durations.append(shift)
    durations.sort()
    median = durations[len(durations) // 2] if durations else 0.0
    print(f"{pairs} events paired, {only} in one run only; the largest shift: "
          f"{cross * 1e3:.3g} m across the path, {along:.3g} ms along it, "
          f"{duration:.3g} ms of duration (median {median:.2g} ms)")
    if durations:
        print(f"the largest change of duration: ({worst['asteroid_number']}) and "
              f"{worst['star']}, {float(worst['duration_s']):.3f} s, its central line "
              f"{float(worst['closest_approach_km']):.0f} km from the Earth's centre")


main()
