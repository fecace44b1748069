// The displayed month in Moon terms: its span in time, its phase periods and sign periods.
#pragma once

#include <stdint.h>

#include "app/moon/time_scales.h"

enum MoonPhaseKind : int8_t {
    PHASE_WANING = -1,
    PHASE_NEW_MOON = 0,
    PHASE_WAXING = 1,
    PHASE_FULL_MOON = 2,
};

struct PhasePeriod {
    Instant start;
    Instant end;
    int8_t kind; // MoonPhaseKind
};

struct SignPeriod {
    Instant start;
    Instant end;
    int8_t sign_index; // ZodiacSign - 1: 0 Aries .. 11 Pisces
};

enum { MAX_PHASE_PERIODS = 11, MAX_SIGN_PERIODS = 20 };

struct MonthTable {
    int month; // 1..12
    int year;
    int days_in_month;
    Instant month_start; // local midnight opening day 1
    Instant month_end;   // month_start + days_in_month
    PhasePeriod phase_periods[MAX_PHASE_PERIODS];
    int phase_period_count;
    SignPeriod sign_periods[MAX_SIGN_PERIODS];
    int sign_period_count;
};

// The engine's month table, replaced whole by every rebuild.
extern MonthTable month_table;

// Lays out month (1..12) of year in local time of the system's zone into table; a month
// outside 1..12 or a year before 1 leaves table as it was.
void compute_month_table(int month, int year, MonthTable *table);
