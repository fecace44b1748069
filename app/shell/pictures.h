// The program's pictures: where they live and how they are loaded.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

// "../share/pixmaps/" + file_name, relative to the program's folder. Newly allocated (g_free).
char *pixmap_path(const char *file_name);

// The picture at path (UTF-8), scaled to width by height when either is non-zero. NULL when it
// does not load (missing, not a picture) or cannot be scaled; else a new reference.
GdkPixbuf *load_picture(const char *path, int width_px, int height_px);
