// The about dialog: logo, title and version, release date, a small hypertext with the home
// page, the support mail, the translator and the toolkit credit, and the rights notice.
#pragma once

#include <gtk/gtk.h>

// The widgets of an about dialog.
struct AboutDialog {
    GtkWidget *dialog;
    GtkWidget *text_view; // the hypertext with the links
};

// Builds the dialog over parent (may be NULL), not shown.
AboutDialog build_about_dialog(GtkWidget *parent);

// Builds, runs (modal) and destroys the dialog; returns its response.
gint show_about_dialog(GtkWidget *parent);

// Link numbers stored on a link's tag under "page".
enum AboutPage { ABOUT_TEXT = 1, ABOUT_HOME_PAGE = 2, ABOUT_MAIL = 3, ABOUT_GTK_PROJECT = 4 };

// 2 to 4 open their targets; 1 with a buffer refills buffer with the about text.
void about_open_page(int page, GtkTextBuffer *buffer);

// Inserts text at position with a new link tag carrying page, plus extra_tag (may be NULL).
// position advances past the text.
void about_insert_link(GtkTextBuffer *buffer, GtkTextIter *position, const char *text, int page,
                       GtkTextTag *extra_tag);

// Opens the link of the first tag at position that carries a page number, if any.
void about_follow_link(GtkTextView *text_view, GtkTextIter *position);

// Shows the hand over a link, the text cursor elsewhere; x and y in buffer coordinates.
void about_update_cursor(GtkTextView *text_view, gint x, gint y);

// Whether the pointer was last seen over a link of text_view.
gboolean about_hovering_over_link(GtkTextView *text_view);

// The translator named in a catalog header's "Last-Translator:" line, its leading blank kept;
// NULL when there is none. Newly allocated (g_free).
char *translator_credit(const char *catalog_header);

// The run-time toolkit version as " v.major.minor[.micro]", micro left out when it is 0.
char *toolkit_version_text(guint major, guint minor, guint micro);
