/*
 * Keeps the main window's size, position and maximised state from one run to the next.
 * read_window_geometry loads the "Window" group with range checks, and remember_window_geometry
 * fits the result to the work area of the nearest monitor and applies it before the window is
 * shown. It then hangs a GeometryTracker on the window's object data, which its three signal
 * handlers share. Configure events record size and position only while the window is neither
 * maximised nor full screen, window-state events record the maximised flag, and destroy saves the
 * tracker once, and only if the window was ever configured.
 */
#include "app/shell/window_geometry.h"

#include <algorithm>
#include <stdlib.h>

#include "app/shell/settings.h"

static gboolean on_window_configure_event(GtkWidget *window, GdkEventConfigure *event,
                                          gpointer tracker);
static gboolean on_window_window_state_event(GtkWidget *window, GdkEventWindowState *event,
                                             gpointer tracker);
static void on_window_destroy(GtkWidget *window, gpointer tracker);

const WindowGeometry DEFAULT_WINDOW_GEOMETRY = {0, 0, 600, 400, false, false};

static const char GROUP[] = "Window";
// Far beyond any screen; a larger value is a damaged file.
static const int MAX_COORDINATE_PX = 100000;
// Smallest width or height that is accepted; zero or a negative size reads back as the default
// size.
static const int MIN_SIZE_PX = 1;

// What the window last showed while it was neither maximised nor full screen, and its state.
struct GeometryTracker {
    // Starts as the fitted saved geometry and is then overwritten by each configure event of a
    // window in its normal state.
    WindowGeometry geometry;
    // Stays false when no configure event ever arrived, and then destroy saves nothing.
    bool seen; // the window has been on the screen
};

// Width and height fall back together: one bad value restores both defaults, so width 0 with
// height 700 gives 600 by 400.
WindowGeometry read_window_geometry(void)
{
    const WindowGeometry &d = DEFAULT_WINDOW_GEOMETRY;
    WindowGeometry g = d;
    g.width_px = settings_get_integer(GROUP, "width_px", d.width_px);
    g.height_px = settings_get_integer(GROUP, "height_px", d.height_px);
    if (g.width_px < MIN_SIZE_PX || g.width_px > MAX_COORDINATE_PX || g.height_px < MIN_SIZE_PX ||
        g.height_px > MAX_COORDINATE_PX) {
        g.width_px = d.width_px;
        g.height_px = d.height_px;
    }
    // A position is kept only whole: both coordinates, within reason.
    const int unset = MAX_COORDINATE_PX + 1;
    // The fallback lies one beyond the allowed range, so a missing key fails the check below and
    // leaves has_position false.
    const int x = settings_get_integer(GROUP, "x_px", unset);
    const int y = settings_get_integer(GROUP, "y_px", unset);
    // Negative coordinates are kept, because a window may lie to the left of or above the first
    // monitor.
    g.has_position = std::abs(x) <= MAX_COORDINATE_PX && std::abs(y) <= MAX_COORDINATE_PX;
    if (g.has_position) {
        g.x_px = x;
        g.y_px = y;
    }
    // Only the stored number 1 counts as maximised; any other number reads as not maximised.
    g.maximised = settings_get_integer(GROUP, "maximised", d.maximised ? 1 : 0) == 1;
    return g;
}

// The numbers are written as text for settings_set_many; 16 bytes hold any int with its sign.
bool save_window_geometry(const WindowGeometry &geometry)
{
    char width[16], height[16], x[16], y[16];
    g_snprintf(width, sizeof width, "%d", geometry.width_px);
    g_snprintf(height, sizeof height, "%d", geometry.height_px);
    g_snprintf(x, sizeof x, "%d", geometry.x_px);
    g_snprintf(y, sizeof y, "%d", geometry.y_px);
    const SettingsEntry entries[] = {
        {GROUP, "width_px", width},
        {GROUP, "height_px", height},
        {GROUP, "x_px", x},
        {GROUP, "y_px", y},
        {GROUP, "maximised", geometry.maximised ? "1" : "0"},
    };
    // Without a position only the size and the state are kept.
    const int count = geometry.has_position ? 5 : 3;
    // Entries 0, 1 and 4 are width, height and maximised, so a geometry without a position writes
    // three keys and x_px and y_px are not among them.
    const SettingsEntry size_and_state[] = {entries[0], entries[1], entries[4]};
    return settings_set_many(geometry.has_position ? entries : size_and_state, count);
}

// Shrinks first and clamps the corner second, so each clamp's upper bound is never below its lower
// one. Width 800 in an area from 0 to 600 becomes 600, and x is then clamped to 0. An empty area
// returns geometry unchanged; without a position only the size shrinks.
WindowGeometry fit_window_geometry(const WindowGeometry &geometry, int area_x, int area_y,
                                   int area_w, int area_h)
{
    WindowGeometry g = geometry;
    if (area_w <= 0 || area_h <= 0)
        return g;
    g.width_px = std::min(g.width_px, area_w);
    g.height_px = std::min(g.height_px, area_h);
    if (g.has_position) {
        g.x_px = std::clamp(g.x_px, area_x, area_x + area_w - g.width_px);
        g.y_px = std::clamp(g.y_px, area_y, area_y + area_h - g.height_px);
    }
    return g;
}

