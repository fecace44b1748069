/*
 * Builds the main window's menu bar. The Help menu's rows each pair a picture and label with a
 * right-hand hint and name an action string, which on_menu_action dispatches on activation; F1 and
 * Ctrl+A reach the same rows through an accelerator group held by the window. The Calendar menu
 * owns no behaviour: each of its items forwards "activate" to an item of the calendar's
 * right-click menu, and its colour switch shares that menu's action. Mygtk_pixtex is a GtkTable
 * subtype registered on first use and laid out by pixtex_new.
 */
#include "app/shell/menus.h"

#include <gdk/gdkkeysyms.h>

#include "app/moon/intl.h"
#include "app/shell/about_dialog.h"
#include "app/shell/app_state.h"
#include "app/shell/help_launcher.h"
#include "app/shell/pictures.h"
#include "app/shell/shell_open.h"
#include "app/shell/web_addresses.h"
#include "app/ui/calendar_menu.h"

// Hint for rows without a key: a blank right-hand label, so these rows get the same two-part box
// as rows with keys.
static const char *const SIX_BLANKS = "      ";

// Registered once, on first call; later calls return the cached type. The GTypeInfo gives only
// class and instance sizes, with no init functions, so image and label start zeroed until
// pixtex_new sets them.
GType mygtk_pixtex_get_type(void)
{
    static GType type = 0;
    if (!type) {
        static const GTypeInfo info = {sizeof(MygtkPixtexClass), NULL, NULL, NULL, NULL, NULL,
                                       sizeof(MygtkPixtex),      0,    NULL, NULL};
        type = g_type_register_static(GTK_TYPE_TABLE, "Mygtk_pixtex", &info, (GTypeFlags)0);
    }
    return type;
}

GtkWidget *pixtex_new(const char *picture_path, const char *text, int width, int height)
{
    MygtkPixtex *pixtex = MYGTK_PIXTEX(g_object_new(mygtk_pixtex_get_type(), NULL));
    gtk_table_resize(GTK_TABLE(pixtex), 2, 1);

    // The image holds its own reference to the pixbuf, so ours is dropped; a NULL pixbuf gives an
    // empty image.
    GdkPixbuf *picture = load_picture(picture_path, width, height);
    pixtex->image = gtk_image_new_from_pixbuf(picture);
    if (picture)
        g_object_unref(picture);

    pixtex->label = gtk_label_new(text);
    gtk_widget_set_name(GTK_WIDGET(pixtex), text);
    // Picture cell: fills horizontally, 4 pixels of side padding. The label cell beside it expands
    // to take the remaining width.
    gtk_table_attach(GTK_TABLE(pixtex), pixtex->image, 0, 1, 0, 1, GTK_FILL, (GtkAttachOptions)0, 4,
                     0);
    gtk_table_attach(GTK_TABLE(pixtex), pixtex->label, 1, 2, 0, 1,
                     (GtkAttachOptions)(GTK_EXPAND | GTK_FILL), (GtkAttachOptions)0, 0, 0);
    gtk_widget_show(pixtex->image);
    gtk_widget_show(pixtex->label);
    return GTK_WIDGET(pixtex);
}

// Puts picture (may be NULL), text and hint (may be NULL) into item and appends it to menu.
static void fill_menu_item(GtkWidget *item, const char *picture_path, GtkWidget *menu,
                           const char *text, const char *hint)
{
    // Keeps the content at its natural size, flush left and vertically centred.
    GtkWidget *alignment = gtk_alignment_new(0, 0.5, 0, 0);
    GtkWidget *content =
        picture_path ? pixtex_new(picture_path, text, 16, 16) : gtk_label_new(text);
    gtk_container_add(GTK_CONTAINER(alignment), content);
    // With a hint, the hint label is packed from the end, so it sits at the row's right edge while
    // the text stays left.
    if (hint) {
        GtkWidget *box = gtk_hbox_new(FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), alignment, FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(box), gtk_label_new(hint), FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        gtk_container_add(GTK_CONTAINER(item), alignment);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    // Screen readers would name the item by its first label, which may be the hint; its name is
    // its words, and its shortcut is read from its accelerator.
    char *name = g_strstrip(g_strdup(text));
    atk_object_set_name(gtk_widget_get_accessible(item), name);
    g_free(name);
}

GtkWidget *add_menu_item(const char *picture_path, GtkWidget *menu, const char *text,
                         const char *hint, const char *action)
{
    // The action pointer is stored as handler data, not copied, so it must outlive the item; every
    // caller passes a string literal or NULL.
    GtkWidget *item = gtk_menu_item_new();
    fill_menu_item(item, picture_path, menu, text, hint);
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_action), (gpointer)action);
    return item;
}

// Adds one row of the help menu: its picture, its text as " %s  " and its hint.
static GtkWidget *add_help_row(GtkWidget *menu, const char *picture, const char *source_text,
                               const char *hint, const char *action)
{
    char *path = pixmap_path(picture);
    // source_text is marked with N_ at the call and translated here; "About" becomes " About  "
    // before translation padding.
    char *text = g_strdup_printf(" %s  ", _(source_text));
    GtkWidget *item = add_menu_item(path, menu, text, hint, action);
    g_free(text);
    g_free(path);
    return item;
}

