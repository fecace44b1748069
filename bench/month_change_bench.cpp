// What a change of the displayed month costs, step by step, in the real window: the month
// rebuild, the rating, the status-bar readout and the repaint of the calendar, and the whole
// handler as the month box runs it. Every step after the rebuild should cost less than it.
// Needs a display (run under xvfb-run); without one the window benchmarks report an error.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <unistd.h>

#include "app/moon/month_table.h"
#include "app/shell/app_state.h"
#include "app/shell/startup.h"
#include "app/ui/date_formats.h"
#include "app/ui/main_content.h"

namespace
{

MainFrame *frame = NULL;

// The main window, built once in a scratch folder (it writes its settings file there).
bool window_ready()
{
    static const bool ready = [] {
        if (!g_getenv("DISPLAY") || !gtk_init_check(NULL, NULL))
            return false;
        setlocale(LC_ALL, "en_US.UTF-8");
        char *folder = g_dir_make_tmp("gardora-bench-XXXXXX", NULL);
        if (!folder || chdir(folder) != 0)
            return false;
        g_free(folder);
        frame = build_main_window();
        gtk_widget_show(frame->window);
        for (int i = 0; i < 50; i++) {
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            g_usleep(10 * 1000);
        }
        return true;
    }();
    return ready;
}

void BM_MonthRebuild(benchmark::State &state)
{
    MonthTable table;
    int month = 0;
    for (auto _ : state) {
        compute_month_table(month % 12 + 1, 2009, &table);
        benchmark::DoNotOptimize(table);
        month++;
    }
}
BENCHMARK(BM_MonthRebuild)->Unit(benchmark::kMillisecond);

void BM_RateGardenWork(benchmark::State &state)
{
    if (!window_ready()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        rate_garden_work(frame->model);
}
BENCHMARK(BM_RateGardenWork)->Unit(benchmark::kMillisecond);

void BM_StatusReadout(benchmark::State &state)
{
    if (!window_ready()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        update_date_readout(frame->model, frame->status_bar, frame->content->calendar_area, NULL);
}
BENCHMARK(BM_StatusReadout)->Unit(benchmark::kMillisecond);

void BM_CalendarRepaint(benchmark::State &state)
{
    if (!window_ready()) {
        state.SkipWithError("no display");
        return;
    }
    CalendarView *calendar = frame->content->calendar;
    GtkWidget *calendar_area = calendar->area;
    for (auto _ : state) {
        // As after a new rating: the layout computed afresh and the calendar painted.
        calendar->layout_stale = true;
        gtk_widget_queue_draw(calendar_area);
        gdk_window_process_updates(gtk_widget_get_window(calendar_area), FALSE);
        gdk_display_sync(gdk_display_get_default());
    }
}
BENCHMARK(BM_CalendarRepaint)->Unit(benchmark::kMillisecond);

// The month box's handler end to end, repaint included.
void BM_MonthChange(benchmark::State &state)
{
    if (!window_ready()) {
        state.SkipWithError("no display");
        return;
    }
    int month = 0;
    for (auto _ : state) {
        month = (month + 1) % 12;
        gtk_combo_box_set_active(GTK_COMBO_BOX(frame->content->month_combo), month);
        gdk_display_sync(gdk_display_get_default());
    }
}
BENCHMARK(BM_MonthChange)->Unit(benchmark::kMillisecond);

} // namespace
