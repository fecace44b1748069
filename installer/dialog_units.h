// Dialog-template rectangles on GTK: 1.5 pixels per horizontal and 1.625 per vertical dialog
// unit (MS Sans Serif 8 pt at 96 dpi).
#pragma once

#include <gtk/gtk.h>

#include <math.h>

inline int dialog_units_to_px_x(int units)
{
    return (int)lround(units * 1.5);
}
inline int dialog_units_to_px_y(int units)
{
    return (int)lround(units * 1.625);
}

// Puts widget on fixed at the template rectangle x,y w×h; a height of -1 keeps the widget's own.
inline void place_at_units(GtkWidget *fixed, GtkWidget *widget, int x, int y, int w, int h)
{
    int left = dialog_units_to_px_x(x);
    int top = dialog_units_to_px_y(y);
    int width = dialog_units_to_px_x(x + w) - left;
    int height = h < 0 ? -1 : dialog_units_to_px_y(y + h) - top;
    gtk_widget_set_size_request(widget, width, height);
    gtk_fixed_put(GTK_FIXED(fixed), widget, left, top);
}
