// Shows a help page's HTML in a text buffer: headings, paragraphs, line breaks, bulleted and
// numbered lists, bold and italic text, and links.
#pragma once

#include <gtk/gtk.h>
#include <string>

// Replaces the buffer's text with the page. Each link's text carries its own tag holding the
// link target (as written in the page) as object data under "href".
void render_html(GtkTextBuffer *buffer, const std::string &html);

// The link target of the first link tag at position, or NULL.
const char *link_at(const GtkTextIter *position);

// The tags render_html uses, by name: "h1", "h2", "h3", "bold", "italic", "list1".."list4".
GtkTextTag *html_style_tag(GtkTextBuffer *buffer, const char *name);
