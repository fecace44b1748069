/*
 * Builds the wizard's pages as GtkFixed containers whose controls are placed at template
 * rectangles through page_place, and fills them with translated texts. Each text goes through
 * text_lookup and then display_text. pages_set_texts can run again, such as after a language
 * change, and touches only controls that exist, because every setter skips null widgets.
 * Activation handlers fill the ready summary, start the install work through the wizard's hooks
 * and show the outcome the work stored in the wizard. The query functions at the end read the
 * user's choices back from the widgets and give empty or false when a widget is absent.
 */
#include "installer/pages.h"

#include "installer/artwork.h"
#include "installer/dialog_units.h"
#include "installer/page_layout.h"
#include "installer/texts.h"

static gboolean on_welcome_page_expose_event(GtkWidget *page, GdkEventExpose *event,
                                             Wizard *wizard);
static gboolean on_finish_page_expose_event(GtkWidget *page, GdkEventExpose *event, Wizard *wizard);

GtkWidget *new_page_fixed()
{
    // A plain GtkFixed; the welcome and finish pages give it its own window afterwards.
    GtkWidget *page = gtk_fixed_new();
    return page;
}

// A static text: wraps at its rectangle's width, starts at its top-left corner and is as tall
// as its text needs (page_layout.h).
GtkWidget *new_static_text(GtkWidget *page, int x, int y, int w, int h, GtkWidget *moves_with)
{
    // Starts empty; pages_set_texts fills it.
    GtkWidget *label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Text starts at the rectangle's top-left corner instead of being centered.
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    page_place(page, label, x, y, w, h, PageFit::text, moves_with);
    return label;
}

void set_static_text(GtkWidget *label, const char *english)
{
    // A null label is ignored, so texts can be set for pages that were never built.
    if (label)
        gtk_label_set_text(GTK_LABEL(label), display_text(text_lookup(english)).c_str());
}

static void set_toggle_text(GtkWidget *button, const char *english)
{
    if (!button)
        return;
    // The toggle's text is its child label, made by gtk_check_button_new_with_label or a similar
    // constructor.
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(button));
    gtk_label_set_text(GTK_LABEL(label), display_text(text_lookup(english)).c_str());
}

// A read-only multi-line edit: a text view in a scrolled window with a vertical scroll bar.
static GtkWidget *new_read_only_edit(GtkWidget *page, int x, int y, int w, int h, bool border,
                                     GtkWidget **view)
{
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    // No horizontal scroll bar, since the view wraps its text; the vertical bar always shows.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled),
                                        border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    *view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(*view), FALSE);
    // A long folder name without blanks is broken between characters, never cut at the edge.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(*view), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(scrolled), *view);
    // The edit gives up height to the texts around it when they grow.
    page_place(page, scrolled, x, y, w, h, PageFit::shrinks);
    return scrolled;
}

static void set_view_text(GtkWidget *view, const char *text)
{
    if (!view)
        return;
    // The text goes through display_text only; callers translate it first if needed, as with the
    // licence.
    std::string shown = display_text(text);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), shown.c_str(), -1);
}

static void make_heading_art(HeadingArt *art)
{
    art->side_picture = artwork_side_picture();
    art->heading_font = pango_font_description_new();
    // No font has this name: the system's default face stands in at 16 points.
    pango_font_description_set_family(art->heading_font, "Super font");
    pango_font_description_set_size(art->heading_font, 16 * PANGO_SCALE);
    pango_font_description_set_weight(art->heading_font, PANGO_WEIGHT_NORMAL);
}

static void free_heading_art(HeadingArt *art)
{
    // Each part is released only if present, and the struct is then emptied, so a second call does
    // nothing.
    if (art->side_picture)
        g_object_unref(art->side_picture);
    if (art->heading_font)
        pango_font_description_free(art->heading_font);
    *art = HeadingArt{};
}

