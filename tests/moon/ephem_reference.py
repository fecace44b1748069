#!/usr/bin/python3
"""Writes ephem_reference.txt: Sun and Moon positions, sign ingresses and lunar phases from
PyEphem (Debian's python3-ephem, which wraps libastro), an ephemeris independent of libnova.

Every time is an instant in days since 2000-01-01 12:00 UT (ephem's Dublin Julian Date less
36525). Longitudes are geocentric, referred to the mean ecliptic and equinox of date, in degrees.

Lines:
  position <instant> <moon lon> <moon lat> <sun lon> <sun lat>
  month <year> <month>                      a sampled calendar month (Universal Time)
  ingress <body m|s> <sign index entered 0..11> <instant>
  phase <new|full> <instant>                ephem's new and full moons (apparent places)

Run from this folder: ./ephem_reference.py > ephem_reference.txt
"""
import math

import ephem

DEG = 180.0 / math.pi
DUBLIN_TO_INSTANT = -36525.0


def moon_lon(d):
    moon = ephem.Moon()
    moon.compute(ephem.Date(d), epoch=ephem.Date(d))
    ecl = ephem.Ecliptic(ephem.Equatorial(moon.a_ra, moon.a_dec, epoch=ephem.Date(d)),
                         epoch=ephem.Date(d))
    return ecl.lon * DEG, ecl.lat * DEG


def sun_lon(d):
    sun = ephem.Sun()
    sun.compute(ephem.Date(d), epoch=ephem.Date(d))
    # The Earth's heliocentric place turned through 180 degrees: geometric, no aberration.
    return (float(sun.hlon) * DEG + 180.0) % 360.0, -float(sun.hlat) * DEG


def band(body, d):
    lon = (moon_lon if body == 'm' else sun_lon)(d)[0]
    return int(lon // 30.0) % 12


def ingresses(body, first, last, step):
    found = []
    d, b = first, band(body, first)
    while d < last:
        e = d + step
        be = band(body, e)
        if be != b:
            lo, hi = d, e
            while hi - lo > 1e-7:  # 0.01 s
                mid = 0.5 * (lo + hi)
                if band(body, mid) == b:
                    lo = mid
                else:
                    hi = mid
            found.append((be, 0.5 * (lo + hi)))
        d, b = e, be
    return found


def sample_months():
    months = [(1950 + 4 * i, 1 + (5 * i) % 12) for i in range(26)]
    months += [(2009, 3), (2018, 2), (2018, 3)]
    return months


def main():
    for i in range(40):
        d = ephem.Date('1950/1/1') + i * 913.3 + 0.37
        ml, mb = moon_lon(d)
        sl, sb = sun_lon(d)
        print('position %.8f %.9f %.9f %.9f %.9f' % (d + DUBLIN_TO_INSTANT, ml, mb, sl, sb))
    for year, month in sample_months():
        first = float(ephem.Date('%d/%d/1' % (year, month)))
        last = float(ephem.Date('%d/%d/1' % (year + month // 12, month % 12 + 1)))
        print('month %d %d' % (year, month))
        for sign, d in ingresses('m', first - 0.5, last + 0.5, 0.25):
            print('ingress m %d %.8f' % (sign, d + DUBLIN_TO_INSTANT))
        d = first - 2.0
        while True:
            new = float(ephem.next_new_moon(d))
            full = float(ephem.next_full_moon(d))
            e = min(new, full)
            if e > last + 1.0:
                break
            print('phase %s %.8f' % ('new' if e == new else 'full', e + DUBLIN_TO_INSTANT))
            d = e + 1.0
    for year in (1960, 1990, 2010, 2040):
        first = float(ephem.Date('%d/1/1' % year))
        for sign, d in ingresses('s', first, first + 365.0, 5.0):
            print('ingress s %d %.8f' % (sign, d + DUBLIN_TO_INSTANT))


if __name__ == '__main__':
    main()
