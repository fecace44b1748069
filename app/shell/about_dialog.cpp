#include "app/shell/about_dialog.h"

#include <string.h>

#include "app/moon/intl.h"
#include "app/shell/app_state.h"
#include "app/shell/pictures.h"
#include "app/shell/shell_open.h"
#include "app/shell/web_addresses.h"
#include "app/ui/date_formats.h"
#include "gardora_version.h"
#include "platform/text_view_links.h"

// The pointer shapes over the about text, made once for the run.
static GdkCursor *hand_cursor = NULL;
static GdkCursor *text_cursor = NULL;

// 20 February 2009, as days since J2000.0.
static const Instant RELEASE_DATE = 3338.0;
// The key that starts the translator line in a gettext catalog header.
static const char *const TRANSLATOR_KEY = "Last-Translator:";

static gboolean on_about_text_view_key_press_event(GtkWidget *widget, GdkEventKey *event,
                                                   gpointer data);
static gboolean on_about_text_view_event_after(GtkWidget *widget, GdkEvent *event, gpointer data);
static gboolean on_about_text_view_motion_notify_event(GtkWidget *widget, GdkEventMotion *event,
                                                       gpointer data);
static gboolean on_about_text_view_visibility_notify_event(GtkWidget *widget,
                                                           GdkEventVisibility *event,
                                                           gpointer data);

// A tag made without about_insert_link has no "page" data and reads as 0, which means "not a
// link".
static int tag_page(GtkTextTag *tag)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tag), "page"));
}

// Each link gets a fresh anonymous tag so that it can carry its own page number, which must be
// nonzero to be followed. extra_tag, when given, adds other formatting such as centring.
void about_insert_link(GtkTextBuffer *buffer, GtkTextIter *position, const char *text, int page,
                       GtkTextTag *extra_tag)
{
    GtkTextTag *tag = gtk_text_buffer_create_tag(buffer, NULL, "foreground", "blue", "underline",
                                                 PANGO_UNDERLINE_SINGLE, NULL);
    g_object_set_data(G_OBJECT(tag), "page", GINT_TO_POINTER((gint16)page));
    gtk_text_buffer_insert_with_tags(buffer, position, text, -1, tag, extra_tag, NULL);
}

// Returns a new copy of whatever follows the key on the first header line that starts with it,
// including any leading blank, or NULL when no line does.
char *translator_credit(const char *catalog_header)
{
    if (!catalog_header)
        return NULL;
    size_t key_length = strlen(TRANSLATOR_KEY);
    char **lines = g_strsplit(catalog_header, "\n", -1);
    char *credit = NULL;
    for (char **line = lines; *line && !credit; line++) {
        if (strlen(*line) >= key_length && strncmp(*line, TRANSLATOR_KEY, key_length) == 0)
            credit = g_strdup(*line + key_length);
    }
    g_strfreev(lines);
    return credit;
}

// A micro version of 0 is left out: 2, 16, 0 gives " v.2.16" and 2, 16, 6 gives " v.2.16.6". The
// leading blank separates it from the preceding text.
char *toolkit_version_text(guint major, guint minor, guint micro)
{
    if (micro > 0)
        return g_strdup_printf(" v.%u.%u.%u", major, minor, micro);
    return g_strdup_printf(" v.%u.%u", major, minor);
}

