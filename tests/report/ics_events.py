#!/usr/bin/python3
# Reads an iCalendar file with an independent parser (python3-icalendar) and prints one line per
# event: UID, then "timed" with start and end as seconds since 1970 UT, or "day" with the start
# and end dates as YYYYMMDD, then the summary, then the description.
# Usage: ics_events.py FILE
import datetime
import sys

import icalendar

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())
assert calendar.get('VERSION') == '2.0', 'no VERSION:2.0'
assert calendar.get('PRODID'), 'no PRODID'
for event in calendar.walk('VEVENT'):
    assert event.get('DTSTAMP') is not None, 'event without DTSTAMP'
    start = event.decoded('DTSTART')
    end = event.decoded('DTEND')
    if isinstance(start, datetime.datetime):
        assert start.utcoffset() == datetime.timedelta(0), 'start not in UTC'
        assert end.utcoffset() == datetime.timedelta(0), 'end not in UTC'
        when = 'timed %d %d' % (start.timestamp(), end.timestamp())
    else:
        when = 'day %s %s' % (start.strftime('%Y%m%d'), end.strftime('%Y%m%d'))
    print('%s\t%s\t%s\t%s' % (event['UID'], when, event['SUMMARY'],
                              event.get('DESCRIPTION', '')))