GtkWidget *build_menu_bar(GtkWidget *window)
{
    GtkAccelGroup *accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accel_group);
    g_object_unref(accel_group); // the window holds it now

    GtkWidget *menu_bar = gtk_menu_bar_new();
    GtkWidget *help_item = gtk_menu_item_new_with_mnemonic(_("_Help"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), help_item);
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(help_item), menu);

    GtkWidget *contents = add_help_row(menu, "help.png", N_("Contents"), "F1", "help");
    // The accelerator emits the same "activate" signal, so F1 reaches on_menu_action with "help"
    // as a click does.
    gtk_widget_add_accelerator(contents, "activate", accel_group, GDK_F1, (GdkModifierType)0,
                               GTK_ACCEL_VISIBLE);
    GtkWidget *about = add_help_row(menu, "about.png", N_("About"), "Ctrl+A", "about");
    gtk_widget_add_accelerator(about, "activate", accel_group, GDK_a, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    // No key here, so no accelerator: only the blank hint.
    add_help_row(menu, "web.png", N_("Homepage"), SIX_BLANKS, "online");
    add_help_row(menu, "web.png", N_("Download other programs"), SIX_BLANKS, "soft");
    return menu_bar;
}

GtkWidget *add_calendar_menu(GtkWidget *menu_bar, CalendarMenu *calendar)
{
    GtkWidget *calendar_item = gtk_menu_item_new_with_mnemonic(_("_Calendar"));
    // Before "Help", which stays the last menu.
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu_bar), calendar_item, 0);
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(calendar_item), menu);
    // The keys are the right-click menu's, which answer them in the whole window.
    const struct {
        const char *text;
        const char *hint;
        GtkWidget *command; // the right-click menu's item that carries it out; NULL: a separator
    } rows[] = {
        {N_("Year view"), "Ctrl+Y", calendar->year_item},
        {N_("Print…"), "Ctrl+P", calendar->print_item},
        {N_("Export to calendar file…"), "Ctrl+E", calendar->export_item},
        {N_("Export a season…"), SIX_BLANKS, calendar->season_item},
        {N_("Copy report"), "Ctrl+Shift+C", calendar->copy_item},
        {NULL, NULL, NULL},
        {N_("Garden location…"), SIX_BLANKS, calendar->location_item},
    };
    // A row whose command is NULL becomes a separator; every other row gets an item with no action
    // of its own.
    for (const auto &row : rows) {
        if (!row.command) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        char *text = g_strdup_printf(" %s  ", _(row.text));
        // A NULL action makes on_menu_action return at once, so only the forwarding below does
        // anything.
        GtkWidget *item = add_menu_item(NULL, menu, text, row.hint, NULL);
        g_free(text);
        // Swapped: the right-click item is the call's argument, so choosing "Print…" activates
        // calendar->print_item and its own handlers run.
        g_signal_connect_swapped(item, "activate", G_CALLBACK(gtk_menu_item_activate), row.command);
    }
    // The colours' switch is the right-click menu's action, so both items show its state.
    GtkWidget *colours = gtk_check_menu_item_new();
    // Keeps the action from replacing the label and hint that fill_menu_item adds; the related
    // action still syncs the check state both ways.
    gtk_activatable_set_use_action_appearance(GTK_ACTIVATABLE(colours), FALSE);
    gtk_activatable_set_related_action(GTK_ACTIVATABLE(colours),
                                       GTK_ACTION(calendar->colours_action));
    char *text = g_strdup_printf(" %s  ", _("Colour-blind friendly colours"));
    fill_menu_item(colours, NULL, menu, text, SIX_BLANKS);
    g_free(text);
    // Shows the new item, its submenu and every row built here in one call.
    gtk_widget_show_all(calendar_item);
    return calendar_item;
}

static void open_regional_page(const char *page_path)
{
    // regional_page_address returns a new string, freed once the shell has been asked to open it.
    char *address = regional_page_address(page_path);
    open_with_shell(address);
    g_free(address);
}

// The window whose menu bar holds item's menu, NULL when there is none.
static GtkWidget *window_of_item(GtkMenuItem *item)
{
    // The item's parent is its GtkMenu, whose attach widget is the menu-bar item; that widget's
    // toplevel is the window. Any step that is missing, or a toplevel that is not a real window,
    // gives NULL and a dialog without a parent.
    GtkWidget *menu = item ? gtk_widget_get_parent(GTK_WIDGET(item)) : NULL;
    GtkWidget *owner =
        menu && GTK_IS_MENU(menu) ? gtk_menu_get_attach_widget(GTK_MENU(menu)) : NULL;
    GtkWidget *top = owner ? gtk_widget_get_toplevel(owner) : NULL;
    return top && gtk_widget_is_toplevel(top) ? top : NULL;
}

void on_menu_action(GtkMenuItem *item, gpointer data)
{
    const char *action = (const char *)data;
    if (!action)
        return;
    // Each test stands alone; since the four strings differ, at most one branch runs.
    if (g_strcmp0(action, "online") == 0)
        open_regional_page(HOME_PAGE_PATH);
    if (g_strcmp0(action, "soft") == 0)
        open_regional_page(PROGRAMS_PAGE_PATH);
    if (g_strcmp0(action, "help") == 0)
        open_help();
    if (g_strcmp0(action, "about") == 0)
        show_about_dialog(window_of_item(item));
}
