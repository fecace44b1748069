// The Start Menu page: the menu folder to create, its scope and the desktop icon.
#include "installer/pages.h"

#include <initializer_list>

#include "installer/dialog_units.h"
#include "installer/page_layout.h"
#include "installer/texts.h"
#include "platform/desktop_folders.h"
#include "platform/registry.h"

// Declared ahead because start_menu_page_build connects them after building the controls.
static void on_create_folder_1023_toggled(GtkToggleButton *check, Wizard *wizard);
static void on_folder_list_1025_changed(GtkTreeSelection *selection, Wizard *wizard);
static void on_all_users_1015_toggled(GtkToggleButton *radio, Wizard *wizard);

static const char SHELL_FOLDERS_KEY[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// When the value cannot be read, the folder is "/" instead.
static std::string shell_folder(RegistryRoot root, const char *name)
{
    std::string folder;
    if (!registry_read_value(root, SHELL_FOLDERS_KEY, name, &folder))
        folder = "/";
    return folder;
}

// Whether this user can make what an installation for all users makes: the menu entries, the
// theme icons and the command links in the system's folders.
static bool can_install_for_all_users()
{
    // Each of the three folders goes through folders_writable; a missing "Common Programs" value
    // makes the first of them "/".
    return folders_writable({shell_folder(RegistryRoot::local_machine, "Common Programs"),
                             icon_theme_base(true), command_link_folder(true)});
}

// Whether there is a desktop shared by all users; for root there is none, and an installation
// for all users then makes no desktop icon.
static bool common_desktop_exists()
{
    std::string folder;
    // A value that is present but empty counts as no common desktop.
    return registry_read_value(RegistryRoot::local_machine, SHELL_FOLDERS_KEY, "Common Desktop",
                               &folder) &&
           !folder.empty();
}

// The desktop icon box offers only what the installation will make: with "For all users" and
// no common desktop it is greyed and unticked; back with the current user it is as it was.
static void update_desktop_icon(StartMenuPage &p)
{
    // none is true only while "For all users" is ticked and there is no common desktop. Example:
    // the box is ticked and the user picks all users with no common desktop. The ticked state is
    // saved, and the box is unticked and greyed. Picking the current user again re-enables the box
    // and ticks it.
    GtkToggleButton *box = GTK_TOGGLE_BUTTON(p.desktop_icon_1009);
    bool none = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(p.all_users_1015)) &&
                !common_desktop_exists();
    // desktop_icon_held stops a second call in the same state from saving the forced unticked
    // state over the user's own choice.
    if (none && !p.desktop_icon_held) {
        // Saved before the box is unticked, since unticking would lose it.
        p.desktop_icon_was_wanted = gtk_toggle_button_get_active(box);
        p.desktop_icon_held = true;
        gtk_toggle_button_set_active(box, FALSE);
        gtk_widget_set_sensitive(p.desktop_icon_1009, FALSE);
    } else if (!none && p.desktop_icon_held) {
        p.desktop_icon_held = false;
        gtk_widget_set_sensitive(p.desktop_icon_1009, TRUE);
        gtk_toggle_button_set_active(box, p.desktop_icon_was_wanted);
    }
}

// Case folding gives the key for case-insensitive matches. The order that results is the byte
// order of the folded UTF-8 text, not a locale collation.
static std::string folded(const char *name)
{
    char *fold = g_utf8_casefold(name, -1);
    std::string result = fold;
    g_free(fold);
    return result;
}

static gint compare_without_case(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer)
{
    char *name_a = NULL, *name_b = NULL;
    gtk_tree_model_get(model, a, 0, &name_a, -1);
    gtk_tree_model_get(model, b, 0, &name_b, -1);
    // A row without a name sorts as an empty name, ahead of every named row.
    int order = folded(name_a ? name_a : "").compare(folded(name_b ? name_b : ""));
    g_free(name_a);
    g_free(name_b);
    return order;
}

// Scans the whole store and compares folded names, so "Games" and "games" count as the same
// folder.
static bool list_holds(GtkListStore *folders, const std::string &name)
{
    GtkTreeModel *model = GTK_TREE_MODEL(folders);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        char *held = NULL;
        gtk_tree_model_get(model, &iter, 0, &held, -1);
        bool same = held && folded(held) == folded(name.c_str());
        g_free(held);
        if (same)
            return true;
    }
    return false;
}

// Adds the names of the folders in parent; with skip_known, those the list already holds under
// any case are left out.
static void add_folders(GtkListStore *folders, const std::string &parent, bool skip_known)
{
    // A missing or unreadable parent adds nothing.
    GDir *dir = g_dir_open(parent.c_str(), 0, NULL);
    if (!dir)
        return;
    while (const char *name = g_dir_read_name(dir)) {
        char *path = g_build_filename(parent.c_str(), name, NULL);
        // g_file_test follows symbolic links, so a link to a folder is listed as a folder.
        bool is_folder = g_file_test(path, G_FILE_TEST_IS_DIR);
        g_free(path);
        // A name that cannot be converted to UTF-8 is skipped, since the store holds UTF-8 text.
        char *utf8 = g_filename_to_utf8(name, -1, NULL, NULL, NULL);
        if (is_folder && utf8 && (!skip_known || !list_holds(folders, utf8))) {
            GtkTreeIter iter;
            gtk_list_store_append(folders, &iter);
            gtk_list_store_set(folders, &iter, 0, utf8, -1);
        }
        g_free(utf8);
    }
    g_dir_close(dir);
}

