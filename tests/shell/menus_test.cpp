/*
 * Builds the shell's menu bar into a real window on the test display and reads the Help submenu
 * back through label_text and read_row, checking each row's text, key hint and picture-and-text
 * widget. Rows are activated directly, by accelerator or through on_menu_action. Web rows are
 * observed in FakeDesktopOpener's log, the help viewer through help_viewer_pid, and the about
 * dialog by a timer that answers it. SetUp and TearDown both switch to the English locale, so
 * cases that change it cannot leak into later tests. The pixtex widget and pixmap_path are also
 * checked.
 */
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include "app/shell/about_dialog.h"
#include "app/shell/app_state.h"
#include "app/shell/help_launcher.h"
#include "app/shell/menus.h"
#include "app/shell/pictures.h"
#include "tests/shell/gui_support.h"

namespace
{

// Unwraps bins recursively down to a plain label or a pixtex's label field; anything else,
// including a bin without a child, yields an empty string.
std::string label_text(GtkWidget *widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (MYGTK_IS_PIXTEX(widget))
        return gtk_label_get_text(GTK_LABEL(MYGTK_PIXTEX(widget)->label));
    if (GTK_IS_BIN(widget) && gtk_bin_get_child(GTK_BIN(widget)))
        return label_text(gtk_bin_get_child(GTK_BIN(widget)));
    return "";
}

struct MenuRow {
    std::string text; // of the picture-and-text widget, or empty for the separator
    // Text of the last child of the item's hbox; stays empty when the item's child is not an hbox.
    std::string hint;
    bool has_pixtex;
};

// An item's child is either the alignment itself or an hbox whose first child is the alignment and
// whose last child carries the hint; with a one-child hbox both are the same widget.
MenuRow read_row(GtkWidget *item)
{
    MenuRow row = {"", "", false};
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
    // A separator has no child, so it reads as the all-empty row.
    if (!child)
        return row;
    GtkWidget *alignment = child;
    if (GTK_IS_HBOX(child)) {
        GList *parts = gtk_container_get_children(GTK_CONTAINER(child));
        alignment = GTK_WIDGET(parts->data);
        row.hint = label_text(GTK_WIDGET(g_list_last(parts)->data));
        g_list_free(parts);
    }
    GtkWidget *content = gtk_bin_get_child(GTK_BIN(alignment));
    row.has_pixtex = MYGTK_IS_PIXTEX(content);
    row.text = label_text(content);
    return row;
}

class Menus : public ::testing::Test
{
  protected:
    GtkWidget *main_window = NULL;
    GtkWidget *main_menu_bar = NULL;

    void SetUp() override
    {
        // Without a display this skips or fails before any widget exists, which is why TearDown
        // checks gui_available before touching main_window.
        REQUIRE_DISPLAY();
        main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        main_menu_bar = build_menu_bar(main_window);
        GtkWidget *box = gtk_vbox_new(FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), main_menu_bar, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(main_window), box);
        gtk_widget_show_all(main_window);
        pump_events(20);
        set_russian_locale(false);
    }
    void TearDown() override
    {
        if (!gui_available())
            return;
        gtk_widget_destroy(main_window);
        main_window = NULL;
        main_menu_bar = NULL;
        set_russian_locale(false);
    }

    // Takes the first item of the bar; the row test checks that the bar holds only the Help item.
    GtkWidget *help_menu()
    {
        GList *items = gtk_container_get_children(GTK_CONTAINER(main_menu_bar));
        GtkWidget *help = GTK_WIDGET(items->data);
        g_list_free(items);
        return gtk_menu_item_get_submenu(GTK_MENU_ITEM(help));
    }
    // Zero-based; past the last row g_list_nth_data gives NULL.
    GtkWidget *row(int index)
    {
        GList *items = gtk_container_get_children(GTK_CONTAINER(help_menu()));
        GtkWidget *item = GTK_WIDGET(g_list_nth_data(items, index));
        g_list_free(items);
        return item;
    }
};

