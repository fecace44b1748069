// The Moon within one day of the shown month: its signs, phases and the work's rating, each as
// stretches of the day, read from the month table and the rated periods the engine built.
#pragma once

#include "app/moon/month_table.h"
#include "app/moon/ratings.h"

// Part of a day, as fractions of it (0 midnight, 1 the next midnight), with what holds then.
struct DayStretch {
    double start_frac;
    double end_frac;
    int value; // sign index, MoonPhaseKind or RatingClass, as the function says
};
enum { MAX_DAY_STRETCHES = 8 };

// How the day's Moon is drawn: dark on the day of a new moon, light on the day of a full
// moon, half lit in between.
enum MoonDisc { DISC_NEW, DISC_WAXING, DISC_FULL, DISC_WANING };

// Sign stretches (value: sign index 0..11) of day (1-based) of table; returns their count.
int day_sign_stretches(const MonthTable *table, int day, DayStretch out[MAX_DAY_STRETCHES]);

// Phase stretches (value: MoonPhaseKind) of day; returns their count.
int day_phase_stretches(const MonthTable *table, int day, DayStretch out[MAX_DAY_STRETCHES]);

// Rating stretches (value: RatingClass, -1 outside every class) of day from the rated
// periods, adjoining periods of one class joined; returns their count.
int day_rating_stretches(const RatedPeriod *periods, int count, int day,
                         DayStretch out[MAX_DAY_STRETCHES]);

// Whether a new or full moon falls within day; if so its kind (PHASE_NEW_MOON or
// PHASE_FULL_MOON) and the fraction of the day at which it falls.
bool day_phase_event(const MonthTable *table, int day, int *kind, double *at_frac);

MoonDisc day_disc(const MonthTable *table, int day);
