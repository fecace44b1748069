// The moon engine driven from the window's controls and the user's choices.
#pragma once

// Rebuilds month_table for the month and year the month and year boxes show.
void build_month_table(void);

// Rates month_table for current_work and current_plant into rated_periods.
void rate_garden_work(void);
