#!/usr/bin/python3
# Reads an iCalendar file with an independent parser (python3-icalendar) and prints one line per
# event: "timed" or "day", its start as seconds since 1970 (timed) or YYYYMMDD (day), then its
# alarms, each as ACTION, the trigger's offset in seconds and whether it has a description.
# Usage: ics_alarms.py FILE
import datetime
import sys

import icalendar

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())
for event in calendar.walk('VEVENT'):
    start = event.decoded('DTSTART')
    if isinstance(start, datetime.datetime):
        line = ['timed', '%d' % start.timestamp()]
    else:
        line = ['day', start.strftime('%Y%m%d')]
    for alarm in event.walk('VALARM'):
        trigger = alarm.decoded('TRIGGER')
        assert isinstance(trigger, datetime.timedelta), 'trigger is not a duration'
        line.append('%s %d %s' % (alarm['ACTION'], trigger.total_seconds(),
                                  'described' if alarm.get('DESCRIPTION') else 'bare'))
    print('\t'.join(line))