PangoLayout *heading_layout(GtkWidget *page, const HeadingArt &art, const std::string &heading)
{
    // The width is the page width minus HEADING_LEFT_PX in Pango units, and the text is centered
    // in that span; the caller unrefs the layout.
    PangoLayout *layout = gtk_widget_create_pango_layout(page, heading.c_str());
    pango_layout_set_font_description(layout, art.heading_font);
    pango_layout_set_width(layout, (page->allocation.width - HEADING_LEFT_PX) * PANGO_SCALE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    return layout;
}

// Side picture at the page's top-left corner, the heading over the rest of the page's top.
static void paint_heading(GtkWidget *page, const HeadingArt &art, const std::string &heading)
{
    // Drawing into page->window needs the page's own window, which welcome and finish set with
    // gtk_fixed_set_has_window.
    GdkWindow *window = page->window;
    if (art.side_picture)
        gdk_draw_pixbuf(window, NULL, art.side_picture, 0, 0, 0, 0, -1, -1, GDK_RGB_DITHER_NONE, 0,
                        0);
    PangoLayout *layout = heading_layout(page, art, heading);
    gdk_draw_layout(window, page->style->text_gc[GTK_STATE_NORMAL], HEADING_LEFT_PX, HEADING_TOP_PX,
                    layout);
    g_object_unref(layout);
}

std::string welcome_heading()
{
    // The translated greeting comes first and the version after it, separated by one blank, before
    // display_text converts the whole.
    char *heading = g_strdup_printf(
        "%s %s", text_lookup("Welcome to the setup wizard\n for Gardora"), PRODUCT_VERSION);
    std::string shown = display_text(heading);
    g_free(heading);
    return shown;
}

std::string finish_heading(int install_result)
{
    // Only INSTALLED and INTERRUPTED have their own headings; every other result, failures
    // included, gets the not complete heading.
    const char *key = install_result == INSTALL_RESULT_INSTALLED     ? "Install complete."
                      : install_result == INSTALL_RESULT_INTERRUPTED ? "Install interrupt."
                                                                     : "Install is not complete.";
    return display_text(text_lookup(key));
}

void welcome_page_build(Wizard *wizard)
{
    WelcomePage &p = wizard->welcome;
    p.page = new_page_fixed();
    // The page paints its own picture and heading under its controls.
    gtk_fixed_set_has_window(GTK_FIXED(p.page), TRUE);
    // All rectangles here are in dialog units: x, y, width, height.
    p.intro_1006 = new_static_text(p.page, 104, 45, 211, 24);
    p.how_to_go_on_1007 = new_static_text(p.page, 104, 74, 211, 25);
    p.language_list_1003 = gtk_combo_box_new_text();
    page_place(p.page, p.language_list_1003, 250, 124, 71, -1, PageFit::fixed);
    // The label follows the language list wherever the layout moves it, and is right-aligned so it
    // ends next to the list.
    p.language_label_1004 = new_static_text(p.page, 183, 126, 63, 11, p.language_list_1003);
    gtk_misc_set_alignment(GTK_MISC(p.language_label_1004), 1, 0);
    gtk_label_set_justify(GTK_LABEL(p.language_label_1004), GTK_JUSTIFY_RIGHT);
    make_heading_art(&p.art);
    g_signal_connect(p.page, "expose-event", G_CALLBACK(on_welcome_page_expose_event), wizard);
}

void license_page_build(Wizard *wizard)
{
    LicensePage &p = wizard->license;
    p.page = new_page_fixed();
    p.instruction_1005 = new_static_text(p.page, 0, 0, 306, 18);
    // Only the text view is kept, in licence_1000; the scrolled window belongs to the page.
    new_read_only_edit(p.page, 0, 24, 322, 89, true, &p.licence_1000);
    p.how_to_accept_1006 = new_static_text(p.page, 0, 120, 306, 17);
}

void ready_page_build(Wizard *wizard)
{
    ReadyPage &p = wizard->ready;
    p.page = new_page_fixed();
    p.ready_1018 = new_static_text(p.page, 0, 0, 300, 23);
    new_read_only_edit(p.page, 0, 22, 321, 92, false, &p.summary_1012);
    p.how_to_go_on_1019 = new_static_text(p.page, 0, 117, 297, 17);
}

void installing_page_build(Wizard *wizard)
{
    InstallingPage &p = wizard->installing;
    p.page = new_page_fixed();
    p.currently_installing_1014 = new_static_text(p.page, 6, 0, 311, 8);
    p.status_1013 = new_static_text(p.page, 6, 57, 311, 8);
    p.progress_1002 = gtk_progress_bar_new();
    page_place(p.page, p.progress_1002, 6, 73, 311, 14, PageFit::fixed);
    // Progress and timer are cleared before set_progress, which then shows an empty bar.
    p.progress_position = 0;
    p.progress_timer = 0;
    installing_page_set_progress(wizard, 0);
}

void finish_page_build(Wizard *wizard)
{
    FinishPage &p = wizard->finish;
    p.page = new_page_fixed();
    gtk_fixed_set_has_window(GTK_FIXED(p.page), TRUE);
    p.outcome_1011 = new_static_text(p.page, 104, 47, 214, 31);
    // Paths break anywhere; the whole text is in the tooltip too.
    p.failure_reason = new_static_text(p.page, 104, 79, 214, 27);
    // Breaking between characters lets long paths wrap instead of overflowing the label.
    gtk_label_set_line_wrap_mode(GTK_LABEL(p.failure_reason), PANGO_WRAP_WORD_CHAR);
    p.launch_1020 = gtk_check_button_new_with_label("");
    page_place(p.page, p.launch_1020, 104, 107, 217, 10, PageFit::fixed);
    p.how_to_finish_1010 = new_static_text(p.page, 104, 127, 217, 8);
    make_heading_art(&p.art);
    // Launch is checked by default; finish_page_on_activated makes it insensitive after a failure
    // or interruption.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.launch_1020), TRUE);
    g_signal_connect(p.page, "expose-event", G_CALLBACK(on_finish_page_expose_event), wizard);
}

void pages_free(Wizard *wizard)
{
    // Only the heading art and the Start Menu folder list are released here; the widgets are not.
    free_heading_art(&wizard->welcome.art);
    free_heading_art(&wizard->finish.art);
    if (wizard->start_menu.folders)
        g_object_unref(wizard->start_menu.folders);
    // Cleared so that a second call does not unref again.
    wizard->start_menu.folders = NULL;
}

void pages_set_texts(Wizard *wizard)
{
    set_static_text(wizard->welcome.intro_1006,
                    "This wizard will guide you through the installation of Gardora.");
    set_static_text(wizard->welcome.how_to_go_on_1007,
                    "Click Next to continue, or Cancel to exit Setup.");
    set_static_text(wizard->welcome.language_label_1004, "Language");

    set_static_text(wizard->license.instruction_1005,
                    "Please read the following License Agreement. Use the scroll bar to view the "
                    "rest of this agreement.");
    set_static_text(wizard->license.how_to_accept_1006,
                    "If you accept the terms of the agreement, click I Agree to continue. You "
                    "must accept the agreement to install Gardora.");
    // The licence is looked up like the other texts, so it follows the active language.
    set_view_text(wizard->license.licence_1000, text_lookup(LICENCE_TEXT));

    DestinationPage &d = wizard->destination;
    set_static_text(d.intro_1022, "Setup will install Gardora in the following folder:");
    set_static_text(d.hints_1010,
                    "To install in a different folder, click Browse and select another "
                    "folder.\n\rTo restore an initial folder, click By default.\n\rClick Next to "
                    "continue.");
    // Buttons may be absent when the destination page was not built.
    if (d.by_default_1008)
        gtk_button_set_label(GTK_BUTTON(d.by_default_1008), text_lookup("By default"));
    if (d.browse_1021)
        gtk_button_set_label(GTK_BUTTON(d.browse_1021), text_lookup("Browse..."));
    // For the folder the field holds, which is the default one until the user edits it, so
    // that a language change never shows another disk's figure.
    if (d.page)
        destination_refresh_free_space(wizard, wizard_destination(wizard).c_str());

    StartMenuPage &s = wizard->start_menu;
    // Each text here is looked up by its English key.
    set_static_text(s.instruction_1016,
                    "Select the Start Menu folder in which you would like a Setup to create the "
                    "program's shortcuts,\n\rthen click Next.");
    set_toggle_text(s.create_folder_1023, "Create the Start Menu folder");
    set_toggle_text(s.current_user_1014, "For current user");
    set_toggle_text(s.all_users_1015, "For all users");
    set_toggle_text(s.desktop_icon_1009, "Create a desktop icon");

    set_static_text(wizard->ready.ready_1018,
                    "All necessary information is collected and Setup is now ready to begin "
                    "installing Gardora on your computer.");
    set_static_text(wizard->ready.how_to_go_on_1019,
                    "Click Install to continue with the installation, or click Back if you want "
                    "to review or change any setting.\n\rIf you want to exit Setup then click "
                    "Cancel.");
    set_static_text(wizard->installing.currently_installing_1014, "Currently installing Gardora");
    set_static_text(wizard->finish.outcome_1011, "Gardora was successfully installed.");
    set_toggle_text(wizard->finish.launch_1020, "Launch Gardora Now");
    set_static_text(wizard->finish.how_to_finish_1010, "Click Finish to complete Setup.");
}

// With only a destination /opt/app this gives the translated Destination Directory followed by
// ":\r\n/opt/app\r\n". Each optional section adds a blank line first.
std::string ready_summary(const std::string &destination, bool start_menu_folder, bool all_users,
                          const std::string &folder_name, bool desktop_icon)
{
    std::string summary =
        std::string(text_lookup("Destination Directory")) + ":\r\n" + destination + "\r\n";
    if (start_menu_folder) {
        // The section names the chosen scope, all users or current user, and then the folder name.
        summary += std::string("\r\n") + text_lookup("Start Menu Folder") + " (" +
                   text_lookup(all_users ? "For all users" : "For current user") +
                   "): " + folder_name + "\r\n";
    }
    if (desktop_icon) {
        summary += std::string("\r\n") + text_lookup("Additional tasks") + ": " +
                   text_lookup("Create a desktop icon") + ".\r\n";
    }
    return summary;
}

void ready_page_on_activated(Wizard *wizard)
{
    ReadyPage &p = wizard->ready;
    // The summary is kept in p.summary and then shown in the read-only view.
    p.summary = ready_summary(wizard_destination(wizard), wizard_start_menu_folder_wanted(wizard),
                              wizard_for_all_users(wizard), wizard_start_menu_folder_name(wizard),
                              wizard_desktop_icon_wanted(wizard));
    set_view_text(p.summary_1012, p.summary.c_str());
}

void installing_page_set_status(Wizard *wizard, const char *english)
{
    // Status texts are English keys, translated by set_static_text.
    set_static_text(wizard->installing.status_1013, english);
}

void installing_page_set_progress(Wizard *wizard, int position)
{
    InstallingPage &p = wizard->installing;
    // Out-of-range positions are clamped, so 150 becomes 100 and -5 becomes 0; the position is
    // kept even when no bar exists.
    p.progress_position = CLAMP(position, 0, 100);
    if (p.progress_1002)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p.progress_1002),
                                      p.progress_position / 100.0);
}

