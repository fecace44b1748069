#include "app/shell/startup.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "app/moon/intl.h"
#include "gardora_version.h"
#include "app/shell/app_state.h"
#include "app/shell/help_launcher.h"
#include "app/shell/menus.h"
#include "app/shell/program_paths.h"
#include "app/shell/settings.h"
#include "app/shell/window_geometry.h"
#include "app/ui/main_content.h"
#include "platform/instance_lock.h"
#include "platform/time_zone.h"
#include "platform/user_locale.h"

// The status bar that tells when the settings cannot be saved: the first window's, while it
// lives.
static GtkWidget *settings_notice_bar = NULL;

static const size_t PROGRAM_PATH_MAX_CHARS = 511;

static gboolean on_main_window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer data);
static void on_main_window_destroy(GtkWidget *widget, gpointer data);
static void free_main_window(gpointer data, GObject *window);
static gboolean on_settings_notice_idle(gpointer data);

bool locale_name_is_russian(const char *locale_name)
{
    return locale_name && strlen(locale_name) >= 2 && g_ascii_strncasecmp(locale_name, "ru", 2) == 0;
}

char **build_argument_vector(const char *program_path, const char *command_line, int *argc)
{
    char *line = g_strdup_printf("name %s", command_line ? command_line : "");
    char **argv = NULL;
    int count = 0;
    if (!g_shell_parse_argv(line, &count, &argv, NULL)) {
        // An unbalanced quote: keep the program itself and drop the rest.
        argv = g_new0(char *, 2);
        count = 1;
    }
    g_free(line);
    g_free(argv[0]);
    argv[0] = g_strdup(program_path);
    *argc = count;
    return argv;
}

// The program file's full name in the file system's own bytes, cut at 511 characters. A "\\"
// is a character of a Linux file name like any other, so the name is kept as the system gives
// it.
static char *read_program_file_name(const char *fallback)
{
    char *raw = g_file_read_link("/proc/self/exe", NULL);
    if (!raw)
        raw = g_strdup(fallback ? fallback : "");
    if (strlen(raw) > PROGRAM_PATH_MAX_CHARS)
        raw[PROGRAM_PATH_MAX_CHARS] = '\0';
    return raw;
}

// The command line as one text, quoted so that splitting it again gives back argv[1..].
static char *command_line_text(int argc, char **argv)
{
    GString *line = g_string_new(NULL);
    for (int i = 1; i < argc; i++) {
        char *quoted = g_shell_quote(argv[i]);
        if (i > 1)
            g_string_append_c(line, ' ');
        g_string_append(line, quoted);
        g_free(quoted);
    }
    return g_string_free(line, FALSE);
}

