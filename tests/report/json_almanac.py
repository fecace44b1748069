#!/usr/bin/python3
# Reads gardora-report's JSON with Python's own parser and prints each month's almanac, after
# checking the types of its fields:
#   day YEAR MONTH DATE ELEMENT COURSE ILLUMINATION AGE_DAYS
#   event YEAR MONTH KIND TYPE SECONDS_SINCE_1970 OFFSET   (TYPE "-" for non-eclipses)
# Usage: json_almanac.py FILE
import datetime
import json
import sys

with open(sys.argv[1], encoding='utf-8') as f:
    data = json.load(f)

for month in data['months']:
    y, m = month['year'], month['month']
    for day in month['day_facts']:
        datetime.date.fromisoformat(day['date'])
        assert isinstance(day['illumination'], float), day
        assert isinstance(day['age_days'], (int, float)), day
        print('day %d %d %s %s %s %.4f %.3f' % (y, m, day['date'], day['element'], day['course'],
                                                day['illumination'], day['age_days']))
    for event in month['moon_events']:
        t = datetime.datetime.fromisoformat(event['time'])
        assert t.utcoffset() is not None, event
        eclipse = event['kind'].endswith('_eclipse')
        assert ('type' in event) == eclipse, event
        print('event %d %d %s %s %d %s' % (y, m, event['kind'], event.get('type', '-'),
                                           int(t.timestamp()), event['time'][-6:]))
