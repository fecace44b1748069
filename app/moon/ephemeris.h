// Geocentric ecliptic positions of the Sun and the Moon, referred to the mean ecliptic and
// equinox of date, from libnova's VSOP87 and ELP 2000-82B series (through Chebyshev fits of them
// made at build time, for 1899 to 2201).
#pragma once

#include "app/moon/time_scales.h"

enum { BODY_SUN = 8, BODY_MOON = 9 };

struct BodyPosition {
    Instant instant; // in: Universal Time
    int body;        // in: BODY_SUN or BODY_MOON
    double lon_deg;  // out: 0 <= lon_deg < 360
    double lat_deg;  // out
};

// Fills the outputs of position for its instant and body, without nutation or aberration. Any
// other body code leaves them 0.0.
void body_position(BodyPosition *position);

// The Moon's geocentric distance in km at instant x (libnova's ELP 2000-82B series).
double moon_distance_km(Instant x);

// The Sun's geocentric distance in km at instant x, to about 1e-5 of itself.
double sun_distance_km(Instant x);

// The mean obliquity of the ecliptic in degrees at instant x.
double mean_obliquity_deg(Instant x);

// Terrestrial Time minus Universal Time, in seconds, at instant x.
double delta_t_seconds(Instant x);

// Turns ecliptic coordinates referred to the mean ecliptic and equinox of J2000.0 into those of
// the mean ecliptic and equinox of Julian Ephemeris Date jde.
void ecliptic_j2000_to_date(double jde, double *lon_deg, double *lat_deg);