TEST_F(Menus, HelpMenuHoldsItsFiveRowsWithBlanksAroundEveryText)
{
    GList *items = gtk_container_get_children(GTK_CONTAINER(main_menu_bar));
    ASSERT_EQ(g_list_length(items), 1u);
    EXPECT_EQ(label_text(GTK_WIDGET(items->data)), "Help");
    g_list_free(items);

    // Index 2 is the separator and is skipped by the loop; the two web rows show six blanks as
    // their hint.
    const MenuRow expected[] = {
        {" Contents  ", "F1", true},
        {" About  ", "Ctrl+A", true},
        {"", "", false},
        {" Homepage  ", "      ", true},
        {" Download other programs  ", "      ", true},
    };
    GList *rows = gtk_container_get_children(GTK_CONTAINER(help_menu()));
    ASSERT_EQ(g_list_length(rows), 5u);
    g_list_free(rows);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(row(2)));
    for (int i = 0; i < 5; i++) {
        if (i == 2)
            continue;
        MenuRow actual = read_row(row(i));
        EXPECT_EQ(actual.text, expected[i].text) << "row " << i + 1;
        EXPECT_EQ(actual.hint, expected[i].hint) << "row " << i + 1;
        EXPECT_EQ(actual.has_pixtex, expected[i].has_pixtex) << "row " << i + 1;
    }
}

TEST_F(Menus, WebRowsOpenTheRegionalSite)
{
    FakeDesktopOpener opener;
    struct Case {
        int row;
        bool russian;
        const char *address;
    } cases[] = {
        {3, false, "https://www.gardora.example/gardora"},
        {3, true, "https://www.gardora-ru.example/gardora"},
        {4, false, "https://www.gardora.example/programs.php"},
        {4, true, "https://www.gardora-ru.example/programs.php"},
    };
    // One line is added to the log per activation, so after the n-th case the log must hold
    // exactly n lines and the newest is the last one.
    size_t count = 0;
    for (const Case &c : cases) {
        set_russian_locale(c.russian);
        gtk_menu_item_activate(GTK_MENU_ITEM(row(c.row)));
        std::vector<std::string> opened = opener.wait_for(++count);
        ASSERT_EQ(opened.size(), count) << c.address;
        EXPECT_EQ(opened.back(), c.address);
    }
}

TEST_F(Menus, DispatchMatchesWholeCaseSensitiveNamesOnly)
{
    FakeDesktopOpener opener;
    // Near misses by case, length, trailing blank or emptiness must all be ignored, as must the
    // NULL name that follows.
    const char *ignored[] = {"Online", "onlin", "online ", "", "web", "SOFT"};
    for (const char *action : ignored)
        on_menu_action(NULL, (gpointer)action);
    on_menu_action(NULL, NULL);
    // A real action last: once its page arrived, anything the others opened would be there too.
    on_menu_action(NULL, (gpointer) "soft");
    opener.wait_for(1);
    // Every opener those calls started has finished its line by now.
    ASSERT_TRUE(opener.wait_until_all_done());
    std::vector<std::string> opened = opener.opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.gardora.example/programs.php");
    // None of the ignored names may have started the help viewer either.
    EXPECT_EQ(help_viewer_pid(), 0);
}

// Set by the timer callback once it has answered the dialog.
bool about_dialog_closed = false;

// Returning TRUE keeps the 50 ms timer firing until a dialog is mapped; returning FALSE removes
// the source after the response is sent.
gboolean close_about_dialog(gpointer)
{
    GtkWidget *about_text_view = shown_about_text_view();
    if (!about_text_view)
        return TRUE; // not shown yet
    about_dialog_closed = true;
    gtk_dialog_response(GTK_DIALOG(gtk_widget_get_toplevel(about_text_view)), GTK_RESPONSE_OK);
    return FALSE;
}