static void fill_about_text(GtkTextBuffer *buffer)
{
    GtkTextTag *centre = gtk_text_buffer_create_tag(buffer, NULL, "justification",
                                                    GTK_JUSTIFY_CENTER, "rise", 16384, NULL);
    // Emptying the buffer first lets the page be filled again without repeating the text.
    gtk_text_buffer_set_text(buffer, "", 0);
    GtkTextIter position;
    gtk_text_buffer_get_iter_at_offset(buffer, &position, 0);

    gtk_text_buffer_insert(buffer, &position, " ", -1);
    gtk_text_buffer_insert(buffer, &position, _("Home Page:"), -1);
    // The address is looked up when the text is filled; a click looks it up again in
    // about_open_page.
    char *home = regional_page_address(HOME_PAGE_PATH);
    char *home_text = g_strdup_printf(" %s", home);
    about_insert_link(buffer, &position, home_text, ABOUT_HOME_PAGE, NULL);
    g_free(home_text);
    g_free(home);

    gtk_text_buffer_insert(buffer, &position, "\n\n ", -1);
    gtk_text_buffer_insert(buffer, &position, _("E-mail:"), -1);
    about_insert_link(buffer, &position, " " GARDORA_SUPPORT_MAIL, ABOUT_MAIL, NULL);

    // gettext("") is the active catalog's header entry; without a catalog it stays "".
    char *credit = translator_credit(gettext(""));
    // With no translator line, as when there is no catalog, the credit paragraph is left out
    // entirely.
    if (credit) {
        gtk_text_buffer_insert(buffer, &position, "\n\n ", -1);
        gtk_text_buffer_insert(buffer, &position, _("Translation by"), -1);
        gtk_text_buffer_insert(buffer, &position, "  ", -1);
        gtk_text_buffer_insert(buffer, &position, credit, -1);
        g_free(credit);
    }

    gtk_text_buffer_insert(buffer, &position, "\n\n ", -1);
    gtk_text_buffer_insert_with_tags(buffer, &position, _("Developed using GTK+ library"), -1,
                                     centre, NULL);
    char *version = toolkit_version_text(gtk_major_version, gtk_minor_version, gtk_micro_version);
    gtk_text_buffer_insert_with_tags(buffer, &position, version, -1, centre, NULL);
    g_free(version);

    gtk_text_buffer_insert(buffer, &position, "\n", -1);
    gtk_text_buffer_insert(buffer, &position, "  ", -1);
    about_insert_link(buffer, &position, GTK_PROJECT_ADDRESS, ABOUT_GTK_PROJECT, centre);

    char *gtk_picture = pixmap_path("gtk.png");
    GdkPixbuf *picture = load_picture(gtk_picture, 0, 0);
    g_free(gtk_picture);
    // A picture that fails to load is simply not inserted; the version text stands alone.
    if (picture) {
        gtk_text_buffer_insert_with_tags(buffer, &position, " ", -1, centre, NULL);
        gtk_text_buffer_insert_pixbuf(buffer, &position, picture);
        g_object_unref(picture);
    }
    gtk_text_buffer_insert(buffer, &position, "\n", -1);
}

// ABOUT_TEXT refills buffer, and only when one is given. The other pages hand an address to
// open_with_shell, and unknown numbers do nothing.
void about_open_page(int page, GtkTextBuffer *buffer)
{
    switch (page) {
    case ABOUT_TEXT:
        if (buffer)
            fill_about_text(buffer);
        break;
    case ABOUT_HOME_PAGE: {
        // The region is the one in force at the moment of the click.
        char *home = regional_page_address(HOME_PAGE_PATH);
        open_with_shell(home);
        g_free(home);
        break;
    }
    case ABOUT_MAIL:
        open_with_shell("mailto:" GARDORA_SUPPORT_MAIL "?Subject=Gardora");
        break;
    case ABOUT_GTK_PROJECT:
        open_with_shell(GTK_PROJECT_ADDRESS);
        break;
    default:
        break;
    }
}

void about_follow_link(GtkTextView *text_view, GtkTextIter *position)
{
    // The first link tag found at the position wins; the list must be freed, but not the tags in
    // it.
    GSList *tags = gtk_text_iter_get_tags(position);
    for (GSList *t = tags; t; t = t->next) {
        int page = tag_page(GTK_TEXT_TAG(t->data));
        if (page != 0) {
            about_open_page(page, gtk_text_view_get_buffer(text_view));
            break;
        }
    }
    g_slist_free(tags);
}

