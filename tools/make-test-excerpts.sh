#!/usr/bin/env bash
# Regenerates the small excerpts of the public data that the tests read, under
# tests/data/. The full files are never committed: tools/make-data.sh makes them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh data
out=tests/data

# DE405: the records of 2023 October 23 to 2024 January 26, both byte orders.
tools/de405_to_jpl.py $out/ephem/de405_2023_le.405 --from-mjd 60268 --to-mjd 60304
tools/de405_to_jpl.py $out/ephem/de405_2023_be.405 --from-mjd 60268 --to-mjd 60304 --byte-order big

# DE405 from the catalog epoch (2022 August 9) to mid-2024, for orbit integrations.
tools/de405_to_jpl.py $out/ephem/de405_2022_2024.405 --from-mjd 59790 --to-mjd 60500

# Asteroids: the first ten, two near-Earth asteroids and one without a diameter.
mkdir -p $out/catalogs
numbers=1,2,3,4,5,6,7,8,9,10,433,699,1036
tools/asteroids_to_astorb.py $out/catalogs/astorb_excerpt.dat --numbers $numbers
tools/asteroids_to_astorb.py $out/catalogs/astorb_excerpt_crlf.dat --numbers $numbers --crlf
/usr/bin/python3 - "$numbers" > $out/catalogs/asteroids_excerpt.json <<'PY'
import json, re, sys
wanted = {int(n) for n in sys.argv[1].split(",")}
source = json.load(open("/usr/share/kstars/asteroids.dat"))
rows = [r for r in source["data"]
        if re.match(r"\s*(\d+)\s", r[0] or "") and int(r[0].split()[0]) in wanted]
json.dump({"fields": source["fields"], "data": rows}, sys.stdout, indent=0)
print()
PY

# Stars: the 300 brightest (the first data lines) and the source lines they come from.
tools/stars_to_tycho2.py $out/catalogs/tycho2_excerpt.dat --first 300
{ grep '^#' /usr/share/kstars/stars.dat; grep -v '^#' /usr/share/kstars/stars.dat | head -300; } \
  > $out/catalogs/stars_excerpt.txt

# A DE405 excerpt whose header lacks the constant GM5 (renamed GMX).
/usr/bin/python3 - <<'PY'
data = open("tests/data/ephem/de405_2023_le.405", "rb").read()
i = data.index(b"GM5   ", 252, 2652)
open("tests/data/ephem/de405_2023_no_gm5.405", "wb").write(data[:i] + b"GMX   " + data[i + 6:])
PY

# The real events fixture: 38 Leda, 47 Aglaja and 79 Eurynome, which occult
# stars 34096, 72711 and 124540 of the converted catalog in December 2023, and
# the twenty brightest stars.
tools/asteroids_to_astorb.py $out/catalogs/astorb_events.dat --numbers 38,47,79
tools/stars_to_tycho2.py $out/catalogs/tycho2_events.dat \
  --numbers "$(seq -s, 1 20),34096,72711,124540"


# Coastlines and borders of the North Atlantic, where 38 Leda's path lies, for
# the path-map tests.
mkdir -p $out/maps
tools/make-coastlines.sh $out/maps/coastlines_north_atlantic.txt -70/-20/35/65

# Stellarium's star files: four HIP stars (Betelgeuse, Sirius, Vega, alpha Cen A)
# and three Tycho-2 stars of level 3, with their side files.
rm -rf $out/catalogs/stellarium
/usr/bin/python3 tools/make-stellarium-excerpt.py $out/catalogs/stellarium

# (319) Leona, which passes in front of Betelgeuse on 2023 December 12.
tools/asteroids_to_astorb.py $out/catalogs/astorb_leona.dat --numbers 319
