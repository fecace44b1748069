// Links in a text view: where a click or a key press asks to follow one.
#pragma once

#include <gtk/gtk.h>

// The buffer position a user asked to follow with event: a release of the left button that
// selected nothing (the pointer position, in whichever of the view's windows it arrived), or
// Enter (the cursor). False for every other event, and for a release that ended a selection.
bool text_view_link_position(GtkTextView *view, const GdkEvent *event, GtkTextIter *position);
