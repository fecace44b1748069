/*
 * Builds the consecutive months of an export and turns instants into local clock text.
 * compute_export_months lays out each month's table, almanac and rated periods for one subject,
 * which export_subject derives from the work and the plant position. The caller owns the result
 * and frees it with free_export_months, passing the same count. export_month_limit reads
 * neighbouring months of that array so that months do not overlap.
 */
#include "app/report/export_months.h"

#include <glib.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "app/moon/time_scales.h"

ExportSubject export_subject(int work, int plant, const GArray *articles)
{
    ExportSubject subject = {work, -1, NULL};
    // An index outside articles, or a work outside WORK_PLANT..WORK_HARVEST_KEEP, leaves plant -1
    // and plant_name NULL.
    bool plant_work = work >= WORK_PLANT && work <= WORK_HARVEST_KEEP;
    if (plant_work && articles && plant >= 0 && (guint)plant < articles->len) {
        subject.plant = plant;
        subject.plant_name = g_array_index(articles, PlantRecord, plant).name;
    }
    return subject;
}

ExportMonth *compute_export_months(int month, int year, int count, const ExportSubject *subject,
                                   const GArray *articles)
{
    ExportMonth *months = g_new0(ExportMonth, count);
    const PlantRecord *plant = NULL;
    if (subject->plant >= 0 && articles && (guint)subject->plant < articles->len)
        plant = &g_array_index(articles, PlantRecord, subject->plant);
    for (int i = 0; i < count; i++) {
        // Wraps past December: month 11 with i 3 gives (10+3)%12+1 = 2 and year + 13/12 = year+1.
        int m = (month - 1 + i) % 12 + 1;
        int y = year + (month - 1 + i) / 12;
        ExportMonth &out = months[i];
        compute_month_table(m, y, &out.table);
        compute_month_almanac(&out.table, &out.almanac);
        // One slot more than the phase and sign periods together; a negative count from
        // rate_month_table becomes 0.
        RatedPeriod *periods =
            g_new0(RatedPeriod, out.table.phase_period_count + out.table.sign_period_count + 1);
        out.period_count = std::max(0, rate_month_table(&out.table, subject->work, plant, periods));
        out.periods = periods;
    }
    return months;
}

void free_export_months(ExportMonth *months, int count)
{
    // A NULL months array is accepted and frees nothing.
    for (int i = 0; i < count && months; i++)
        g_free((gpointer)months[i].periods);
    g_free(months);
}

char *local_time_with_offset(Instant t, const char *clock_format, const char *offset_format)
{
    // An offset of the local mean time of old (not of whole minutes) cannot be written in the
    // form +hh:mm: such a time is given in Universal Time, so that the clock shown is true.
    const long offset_s = zone_utc_offset_seconds(instant_unix_seconds(t));
    // For example, 7200 s gives 120 minutes, and "%c%02d:%02d" then prints "+02:00".
    const int offset_min = offset_s % 60 == 0 ? (int)(offset_s / 60) : 0;
    GDateTime *utc = g_date_time_new_from_unix_utc(instant_unix_seconds(t));
    GDateTime *local = g_date_time_add_minutes(utc, offset_min);
    char *clock = g_date_time_format(local, clock_format);
    char *offset = g_strdup_printf(offset_format, offset_min < 0 ? '-' : '+', abs(offset_min) / 60,
                                   abs(offset_min) % 60);
    char *text = g_strconcat(clock, offset, NULL);
    g_free(offset);
    g_free(clock);
    g_date_time_unref(local);
    g_date_time_unref(utc);
    return text;
}

Instant export_month_limit(const ExportMonth *months, int count, int index)
{
    const MonthTable &table = months[index].table;
    // Used only when the next month starts before this one ends.
    if (index + 1 < count && months[index + 1].table.month_start < table.month_end)
        return months[index + 1].table.month_start;
    return table.month_end;
}
