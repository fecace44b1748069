#include "app/ui/main_content.h"

GtkWidget *build_main_content(void)
{
    return gtk_label_new("");
}
