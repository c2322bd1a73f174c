#!/usr/bin/env python3
# Writes the hostile-input cases under tests/e2e/cases (inputs that once lost,
# corrupted or silently dropped data); run it, then UPDATE_GOLDEN=1 the e2e tests
# and check that every file under expected/ is still the input it copies.
import os, struct, shutil
T = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
C = T + '/e2e/cases'
ASTORB = open(T + '/data/catalogs/astorb_events.dat', 'rb').read()
TYCHO = open(T + '/data/catalogs/tycho2_events.dat', 'rb').read()
CALC = ('double ET_UT 69.2\nint StartYear 2023\nint StartMonth 12\nint StartDay 20\n'
        'int EndYear 2023\nint EndMonth 12\nint EndDay 31\n')

def case(name, project, inputs=None, fixtures=(), keep=(), keep_fixtures=(), umbracast=CALC,
         nothing_else=False):
    d = C + '/' + name
    if os.path.exists(d): shutil.rmtree(d)
    os.makedirs(d + '/input')
    open(d + '/input/umbracast.config', 'w').write(umbracast)
    open(d + '/input/project.config', 'w').write(project)
    for n, b in (inputs or {}).items():
        open(d + '/input/' + n, 'wb').write(b if isinstance(b, bytes) else b.encode())
    open(d + '/args', 'w').write('project.config\n')
    open(d + '/status', 'w').write('0\n')
    open(d + '/stdout', 'w').write('')
    if fixtures:
        open(d + '/fixtures', 'w').write(''.join('%s %s\n' % f for f in fixtures))
    if keep:
        os.makedirs(d + '/expected')
        for n in keep:
            src = project if n == 'project.config' else (inputs or {}).get(n)
            open(d + '/expected/' + n, 'wb').write(src if isinstance(src, bytes) else src.encode())
    if keep_fixtures:
        open(d + '/expected_fixtures', 'w').write(''.join('%s %s\n' % f for f in keep_fixtures))
    if nothing_else:  # a failed run that must leave no file of its own
        open(d + '/nothing_else', 'w').write('')

EPH = ('data/ephem/de405_2022_2024.405', 'unxp2000.405')
CAT = [('data/catalogs/astorb_events.dat', 'astorb.dat'), ('data/catalogs/tycho2_events.dat', 'Tycho2.dat'), EPH]
OLD = ('data/events/three.bin', 'out.bin')
KEEP_OLD = [('out.bin', 'data/events/three.bin')]

# Outputs that would replace inputs.
case('output_events_file_is_the_asteroid_catalog',
     '# the events file named like the asteroid catalog\nstring OutputEventsFilePath astorb.dat\n',
     {'astorb.dat': ASTORB}, [CAT[1], EPH], keep=['astorb.dat'])
case('output_events_file_is_the_project_file',
     '# the events file named like this very file\nstring OutputEventsFilePath ./project.config\n',
     None, CAT, keep=['project.config'])
case('output_events_file_is_the_sites_file',
     '# the events file named like the sites file, by another path\nstring SitesFilePath Sites.txt\n'
     'string OutputEventsFilePath ./Sites.txt\n',
     {'Sites.txt': 'S a@b 1 1 30.5 50 10 12 1 -6 0.1 5 5 10\n'}, CAT, keep=['Sites.txt'])
case('output_report_is_the_coastlines_file',
     '# a site whose text report would be coastlines.txt, the default coastlines file\n'
     'int CalculationMode 0\nstring InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n',
     {'Sites.txt': 'coastlines a@b 1 1 -43.238 49.907 100 3.4028235e38 0 0 0 0 0 0\n',
      'coastlines.txt': '> coast\n-10 50\n-9 51\n'},
     [('e2e/cases/calculation_finds_real_events/expected/results.bin', 'results.bin'), EPH],
     keep=['coastlines.txt'], nothing_else=True)
