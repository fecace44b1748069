// Rebuilding and rating the month table, as a change of month or year in the window does, in
// Universal Time and in a zone with summer time and a history of changes (Europe/Berlin); in the
// real zone a month should take at most 1.3 times its time in UTC.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

// Months spread over 1900 to 2200, every month of the year equally often.
static void next_month(int index, int *month, int *year)
{
    *month = 1 + (index * 5) % 12;
    *year = 1900 + (index * 37) % 301;
}

static void BM_MonthRebuild(benchmark::State &state, const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
    if (!articles_plant) {
        articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_plant);
    }
    std::vector<double> rebuild_ms;
    int index = 0;
    for (auto _ : state) {
        int month, year;
        next_month(index, &month, &year);
        const auto started = std::chrono::steady_clock::now();
        compute_month_table(month, year, &month_table);
        rate_month(&month_table, WORK_PLANT, index % PLANT_CATALOGUE_SIZE);
        const auto finished = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rated_period_count);
        rebuild_ms.push_back(std::chrono::duration<double, std::milli>(finished - started).count());
        index++;
    }
    std::sort(rebuild_ms.begin(), rebuild_ms.end());
    const double median_ms = rebuild_ms.empty() ? 0.0 : rebuild_ms[rebuild_ms.size() / 2];
    state.counters["median_ms"] = median_ms;
    state.counters["max_ms"] = rebuild_ms.empty() ? 0.0 : rebuild_ms.back();
    state.SetLabel("target: median <= 15 ms");
}
BENCHMARK_CAPTURE(BM_MonthRebuild, UTC, "UTC")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_MonthRebuild, Europe_Berlin, "Europe/Berlin")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

static double thread_cpu_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

// The first GARDORA_BENCH_MONTHS months (600 unless set) of the sequence above, each once, in
// processor time: the engine's half of bench/pyephem_compare.sh, which times PyEphem on the
// same months.
static void BM_MonthSequence(benchmark::State &state, const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
    if (!articles_plant) {
        articles_plant = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles_plant);
    }
    const char *months_text = getenv("GARDORA_BENCH_MONTHS");
    const int months = months_text && atoi(months_text) > 0 ? atoi(months_text) : 600;
    std::vector<double> rebuild_ms;
    for (auto _ : state) {
        rebuild_ms.clear();
        for (int index = 0; index < months; index++) {
            int month, year;
            next_month(index, &month, &year);
            const double started = thread_cpu_ms();
            compute_month_table(month, year, &month_table);
            rate_month(&month_table, WORK_PLANT, index % PLANT_CATALOGUE_SIZE);
            rebuild_ms.push_back(thread_cpu_ms() - started);
            benchmark::DoNotOptimize(rated_period_count);
        }
    }
    std::sort(rebuild_ms.begin(), rebuild_ms.end());
    state.counters["median_ms"] = rebuild_ms[rebuild_ms.size() / 2];
    state.counters["months"] = months;
}
BENCHMARK_CAPTURE(BM_MonthSequence, UTC, "UTC")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MonthSequence, Europe_Berlin, "Europe/Berlin")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