// x and y are buffer coordinates. The hover state is stored on the view, and the cursor is changed
// only when that state flips.
void about_update_cursor(GtkTextView *text_view, gint x, gint y)
{
    GtkTextIter position;
    gtk_text_view_get_iter_at_location(text_view, &position, x, y);
    gboolean hovering = FALSE;
    GSList *tags = gtk_text_iter_get_tags(&position);
    for (GSList *t = tags; t && !hovering; t = t->next)
        hovering = tag_page(GTK_TEXT_TAG(t->data)) != 0;
    g_slist_free(tags);
    if (hovering == about_hovering_over_link(text_view))
        return;
    g_object_set_data(G_OBJECT(text_view), "hovering-over-link", GINT_TO_POINTER(hovering));
    GdkWindow *window = gtk_text_view_get_window(text_view, GTK_TEXT_WINDOW_TEXT);
    // The text window can be NULL before the view is realised; then only the stored state changes.
    if (window)
        gdk_window_set_cursor(window, hovering ? hand_cursor : text_cursor);
}

static gboolean on_about_text_view_key_press_event(GtkWidget *widget, GdkEventKey *event, gpointer)
{
    GtkTextIter position;
    if (text_view_link_position(GTK_TEXT_VIEW(widget), (GdkEvent *)event, &position))
        about_follow_link(GTK_TEXT_VIEW(widget), &position);
    // Returning FALSE lets the key go on to the view's own handlers.
    return FALSE;
}

static gboolean on_about_text_view_event_after(GtkWidget *widget, GdkEvent *event, gpointer)
{
    GtkTextIter position;
    // Links open on button release, after the view has handled the press. text_view_link_position
    // decides whether the event falls on a link.
    if (event->type == GDK_BUTTON_RELEASE &&
        text_view_link_position(GTK_TEXT_VIEW(widget), event, &position))
        about_follow_link(GTK_TEXT_VIEW(widget), &position);
    return FALSE;
}

static gboolean on_about_text_view_motion_notify_event(GtkWidget *widget, GdkEventMotion *event,
                                                       gpointer)
{
    // Motion over the text arrives in the text window, inside the border and margins.
    GtkTextWindowType type = gtk_text_view_get_window_type(GTK_TEXT_VIEW(widget), event->window);
    // Only windows that map to buffer coordinates are handled; others pass the event on.
    if (type == GTK_TEXT_WINDOW_PRIVATE)
        return FALSE;
    gint x = 0, y = 0;
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(widget), type, (gint)event->x,
                                          (gint)event->y, &x, &y);
    about_update_cursor(GTK_TEXT_VIEW(widget), x, y);
    gdk_window_get_pointer(widget->window, NULL, NULL, NULL);
    return FALSE;
}

static gboolean on_about_text_view_visibility_notify_event(GtkWidget *widget, GdkEventVisibility *,
                                                           gpointer)
{
    gint window_x = 0, window_y = 0, x = 0, y = 0;
    // A view that has just become visible may already have the pointer over a link, so the cursor
    // is recomputed from the pointer's current position without waiting for motion.
    gdk_window_get_pointer(widget->window, &window_x, &window_y, NULL);
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_WIDGET, window_x,
                                          window_y, &x, &y);
    about_update_cursor(GTK_TEXT_VIEW(widget), x, y);
    return FALSE;
}

gboolean about_hovering_over_link(GtkTextView *text_view)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(text_view), "hovering-over-link"));
}

// The logo, then the title and version over the release date.
static GtkWidget *build_about_header(void)
{
    GtkWidget *header = gtk_hbox_new(FALSE, 12);
    // An image made from a missing file would show the "broken image" icon: load it ourselves.
    char *logo_path = pixmap_path("logo.png");
    GdkPixbuf *logo_picture = load_picture(logo_path, 0, 0);
    g_free(logo_path);
    // gtk_image_new_from_pixbuf accepts NULL and gives an empty image; the image keeps its own
    // reference, so ours is dropped.
    GtkWidget *logo = gtk_image_new_from_pixbuf(logo_picture);
    if (logo_picture)
        g_object_unref(logo_picture);
    gtk_box_pack_start(GTK_BOX(header), logo, FALSE, FALSE, 0);

    GtkWidget *title_box = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(header), title_box, TRUE, TRUE, 10);
    GtkWidget *title_label = gtk_label_new(NULL);
    char *title = g_markup_printf_escaped(
        "<span foreground=\"#00a\" weight=\"bold\" size=\"x-large\">%s </span>"
        "<span foreground=\"#00a\" weight=\"bold\" size=\"large\">v.%s</span>",
        _("Gardora"), GARDORA_VERSION);
    gtk_label_set_markup(GTK_LABEL(title_label), title);
    g_free(title);
    gtk_misc_set_alignment(GTK_MISC(title_label), 0.5, 1.0);
    gtk_box_pack_start(GTK_BOX(title_box), title_label, TRUE, TRUE, 0);

    GtkWidget *date_label = gtk_label_new(NULL);
    char *date = format_date_short(RELEASE_DATE);
    // A NULL date leaves just the empty parentheses.
    char *date_markup = g_markup_printf_escaped("(%s)", date ? date : "");
    gtk_label_set_markup(GTK_LABEL(date_label), date_markup);
    g_free(date_markup);
    g_free(date);
    gtk_misc_set_alignment(GTK_MISC(date_label), 0.5, 0.0);
    gtk_box_pack_start(GTK_BOX(title_box), date_label, TRUE, TRUE, 0);
    return header;
}

