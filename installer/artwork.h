// The installer's pictures, compiled into the program as resources.
#pragma once

#include <gtk/gtk.h>

const char BANNER_RESOURCE[] = "/installer/RT_BITMAP/130";       // 497×61
const char SIDE_PICTURE_RESOURCE[] = "/installer/RT_BITMAP/131"; // 140×223

// A new reference to the picture at path, or null.
GdkPixbuf *artwork_pixbuf(const char *path);
// The side picture with its white made transparent; null when missing.
GdkPixbuf *artwork_side_picture();
// The program icon in its four sizes (48, 32, 24, 16); free with g_list_free after unreffing.
GList *artwork_icon_list();