TEST_F(Menus, AcceleratorsOpenTheHelpViewerAndTheAboutDialog)
{
    std::string folder = make_scratch_folder();
    ASSERT_EQ(symlink(GARDORA_TESTS_DIR "/viewer_stand_in", (folder + "/hh").c_str()), 0);
    char *saved_program_file_name = g_strdup(app_state().program_file_name);
    set_program_file_name((folder + "/Gardora").c_str());

    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main_window), GDK_F1, (GdkModifierType)0));
    EXPECT_NE(help_viewer_pid(), 0) << "F1 started no viewer";
    // Ends the viewer before the about-dialog case runs.
    close_help();

    about_dialog_closed = false;
    guint timer = g_timeout_add(50, close_about_dialog, NULL);
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main_window), GDK_a, GDK_CONTROL_MASK));
    // The flag is expected to be set as soon as the activation returns, so the dialog must still
    // be shown while the timer fires during that call.
    EXPECT_TRUE(about_dialog_closed) << "Ctrl+A showed no about dialog";
    EXPECT_EQ(shown_about_text_view(), nullptr);
    // The source is still attached only when the callback never returned FALSE; removing an
    // already removed source is avoided.
    if (!about_dialog_closed)
        g_source_remove(timer);

    set_program_file_name(saved_program_file_name);
    g_free(saved_program_file_name);
    remove_folder(folder);
}

TEST_F(Menus, PixtexShowsItsTextWithOrWithoutAPicture)
{
    std::string folder = make_scratch_folder();
    std::string picture = folder + "/square.png";
    GdkPixbuf *square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
    gdk_pixbuf_fill(square, 0x336699ff);
    ASSERT_TRUE(gdk_pixbuf_save(square, picture.c_str(), "png", NULL, NULL));
    g_object_unref(square);

    // The picture is 32 by 24: a 16 by 16 request is shown at 16 by 16, a 0 by 0 request keeps the
    // natural 32 by 24, and a missing file shows no pixbuf while the label still appears.
    struct Case {
        std::string path;
        int width, height;
        int shown_width, shown_height; // 0: no picture
    } cases[] = {
        {picture, 16, 16, 16, 16},
        {picture, 0, 0, 32, 24},
        {folder + "/absent.png", 16, 16, 0, 0},
    };
    for (const Case &c : cases) {
        GtkWidget *widget = pixtex_new(c.path.c_str(), " Text  ", c.width, c.height);
        // Takes ownership of the floating widget, so the unref at the end of the loop frees it.
        g_object_ref_sink(widget);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(widget), "Mygtk_pixtex");
        EXPECT_STREQ(gtk_widget_get_name(widget), " Text  ");
        MygtkPixtex *pixtex = MYGTK_PIXTEX(widget);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(pixtex->label)), " Text  ");
        guint x_padding = 0;
        gtk_container_child_get(GTK_CONTAINER(widget), pixtex->image, "x-padding", &x_padding,
                                NULL);
        EXPECT_EQ(x_padding, 4u) << c.path;
        // The pixbuf is only read when the image stores one; otherwise shown stays NULL.
        GdkPixbuf *shown = gtk_image_get_storage_type(GTK_IMAGE(pixtex->image)) == GTK_IMAGE_PIXBUF
                               ? gtk_image_get_pixbuf(GTK_IMAGE(pixtex->image))
                               : NULL;
        if (c.shown_width) {
            ASSERT_NE(shown, nullptr) << c.path;
            EXPECT_EQ(gdk_pixbuf_get_width(shown), c.shown_width);
            EXPECT_EQ(gdk_pixbuf_get_height(shown), c.shown_height);
        } else {
            EXPECT_EQ(shown, nullptr) << c.path;
        }
        g_object_unref(widget);
    }
    // The type registered under "Mygtk_pixtex" must be the same one the get_type function returns.
    EXPECT_EQ(g_type_from_name("Mygtk_pixtex"), mygtk_pixtex_get_type());
    remove_folder(folder);
}

TEST(PixmapPath, IsRelativeToTheProgramFolder)
{
    // The result is relative to the program folder and is freed by the caller.
    char *path = pixmap_path("help.png");
    EXPECT_STREQ(path, "../share/pixmaps/help.png");
    g_free(path);
}

} // namespace