// The hypertext view with its link handlers, filled with the about text.
static GtkWidget *build_about_text_view(void)
{
    // The cursors are created on the first build and then reused by every later dialog.
    if (!hand_cursor)
        hand_cursor = gdk_cursor_new(GDK_HAND2);
    if (!text_cursor)
        text_cursor = gdk_cursor_new(GDK_XTERM);
    GtkWidget *text_view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_view), GTK_WRAP_WORD);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text_view), FALSE);
    gtk_widget_set_size_request(text_view, -1, 90);
    // A text view does not receive motion and visibility events by default, so they are requested
    // here.
    gtk_widget_add_events(text_view, GDK_POINTER_MOTION_MASK | GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(text_view, "key-press-event", G_CALLBACK(on_about_text_view_key_press_event),
                     NULL);
    g_signal_connect(text_view, "event-after", G_CALLBACK(on_about_text_view_event_after), NULL);
    g_signal_connect(text_view, "motion-notify-event",
                     G_CALLBACK(on_about_text_view_motion_notify_event), NULL);
    g_signal_connect(text_view, "visibility-notify-event",
                     G_CALLBACK(on_about_text_view_visibility_notify_event), NULL);
    // The view is filled through the same dispatcher that handles link clicks.
    about_open_page(ABOUT_TEXT, gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)));
    return text_view;
}

AboutDialog build_about_dialog(GtkWidget *parent)
{
    AboutDialog about = {};
    // Only a real window becomes the transient parent; any other widget gives a dialog without
    // one.
    GtkWindow *parent_window = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : NULL;
    about.dialog = gtk_dialog_new_with_buttons(
        _("About"), parent_window,
        (GtkDialogFlags)(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR), GTK_STOCK_OK,
        GTK_RESPONSE_OK, NULL);
    gtk_window_set_default_size(GTK_WINDOW(about.dialog), 400, 300);

    GtkWidget *content = gtk_vbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(content), build_about_header(), FALSE, FALSE, 0);

    GtkWidget *text_box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(content), text_box, TRUE, TRUE, 0);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(text_box), scrolled, TRUE, TRUE, 0);
    about.text_view = build_about_text_view();
    gtk_container_add(GTK_CONTAINER(scrolled), about.text_view);

    GtkWidget *rights_label =
        gtk_label_new(_("Copyright (C) 2009 The Gardora team. All rights reserved."));
    gtk_box_pack_start(GTK_BOX(content), rights_label, FALSE, FALSE, 0);

    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(about.dialog)->vbox), content, TRUE, TRUE, 0);
    return about;
}

gint show_about_dialog(GtkWidget *parent)
{
    AboutDialog about = build_about_dialog(parent);
    gtk_widget_show_all(about.dialog);
    gint response = gtk_dialog_run(GTK_DIALOG(about.dialog));
    // gtk_dialog_run returns GTK_RESPONSE_NONE when the dialog was destroyed while running, for
    // example along with its parent, so it is not destroyed a second time.
    if (response != GTK_RESPONSE_NONE)
        gtk_widget_destroy(about.dialog);
    return response;
}