# Keys the events file cannot hold.
case('et_ut_beyond_a_day', '# ET - UT of 100000 s: no events file holds it\ndouble ET_UT 100000\n', None, CAT)
# Inputs that are no files.
case('star_catalog_is_dev_zero', '# an endless star catalog\nstring StarCatalogFilePath /dev/zero\n'
     'string OutputEventsFilePath out.bin\n', None, CAT + [OLD], keep_fixtures=KEEP_OLD)
case('coastlines_file_is_dev_zero',
     '# endless coastlines\nint CalculationMode 0\nint PathFiles 2\nint ObserverReport 1\n'
     'string CoastlineFilePath /dev/zero\nstring InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n',
     {'Sites.txt': 'OnTrack a@b 1 1 -43.238 49.907 100 3.4028235e38 0 0 0 0 0 0\n'},
     [('e2e/cases/calculation_finds_real_events/expected/results.bin', 'results.bin'), EPH])
# Catalogs with no usable record: the events file written before stays.
for name, data in [('empty', b''), ('random_bytes', bytes((i * 7919 + 13) % 251 for i in range(27 * 40)))]:
    case('star_catalog_' + name, '# a star catalog of %s\nstring OutputEventsFilePath out.bin\n' % name.replace('_', ' '),
         {'Tycho2.dat': data}, [CAT[0], EPH, OLD], keep_fixtures=KEEP_OLD)
    case('asteroid_catalog_' + name, '# an asteroid catalog of %s\nstring OutputEventsFilePath out.bin\n' % name.replace('_', ' '),
         {'astorb.dat': data}, [CAT[1], EPH, OLD], keep_fixtures=KEEP_OLD)

# Star records with impossible fields (record 3 of the fixture changed).
def star_with(**fields):
    recs = [list(struct.unpack('<ifif hhhBi'.replace(' ', ''), TYCHO[i:i + 27])) for i in range(0, len(TYCHO), 27)]
    names = ['ra', 'pm_ra', 'dec', 'pm_dec', 'plx', 'mv', 'mp', 'cat', 'num']
    for k, v in fields.items(): recs[2][names.index(k)] = v
    return b''.join(struct.pack('<ifif hhhBi'.replace(' ', ''), *r) for r in recs)
for name, fields in [('nan_proper_motion', {'pm_ra': float('nan')}), ('dec_beyond_90', {'dec': 950000000}),
                     ('ra_beyond_360', {'ra': 1900000000}), ('magnitude_327', {'mv': 32700}),
                     ('infinite_proper_motion', {'pm_dec': float('inf')})]:
    case('star_record_' + name, '# star record 3: %s\nstring OutputEventsFilePath out.bin\n' % name.replace('_', ' '),
         {'Tycho2.dat': star_with(**fields)}, [CAT[0], EPH, OLD], keep_fixtures=KEEP_OLD)

# Impossible orbits (line 2 of the fixture changed at its columns).
def astorb_with(col, text):
    lines = ASTORB.split(b'\n')
    l = bytearray(lines[1]); l[col:col + len(text)] = text.encode(); lines[1] = bytes(l)
    return b'\n'.join(lines)
for name, col, text in [('eccentricity_one', 158, '1.00000000'), ('eccentricity_negative', 158, '-0.1000000'),
                        ('inclination_1000', 147, '1000.00000'), ('epoch_month_13', 110, '13'),
                        ('epoch_day_0', 112, '00')]:
    case('orbit_' + name, '# line 2 of the catalog: %s\nstring OutputEventsFilePath out.bin\n' % name.replace('_', ' '),
         {'astorb.dat': astorb_with(col, text)}, [CAT[1], EPH, OLD], keep_fixtures=KEEP_OLD)
case('updates_impossible_orbit', '# an update with eccentricity 1.5\nstring UpdatesFilePath Updates.txt\n',
     {'Updates.txt': '38 59800.0 10 20 30 5 1.5 2.7 0.1 0.1 0\n'}, CAT)

