#include "helpviewer/viewer_window.h"

#include <libintl.h>
#include <string.h>
#include <vector>

#include "helpviewer/html_render.h"
#include "platform/launcher.h"
#include "platform/text_view_links.h"

#define _(text) gettext(text)

const char *const VIEWER_WINDOW_CLASS = "HH Parent";

enum { CONTENTS_NAME, CONTENTS_PAGE, CONTENTS_COLUMNS };

// Deeper entries of a contents file stand at this depth; the tree view recurses by depth.
static const int MAX_CONTENTS_DEPTH = 32;
// What of a page is read at most; the page says that the rest was left out.
static const uint64_t MAX_PAGE_BYTES = 4 << 20;
// The opener takes an address as one argument of a program, which Linux limits to 128 KB with
// its terminating zero; a longer one would not even start it.
static const size_t MAX_ADDRESS_BYTES = 128 * 1024 - 1;
// A longer address is shown by its start and its end, and its length.
static const long SHOWN_ADDRESS_START_CHARS = 80, SHOWN_ADDRESS_END_CHARS = 40;

static void on_contents_view_cursor_changed(GtkTreeView *view, gpointer data);
static gboolean on_page_view_event_after(GtkWidget *widget, GdkEvent *event, gpointer data);
static gboolean on_page_view_key_press_event(GtkWidget *widget, GdkEventKey *event, gpointer data);
static gboolean on_page_view_motion_notify_event(GtkWidget *widget, GdkEventMotion *event,
                                                 gpointer data);

// Reverses the order of the children of parent (NULL: the top level) and of all their children.
static void reverse_children(GtkTreeStore *store, GtkTreeIter *parent)
{
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    int count = gtk_tree_model_iter_n_children(model, parent);
    if (count > 1) {
        std::vector<gint> order(count);
        for (int i = 0; i < count; i++)
            order[i] = count - 1 - i;
        gtk_tree_store_reorder(store, parent, order.data());
    }
    GtkTreeIter child;
    for (bool more = gtk_tree_model_iter_children(model, &child, parent); more;
         more = gtk_tree_model_iter_next(model, &child)) {
        if (gtk_tree_model_iter_has_child(model, &child))
            reverse_children(store, &child);
    }
}

static void fill_contents(ViewerWindow *viewer)
{
    // Each row goes first among its siblings and every level is reversed at the end: appending
    // walks all earlier siblings, which made long contents quadratic.
    std::vector<GtkTreeIter> parents; // parents[d] is the last row added at depth d
    for (const TocEntry &entry : viewer->help.toc) {
        int depth = MIN(MIN(entry.depth, MAX_CONTENTS_DEPTH), (int)parents.size());
        GtkTreeIter row;
        gtk_tree_store_insert_with_values(
            viewer->contents_store, &row, depth > 0 ? &parents[depth - 1] : NULL, 0, CONTENTS_NAME,
            entry.name.c_str(), CONTENTS_PAGE, entry.local.c_str(), -1);
        parents.resize(depth);
        parents.push_back(row);
    }
    reverse_children(viewer->contents_store, NULL);
}

// The contents pane's width: the titles' own plus the frame and a vertical scroll bar.
enum { CONTENTS_MIN_W_PX = 220, CONTENTS_MAX_W_PX = 340, CONTENTS_FRAME_PX = 24 };

static void on_contents_scroll_size_request(GtkWidget *, GtkRequisition *requisition,
                                            gpointer contents_view)
{
    GtkRequisition titles;
    gtk_widget_size_request(GTK_WIDGET(contents_view), &titles);
    requisition->width =
        CLAMP(titles.width + CONTENTS_FRAME_PX, CONTENTS_MIN_W_PX, CONTENTS_MAX_W_PX);
}

