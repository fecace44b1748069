#ifndef GARDORA_CAIRO_TEXT_H
#define GARDORA_CAIRO_TEXT_H

// Small drawing steps shared by the printed month and the year view.

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

inline void set_colour(cairo_t *cr, const GdkColor &colour)
{
    cairo_set_source_rgb(cr, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0);
}

// Centres text in the box (x, y, w, h).
inline void show_centred(cairo_t *cr, PangoLayout *layout, const char *text, double x, double y,
                         double w, double h)
{
    pango_layout_set_text(layout, text, -1);
    int tw = 0, th = 0;
    pango_layout_get_size(layout, &tw, &th);
    cairo_move_to(cr, x + (w - (double)tw / PANGO_SCALE) / 2,
                  y + (h - (double)th / PANGO_SCALE) / 2);
    pango_cairo_show_layout(cr, layout);
}

#endif
