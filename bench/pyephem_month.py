#!/usr/bin/python3
"""The month computation of the calendar through PyEphem (python3-ephem, libastro), timed.

For each month of the same sequence bench/month_bench.cpp walks (Universal Time), it finds the
new and full moons whose day touches the month and the Moon's sign ingresses inside it (secant
search on the ecliptic longitude of date, as the engine does), and prints the median processor
time of a month in milliseconds (processor time, so that other work on a busy machine counts
less): "pyephem median_ms <value> months <count>".

Usage: pyephem_month.py [months]
"""
import math
import statistics
import sys
import time

import ephem

TWO_PI = 2.0 * math.pi
SIGN_RAD = math.pi / 6.0


def month_of(index):
    return 1 + (index * 5) % 12, 1900 + (index * 37) % 301


def moon_lon(moon, d):
    moon.compute(d, epoch=d)
    return float(ephem.Ecliptic(ephem.Equatorial(moon.a_ra, moon.a_dec, epoch=d), epoch=d).lon)


def wrapped(a):
    return (a + math.pi) % TWO_PI - math.pi


def compute_month(year, month):
    first = float(ephem.Date('%d/%d/1' % (year, month)))
    last = float(ephem.Date('%d/%d/1' % (year + month // 12, month % 12 + 1)))
    events = []
    d = first - 1.5
    while True:
        new, full = float(ephem.next_new_moon(d)), float(ephem.next_full_moon(d))
        e = min(new, full)
        if e - 0.5 >= last:
            break
        events.append(e)
        d = e + 1.0
    moon = ephem.Moon()
    ingresses = []
    t = first
    while True:
        lon = moon_lon(moon, t)
        target = (math.floor(lon / SIGN_RAD) + 1) * SIGN_RAD
        end = ephem.newton(lambda x: wrapped(moon_lon(moon, x) - target), t, t + 0.5)
        if end >= last:
            break
        ingresses.append(end)
        t = end + 1.1
    return events, ingresses


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 600
    times_ms = []
    for index in range(count):
        month, year = month_of(index)
        started = time.thread_time()
        compute_month(year, month)
        times_ms.append((time.thread_time() - started) * 1000.0)
    print('pyephem median_ms %.4f months %d' % (statistics.median(times_ms), count))


if __name__ == '__main__':
    main()