ViewerWindow *viewer_window_new(const std::string &path)
{
    ViewerWindow *viewer = new ViewerWindow();
    viewer->opened = help_file_open(&viewer->help, path);

    viewer->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The calendar finds, raises and closes its viewer by this class.
    gtk_window_set_wmclass(GTK_WINDOW(viewer->window), "hh", VIEWER_WINDOW_CLASS);
    gtk_window_set_title(GTK_WINDOW(viewer->window),
                         viewer->help.title.empty() ? _("Help") : viewer->help.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(viewer->window), 760, 520);

    GtkWidget *panes = gtk_hpaned_new();
    gtk_container_add(GTK_CONTAINER(viewer->window), panes);

    viewer->contents_store = gtk_tree_store_new(CONTENTS_COLUMNS, G_TYPE_STRING, G_TYPE_STRING);
    // Filled before the view sees it: a view follows each new row at a cost.
    fill_contents(viewer);
    viewer->contents_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(viewer->contents_store));
    gtk_tree_view_expand_all(GTK_TREE_VIEW(viewer->contents_view));
    g_object_unref(viewer->contents_store); // the view holds it
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(viewer->contents_view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(viewer->contents_view), -1, "",
                                                gtk_cell_renderer_text_new(), "text", CONTENTS_NAME,
                                                NULL);
    GtkWidget *contents_scroll = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(contents_scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(contents_scroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(contents_scroll), viewer->contents_view);
    // As wide as the longest title (with its indent), within reason, measured whenever the
    // pane is measured (the titles' font is known only once the window has its style).
    g_signal_connect_after(contents_scroll, "size-request",
                           G_CALLBACK(on_contents_scroll_size_request), viewer->contents_view);
    gtk_paned_pack1(GTK_PANED(panes), contents_scroll, FALSE, TRUE);

    viewer->page_view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(viewer->page_view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(viewer->page_view), GTK_WRAP_WORD);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(viewer->page_view), 8);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(viewer->page_view), 8);
    GtkWidget *page_scroll = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page_scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(page_scroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(page_scroll), viewer->page_view);
    gtk_paned_pack2(GTK_PANED(panes), page_scroll, TRUE, TRUE);

    g_signal_connect(viewer->contents_view, "cursor-changed",
                     G_CALLBACK(on_contents_view_cursor_changed), viewer);
    g_signal_connect(viewer->page_view, "event-after", G_CALLBACK(on_page_view_event_after),
                     viewer);
    g_signal_connect(viewer->page_view, "key-press-event", G_CALLBACK(on_page_view_key_press_event),
                     viewer);
    g_signal_connect(viewer->page_view, "motion-notify-event",
                     G_CALLBACK(on_page_view_motion_notify_event), viewer);

    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view));
    if (!viewer->opened) {
        char *escaped = g_markup_escape_text(path.c_str(), -1);
        char *text = g_strdup_printf(_("The help file %s cannot be opened."), escaped);
        char *message = g_strconcat("<h2>", text, "</h2>", NULL);
        g_free(text);
        render_html(buffer, message);
        g_free(message);
        g_free(escaped);
    } else if (!viewer_show_page(viewer, viewer->help.default_page)) {
        std::string message = std::string("<p>") + _("This help file has no start page.") + "</p>";
        render_html(buffer, message);
    }
    gtk_widget_show_all(panes);
    return viewer;
}

void viewer_window_free(ViewerWindow *viewer)
{
    help_file_close(&viewer->help);
    delete viewer;
}

// Selects the contents row of page_path without reopening the page.
static gboolean select_contents_row(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *row,
                                    gpointer data)
{
    ViewerWindow *viewer = (ViewerWindow *)data;
    char *page = NULL;
    gtk_tree_model_get(model, row, CONTENTS_PAGE, &page, -1);
    bool same = page && viewer->current_page == page;
    g_free(page);
    if (!same)
        return FALSE;
    g_signal_handlers_block_by_func(viewer->contents_view,
                                    (gpointer)on_contents_view_cursor_changed, viewer);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(viewer->contents_view), path, NULL, FALSE);
    g_signal_handlers_unblock_by_func(viewer->contents_view,
                                      (gpointer)on_contents_view_cursor_changed, viewer);
    return TRUE;
}

bool viewer_show_page(ViewerWindow *viewer, const std::string &page_path)
{
    std::string html;
    bool cut = false;
    if (page_path.empty() ||
        !help_file_read(&viewer->help, page_path, &html, MAX_PAGE_BYTES, &cut))
        return false;
    if (cut) {
        // A character the cut split in two would make the page look like another encoding.
        const char *valid_end = NULL;
        if (!g_utf8_validate(html.data(), (gssize)html.size(), &valid_end) &&
            html.size() - (size_t)(valid_end - html.data()) < 4)
            html.resize((size_t)(valid_end - html.data()));
    }
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view));
    render_html(buffer, html, cut);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_place_cursor(buffer, &start);
    viewer->current_page = page_path;
    gtk_tree_model_foreach(GTK_TREE_MODEL(viewer->contents_store), select_contents_row, viewer);
    return true;
}

// The scheme of an address, lower case ("" when it has none).
static std::string address_scheme(const char *href)
{
    const char *colon = strchr(href, ':');
    if (!colon || colon == href || !g_ascii_isalpha(href[0]))
        return "";
    for (const char *c = href; c < colon; c++) {
        if (!g_ascii_isalnum(*c) && *c != '+' && *c != '-' && *c != '.')
            return "";
    }
    char *lower = g_ascii_strdown(href, colon - href);
    std::string scheme = lower;
    g_free(lower);
    return scheme;
}

