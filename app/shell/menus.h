// The main window's menu bar and its actions, and the picture-and-text widget of its rows.
#pragma once

#include <gtk/gtk.h>

// Builds the menu bar and attaches its keyboard accelerators to window.
GtkWidget *build_menu_bar(GtkWidget *window);

struct CalendarMenu;

// Puts the "Calendar" menu before "Help" in menu_bar: the commands of calendar's right-click
// menu (year view, print, export, season export, copy, location) with their keys, each carried
// out by the right-click menu's own item, and the switch of the colour-blind friendly colours,
// which shares the right-click menu's action. Returns the menu bar's new item.
GtkWidget *add_calendar_menu(GtkWidget *menu_bar, CalendarMenu *calendar);

// Appends one item to menu. picture_path may be NULL (plain label), hint may be NULL (no
// right-hand label). The item's "activate" runs on_menu_action with action.
GtkWidget *add_menu_item(const char *picture_path, GtkWidget *menu, const char *text,
                         const char *hint, const char *action);

// "online", "soft", "help" or "about" (over the window of item's menu bar, if any); any other
// action does nothing.
void on_menu_action(GtkMenuItem *item, gpointer action);

// A table of a picture (left cell) and a text (right cell), type "Mygtk_pixtex".
struct MygtkPixtex {
    GtkTable table;
    GtkWidget *image;
    GtkWidget *label;
};
struct MygtkPixtexClass {
    GtkTableClass parent_class;
};
GType mygtk_pixtex_get_type(void);
#define MYGTK_PIXTEX(object)                                                                       \
    G_TYPE_CHECK_INSTANCE_CAST((object), mygtk_pixtex_get_type(), MygtkPixtex)
#define MYGTK_IS_PIXTEX(object) G_TYPE_CHECK_INSTANCE_TYPE((object), mygtk_pixtex_get_type())

// picture_path in UTF-8; width and height 0 keep the picture's own size. A picture that does
// not load leaves the image empty.
GtkWidget *pixtex_new(const char *picture_path, const char *text, int width, int height);
