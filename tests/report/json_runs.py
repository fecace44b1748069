#!/usr/bin/python3
# Reads gardora-report's JSON with Python's own parser and prints, per month, its span and the
# runs of rated periods of one class (consecutive periods of the same class joined), as seconds
# since 1970 UT; then every distinct UTC offset that the times carry.
#   month YEAR MONTH START END
#   run YEAR MONTH CLASS START END
#   offset +HH:MM
# Usage: json_runs.py FILE
import datetime
import json
import sys

with open(sys.argv[1], encoding='utf-8') as f:
    data = json.load(f)
offsets = set()


def seconds(text):
    t = datetime.datetime.fromisoformat(text)
    assert t.utcoffset() is not None, 'time without offset: ' + text
    offsets.add(text[-6:])
    return int(t.timestamp())


for month in data['months']:
    y, m = month['year'], month['month']
    print('month %d %d %d %d' % (y, m, seconds(month['start']), seconds(month['end'])))
    for key in ('phase_periods', 'sign_periods'):
        for p in month[key]:
            assert seconds(p['start']) <= seconds(p['end']), key
    run = None
    for p in month['rated_periods']:
        start, end, cls = seconds(p['start']), seconds(p['end']), p['class']
        if run and run[0] == cls and run[2] == start:
            run[2] = end
            continue
        if run and run[0] is not None:
            print('run %d %d %s %d %d' % (y, m, run[0], run[1], run[2]))
        run = [cls, start, end]
    if run and run[0] is not None:
        print('run %d %d %s %d %d' % (y, m, run[0], run[1], run[2]))
for o in sorted(offsets):
    print('offset ' + o)
