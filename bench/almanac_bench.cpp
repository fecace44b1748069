// What the gardener's almanac adds to a month: the window's month rebuild (month table and
// rating) without it and with it, and the almanac on its own, each in Universal Time and in a
// zone with summer time and a history of changes (Europe/Berlin). Figures are processor time
// of the benchmark's thread per month; in the real zone a month should take at most 1.3 times
// its time in UTC, and the rebuild with the almanac stay under 150 us.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

namespace
{

// Months spread over 1900 to 2200, every month of the year equally often.
void next_month(int index, int *month, int *year)
{
    *month = 1 + (index * 5) % 12;
    *year = 1900 + (index * 37) % 301;
}

double thread_cpu_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

void ensure_catalogue()
{
    if (!articles_plant) {
        articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_plant);
    }
}

enum MonthWork { TABLE_AND_RATING, TABLE_RATING_AND_ALMANAC, ALMANAC_ONLY };

// Median and largest processor time per month of the chosen work in zone (a TZ setting), as
// counters in ms.
void run_months(benchmark::State &state, MonthWork work, const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
    ensure_catalogue();
    std::vector<double> cpu_ms;
    int index = 0;
    int month, year;
    next_month(index, &month, &year);
    compute_month_table(month, year, &month_table);
    for (auto _ : state) {
        next_month(index, &month, &year);
        const double started = thread_cpu_ms();
        if (work != ALMANAC_ONLY) {
            compute_month_table(month, year, &month_table);
            rate_month(&month_table, WORK_PLANT, index % PLANT_CATALOGUE_SIZE);
        }
        if (work != TABLE_AND_RATING)
            compute_month_almanac(&month_table, &month_almanac);
        cpu_ms.push_back(thread_cpu_ms() - started);
        benchmark::DoNotOptimize(rated_period_count);
        benchmark::DoNotOptimize(month_almanac.event_count);
        index++;
        // The almanac alone is timed on each month's own table, laid out outside the timing.
        if (work == ALMANAC_ONLY) {
            next_month(index, &month, &year);
            compute_month_table(month, year, &month_table);
        }
    }
    std::sort(cpu_ms.begin(), cpu_ms.end());
    state.counters["median_cpu_ms"] = cpu_ms.empty() ? 0.0 : cpu_ms[cpu_ms.size() / 2];
    state.counters["max_cpu_ms"] = cpu_ms.empty() ? 0.0 : cpu_ms.back();
}

void BM_MonthWithoutAlmanac(benchmark::State &state, const char *zone)
{
    run_months(state, TABLE_AND_RATING, zone);
}
BENCHMARK_CAPTURE(BM_MonthWithoutAlmanac, UTC, "UTC")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_MonthWithoutAlmanac, Europe_Berlin, "Europe/Berlin")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

void BM_MonthWithAlmanac(benchmark::State &state, const char *zone)
{
    run_months(state, TABLE_RATING_AND_ALMANAC, zone);
    state.SetLabel("target: median_cpu_ms < 0.15");
}
BENCHMARK_CAPTURE(BM_MonthWithAlmanac, UTC, "UTC")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_MonthWithAlmanac, Europe_Berlin, "Europe/Berlin")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

void BM_AlmanacOnly(benchmark::State &state, const char *zone)
{
    run_months(state, ALMANAC_ONLY, zone);
}
BENCHMARK_CAPTURE(BM_AlmanacOnly, UTC, "UTC")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_AlmanacOnly, Europe_Berlin, "Europe/Berlin")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

} // namespace
