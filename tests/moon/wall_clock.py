#!/usr/bin/env python3
"""Local midnights and wall-clock readings of a zone from Python's zoneinfo.

wall_clock.py ZONE YEAR MONTH [UNIX ...] prints
  midnight DAY UNIX   the first instant the clock shows 00:00 of each day of the month, and of
                      day 1 of the next month as day DAYS+1 (a skipped midnight gives the change)
  clock UNIX Y M D h m s   the wall clock at each of those midnights and at each UNIX given
"""
import calendar
import datetime
import sys

import zoneinfo

zone = zoneinfo.ZoneInfo(sys.argv[1])
year, month = int(sys.argv[2]), int(sys.argv[3])
utc = datetime.timezone.utc


def reading(t):
    return datetime.datetime.fromtimestamp(t, tz=utc).astimezone(zone).replace(tzinfo=None)


def first_midnight(day):
    midnight = datetime.datetime(day.year, day.month, day.day)
    # fold 0 is the first of a repeated midnight.
    earlier = int(midnight.replace(tzinfo=zone).timestamp())
    if reading(earlier) == midnight:
        return earlier
    # A skipped midnight: the clock jumps past it at the change, which lies between the readings
    # with the offsets after (fold 1) and before (fold 0) the change.
    low = int(midnight.replace(tzinfo=zone, fold=1).timestamp())
    high = earlier
    while high - low > 1:
        middle = (low + high) // 2
        if reading(middle) >= midnight:
            high = middle
        else:
            low = middle
    return high if reading(low) < midnight else low


days = calendar.monthrange(year, month)[1]
first = datetime.date(year, month, 1)
midnights = [first_midnight(first + datetime.timedelta(days=d)) for d in range(days + 1)]
for d, t in enumerate(midnights):
    print("midnight", d + 1, t)
for t in midnights + [int(arg) for arg in sys.argv[4:]]:
    c = reading(t)
    print("clock", t, c.year, c.month, c.day, c.hour, c.minute, c.second)
