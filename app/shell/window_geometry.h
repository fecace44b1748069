// The main window's size, position and maximised state, remembered in the settings file's
// group "Window" from one run to the next, and brought back on the screen when the screen has
// shrunk since.
#pragma once

#include <gtk/gtk.h>

// A window's place on the screen in pixels: its top left corner (that of the frame, as the
// window manager reports it) and the size of its content.
struct WindowGeometry {
    int x_px, y_px;
    int width_px, height_px;
    bool has_position; // else the window is centred on the screen
    bool maximised;
};

// The first start's window: 600 by 400 pixels, centred, not maximised.
extern const WindowGeometry DEFAULT_WINDOW_GEOMETRY;

// The saved geometry, each key falling back to its default when it is missing or out of range.
WindowGeometry read_window_geometry(void);
// Saves geometry in one rewrite of the settings file; true when it was stored.
bool save_window_geometry(const WindowGeometry &geometry);

// geometry moved and shrunk as little as needed to lie wholly within the area at (area_x,
// area_y) of area_w by area_h pixels.
WindowGeometry fit_window_geometry(const WindowGeometry &geometry, int area_x, int area_y,
                                   int area_w, int area_h);

// Gives window the saved geometry, on the screen's work area, before it is shown; from then on
// follows its size, position and maximised state and saves them when it is destroyed.
void remember_window_geometry(GtkWindow *window);
