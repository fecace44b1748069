// Shows a help page's HTML in a text buffer: headings, paragraphs, line breaks, bulleted and
// numbered lists, bold and italic text, and links.
#pragma once

#include <gtk/gtk.h>
#include <string>

// Replaces the buffer's text with the page, in time linear in its length whatever its markup;
// a page beyond what one page may show ends with html_page_cut_note. Link text carries the
// tag "link"; the targets (as written in the page) are kept with the buffer for link_at.
// cut: html is only the beginning of a longer page, which ends with the note too.
void render_html(GtkTextBuffer *buffer, const std::string &html, bool cut = false);

// The note that ends a page too long to be shown in full (in the catalog's language).
const char *html_page_cut_note(void);

// The link target of the link at position, or NULL; valid until the buffer's next page.
const char *link_at(const GtkTextIter *position);

// The tags render_html uses, by name: "h1", "h2", "h3", "bold", "italic", "list1".."list4",
// "link".
GtkTextTag *html_style_tag(GtkTextBuffer *buffer, const char *name);
