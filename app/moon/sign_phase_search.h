// Root-finding on ecliptic longitudes: the zodiac sign a body stands in with the instants it
// entered and leaves it, and the last instant the Moon's elongation from the Sun had a value.
// A search that does not converge within its budget of passes keeps its last estimate and says
// so in a GLib warning.
#pragma once

#include "app/moon/time_scales.h"

// 1 Aries [0°, 30°) .. 12 Pisces [330°, 360°); 0 none. Tables use the index sign - 1.
typedef int ZodiacSign;

// Sign of the Sun (body 's') or the Moon (any other body) at t; start and end receive the
// instants at which the body entered and will leave the sign's 30° band.
ZodiacSign find_sign_period(char body, Instant t, Instant *start, Instant *end);

// Sign at t and the instant the body leaves it, as find_sign_period gives, without searching
// for the entry. For walking through consecutive signs, where each entry is the previous
// sign's end.
ZodiacSign find_sign_end(char body, Instant t, Instant *end);

// The last instant at or before t at which the Moon's longitude exceeds the Sun's by angle_deg
// (0 new moon, 180 full moon; any angle is reduced to 0..360).
Instant find_phase_time(Instant t, double angle_deg);
