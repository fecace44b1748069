// Reference positions, sign ingresses and phases written by ephem_reference.py (PyEphem).
#pragma once

#include <string>
#include <vector>

#include "app/moon/time_scales.h"

struct ReferencePosition {
    Instant instant;
    double moon_lon_deg, moon_lat_deg, sun_lon_deg, sun_lat_deg;
};

struct ReferenceIngress {
    char body; // 'm' or 's'
    int sign_index;
    Instant instant;
};

struct ReferencePhase {
    bool full;
    Instant instant;
};

struct ReferenceMonth {
    int year, month;
    std::vector<ReferenceIngress> ingresses; // the Moon's, from half a day before to after
    std::vector<ReferencePhase> phases;
};

struct ReferenceData {
    std::vector<ReferencePosition> positions;
    std::vector<ReferenceMonth> months;
    std::vector<ReferenceIngress> sun_ingresses;
};

// Reads tests/moon/ephem_reference.txt of the source tree; empty vectors when it is missing.
ReferenceData load_reference_data();
