#include "app/ui/engine_calls.h"

#include "app/moon/almanac.h"
#include "app/moon/month_table.h"
#include "app/moon/ratings.h"
#include "app/ui/main_content.h"
#include "app/ui/selection.h"

void build_month_table(void)
{
    // While the window is being assembled the controls may not exist yet: keep the table.
    if (!month_combo || !year_spin)
        return;
    int month = gtk_combo_box_get_active(GTK_COMBO_BOX(month_combo)) + 1;
    int year = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(year_spin));
    compute_month_table(month, year, &month_table);
    compute_month_almanac(&month_table, &month_almanac);
}

void rate_garden_work(void)
{
    rate_month(&month_table, current_work, current_plant);
}
