// The main window's remembered size, position and maximised state: saved in the settings file's
// group "Window" as the window closes, brought back at the next start, and kept on a screen
// smaller than the one it was saved on.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <string>

#include "app/shell/window_geometry.h"
#include "tests/ui/ui_fixture.h"

namespace
{

// Moved and shrunk as little as needed into the area, a window without a position keeps its
// size only.
TEST(WindowGeometryFit, KeepsTheWindowWithinTheArea)
{
    struct Case {
        WindowGeometry saved;
        int area_x, area_y, area_w, area_h;
        WindowGeometry expected;
    } cases[] = {
        // Inside already: unchanged.
        {{40, 50, 700, 500, true, false}, 0, 0, 1280, 1024, {40, 50, 700, 500, true, false}},
        // Saved on a larger screen to the right and below: moved back to the far edges.
        {{3000, 2500, 900, 700, true, true}, 0, 0, 1280, 1024, {380, 324, 900, 700, true, true}},
        // Left of and above the area (a panel at the top, a monitor that went away at the left).
        {{-500, 0, 600, 400, true, false}, 0, 30, 1024, 738, {0, 30, 600, 400, true, false}},
        // Larger than the area: as large as it, at its corner.
        {{100, 100, 2000, 1500, true, false}, 0, 0, 800, 600, {0, 0, 800, 600, true, false}},
        // No position: only the size is fitted.
        {{0, 0, 2000, 300, false, false}, 0, 0, 800, 600, {0, 0, 800, 300, false, false}},
        // A second monitor at the right.
        {{1500, 200, 600, 400, true, false},
         1280,
         0,
         1920,
         1080,
         {1500, 200, 600, 400, true, false}},
    };
    for (const Case &c : cases) {
        const WindowGeometry g =
            fit_window_geometry(c.saved, c.area_x, c.area_y, c.area_w, c.area_h);
        SCOPED_TRACE(testing::Message() << c.saved.x_px << "," << c.saved.y_px << " "
                                        << c.saved.width_px << "x" << c.saved.height_px);
        EXPECT_EQ(g.x_px, c.expected.x_px);
        EXPECT_EQ(g.y_px, c.expected.y_px);
        EXPECT_EQ(g.width_px, c.expected.width_px);
        EXPECT_EQ(g.height_px, c.expected.height_px);
        EXPECT_EQ(g.has_position, c.expected.has_position);
        EXPECT_EQ(g.maximised, c.expected.maximised);
    }
}

class RememberedGeometry : public MainWindowTest
{
  protected:
    // Closes the window as the user does (its destroy handlers run) and returns the settings
    // file it leaves.
    std::string close_window()
    {
        // Not the handler that ends the program's main loop, which the tests never started.
        g_signal_handlers_disconnect_matched(
            main_window, (GSignalMatchType)(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
            g_signal_lookup("destroy", GTK_TYPE_OBJECT), 0, NULL, NULL, NULL);
        gtk_widget_destroy(main_window);
        pump();
        main_window = nullptr;
        return settings_file();
    }

    // Waits until the window's size and position, as GTK reports them, are the ones asked for.
    static bool settles_at(int x, int y, int w, int h)
    {
        for (int i = 0; i < 200; i++) {
            int ax = 0, ay = 0, aw = 0, ah = 0;
            gtk_window_get_position(GTK_WINDOW(main_window), &ax, &ay);
            gtk_window_get_size(GTK_WINDOW(main_window), &aw, &ah);
            if (ax == x && ay == y && aw == w && ah == h)
                return true;
            pump();
        }
        return false;
    }

    static std::string ini_line(const std::string &file, const std::string &key)
    {
        const size_t group = file.find("[Window]\n");
        if (group == std::string::npos)
            return "";
        const size_t at = file.find("\n" + key + "=", group);
        if (at == std::string::npos)
            return "";
        const size_t end = file.find('\n', at + 1);
        return file.substr(at + 1, end - at - 1);
    }

    // Whether the window asks the window manager to be (or a window manager has made it)
    // maximised: _NET_WM_STATE holds both maximised states.
    static bool net_wm_state_maximised()
    {
        GdkWindow *window = gtk_widget_get_window(main_window);
        GdkAtom type;
        gint format = 0, length = 0;
        guchar *data = NULL;
        if (!gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"),
                              gdk_atom_intern_static_string("ATOM"), 0, 64, FALSE, &type, &format,
                              &length, &data))
            return false;
        bool vert = false, horz = false;
        const GdkAtom *atoms = (const GdkAtom *)data;
        for (gint i = 0; i < length / (gint)sizeof(GdkAtom); i++) {
            vert =
                vert || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT");
            horz =
                horz || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ");
        }
        g_free(data);
        return vert && horz;
    }
};

const char COMMON[] = "[Common]\ncur_plant_work=3\n";

// Resized and moved, the window comes back at that size and place; the settings file's other
// groups stay as they were.
TEST_F(RememberedGeometry, SizeAndPositionComeBackAtTheNextStart)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", COMMON);
    gtk_window_move(GTK_WINDOW(main_window), 40, 50);
    gtk_window_resize(GTK_WINDOW(main_window), 700, 500);
    ASSERT_TRUE(settles_at(40, 50, 700, 500));
    const std::string file = close_window();
    EXPECT_NE(file.find("[Common]\ncur_plant_work=3\n"), std::string::npos) << file;
    EXPECT_EQ(ini_line(file, "width_px"), "width_px=700") << file;
    EXPECT_EQ(ini_line(file, "height_px"), "height_px=500") << file;
    EXPECT_EQ(ini_line(file, "x_px"), "x_px=40") << file;
    EXPECT_EQ(ini_line(file, "y_px"), "y_px=50") << file;
    EXPECT_EQ(ini_line(file, "maximised"), "maximised=0") << file;
    TearDown();

    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", file.c_str());
    EXPECT_TRUE(settles_at(40, 50, 700, 500));
    EXPECT_FALSE(net_wm_state_maximised());
}

