// The engine's process-wide results, each replaced whole by the computation that owns it.
#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"

MonthTable month_table = {};
RatedPeriod *rated_periods = NULL;
int rated_period_count = 0;
GArray *articles_plant = NULL;
