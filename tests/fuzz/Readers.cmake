# The readers of outside files that have a fuzz target, in the order of
# UMBRACAST_FUZZ_READER (1 = events), and the seeds of each from tests/:
# shared by the libFuzzer build and the replay tests.
set(UMBRACAST_FUZZ_READERS events sites updates config astorb stars ephemeris names coastlines starsources feed sbdb observations timings index)
set(UMBRACAST_FUZZ_SEEDS_events data/events)
set(UMBRACAST_FUZZ_SEEDS_sites e2e/cases/sites_read/input/Sites.txt e2e/cases/report_run_for_sites/input/Sites.txt)
set(UMBRACAST_FUZZ_SEEDS_updates e2e/cases/updates_read/input/Updates.txt data/catalogs/sbdb_leona.json data/catalogs/sbdb_2026ab1.json)
set(UMBRACAST_FUZZ_SEEDS_config e2e/cases/calculation_finds_real_events/input)
set(UMBRACAST_FUZZ_SEEDS_astorb data/catalogs/astorb_excerpt.dat data/catalogs/astorb_excerpt_crlf.dat data/catalogs/mpcorb_excerpt.dat data/catalogs/mpcorb_excerpt.dat.gz)
set(UMBRACAST_FUZZ_SEEDS_stars data/catalogs/tycho2_excerpt.dat data/catalogs/stars_converted.cat data/catalogs/stars_indexed.cat)
set(UMBRACAST_FUZZ_SEEDS_ephemeris data/ephem/de405_2023_le.405 data/ephem/de405_2023_be.405 data/ephem/de405_2023.bsp data/ephem/de405_2023_440layout.440)
set(UMBRACAST_FUZZ_SEEDS_names data/catalogs/tycho2_events.names data/catalogs/tycho2_excerpt.names)
set(UMBRACAST_FUZZ_SEEDS_coastlines data/maps/coastlines_north_atlantic.txt)
# The star sources' seeds are in their corpus: each file's first byte picks its format.
set(UMBRACAST_FUZZ_SEEDS_starsources)
set(UMBRACAST_FUZZ_SEEDS_feed data/feeds)
set(UMBRACAST_FUZZ_SEEDS_sbdb data/catalogs/sbdb_leona.json data/catalogs/sbdb_2026ab1.json)
set(UMBRACAST_FUZZ_SEEDS_observations data/observations)
set(UMBRACAST_FUZZ_SEEDS_timings data/observations)
set(UMBRACAST_FUZZ_SEEDS_index)
