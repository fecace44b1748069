#include "app/moon/intl.h"
#include "app/moon/month_table.h"
#include "app/shell/app_state.h"
#include "app/ui/date_formats.h"

// The day value under (x, y) in the cells of the last drawing: the day number plus the
// fraction of the day that the position across the cell stands for. 0 when no cell holds it.
static double day_value_at(const DayCell *day_cells, int x, int y, int days_in_month)
{
    for (int i = 1; i <= days_in_month && i <= MAX_MONTH_DAYS; i++) {
        const DayCell &cell = day_cells[i - 1];
        if (x >= cell.x0 && x < cell.x1 && y >= cell.y0 && y < cell.y1)
            return i + (double)(x - cell.x0) / (cell.x1 - cell.x0);
    }
    return 0.0;
}

gboolean update_date_readout(const CalendarModel *model, GtkWidget *status_bar, GtkWidget *area,
                             GdkEventMotion *event)
{
    int x = 0, y = 0;
    GdkWindow *window = area && GTK_IS_WIDGET(area) ? gtk_widget_get_window(area) : NULL;
    if (window)
        gdk_window_get_pointer(window, &x, &y, NULL);

    const MonthTable &month_table = model->month_table;
    const int n = month_table.days_in_month;
    double v = day_value_at(model->day_cells, x, y, n);
    if (v == 0.0) {
        // Above the first row (the header, or empty cells before the 1st) is the month's
        // start; below it, an empty cell after the last day is the next month's start.
        v = !event || y < model->day_cells[0].y1 ? 1.0 : n + 1.0;
    }

    DateTimeRecord record = {(double)month_table.year, (double)month_table.month, v, 0, 0, 0};
    Instant t = datetime_to_instant(&record);
    if (month_table.clock_change) {
        // The wall clock of the instant at that place of the day.
        const Instant at = month_value_instant(&month_table, v - 1.0);
        t = at + utc_offset_hours(at) / 24.0;
    }
    char *date = app_state().russian_locale ? format_datetime_ru(t) : format_datetime_long(t);
    char *text = g_strdup_printf("%s %s", _("Current Data/Time: "), date);
    if (status_bar) {
        gtk_statusbar_pop(GTK_STATUSBAR(status_bar), 0);
        gtk_statusbar_push(GTK_STATUSBAR(status_bar), 0, text);
    }
    g_free(text);
    g_free(date);
    return FALSE;
}
