#include "app/ui/rating_colours.h"

#include <algorithm>

const GdkColor rating_colours[RATING_COLOUR_COUNT] = {
    {0, 0xFFFF, 0x0000, 0x0000}, {0, 0xFFFF, 0x6E6E, 0x0000}, {0, 0xFFFF, 0x9696, 0x0000},
    {0, 0xFFFF, 0xC8C8, 0x0000}, {0, 0xFFFF, 0xFFFF, 0x0000}, {0, 0xE1E1, 0xFFFF, 0x0000},
    {0, 0xB4B4, 0xFFFF, 0x0000}, {0, 0x7878, 0xFFFF, 0x0000}, {0, 0x0000, 0xFFFF, 0x0000},
};

// Cividis (Nuñez, Anderton and Renslow 2018, PLoS ONE 13(7): e0199239; matplotlib's 256-entry
// table), sampled at its entries 120, 137, 154, 171, 188, 204, 221, 238 and 255: nine even
// steps over its lighter half. Cividis was made to look alike to viewers with and without a
// red-green deficiency and to grow lighter evenly. Its darker half is left out so that the
// black day numbers keep a contrast of at least 4.5:1 on every step (#767676: 4.6:1), as on
// the red of rating_colours (5.3:1).
const GdkColor colour_blind_rating_colours[RATING_COLOUR_COUNT] = {
    {0, 0x7676, 0x7676, 0x7676}, // #767676
    {0, 0x8585, 0x8282, 0x7979}, // #858279
    {0, 0x9595, 0x8F8F, 0x7777}, // #958F77
    {0, 0xA6A6, 0x9C9C, 0x7474}, // #A69C74
    {0, 0xB8B8, 0xAAAA, 0x6E6E}, // #B8AA6E
    {0, 0xC8C8, 0xB8B8, 0x6666}, // #C8B866
    {0, 0xDBDB, 0xC7C7, 0x5A5A}, // #DBC75A
    {0, 0xEEEE, 0xD6D6, 0x4949}, // #EED649
    {0, 0xFEFE, 0xE8E8, 0x3838}, // #FEE838
};

const GdkColor *rating_palette(bool colour_blind)
{
    return colour_blind ? colour_blind_rating_colours : rating_colours;
}

int rating_colour_index(int rating)
{
    return std::clamp(rating, -4, 4) + 4;
}
