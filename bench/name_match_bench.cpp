// Looking a plant up by what a user typed, as gardora-report's --plant does: a typing mistake,
// a wrong name as long as a name may be, and wrong names far longer, which used to take seconds.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <string>

#include "app/moon/plant_catalogue.h"
#include "app/report/name_match.h"

// Letters that begin no plant's word, so that the lookup goes on to the near misses.
static std::string wrong_name(size_t length_chars)
{
    std::string text;
    for (size_t i = 0; i < length_chars; i++)
        text += "qzxj"[i % 4];
    return text;
}

static void BM_PlantLookup(benchmark::State &state, const std::string &text)
{
    const char *english[PLANT_CATALOGUE_SIZE];
    for (int i = 0; i < PLANT_CATALOGUE_SIZE; i++)
        english[i] = plant_source_name(i);
    for (auto _ : state) {
        NameMatch match = match_name(text.c_str(), english, english, NULL, PLANT_CATALOGUE_SIZE);
        benchmark::DoNotOptimize(match.position);
        g_array_free(match.candidates, TRUE);
    }
    state.SetLabel(std::to_string(text.size()) + " letters");
}

BENCHMARK_CAPTURE(BM_PlantLookup, typing_mistake, std::string("carot"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlantLookup, longest_name_compared, wrong_name(NAME_MAX_CHARS))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlantLookup, too_long_2000, wrong_name(2000))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlantLookup, too_long_100000, wrong_name(100000))
    ->Unit(benchmark::kMicrosecond);
