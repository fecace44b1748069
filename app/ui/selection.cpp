/*
 * Holds the user's current work, plant and filter, each starting at entry 0.
 */
#include "app/ui/selection.h"

int current_work = 0;
int current_plant = 0;
int current_filter = 0;
