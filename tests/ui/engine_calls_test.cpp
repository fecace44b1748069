#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include "app/moon/month_table.h"
#include "app/ui/engine_calls.h"
#include "app/ui/main_content.h"
#include "tests/ui/ui_fixture.h"
#include "tests/display_check.h"

namespace
{

void count_message(const gchar *, GLogLevelFlags, const gchar *, gpointer data)
{
    ++*static_cast<int *>(data);
}

// While the window is assembled the month box or the year box may not exist yet: the rebuild
// must then leave the table alone, without rebuilding some other month and without complaints
// in the log.
TEST(BuildMonthTable, LeavesTheTableAsItWasWhileAControlIsMissing)
{
    SKIP_OR_FAIL_WITHOUT_DISPLAY(has_display());
    GtkWidget *const saved_month = month_combo, *const saved_year = year_spin;
    GtkWidget *spin = gtk_spin_button_new_with_range(1900, 2200, 1);
    g_object_ref_sink(spin);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 2009);
    int messages = 0;
    GLogFunc previous = g_log_set_default_handler(count_message, &messages);

    const struct {
        GtkWidget *month, *year;
    } cases[] = {{NULL, NULL}, {NULL, spin}};
    for (const auto &c : cases) {
        month_table = MonthTable{};
        month_table.month = 7;
        month_table.year = 1999;
        month_combo = c.month;
        year_spin = c.year;
        build_month_table();
        EXPECT_EQ(month_table.month, 7) << "year box " << (c.year ? "present" : "missing");
        EXPECT_EQ(month_table.year, 1999);
        EXPECT_EQ(month_table.sign_period_count, 0);
    }

    g_log_set_default_handler(previous, NULL);
    month_combo = saved_month;
    year_spin = saved_year;
    g_object_unref(spin);
    EXPECT_EQ(messages, 0);
}

} // namespace