// The desktop's work area (the screen less the panels) as the window manager publishes it in
// _NET_WORKAREA for its current desktop; false when it publishes none.
static bool read_work_area(GdkScreen *screen, GdkRectangle *area)
{
    GdkWindow *root = gdk_screen_get_root_window(screen);
    GdkAtom cardinal = gdk_atom_intern_static_string("CARDINAL");
    long desktop = 0;
    guchar *data = NULL;
    GdkAtom type;
    gint format = 0, length = 0;
    // The current desktop chooses which four values of _NET_WORKAREA to read; when it is not
    // published, desktop stays 0.
    if (gdk_property_get(root, gdk_atom_intern_static_string("_NET_CURRENT_DESKTOP"), cardinal, 0,
                         1, FALSE, &type, &format, &length, &data)) {
        // GDK returns 32-bit properties as arrays of long, so length counts bytes of longs.
        if (format == 32 && length >= (gint)sizeof(long))
            desktop = ((long *)data)[0];
        g_free(data);
        data = NULL;
    }
    // G_MAXLONG / 4 asks for the whole property, whatever the number of desktops.
    if (!gdk_property_get(root, gdk_atom_intern_static_string("_NET_WORKAREA"), cardinal, 0,
                          G_MAXLONG / 4, FALSE, &type, &format, &length, &data))
        return false;
    // Format 32 arrives as longs; four for each desktop.
    const long count = format == 32 ? length / (long)sizeof(long) : 0;
    const long *values = (const long *)data;
    // Falls back to the first desktop's area when the current one lies past the list: with two
    // desktops count is 8, and desktop 3 needs index 15, so first is 0.
    const long first = desktop >= 0 && 4 * desktop + 3 < count ? 4 * desktop : 0;
    const bool found = count >= 4;
    if (found)
        *area = {(int)values[first], (int)values[first + 1], (int)values[first + 2],
                 (int)values[first + 3]};
    g_free(data);
    // An area of zero width or height counts as none, and the caller then keeps the whole monitor.
    return found && area->width > 0 && area->height > 0;
}

// Where a window at geometry may lie: the work area on the monitor nearest its middle.
static GdkRectangle usable_area(GdkScreen *screen, const WindowGeometry &geometry)
{
    // Without a saved position the window is to be centred, so monitor 0 is used.
    const int monitor =
        geometry.has_position
            ? gdk_screen_get_monitor_at_point(screen, geometry.x_px + geometry.width_px / 2,
                                              geometry.y_px + geometry.height_px / 2)
            : 0;
    GdkRectangle area;
    gdk_screen_get_monitor_geometry(screen, monitor, &area);
    GdkRectangle work, both;
    // The work area may span all monitors; intersecting limits it to this monitor, and when they
    // do not overlap the whole monitor is used.
    if (read_work_area(screen, &work) && gdk_rectangle_intersect(&area, &work, &both))
        area = both;
    return area;
}

// The tracker starts from the fitted geometry. Its maximised flag changes afterwards only through
// window-state events.
void remember_window_geometry(GtkWindow *window)
{
    GeometryTracker *tracker = g_new0(GeometryTracker, 1);
    WindowGeometry saved = read_window_geometry();
    const GdkRectangle area = usable_area(gtk_window_get_screen(window), saved);
    saved = fit_window_geometry(saved, area.x, area.y, area.width, area.height);
    tracker->geometry = saved;
    gtk_window_set_default_size(window, saved.width_px, saved.height_px);
    if (saved.has_position)
        gtk_window_move(window, saved.x_px, saved.y_px);
    else
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (saved.maximised)
        gtk_window_maximize(window);
    // The window's object data owns the tracker and frees it with g_free; each handler below gets
    // this same pointer.
    g_object_set_data_full(G_OBJECT(window), "window-geometry", tracker, g_free);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configure_event), tracker);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_window_state_event),
                     tracker);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), tracker);
}

// The size and place to come back to from a maximised window are those it had before.
static gboolean on_window_configure_event(GtkWidget *window, GdkEventConfigure *, gpointer data)
{
    GeometryTracker *tracker = (GeometryTracker *)data;
    tracker->seen = true;
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : (GdkWindowState)0;
    // A maximised or full-screen size is skipped, so the tracker keeps the last normal size and
    // place for the next start.
    if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
        return FALSE;
    WindowGeometry &g = tracker->geometry;
    // Read back from the GtkWindow rather than from the event, since gtk_window_get_size gives the
    // content size that gtk_window_set_default_size takes on the next start.
    gtk_window_get_size(GTK_WINDOW(window), &g.width_px, &g.height_px);
    gtk_window_get_position(GTK_WINDOW(window), &g.x_px, &g.y_px);
    // After the first configure a position is always saved, so a window centred on this start is
    // placed where it was on the next.
    g.has_position = true;
    return FALSE;
}

static gboolean on_window_window_state_event(GtkWidget *, GdkEventWindowState *event, gpointer data)
{
    GeometryTracker *tracker = (GeometryTracker *)data;
    // Only a change of the maximised bit updates the flag; full-screen changes leave it as it was.
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
        tracker->geometry.maximised = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    return FALSE;
}

// Once, as the window closes.
static void on_window_destroy(GtkWidget *, gpointer data)
{
    const GeometryTracker *tracker = (const GeometryTracker *)data;
    // The result of the save is not used; when the write fails, only this run's geometry is lost.
    if (tracker->seen)
        save_window_geometry(tracker->geometry);
}