// Builds the controls at fixed dialog-unit places, sets their first states and fills the folder
// list. The handlers are connected last, so setting the defaults here runs none of them.
void start_menu_page_build(Wizard *wizard)
{
    StartMenuPage &p = wizard->start_menu;
    p.page = new_page_fixed();
    p.create_folder_1023 = gtk_check_button_new_with_label("");
    page_place(p.page, p.create_folder_1023, 0, 0, 221, 10, PageFit::fixed);
    p.instruction_1016 = new_static_text(p.page, 0, 11, 306, 19);

    // A simple combo box: an edit field above a list that is always open.
    p.folder_name_1025 = gtk_entry_new();
    page_place(p.page, p.folder_name_1025, 0, 31, 186, 14, PageFit::fixed);
    // The store has one string column and is kept sorted case-insensitively by
    // compare_without_case, so rows fall into order as they are added.
    p.folders = gtk_list_store_new(1, G_TYPE_STRING);
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(p.folders), 0, compare_without_case, NULL,
                                    NULL);
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(p.folders), 0, GTK_SORT_ASCENDING);
    p.folder_list_1025 = gtk_tree_view_new_with_model(GTK_TREE_MODEL(p.folders));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(p.folder_list_1025), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(p.folder_list_1025),
                                gtk_tree_view_column_new_with_attributes(
                                    "", gtk_cell_renderer_text_new(), "text", 0, NULL));
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), p.folder_list_1025);
    page_place(p.page, scrolled, 0, 46, 186, 80, PageFit::shrinks);

    p.scope_box = gtk_frame_new(NULL);
    page_place(p.page, p.scope_box, 194, 27, 125, 57, PageFit::fixed);
    p.current_user_1014 = gtk_radio_button_new_with_label(NULL, "");
    page_place(p.page, p.current_user_1014, 199, 36, 119, 20, PageFit::fixed, p.scope_box);
    p.all_users_1015 =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(p.current_user_1014), "");
    page_place(p.page, p.all_users_1015, 199, 62, 119, 20, PageFit::fixed, p.scope_box);
    // The radio labels wrap to the radio's 119 dialog units less 24 pixels, so long texts break
    // into lines inside the frame.
    for (GtkWidget *radio : {p.current_user_1014, p.all_users_1015}) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(radio));
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_widget_set_size_request(label, dialog_units_to_px_x(119) - 24, -1);
    }
    p.desktop_icon_1009 = gtk_check_button_new_with_label("");
    page_place(p.page, p.desktop_icon_1009, 0, 127, 135, 10, PageFit::fixed);

    // Defaults: create a menu folder, make a desktop icon, and install for the current user.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.create_folder_1023), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.desktop_icon_1009), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.current_user_1014), TRUE);
    // "For all users" is offered only to a user who can write where it installs.
    p.all_users_allowed = can_install_for_all_users();
    // Greyed here when not allowed; on_create_folder_1023_toggled keeps this rule when it enables
    // the controls again.
    gtk_widget_set_sensitive(p.all_users_1015, p.all_users_allowed);

    // The user's own menu folders are listed first. The shared ones follow, except names already
    // present under any case.
    add_folders(p.folders, shell_folder(RegistryRoot::current_user, "Programs"), false);
    add_folders(p.folders, shell_folder(RegistryRoot::local_machine, "Common Programs"), true);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(p.folder_list_1025));
    // No row starts selected, so the field keeps "Gardora" until the user picks one.
    gtk_tree_selection_unselect_all(selection);
    gtk_entry_set_text(GTK_ENTRY(p.folder_name_1025), "Gardora");

    g_signal_connect(p.create_folder_1023, "toggled", G_CALLBACK(on_create_folder_1023_toggled),
                     wizard);
    g_signal_connect(selection, "changed", G_CALLBACK(on_folder_list_1025_changed), wizard);
    g_signal_connect(p.all_users_1015, "toggled", G_CALLBACK(on_all_users_1015_toggled), wizard);
}

// Ticking or unticking the create-folder box enables or disables the folder and scope controls.
// "For all users" is enabled only when it is also allowed, and the desktop icon box is left as it
// is.
static void on_create_folder_1023_toggled(GtkToggleButton *check, Wizard *wizard)
{
    StartMenuPage &p = wizard->start_menu;
    gboolean wanted = gtk_toggle_button_get_active(check);
    for (GtkWidget *control : {p.current_user_1014, p.folder_name_1025, p.folder_list_1025})
        gtk_widget_set_sensitive(control, wanted);
    gtk_widget_set_sensitive(p.all_users_1015, wanted && p.all_users_allowed);
}

static void on_folder_list_1025_changed(GtkTreeSelection *selection, Wizard *wizard)
{
    GtkTreeModel *model = NULL;
    GtkTreeIter iter;
    // With no row selected, the field keeps its text.
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return;
    char *name = NULL;
    gtk_tree_model_get(model, &iter, 0, &name, -1);
    if (name)
        gtk_entry_set_text(GTK_ENTRY(wizard->start_menu.folder_name_1025), name);
    g_free(name);
}

// The toggled signal of the "all users" radio fires both when it becomes active and when the other
// radio takes over, so one handler covers both directions.
static void on_all_users_1015_toggled(GtkToggleButton *, Wizard *wizard)
{
    update_desktop_icon(wizard->start_menu);
}