void installing_page_stop_timer(Wizard *wizard)
{
    // A timer id of 0 means none; resetting it makes repeated calls harmless.
    if (wizard->installing.progress_timer) {
        g_source_remove(wizard->installing.progress_timer);
        wizard->installing.progress_timer = 0;
    }
}

void installing_page_on_activated(Wizard *wizard)
{
    // The bar follows the work, which sets it as its steps go on; no timer moves it.
    installing_page_stop_timer(wizard);
    // The bar and status are reset before the work starts, because the work updates them as it
    // goes.
    installing_page_set_progress(wizard, 0);
    installing_page_set_status(wizard, "Copying new files...");
    // Runs the start hook from installing_work_hooks, which creates and starts the install work.
    wizard->install_work.start(wizard);
}

void finish_page_on_activated(Wizard *wizard)
{
    FinishPage &p = wizard->finish;
    // Negative results take the failure branch, which is tested before INTERRUPTED;
    // DESTINATION_BUSY has its own outcome text.
    if (wizard->install_result < 0) {
        gtk_widget_set_sensitive(p.launch_1020, FALSE);
        set_static_text(p.outcome_1011,
                        wizard->install_result == INSTALL_RESULT_DESTINATION_BUSY
                            ? "Another Setup is installing Gardora into this folder."
                            : "Gardora was not completely installed.");
        set_static_text(p.how_to_finish_1010, "Click Finish to exit Setup.");
        // The failed step and the system's reason, already in the wizard's language.
        gtk_label_set_text(GTK_LABEL(p.failure_reason), wizard->install_failure.c_str());
        // An empty failure passes NULL, which leaves the label without a tooltip.
        gtk_widget_set_tooltip_text(p.failure_reason, wizard->install_failure.empty()
                                                          ? NULL
                                                          : wizard->install_failure.c_str());
    } else if (wizard->install_result == INSTALL_RESULT_INTERRUPTED) {
        gtk_widget_set_sensitive(p.launch_1020, FALSE);
        set_static_text(p.outcome_1011,
                        "The wizard was interrupted before Gardora could be completely installed.");
        set_static_text(p.how_to_finish_1010,
                        "To install Gardora at a later time, please run the installation again.");
    } else if (!wizard->install_note.empty()) {
        // Installed, but a command was left out: the user's own file keeps its place.
        gtk_label_set_text(GTK_LABEL(p.failure_reason), wizard->install_note.c_str());
        gtk_widget_set_tooltip_text(p.failure_reason, wizard->install_note.c_str());
    }
    // Redraw so the heading is painted again for the new result.
    gtk_widget_queue_draw(p.page);
}

