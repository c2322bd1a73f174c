#!/usr/bin/env bash
# umbracast-stars convert of Gaia DR3 rows: a synthetic gaia_source CSV of N rows
# (default 2 000 000; the archive's column names, a tenth with radial velocities,
# a few nulls) converted plain on every core and on one core (taskset), and
# gzipped; prints rows per second and peak resident memory of each, and of a file
# of half the rows (memory does not grow with the input). The outputs must hold
# the same stars.
#   bench/convert.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(pwd)/build/release/src/umbracast-stars
[ -x "$bin" ] || { echo "build first: cmake --build build/release" >&2; exit 1; }
rows=${1:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
make_rows() {
  awk -v n="$1" 'BEGIN {
    srand(1)
    print "source_id,ra,ra_error,dec,dec_error,parallax,parallax_error,pmra,pmra_error,pmdec,pmdec_error,ruwe,duplicated_source,phot_g_mean_mag,bp_rp,radial_velocity,non_single_star,ref_epoch"
    for (i = 0; i < n; i++) {
      rv = (i % 10 == 0) ? sprintf("%.2f", rand() * 100 - 50) : "null"
      bp = (i % 50 == 0) ? "null" : sprintf("%.6f", rand() * 3.2 - 0.2)
      printf "%d,%.15f,%.4f,%.15f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.3f,False,%.6f,%s,%s,0,2016.0\n",
        4000000000000000000 + i * 7919, rand() * 360, 0.01 + rand() * 0.3, rand() * 178 - 89,
        0.01 + rand() * 0.3, rand() * 21 - 1, 0.05, rand() * 100 - 50, 0.04, rand() * 100 - 50,
        0.04, 0.8 + rand() * 0.8, 6 + rand() * 11, bp, rv
    }
  }'
}
make_rows "$rows" > gaia.csv
make_rows $((rows / 2)) > half.csv
gzip -1 -k gaia.csv
echo "$rows rows ($(du -m gaia.csv | cut -f1) MB of CSV, $(du -m gaia.csv.gz | cut -f1) MB gzipped), $(nproc) cores"
/usr/bin/time -f "%e %M" -o t.txt "$bin" convert --format gaia-csv --output all.cat gaia.csv > /dev/null
read -r s_all kb_all < t.txt
/usr/bin/time -f "%e %M" -o t.txt taskset -c 0 "$bin" convert --format gaia-csv --output one.cat gaia.csv > /dev/null
read -r s_one kb_one < t.txt
/usr/bin/time -f "%e %M" -o t.txt "$bin" convert --format gaia-csv --output gz.cat gaia.csv.gz > /dev/null
read -r s_gz kb_gz < t.txt
/usr/bin/time -f "%e %M" -o t.txt "$bin" convert --format gaia-csv --output half.cat half.csv > /dev/null
read -r s_half kb_half < t.txt
awk -v n="$rows" -v a="$s_all" -v ka="$kb_all" -v o="$s_one" -v ko="$kb_one" -v g="$s_gz" -v kg="$kb_gz" \
    -v h="$s_half" -v kh="$kb_half" 'BEGIN {
  printf "CSV, every core:   %6.2f s  %9.0f rows/s  peak %3.0f MB\n", a, n / a, ka / 1024
  printf "CSV, one core:     %6.2f s  %9.0f rows/s  peak %3.0f MB  (every core %.2fx)\n", o, n / o, ko / 1024, o / a
  printf "gzip, every core:  %6.2f s  %9.0f rows/s  peak %3.0f MB\n", g, n / g, kg / 1024
  printf "half the rows:     %6.2f s  %9.0f rows/s  peak %3.0f MB\n", h, n / 2 / h, kh / 1024 }'
for f in one.cat gz.cat; do
  cmp <(tail -c +129 all.cat) <(tail -c +129 "$f") > /dev/null || { echo "$f differs from all.cat" >&2; exit 1; }
done
echo "the three conversions hold the same stars"