std::string viewer_shortened_address(const char *href)
{
    char *valid = g_utf8_make_valid(href, -1);
    long length = g_utf8_strlen(valid, -1);
    std::string shown = valid;
    if (length > SHOWN_ADDRESS_START_CHARS + SHOWN_ADDRESS_END_CHARS + 1) {
        const char *start_end = g_utf8_offset_to_pointer(valid, SHOWN_ADDRESS_START_CHARS);
        const char *end_start = g_utf8_offset_to_pointer(
            start_end, length - SHOWN_ADDRESS_START_CHARS - SHOWN_ADDRESS_END_CHARS);
        char *note = g_strdup_printf(_("%ld characters in all"), length);
        shown = std::string(valid, (size_t)(start_end - valid)) + "\xe2\x80\xa6" + end_start +
                "\n(" + note + ")";
        g_free(note);
    }
    g_free(valid);
    return shown;
}

// A modal message about href that the user answers with one of buttons; the answer.
static int ask_about_address(ViewerWindow *viewer, GtkMessageType type, GtkButtonsType buttons,
                             const char *message, const char *href)
{
    GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(viewer->window), GTK_DIALOG_MODAL, type,
                                               buttons, "%s", message);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             viewer_shortened_address(href).c_str());
    if (buttons == GTK_BUTTONS_YES_NO)
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    viewer->question = dialog;
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    viewer->question = NULL;
    gtk_widget_destroy(dialog);
    return answer;
}

bool viewer_confirm_address(ViewerWindow *viewer, const char *href)
{
    return ask_about_address(
               viewer, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
               _("This link leads outside the help. Open it with the desktop's program?"),
               href) == GTK_RESPONSE_YES;
}

void viewer_follow_link(ViewerWindow *viewer, const GtkTextIter *position)
{
    const char *href = link_at(position);
    if (!href)
        return;
    std::string scheme = address_scheme(href);
    if (strstr(href, "://") || scheme == "mailto") {
        // Never handed on as what the opener would read as an option of its own.
        if (href[0] == '-')
            return;
        if (strlen(href) > MAX_ADDRESS_BYTES) {
            ask_about_address(viewer, GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE,
                              _("This address is too long to be opened."), href);
            return;
        }
        // Web and mail addresses open at once; any other kind (a local file, a share, a
        // program's own scheme) only when the user agrees, having seen where it leads.
        if (scheme == "http" || scheme == "https" || scheme == "mailto" ||
            viewer_confirm_address(viewer, href))
            launch_default_application(href);
        return;
    }
    std::string target = resolve_link(viewer->current_page, href);
    viewer_show_page(viewer, target);
}

std::string viewer_page_text(ViewerWindow *viewer)
{
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

static void on_contents_view_cursor_changed(GtkTreeView *view, gpointer data)
{
    GtkTreeIter row;
    GtkTreeModel *model = NULL;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &row))
        return;
    char *page = NULL;
    gtk_tree_model_get(model, &row, CONTENTS_PAGE, &page, -1);
    if (page && *page)
        viewer_show_page((ViewerWindow *)data, page);
    g_free(page);
}

static gboolean on_page_view_event_after(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    GtkTextIter position;
    if (event->type == GDK_BUTTON_RELEASE &&
        text_view_link_position(GTK_TEXT_VIEW(widget), event, &position))
        viewer_follow_link((ViewerWindow *)data, &position);
    return FALSE;
}

static gboolean on_page_view_key_press_event(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    GtkTextIter position;
    if (text_view_link_position(GTK_TEXT_VIEW(widget), (GdkEvent *)event, &position))
        viewer_follow_link((ViewerWindow *)data, &position);
    return FALSE;
}

static gboolean on_page_view_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer)
{
    static GdkCursor *hand = NULL, *text = NULL;
    if (!hand) {
        hand = gdk_cursor_new(GDK_HAND2);
        text = gdk_cursor_new(GDK_XTERM);
    }
    GtkTextView *view = GTK_TEXT_VIEW(widget);
    gint x = 0, y = 0;
    gtk_text_view_window_to_buffer_coords(view, GTK_TEXT_WINDOW_TEXT, (gint)event->x,
                                          (gint)event->y, &x, &y);
    GtkTextIter position;
    gtk_text_view_get_iter_at_location(view, &position, x, y);
    GdkWindow *window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
    gdk_window_set_cursor(window, link_at(&position) ? hand : text);
    gdk_window_get_pointer(widget->window, NULL, NULL, NULL);
    return FALSE;
}