# astorb.dat read by lines: a last line without its end and a longer line lose nothing.
lines = ASTORB.split(b'\n')
longer = b'\n'.join([lines[0] + b'   trailing text', lines[1], lines[2]]).rstrip(b'\n')
case('astorb_lines_of_other_lengths',
     '# the first line longer, the last without its line end: all three events found\n'
     'string OutputEventsFilePath out.bin\n', {'astorb.dat': longer}, [CAT[1], EPH])

# Damaged ephemeris headers: refused naming the file and the cause (they once
# failed as "Asteroid 1 Ceres: its orbit cannot be computed").
EPHEM = open(T + '/data/ephem/de405_2022_2024.405', 'rb').read()
HEADER = 2652  # start, end, span (doubles), then ncon, au, emrat
start, end, span = struct.unpack('<3d', EPHEM[HEADER:HEADER + 24])
shifted = bytearray(EPHEM); shifted[HEADER:HEADER + 16] = struct.pack('<2d', start + 3.0, end + 3.0)
case('ephemeris_header_misaligned', '# the header says the records start three days later\n',
     {'unxp2000.405': bytes(shifted)}, [CAT[0], CAT[1]])
record_bytes = 4 * 2036  # DE405: 1018 doubles a record; the constants fill the second
nan_constant = bytearray(EPHEM); nan_constant[record_bytes:record_bytes + 8] = struct.pack('<d', float('nan'))
case('ephemeris_constant_nan', '# the first constant of the file is NaN\n',
     {'unxp2000.405': bytes(nan_constant)}, [CAT[0], CAT[1]])
# The last day the period check accepts is computed (the integrator once
# stepped past the file's end there).
case('period_on_the_ephemeris_last_day', '# the file ends on 2024-08-06 0h UT\n',
     None, CAT, umbracast='int StartYear 2024\nint StartMonth 8\nint StartDay 4\n')

# The exports and the list of `umbracast --export` and `--list`: the three events
# of the fixture calculation, the ephemeris found by its default name.
def command_case(name, args, fixtures, keep=()):
    d = C + '/' + name
    if os.path.exists(d): shutil.rmtree(d)
    os.makedirs(d + '/input')
    open(d + '/input/.keep', 'w').write('')
    open(d + '/args', 'w').write(''.join(a + '\n' for a in args))
    open(d + '/status', 'w').write('0\n')
    open(d + '/stdout', 'w').write('')
    open(d + '/fixtures', 'w').write(''.join('%s %s\n' % f for f in fixtures))
    if keep:
        os.makedirs(d + '/expected')
        for n in keep: open(d + '/expected/' + n, 'w').write('')
RESULTS = ('e2e/cases/calculation_finds_real_events/expected/results.bin', 'results.bin')
NAMES = ('data/catalogs/tycho2_events.names', 'Tycho2.names')
command_case('export_csv', ['--export', 'csv', 'results.bin', 'events.csv', '--names', 'Tycho2.names'],
             [RESULTS, EPH, NAMES], keep=['events.csv'])
command_case('export_json', ['--export', 'json', 'results.bin', 'events.json'], [RESULTS, EPH],
             keep=['events.json'])
command_case('export_unknown_format', ['--export', 'xls', 'results.bin', 'events.xls'], [RESULTS])
command_case('export_output_is_the_input', ['--export', 'csv', 'results.bin', './results.bin'],
             [RESULTS], keep=['results.bin'])
command_case('export_missing_events_file', ['--export', 'json', 'none.bin', 'events.json'], [EPH])
command_case('list_near_a_place', ['--list', 'results.bin', '--near', '-43.2', '49.9', '300',
                                   '--names', 'Tycho2.names'], [RESULTS, EPH, NAMES])
command_case('list_brighter_in_a_period', ['--list', 'results.bin', '--from', '2023-12-21',
                                           '--to', '2023-12-31', '--brighter', '8.9'], [RESULTS, EPH])
