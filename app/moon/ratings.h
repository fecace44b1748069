// Rating of the month's stretches for a garden work and a plant.
#pragma once

#include <stdint.h>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"

typedef int8_t Rating;

enum GardenWork {
    WORK_PLANT = 0,
    WORK_HARVEST_FAST = 1,
    WORK_HARVEST_KEEP = 2,
    WORK_WEEDING = 3,
    WORK_THINNING = 4,
    WORK_WATERING = 5,
    WORK_HAYMAKING = 6,
    WORK_FIREWOOD = 7,
};
enum { GARDEN_WORK_COUNT = 8 };

// Untranslated source names of the works in selector order, "Plant/replant" first.
extern const char *const GARDEN_WORK_NAMES[GARDEN_WORK_COUNT];

enum RatingClass {
    RATING_MOST_FAVOURABLE = 0, // [4, 50)
    RATING_FAVOURABLE,          // [1, 4)
    RATING_NEUTRAL,             // [0, 1)
    RATING_UNSUCCESSFUL,        // [-3, 0)
    RATING_MOST_UNSUCCESSFUL,   // [-50, -3)
};
enum { RATING_CLASS_COUNT = 5 };

struct RatedPeriod {
    double start; // day offset from month_start
    double end;
    Rating rating;
};

// The engine's result for the current month, work and plant, replaced by every rating.
extern RatedPeriod *rated_periods;
extern int rated_period_count;

// Rates table for work (0..7) and plant (NULL when no plant is chosen) into out, which has room
// for phase_period_count + sign_period_count records, and returns how many it wrote. The last
// phase period is taken to end at month_end. Returns -1, writing nothing, for a work outside
// 0..7; returns 0 for a plant work without a plant and for a table without periods.
int rate_month_table(const MonthTable *table, int work, const PlantRecord *plant, RatedPeriod *out);

// The two parts of a period's rating: the sign's base rating for work (and plant, NULL when none
// is chosen; plant works then rate 0) and the modifier of the phase of kind (MoonPhaseKind).
Rating sign_base_rating(int work, const PlantRecord *plant, int sign_index);
Rating phase_rating_modifier(int work, const PlantRecord *plant, int phase_kind);

// The class of rating, or -1 when it lies outside every class (50 and above, below -50).
int rating_class(Rating rating);

// Rates table for work (0..7) and the plant at position plant of articles_plant, replacing
// rated_periods. Sets the end of the table's last phase period to month_end first.
void rate_month(MonthTable *table, int work, int plant);
