// Page layout: controls stand at their template rectangles (dialog units, see dialog_units.h)
// and keep their template x and width, while each static text takes the height its words need
// at that width in the language on show. A control below a text that grew moves down just
// enough to stay clear of it (a scrolled control gives up height instead), and a control that
// would then leave the page moves up, again taking height from a scrolled control above it
// first. A page whose texts fit its template keeps the template positions.
#pragma once

#include <gtk/gtk.h>

enum class PageFit {
    text,    // a wrapping static text: as tall as its text needs
    fixed,   // keeps its template height (its own height when the template gives -1)
    shrinks, // a scrolled control: gives up height to texts around it
};

// Puts control on page at the template rectangle x,y w×h. With moves_with, the control keeps
// its template distance to that control (on the same page) wherever the layout puts it.
void page_place(GtkWidget *page, GtkWidget *control, int x, int y, int w, int h, PageFit fit,
                GtkWidget *moves_with = NULL);

// Lays page out again for its current texts. It runs by itself whenever a text of the page
// changes or a control is shown or hidden; the page's own height must have been set.
void page_fit(GtkWidget *page);