void finish_page_on_finish_request(Wizard *wizard)
{
    std::string program = wizard_destination(wizard);
    // A slash is added only when missing, so /opt/app and /opt/app/ both lead to /opt/app/bin/.
    if (program.empty() || program.back() != '/')
        program += '/';
    program += "bin/Gardora";
    // Nothing is launched unless the box is checked and the result is INSTALLED.
    if (!wizard_launch_wanted(wizard) || wizard->install_result != INSTALL_RESULT_INSTALLED)
        return;
    // An argument vector: no shell ever reads the folder name. A failure is not reported.
    const char *argv[] = {program.c_str(), NULL};
    // Spawned with the current directory and environment, without waiting for it.
    g_spawn_async(NULL, (char **)argv, NULL, G_SPAWN_DEFAULT, NULL, NULL, NULL, NULL);
}

static gboolean on_welcome_page_expose_event(GtkWidget *page, GdkEventExpose *, Wizard *wizard)
{
    paint_heading(page, wizard->welcome.art, welcome_heading());
    // Returning FALSE lets the page's children draw over the heading.
    return FALSE;
}

static gboolean on_finish_page_expose_event(GtkWidget *page, GdkEventExpose *, Wizard *wizard)
{
    paint_heading(page, wizard->finish.art, finish_heading(wizard->install_result));
    return FALSE;
}

// Empty when the destination page was not built.
std::string wizard_destination(const Wizard *wizard)
{
    if (!wizard->destination.folder_1024)
        return "";
    return gtk_entry_get_text(GTK_ENTRY(wizard->destination.folder_1024));
}

static bool is_checked(GtkWidget *toggle)
{
    // A missing toggle counts as unchecked.
    return toggle && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

bool wizard_start_menu_folder_wanted(const Wizard *wizard)
{
    return is_checked(wizard->start_menu.create_folder_1023);
}

bool wizard_for_all_users(const Wizard *wizard)
{
    return is_checked(wizard->start_menu.all_users_1015);
}

std::string wizard_start_menu_folder_name(const Wizard *wizard)
{
    if (!wizard->start_menu.folder_name_1025)
        return "";
    return gtk_entry_get_text(GTK_ENTRY(wizard->start_menu.folder_name_1025));
}

bool wizard_desktop_icon_wanted(const Wizard *wizard)
{
    return is_checked(wizard->start_menu.desktop_icon_1009);
}

bool wizard_launch_wanted(const Wizard *wizard)
{
    return is_checked(wizard->finish.launch_1020);
}

bool wizard_russian_active()
{
    // Follows the texts module's active language.
    return texts_russian_active();
}
