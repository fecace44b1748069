#!/usr/bin/python3
# Prints the calendar name (X-WR-CALNAME) of an iCalendar file as an independent parser
# (python3-icalendar) reads it, with its escapes undone.
# Usage: ics_name.py FILE
import sys

import icalendar

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())
print(str(calendar['X-WR-CALNAME']))
