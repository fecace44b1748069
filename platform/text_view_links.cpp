#include "platform/text_view_links.h"

#include <gdk/gdkkeysyms.h>

bool text_view_link_position(GtkTextView *view, const GdkEvent *event, GtkTextIter *position)
{
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(view);
    if (event->type == GDK_KEY_PRESS) {
        if (event->key.keyval != GDK_Return && event->key.keyval != GDK_KP_Enter)
            return false;
        gtk_text_buffer_get_iter_at_mark(buffer, position, gtk_text_buffer_get_insert(buffer));
        return true;
    }
    if (event->type != GDK_BUTTON_RELEASE || event->button.button != 1)
        return false;
    GtkTextIter start, end;
    if (gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
        return false;
    // The event's coordinates are those of the window it arrived in: the text window for
    // clicks on the text, which sits inside the view's border and margins.
    GtkTextWindowType type = gtk_text_view_get_window_type(view, event->button.window);
    if (type == GTK_TEXT_WINDOW_PRIVATE)
        return false;
    gint x = 0, y = 0;
    gtk_text_view_window_to_buffer_coords(view, type, (gint)event->button.x, (gint)event->button.y,
                                          &x, &y);
    gtk_text_view_get_iter_at_location(view, position, x, y);
    return true;
}
