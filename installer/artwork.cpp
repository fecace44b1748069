/*
 * Loads the installer's pictures from resources compiled into the program, registering them before
 * the first lookup. The side picture gets its white made transparent, and the icon list gathers
 * whichever sizes load.
 */
#include "installer/artwork.h"

#include <initializer_list>

extern "C" {
#include "installer_art.h"
}

static void register_artwork()
{
    static bool registered = false;
    if (!registered) {
        installer_art_register_resource();
        registered = true;
    }
}

GdkPixbuf *artwork_pixbuf(const char *path)
{
    register_artwork();
    return gdk_pixbuf_new_from_resource(path, NULL);
}

GdkPixbuf *artwork_side_picture()
{
    GdkPixbuf *picture = artwork_pixbuf(SIDE_PICTURE_RESOURCE);
    if (!picture)
        return NULL;
    // Gives a new copy in which pure white pixels are fully transparent, so the original reference
    // is dropped.
    GdkPixbuf *masked = gdk_pixbuf_add_alpha(picture, TRUE, 0xFF, 0xFF, 0xFF);
    g_object_unref(picture);
    return masked;
}

GList *artwork_icon_list()
{
    GList *icons = NULL;
    // A size that fails to load is skipped, so the list may be shorter or null.
    for (const char *size : {"48", "32", "24", "16"}) {
        char *path = g_strdup_printf("/installer/RT_GROUP_ICON/133/%s", size);
        GdkPixbuf *icon = artwork_pixbuf(path);
        g_free(path);
        if (icon)
            icons = g_list_append(icons, icon);
    }
    return icons;
}
