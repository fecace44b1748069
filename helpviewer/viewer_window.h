// The help viewer's window: the table of contents on the left, the page on the right.
#pragma once

#include <gtk/gtk.h>
#include <string>

#include "helpviewer/chm_file.h"

struct ViewerWindow {
    GtkWidget *window; // class "HH Parent"
    GtkWidget *contents_view;
    GtkTreeStore *contents_store; // 0: name, 1: page path
    GtkWidget *page_view;
    HelpFile help;
    bool opened;              // the help file could be read
    std::string current_page; // "/" first; empty before the first page
    GtkWidget *question = nullptr; // the open question about an outside address, if any
};

// Builds the window for the help file at path (not yet shown) and shows its start page. A
// file that cannot be read leaves a window that says so. Free with viewer_window_free.
ViewerWindow *viewer_window_new(const std::string &path);
void viewer_window_free(ViewerWindow *viewer);

// Shows page_path; false (and the page unchanged) when the file has no such page.
bool viewer_show_page(ViewerWindow *viewer, const std::string &page_path);

// Follows the link at position of the page view, if there is one: pages of the help file open
// in the viewer, web and mail addresses on the desktop; any other address with a scheme only
// after viewer_confirm_address, and never one that begins with '-' or that is too long for
// the opener (the user is told so).
void viewer_follow_link(ViewerWindow *viewer, const GtkTextIter *position);

// Asks whether to open href, an address outside the help, showing it as
// viewer_shortened_address does (modal, "No" first). True when the user answered "Yes".
bool viewer_confirm_address(ViewerWindow *viewer, const char *href);

// href as the viewer shows it: whole when short, else its first 80 and last 40 characters
// around an ellipsis, and its length.
std::string viewer_shortened_address(const char *href);

// The text shown in the page view.
std::string viewer_page_text(ViewerWindow *viewer);

extern const char *const VIEWER_WINDOW_CLASS;