// The program icon in its four sizes, for every window of the program.
static void set_default_icons(void)
{
    GList *icons = NULL;
    static const int SIZES_PX[] = {48, 32, 24, 16};
    for (int size_px : SIZES_PX) {
        char *path = g_strdup_printf("../share/icons/hicolor/%dx%d/apps/gardora.png", size_px, size_px);
        GdkPixbuf *icon = gdk_pixbuf_new_from_file(path, NULL);
        g_free(path);
        if (icon)
            icons = g_list_append(icons, icon);
    }
    if (icons)
        gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

static gboolean on_main_window_delete_event(GtkWidget *, GdkEvent *, gpointer)
{
    return FALSE;
}

static void on_main_window_destroy(GtkWidget *, gpointer)
{
    close_help();
    gtk_main_quit();
}

// Said once, over the date readout, until the pointer next moves over the calendar; after the
// window is built, whose first readout would otherwise cover it at once.
static gboolean on_settings_notice_idle(gpointer)
{
    if (settings_notice_bar) {
        GtkStatusbar *bar = GTK_STATUSBAR(settings_notice_bar);
        gtk_statusbar_push(bar, gtk_statusbar_get_context_id(bar, "settings"),
                           _("The settings cannot be saved: the choices last only until the "
                             "program ends."));
    }
    return FALSE;
}

static void notify_settings_not_saved(void)
{
    g_idle_add(on_settings_notice_idle, NULL);
}

MainFrame *build_main_window(void)
{
    settings_on_first_failed_save(notify_settings_not_saved);
    MainFrame *main = g_new0(MainFrame, 1);
    char *title = g_strdup_printf("%s %s", _("Gardora"), GARDORA_VERSION);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    main->window = window;
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    g_signal_connect(window, "delete_event", G_CALLBACK(on_main_window_delete_event), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(on_main_window_destroy), NULL);
    // After the content, which follows the model until it is taken down.
    g_object_weak_ref(G_OBJECT(window), free_main_window, main);

    GtkWidget *outer_box = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(window), outer_box);
    main->menu_bar = build_menu_bar(window);
    gtk_box_pack_start(GTK_BOX(outer_box), main->menu_bar, FALSE, TRUE, 0);
    GtkWidget *inner_box = gtk_vbox_new(FALSE, 4);
    gtk_container_set_border_width(GTK_CONTAINER(inner_box), 6);
    gtk_box_pack_start(GTK_BOX(outer_box), inner_box, TRUE, TRUE, 0);
    // The content writes its first status text while it is built.
    main->status_bar = gtk_statusbar_new();
    gtk_box_pack_end(GTK_BOX(outer_box), main->status_bar, FALSE, FALSE, 0);
    if (!settings_notice_bar) {
        settings_notice_bar = main->status_bar;
        g_object_add_weak_pointer(G_OBJECT(settings_notice_bar), (gpointer *)&settings_notice_bar);
    }
    main->model = calendar_model_from_settings();
    main->content = build_main_content(main->model, main->status_bar);
    add_calendar_menu(main->menu_bar, main->content->menu);
    gtk_box_pack_start(GTK_BOX(inner_box), main->content->table, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(inner_box), main->content->day_panel->box, FALSE, FALSE, 0);
    gtk_widget_show_all(outer_box);

    // 600 by 400 and centred at first; later as the user left it.
    remember_window_geometry(GTK_WINDOW(window));
    return main;
}

static void free_main_window(gpointer data, GObject *)
{
    MainFrame *main = (MainFrame *)data;
    calendar_model_free(main->model);
    g_free(main);
}

int gardora_run(int argc, char **argv)
{
    // Before anything reads the zone: the C library and GLib wait on a zone path that is a FIFO.
    time_zone_make_safe();
    char *file_name = read_program_file_name(argc > 0 ? argv[0] : NULL);
    set_program_file_name(file_name);
    g_free(file_name);
    const char *program_path = app_state().program_path;

    char *line = command_line_text(argc, argv);
    int arg_count = 0;
    char **arguments = build_argument_vector(program_path, line, &arg_count);
    g_free(line);

    // Held until the process ends, so that the installer and uninstaller see us running.
    instance_lock_open("MutexGardora");

    // From the file name itself, not its display form: a folder name that is not valid UTF-8
    // would not survive the conversion.
    char *folder = program_folder(app_state().program_file_name);
    if (folder && chdir(folder) != 0) {
        // Relative paths then resolve in the folder we were started in.
    }
    g_free(folder);
    settings_remove_stale_files();

    setlocale(LC_ALL, "");
    char *locale_name = user_locale_name();
    set_russian_locale(locale_name_is_russian(locale_name));
    g_free(locale_name);

    bindtextdomain("gardora", "../share/locale");
    bind_textdomain_codeset("gardora", "UTF-8");
    textdomain("gardora");

    // gtk_init may drop the options it consumes; keep the vector itself for freeing.
    char **gtk_argv = g_new0(char *, arg_count + 1);
    memcpy(gtk_argv, arguments, sizeof(char *) * arg_count);
    int gtk_argc = arg_count;
    gtk_init(&gtk_argc, &gtk_argv);
    g_free(gtk_argv);
    g_strfreev(arguments);

    // GLib 2.32 and later set up their thread system before main, so there is nothing to
    // initialise here and "g_thread_init" is never printed.

    set_default_icons();
    gtk_widget_show(build_main_window()->window);
    gtk_main();
    return 0;
}
