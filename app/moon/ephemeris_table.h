// Chebyshev fits of libnova's longitude and latitude of the Sun and the Moon (J2000 ecliptic,
// as functions of the Julian Ephemeris Date), in fixed spans, as the JPL ephemerides store
// their series. tools/make_ephemeris_table.cpp writes them from libnova when the program is
// built into share/gardora/ephemeris/ of the installation tree; the engine reads a body's
// position from them inside their range and from libnova's series outside it or when they are
// missing.
#pragma once

#include <stdint.h>

// libnova's precision argument for the ELP 2000-82B series: terms below it are skipped. At this
// level the longitude stays within 0.4" of the full series from 1900 to 2200.
static const double MOON_SERIES_PRECISION = 3e-8;

// One body's table: the header below, then span_count spans of lon_terms coefficients of the
// longitude (degrees, unwrapped within the span) and lat_terms of the latitude (degrees). The
// table of the Moon's distance holds the distance (km) in place of the longitude and no latitude.
struct ChebyshevTableHeader {
    char magic[8]; // "GDCHEB1" and a zero
    double first_jde;
    double span_days;
    int32_t span_count;
    int32_t lon_terms;
    int32_t lat_terms;
    int32_t body; // 8 Sun, 9 Moon, TABLE_MOON_DISTANCE
};

enum { TABLE_MOON_DISTANCE = 10 };

// The tables cover 1899-05-25 to 2201-08-01, a little more than the months 1900 to 2200 search.
static const double TABLE_FIRST_JDE = 2414800.5;
static const double TABLE_DAYS = 110400.0;

// Span lengths and numbers of terms keep the fit within 0.0001" of the series it is made from.
static const double MOON_SPAN_DAYS = 8.0;
static const int MOON_LON_TERMS = 14;
static const int MOON_LAT_TERMS = 10;
static const double SUN_SPAN_DAYS = 32.0;
static const int SUN_LON_TERMS = 16;
static const int SUN_LAT_TERMS = 8;
static const double MOON_DISTANCE_SPAN_DAYS = 8.0;
static const int MOON_DISTANCE_TERMS = 12;

// Longitude and latitude (degrees, J2000 ecliptic; the longitude not reduced to 0..360) of body
// 8 or 9 at Julian Ephemeris Date jde from the installed table; false outside its range or without it.
bool table_ecliptic_j2000(int body, double jde, double *lon_deg, double *lat_deg);

// The Moon's geocentric distance in km at Julian Ephemeris Date jde from the installed table;
// false outside its range or without it.
bool table_moon_distance_km(double jde, double *distance_km);
