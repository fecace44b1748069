#!/usr/bin/env python3
"""Offsets of a zone from Python's own reader of the system zone database (zoneinfo).

zone_offsets.py ZONE FIRST_YEAR LAST_YEAR prints, for the years given:
  at UNIX OFFSET            every three hours, the offset in seconds in force at UNIX
  change UNIX BEFORE AFTER  every change of offset: the first second of the new offset
"""
import datetime
import sys
import zoneinfo

zone = zoneinfo.ZoneInfo(sys.argv[1])
first, last = int(sys.argv[2]), int(sys.argv[3])


def offset(unix):
    moment = datetime.datetime.fromtimestamp(unix, tz=datetime.timezone.utc)
    return int(moment.astimezone(zone).utcoffset().total_seconds())


start = int(datetime.datetime(first, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
end = int(datetime.datetime(last + 1, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
step = 3 * 3600
t = start
previous = offset(t)
while t < end:
    now = offset(t)
    print("at", t, now)
    if now != previous:
        low, high = t - step, t  # offset(low) == previous, offset(high) != previous
        while high - low > 1:
            middle = (low + high) // 2
            if offset(middle) == previous:
                low = middle
            else:
                high = middle
        print("change", high, previous, offset(high))
    previous = now
    t += step
