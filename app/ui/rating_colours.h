// The nine colours of the ratings, from red (unsuccessful) through yellow to green.
#pragma once

#include <gdk/gdk.h>

enum { RATING_COLOUR_COUNT = 9 };
// Red (-4 and below) through yellow (0) to green (4 and above).
extern const GdkColor rating_colours[RATING_COLOUR_COUNT];

// Index into rating_colours for a rating.
int rating_colour_index(int rating);
