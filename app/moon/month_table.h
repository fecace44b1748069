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

enum { MAX_PHASE_PERIODS = 11, MAX_SIGN_PERIODS = 20, MONTH_DAYS_MAX = 31 };

struct MonthTable {
    int month; // 1..12
    int year;
    int days_in_month;
    Instant month_start; // local midnight opening day 1
    Instant month_end;   // local midnight opening the next month's day 1
    // Local midnight opening each day, day_start[days_in_month] being month_end. Without a
    // change of the clock in the month, day d starts at month_start + d - 1 exactly.
    Instant day_start[MONTH_DAYS_MAX + 1];
    bool clock_change; // the offset from UT changes within the month
    PhasePeriod phase_periods[MAX_PHASE_PERIODS];
    int phase_period_count;
    SignPeriod sign_periods[MAX_SIGN_PERIODS];
    int sign_period_count;
};

// The engine's month table, replaced whole by every rebuild.
extern MonthTable month_table;

// Day values place instants on the month's days for drawing and rating: day d spans the values
// [d - 1, d), from its local midnight to the next, in proportion to the time elapsed (a day of
// a change of the clock lasts 23 or 25 hours). In a month without a change of the clock a day
// value is the instant's offset in days from month_start.
double month_day_value(const MonthTable *table, Instant t);
// The instant of day value v.
Instant month_value_instant(const MonthTable *table, double v);
// The wall-clock reading of day value v, as days since local midnight of day 1: v itself in a
// month without a change of the clock. Runs back by the repeated hour of a fall-back night.
double month_clock_value(const MonthTable *table, double v);

// The day of the month (1..days_in_month) whose local day holds t; 0 outside the month.
int month_day_of(const MonthTable *table, Instant t);

// Lays out month (1..12) of year in local time of the system's zone into table; a month
// outside 1..12 or a year before 1 leaves table as it was.
void compute_month_table(int month, int year, MonthTable *table);
