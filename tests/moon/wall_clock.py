#!/usr/bin/env python3
"""Local midnights and wall-clock readings of a zone from Python's zoneinfo.

wall_clock.py ZONE YEAR MONTH [UNIX ...] prints
  midnight DAY UNIX   the first instant the clock shows 00:00 of each day of the month, and of
                      day 1 of the next month as day DAYS+1 (a skipped midnight gives the change)
  clock UNIX Y M D h m s   the wall clock at each UNIX given
"""
import calendar
import datetime
import sys

import zoneinfo

zone = zoneinfo.ZoneInfo(sys.argv[1])
year, month = int(sys.argv[2]), int(sys.argv[3])
utc = datetime.timezone.utc


def first_midnight(day):
    # fold 0 is the first of a repeated midnight; for a skipped one it takes the offset before
    # the change, which puts it at the change itself.
    local = datetime.datetime(day.year, day.month, day.day, tzinfo=zone)
    return int(local.timestamp())


days = calendar.monthrange(year, month)[1]
first = datetime.date(year, month, 1)
for d in range(days + 1):
    print("midnight", d + 1, first_midnight(first + datetime.timedelta(days=d)))
for arg in sys.argv[4:]:
    t = int(arg)
    c = datetime.datetime.fromtimestamp(t, tz=utc).astimezone(zone)
    print("clock", t, c.year, c.month, c.day, c.hour, c.minute, c.second)
