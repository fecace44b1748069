// What painting the month's cells costs: the layout of a month at a window's size, and the
// glyphs of all its days (discs, signs, rating marks) drawn into an image, once drawn anew
// each time and once copied from the images of glyphs drawn before. Headless: no display.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "app/moon/month_table.h"
#include "app/moon/plant_catalogue.h"
#include "app/moon/ratings.h"
#include "app/ui/month_layout.h"
#include "app/ui/moon_glyphs.h"

namespace
{

// January 2027 for weeding: six weeks, a sign change on several days.
const MonthLayout &january_2027(double width, double height)
{
    static MonthLayout layout;
    static double laid_w = 0, laid_h = 0;
    if (laid_w != width || laid_h != height) {
        compute_month_table(1, 2027, &month_table);
        rate_month(&month_table, WORK_WEEDING, 0);
        MonthLayoutInput in = {&month_table,
                               rated_periods,
                               rated_period_count,
                               1,
                               width,
                               height,
                               17.0,
                               16.0,
                               17.0,
                               true,
                               true,
                               0,
                               false,
                               &month_almanac,
                               {0.0, 3.0, 16.0, 10.0},
                               8.0};
        layout_month(in, &layout);
        laid_w = width;
        laid_h = height;
    }
    return layout;
}

void BM_LayoutMonth(benchmark::State &state)
{
    january_2027(400, 250);
    MonthLayout layout;
    MonthLayoutInput in = {&month_table,
                           rated_periods,
                           rated_period_count,
                           1,
                           400.0,
                           250.0,
                           17.0,
                           16.0,
                           17.0,
                           true,
                           true,
                           0,
                           false,
                           &month_almanac,
                           {0.0, 3.0, 16.0, 10.0},
                           8.0};
    for (auto _ : state) {
        layout_month(in, &layout);
        benchmark::DoNotOptimize(layout.glyphs[0].disc_r);
    }
}
BENCHMARK(BM_LayoutMonth)->Unit(benchmark::kMicrosecond);

// range(0): 1 copies cached glyph images, 0 draws every glyph anew; range(1): the calendar's
// width (its height two thirds of it).
void BM_PaintMonthGlyphs(benchmark::State &state)
{
    const bool cached = state.range(0) != 0;
    const double width = (double)state.range(1), height = width * 2.0 / 3.0;
    const MonthLayout &layout = january_2027(width, height);
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int)width, (int)height);
    cairo_t *cr = cairo_create(surface);
    for (auto _ : state) {
        for (int d = 1; d <= layout.days; d++)
            draw_day_glyphs(cr, layout, d, cached);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintMonthGlyphs)
    ->ArgNames({"cached", "width"})
    ->Args({0, 400})
    ->Args({1, 400})
    ->Args({0, 1200})
    ->Args({1, 1200})
    ->Unit(benchmark::kMicrosecond);

} // namespace
