#include "app/shell/pictures.h"

#include "app/shell/program_paths.h"

char *pixmap_path(const char *file_name)
{
    return g_strdup_printf("%s%s",
                           packaged_layout() ? PACKAGE_DATA_FOLDER "/pixmaps/" : "../share/pixmaps/",
                           file_name);
}

GdkPixbuf *load_picture(const char *path, int width_px, int height_px)
{
    char *file_name = path ? g_filename_from_utf8(path, -1, NULL, NULL, NULL) : NULL;
    GdkPixbuf *picture = file_name ? gdk_pixbuf_new_from_file(file_name, NULL) : NULL;
    g_free(file_name);
    if (!picture || (width_px == 0 && height_px == 0))
        return picture;
    GdkPixbuf *scaled = gdk_pixbuf_scale_simple(picture, width_px, height_px, GDK_INTERP_HYPER);
    g_object_unref(picture);
    return scaled;
}
