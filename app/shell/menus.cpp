#include "app/shell/menus.h"

GtkWidget *build_menu_bar(void)
{
    return gtk_menu_bar_new();
}
