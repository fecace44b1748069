#include "app/moon/ratings.h"

#include <glib.h>
#include <string.h>

#include "app/moon/intl.h"

namespace
{

// Base rating per sign index (Aries .. Pisces) of the works that do not depend on a plant;
// row 0 is unused because planting takes the plant's own ratings.
const Rating WORK_BASE[GARDEN_WORK_COUNT][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 1, 2, 2, 0, 1, -2, 2, 0, 2, 0},    // harvesting (fast use)
    {2, 0, 2, -2, 2, 0, 2, -2, 2, 2, 2, -1},  // harvesting (long keeping)
    {3, 1, 3, -1, 3, 2, -1, 2, 3, -1, 3, -1}, // weeding
    {-2, 2, 2, 1, 2, 0, 0, 2, -2, 3, 2, 2},   // scrap, thinning
    {0, 0, 0, 4, 0, 0, 3, 4, -2, 0, 0, 4},    // watering
    {2, 2, -1, -1, 2, -1, 2, 1, 0, 2, 2, 2},  // haymaking
    {2, 0, 2, 0, 2, 0, 0, 0, 2, 0, 0, -3},    // stocking up a wood
};

// Phase modifier per work, in the order new moon, full moon, waxing, waning.
enum { MOD_NEW, MOD_FULL, MOD_WAXING, MOD_WANING };
const Rating PHASE_MODIFIER[GARDEN_WORK_COUNT][4] = {
    {-30, -30, 2, -2}, {-4, 4, 3, -3}, {3, -3, -2, 2}, {-3, 3, 2, -2},
    {-2, -2, 1, 0},    {-1, -1, 0, 0}, {-3, 3, 2, -2}, {-1, 1, 2, 0},
};
// For root crops the plant works weigh the phases differently: planting swaps waxing and
// waning, harvesting is weaker (fast use) or stronger (long keeping).
const Rating ROOT_PHASE_MODIFIER[3][4] = {
    {-30, -30, -2, 2},
    {-3, 3, 2, -2},
    {4, -4, -3, 3},
};

int modifier_column(int8_t kind)
{
    switch (kind) {
    case PHASE_NEW_MOON:
        return MOD_NEW;
    case PHASE_FULL_MOON:
        return MOD_FULL;
    case PHASE_WAXING:
        return MOD_WAXING;
    default:
        return MOD_WANING;
    }
}

Rating base_rating(int work, const PlantRecord *plant, int8_t sign_index)
{
    if (sign_index < 0 || sign_index > 11)
        return 0;
    // A plant's 32-bit rating contributes its low byte.
    if (work == WORK_PLANT)
        return (Rating)(uint8_t)(plant->rating[sign_index] & 0xff);
    return WORK_BASE[work][sign_index];
}

Rating phase_modifier(int work, const PlantRecord *plant, int8_t kind)
{
    int column = modifier_column(kind);
    if (work <= WORK_HARVEST_KEEP && (plant->groups & PLANT_ROOT_CROP))
        return ROOT_PHASE_MODIFIER[work][column];
    return PHASE_MODIFIER[work][column];
}

} // namespace

const char *const GARDEN_WORK_NAMES[GARDEN_WORK_COUNT] = {
    N_("Plant/replant"), N_("Harvesting (fast use)"), N_("Harvesting (long keeping)"),
    N_("Weeding"),       N_("Scrap, thinning"),       N_("Watering"),
    N_("Haymaking"),     N_("Stocking up a wood"),
};

Rating sign_base_rating(int work, const PlantRecord *plant, int sign_index)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT || (work == WORK_PLANT && !plant))
        return 0;
    return base_rating(work, plant, (int8_t)sign_index);
}

Rating phase_rating_modifier(int work, const PlantRecord *plant, int phase_kind)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT || (work <= WORK_HARVEST_KEEP && !plant))
        return 0;
    return phase_modifier(work, plant, (int8_t)phase_kind);
}

int rating_class(Rating rating)
{
    static const int LOWER_BOUND[RATING_CLASS_COUNT + 1] = {50, 4, 1, 0, -3, -50};
    for (int c = 0; c < RATING_CLASS_COUNT; c++) {
        if (rating >= LOWER_BOUND[c + 1] && rating < LOWER_BOUND[c])
            return c;
    }
    return -1;
}

int rate_month_table(const MonthTable *table, int work, const PlantRecord *plant, RatedPeriod *out)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT)
        return -1;
    if (work <= WORK_HARVEST_KEEP && plant == NULL)
        return 0;
    // A table never computed, or one without either list, has nothing to rate.
    if (table->month_start == 0.0 && table->month_end == 0.0)
        return 0;
    if (table->phase_period_count <= 0 || table->sign_period_count <= 0)
        return 0;

    const int capacity = table->phase_period_count + table->sign_period_count;
    const int last_phase = table->phase_period_count - 1;
    int j = 0, k = 0, i = 0;
    while (j < table->sign_period_count && i < capacity) {
        const SignPeriod &sign = table->sign_periods[j];
        const PhasePeriod &phase = table->phase_periods[k];
        // Ratings add in 8 bits, as the tables are meant to.
        Rating rating = (Rating)(uint8_t)(base_rating(work, plant, sign.sign_index) +
                                          phase_modifier(work, plant, phase.kind));
        double start = i == 0 ? 0.0 : out[i - 1].end;
        Instant phase_end = k == last_phase ? table->month_end : phase.end;
        double end;
        // On equal ends the sign boundary goes first; the phase then closes with an empty period.
        if (phase_end < sign.end && k < last_phase) {
            end = phase_end - table->month_start;
            k++;
        } else {
            end = sign.end - table->month_start;
            j++;
        }
        out[i].start = start;
        out[i].end = end;
        out[i].rating = rating;
        i++;
    }
    return i;
}

void rate_month(MonthTable *table, int work, int plant)
{
    if (work < 0 || work >= GARDEN_WORK_COUNT)
        return;
    const PlantRecord *record = NULL;
    if (articles_plant && plant >= 0 && plant < (int)articles_plant->len)
        record = &g_array_index(articles_plant, PlantRecord, plant);
    if (table->phase_period_count > 0)
        table->phase_periods[table->phase_period_count - 1].end = table->month_end;

    int capacity = table->phase_period_count + table->sign_period_count;
    if (capacity < 0)
        capacity = 0;
    rated_periods = g_renew(RatedPeriod, rated_periods, capacity);
    if (capacity > 0)
        memset(rated_periods, 0, sizeof(RatedPeriod) * capacity);
    rated_period_count = rate_month_table(table, work, record, rated_periods);
}
