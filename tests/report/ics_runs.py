#!/usr/bin/python3
# Reads an iCalendar file with an independent parser (python3-icalendar) and prints its timed
# events in time order, one a line: start and end as seconds since 1970, the summary, then the
# trigger of each of its alarms in seconds (none when it has no alarm). An all-day event with an
# alarm fails the script.
# Usage: ics_runs.py FILE
import datetime
import sys

import icalendar

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())
rows = []
for event in calendar.walk('VEVENT'):
    start = event.decoded('DTSTART')
    if not isinstance(start, datetime.datetime):
        assert not event.walk('VALARM'), 'an all-day event with an alarm'
        continue
    end = event.decoded('DTEND')
    triggers = []
    for alarm in event.walk('VALARM'):
        assert alarm['ACTION'] == 'DISPLAY', 'an alarm that does not display'
        triggers.append('%d' % alarm.decoded('TRIGGER').total_seconds())
    rows.append((int(start.timestamp()), int(end.timestamp()), str(event['SUMMARY']), triggers))
for start, end, summary, triggers in sorted(rows):
    print('\t'.join(['%d' % start, '%d' % end, summary] + triggers))