// Maximised by the window manager, the window keeps the size it had before, and asks to be
// maximised again at the next start.
TEST_F(RememberedGeometry, MaximisedStateComesBackWithTheSizeBeforeIt)
{
    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", COMMON);
    gtk_window_move(GTK_WINDOW(main_window), 30, 20);
    ASSERT_TRUE(settles_at(30, 20, 600, 400));
    // What a window manager does: it sets the state on the window.
    GdkAtom states[] = {gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"),
                        gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ")};
    gdk_property_change(gtk_widget_get_window(main_window),
                        gdk_atom_intern_static_string("_NET_WM_STATE"),
                        gdk_atom_intern_static_string("ATOM"), 32, GDK_PROP_MODE_REPLACE,
                        (const guchar *)states, 2);
    for (int i = 0; i < 200 && !(gdk_window_get_state(gtk_widget_get_window(main_window)) &
                                 GDK_WINDOW_STATE_MAXIMIZED);
         i++)
        pump();
    ASSERT_TRUE(gdk_window_get_state(gtk_widget_get_window(main_window)) &
                GDK_WINDOW_STATE_MAXIMIZED);
    // As the window manager would, it fills the screen.
    gtk_window_move(GTK_WINDOW(main_window), 0, 0);
    gtk_window_resize(GTK_WINDOW(main_window), 1280, 1024);
    ASSERT_TRUE(settles_at(0, 0, 1280, 1024));
    const std::string file = close_window();
    EXPECT_EQ(ini_line(file, "maximised"), "maximised=1") << file;
    EXPECT_EQ(ini_line(file, "width_px"), "width_px=600") << file;
    EXPECT_EQ(ini_line(file, "height_px"), "height_px=400") << file;
    EXPECT_EQ(ini_line(file, "x_px"), "x_px=30") << file;
    TearDown();

    OPEN_WINDOW_OR_SKIP("en_US.UTF-8", file.c_str());
    EXPECT_TRUE(net_wm_state_maximised());
}

// Saved on a larger screen, far right and below this one's edge, and larger than it: the window
// opens wholly on this screen (1280 by 1024 pixels under the tests' display).
TEST_F(RememberedGeometry, WindowSavedOffASmallerScreenOpensOnIt)
{
    SKIP_OR_FAIL_WITHOUT_DISPLAY(has_display());
    const int screen_w = gdk_screen_get_width(gdk_screen_get_default());
    const int screen_h = gdk_screen_get_height(gdk_screen_get_default());
    struct Case {
        const char *window;
        int x, y, w, h;
    } cases[] = {
        {"x_px=3000\ny_px=2500\nwidth_px=900\nheight_px=700\n", screen_w - 900, screen_h - 700, 900,
         700},
        {"x_px=-4000\ny_px=200\nwidth_px=5000\nheight_px=700\n", 0, 200, screen_w, 700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        const std::string ini = std::string(COMMON) + "[Window]\n" + c.window + "maximised=0\n";
        OPEN_WINDOW_OR_SKIP("en_US.UTF-8", ini.c_str());
        EXPECT_TRUE(settles_at(c.x, c.y, c.w, c.h));
        int x = 0, y = 0, w = 0, h = 0;
        gtk_window_get_position(GTK_WINDOW(main_window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(main_window), &w, &h);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + w, screen_w);
        EXPECT_LE(y + h, screen_h);
        TearDown();
    }
}

} // namespace
