// The nine colours of the ratings, from red (unsuccessful) through yellow to green, and a
// palette for readers who do not tell red from green.
#pragma once

#include <gdk/gdk.h>

enum { RATING_COLOUR_COUNT = 9 };
// Red (-4 and below) through yellow (0) to green (4 and above).
extern const GdkColor rating_colours[RATING_COLOUR_COUNT];
// Grey (-4 and below) through khaki to yellow (4 and above): nine steps that grow lighter one
// way in grey and under every kind of colour blindness.
extern const GdkColor colour_blind_rating_colours[RATING_COLOUR_COUNT];

// The nine colours in force: colour_blind_rating_colours when colour_blind, else rating_colours.
const GdkColor *rating_palette(bool colour_blind);

// Index into rating_colours for a rating.
int rating_colour_index(int rating);
