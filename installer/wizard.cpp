/*
 * Runs the setup wizard: one GTK window with a banner, Back, Next and Cancel buttons, and seven
 * pages placed in the same spot, of which only the current one is shown. wizard_new builds the
 * frame, then the Welcome page, which picks the language from the environment, then the other
 * pages, and finally shows page 10. The button, key and close handlers go through
 * wizard_next_command, wizard_cancel_command and wizard_navigate; wizard_navigate maps steps of
 * ±10 onto the page codes 10, 15, 20, 30, 40, 50 and 60. All state lives in the one Wizard:
 * page_code and current_page change together, message_box marks an open modal box, and ended marks
 * the end of the run. When no install work is given, the Installing page moves on to Finish from a
 * main-loop callback.
 */
#include "installer/wizard.h"

#include <initializer_list>

#include <gdk/gdkkeysyms.h>
#include <locale.h>
#include <string.h>

#include "installer/artwork.h"
#include "installer/dialog_units.h"
#include "installer/page_layout.h"
#include "installer/pages.h"
#include "installer/texts.h"
#include "platform/instance_lock.h"

// Handlers for the frame's controls, connected in build_frame and wizard_new; each receives the
// wizard as its data.
static void on_back_1005_clicked(GtkButton *button, Wizard *wizard);
static void on_next_1001_clicked(GtkButton *button, Wizard *wizard);
static void on_cancel_2_clicked(GtkButton *button, Wizard *wizard);
static gboolean on_frame_delete_event(GtkWidget *frame, GdkEvent *event, Wizard *wizard);
static gboolean on_frame_key_press_event(GtkWidget *frame, GdkEventKey *event, Wizard *wizard);
static void on_language_list_1003_changed(GtkComboBox *list, Wizard *wizard);

// Title keys by page code, searched in order by page_title_key; the Finish entry is used only
// after a complete installation.
static const struct {
    int code;
    const char *title_key;
} PAGE_TITLES[] = {
    {PAGE_WELCOME, "Welcome"},
    {PAGE_LICENSE, "License Agreement"},
    {PAGE_DESTINATION, "Select Destination Directory"},
    {PAGE_START_MENU, "Select Start Menu Folder and icons"},
    {PAGE_READY, "Ready to install"},
    {PAGE_INSTALLING, "Installing"},
    {PAGE_FINISH, "Install complete"},
};

// Result 0 gives the page's own "Install complete" and 1 gives "Installation interrupted"; every
// other value, such as -1 when no work ran or -2, gives "Installation not complete".
const char *finish_title_key(int install_result)
{
    if (install_result == INSTALL_RESULT_INSTALLED)
        return page_title_key(PAGE_FINISH);
    return install_result == INSTALL_RESULT_INTERRUPTED ? "Installation interrupted"
                                                        : "Installation not complete";
}

const char *page_title_key(int page_code)
{
    for (const auto &page : PAGE_TITLES) {
        if (page.code == page_code)
            return page.title_key;
    }
    return "";
}

bool locale_prefers_russian(const char *locale_name)
{
    if (!locale_name)
        return false;
    // Only the language part counts: the name is cut at the first '_', '.' or '@'. So
    // "uk_UA.UTF-8" gives "uk" and matches, while "C", "en_GB" or "rus" give no match.
    size_t length = strcspn(locale_name, "_.@");
    std::string language(locale_name, length);
    for (const char *russian_reader : {"ru", "uk", "be", "lt", "kk", "ky", "uz"}) {
        if (language == russian_reader)
            return true;
    }
    return false;
}

// The locale the user's environment names, as setlocale(LC_ALL, "") would choose it for
// messages, whether or not that locale is generated on this machine.
static const char *environment_locale_name()
{
    // The usual precedence for messages: LC_ALL over LC_MESSAGES over LANG, with an empty value
    // counted as unset. With none of them set, "C" leads to English.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = g_getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

// Gives a page only for an exact page code and null for any other; wizard_navigate relies on the
// null to refuse a step that lands between or outside the pages.
static GtkWidget *page_window(Wizard *wizard, int page_code)
{
    switch (page_code) {
    case PAGE_WELCOME:
        return wizard->welcome.page;
    case PAGE_LICENSE:
        return wizard->license.page;
    case PAGE_DESTINATION:
        return wizard->destination.page;
    case PAGE_START_MENU:
        return wizard->start_menu.page;
    case PAGE_READY:
        return wizard->ready.page;
    case PAGE_INSTALLING:
        return wizard->installing.page;
    case PAGE_FINISH:
        return wizard->finish.page;
    }
    return NULL;
}

// Looks the caption up in the active table and turns "&" into "_", so "<&Back" becomes "<_Back"
// and Alt+B presses the button; the buttons were made with mnemonics, so the underscore is read as
// one.
static void set_button_text(GtkWidget *button, const char *english)
{
    gtk_button_set_label(GTK_BUTTON(button), mnemonic_text(text_lookup(english)).c_str());
}

// Shows a modal message box over the frame; true when the user chose OK.
static bool ask_ok_cancel(Wizard *wizard, GtkMessageType icon, const char *caption_key,
                          const char *text_key, GtkResponseType default_response)
{
    // The text is passed through "%s" so a percent sign in it is shown as is; display_text turns
    // the "\n\r" pairs in the notices into single line breaks.
    GtkWidget *box = gtk_message_dialog_new(GTK_WINDOW(wizard->frame), GTK_DIALOG_MODAL, icon,
                                            GTK_BUTTONS_OK_CANCEL, "%s",
                                            display_text(text_lookup(text_key)).c_str());
    gtk_window_set_title(GTK_WINDOW(box), text_lookup(caption_key));
    gtk_dialog_set_default_response(GTK_DIALOG(box), default_response);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    // message_box is set only for the nested loop that gtk_dialog_run runs. Meanwhile
    // wizard_cancel_command ignores new requests and move_on_to_finish keeps waiting.
    wizard->message_box = box;
    int response = gtk_dialog_run(GTK_DIALOG(box));
    wizard->message_box = NULL;
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_OK;
}

// Shows why the wizard cannot go on, with an OK button, over the frame.
static void show_refusal(Wizard *wizard, const char *text_key)
{
    GtkWidget *box =
        gtk_message_dialog_new(GTK_WINDOW(wizard->frame), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                               GTK_BUTTONS_OK, "%s", display_text(text_lookup(text_key)).c_str());
    gtk_window_set_title(GTK_WINDOW(box), text_lookup("Gardora Setup"));
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    wizard->message_box = box;
    gtk_dialog_run(GTK_DIALOG(box));
    wizard->message_box = NULL;
    gtk_widget_destroy(box);
}

// Marks the run over so that later cancel and Escape requests are ignored, hides the frame, and
// quits the main loop only when one is running.
static void end_wizard(Wizard *wizard)
{
    wizard->ended = true;
    gtk_widget_hide(wizard->frame);
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

static void move_on_after_work(Wizard *wizard);

// The id is cleared first because returning G_SOURCE_REMOVE ends this source. When a box is open,
// the move is put off by 100 ms under a new id, so wizard_free and the cancel hook always find the
// one pending source.
static gboolean move_on_to_finish(gpointer data)
{
    Wizard *wizard = (Wizard *)data;
    wizard->move_on_source = 0;
    // While the user is asked whether to cancel, the answer decides; look again shortly.
    if (wizard->message_box) {
        wizard->move_on_source = g_timeout_add(100, move_on_to_finish, wizard);
        return G_SOURCE_REMOVE;
    }
    move_on_after_work(wizard);
    return G_SOURCE_REMOVE;
}

// Until the install work is plugged in, the Installing page moves on to the Finish page with
// the install result it has.
static void start_no_install_work(Wizard *wizard)
{
    // An idle callback, so the Installing page's activation finishes before the move to Finish.
    // install_result is not set here and stays -1 from wizard_new, which gives the "Installation
    // not complete" title.
    wizard->move_on_source = g_idle_add(move_on_to_finish, wizard);
}

// Drops the pending move, stops the progress timer and goes straight from page 50 to Finish with
// result 1, so the title reads "Installation interrupted".
static void cancel_no_install_work(Wizard *wizard)
{
    if (wizard->move_on_source) {
        g_source_remove(wizard->move_on_source);
        wizard->move_on_source = 0;
    }
    installing_page_stop_timer(wizard);
    wizard->install_result = INSTALL_RESULT_INTERRUPTED;
    wizard_navigate(wizard, 10);
}

static void move_on_after_work(Wizard *wizard)
{
    installing_page_stop_timer(wizard);
    wizard_navigate(wizard, 10);
}

// Makes a button 50 by 14 dialog units on the button row at y 193; its caption starts empty and is
// set from the texts once the language is known.
static GtkWidget *frame_button(Wizard *wizard, GtkWidget *fixed, int x,
                               void (*on_clicked)(GtkButton *, Wizard *))
{
    GtkWidget *button = gtk_button_new_with_mnemonic("");
    place_at_units(fixed, button, x, 193, 50, 14);
    g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), wizard);
    return button;
}

// Builds the 331 by 215 unit frame with its banner, two rules and three buttons in a GtkFixed, the
// frame's only child; put_page later adds each page to that same GtkFixed.
static void build_frame(Wizard *wizard)
{
    // The templates are laid out for an 8-point face; the default 10 points would not fit. A
    // button's caption gets the whole line of that face only without the padding inside its
    // focus line and border.
    static bool style_parsed = false;
    // gtk_rc_parse_string adds to GTK's global style list on every call, so the style is parsed
    // once per process. It reaches the frame and every widget inside it through the frame's name,
    // "CRVInstaller2".
    if (!style_parsed) {
        gtk_rc_parse_string("style \"crv_installer\" {\n"
                            "  font_name = \"DejaVu Sans Condensed, Sans 8\"\n"
                            "  GtkWidget::focus-padding = 0\n"
                            "  GtkButton::inner-border = { 0, 0, 0, 0 }\n"
                            "}\n"
                            "widget \"CRVInstaller2*\" style \"crv_installer\"\n");
        style_parsed = true;
    }
    GtkWidget *frame = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(frame, "CRVInstaller2");
    wizard->frame = frame;
    gtk_window_set_resizable(GTK_WINDOW(frame), FALSE);
    gtk_window_set_position(GTK_WINDOW(frame), GTK_WIN_POS_CENTER);
    gtk_window_set_wmclass(GTK_WINDOW(frame), "CRVInstaller2", "CLASS_CRV_INSTALLER");
    GList *icons = artwork_icon_list();
    // The window takes its own references to the icons, so the list and the references from
    // artwork_icon_list can be released at once.
    gtk_window_set_icon_list(GTK_WINDOW(frame), icons);
    g_list_free_full(icons, g_object_unref);

    GtkWidget *fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, dialog_units_to_px_x(331), dialog_units_to_px_y(215));
    gtk_container_add(GTK_CONTAINER(frame), fixed);

    GdkPixbuf *banner = artwork_pixbuf(BANNER_RESOURCE);
    // Without the banner picture, an empty image still holds the banner's place.
    wizard->banner = banner ? gtk_image_new_from_pixbuf(banner) : gtk_image_new();
    if (banner)
        g_object_unref(banner);
    gtk_misc_set_alignment(GTK_MISC(wizard->banner), 0, 0);
    place_at_units(fixed, wizard->banner, 0, 0, 331, 38);
    GtkWidget *banner_rule = gtk_hseparator_new();
    place_at_units(fixed, banner_rule, 0, 37, 331, 1);
    // Only the top edge of the template's group box shows: a rule above the buttons.
    GtkWidget *button_rule = gtk_hseparator_new();
    place_at_units(fixed, button_rule, 0, 181, 331, 1);

    wizard->back_1005 = frame_button(wizard, fixed, 145, on_back_1005_clicked);
    wizard->next_1001 = frame_button(wizard, fixed, 200, on_next_1001_clicked);
    wizard->cancel_2 = frame_button(wizard, fixed, 274, on_cancel_2_clicked);
    GTK_WIDGET_SET_FLAGS(wizard->next_1001, GTK_CAN_DEFAULT);
    gtk_window_set_default(GTK_WINDOW(frame), wizard->next_1001);

    g_signal_connect(frame, "delete-event", G_CALLBACK(on_frame_delete_event), wizard);
    g_signal_connect(frame, "key-press-event", G_CALLBACK(on_frame_key_press_event), wizard);
    // Only the frame's contents are shown here; the frame itself is shown at the end of
    // wizard_new, after every page is in place.
    gtk_widget_show_all(fixed);
    gtk_widget_realize(frame);
}

// Showing the page's whole tree and then hiding just the page leaves every child visible. A later
// gtk_widget_show of the page therefore brings up all of its controls at once. Every page takes
// the same 322 by 137 unit area between the banner and the button rule.
static void put_page(Wizard *wizard, GtkWidget *page)
{
    GtkWidget *fixed = gtk_bin_get_child(GTK_BIN(wizard->frame));
    gtk_widget_show_all(page);
    gtk_widget_hide(page);
    place_at_units(fixed, page, 4, 42, 322, 137);
    page_fit(page);
}

Wizard *wizard_new(const WizardOptions &options)
{
    Wizard *wizard = new Wizard();
    wizard->page_code = PAGE_WELCOME;
    wizard->install_result = INSTALL_RESULT_NOT_RUN;
    // Stays 1 until the install work reports that it made the installation folder itself.
    wizard->destination_existed = 1;
    wizard->install_work = options.install_work;
    // Each missing hook is filled in on its own, so a caller may give only start or only cancel.
    if (!wizard->install_work.start)
        wizard->install_work.start = start_no_install_work;
    if (!wizard->install_work.cancel)
        wizard->install_work.cancel = cancel_no_install_work;
    wizard->destination.free_space_query =
        options.free_space_query ? options.free_space_query : disk_free_space;
    wizard->destination.required_bytes = options.required_bytes;

    build_frame(wizard);

    // The Welcome page chooses the language before the other pages exist.
    welcome_page_build(wizard);
    GtkComboBox *list = GTK_COMBO_BOX(wizard->welcome.language_list_1003);
    gtk_combo_box_append_text(list, "English");
    gtk_combo_box_append_text(list, "Russian");
    // The index is set before the "changed" handler is connected, so this choice is applied once,
    // by the explicit wizard_apply_language call below.
    gtk_combo_box_set_active(list, locale_prefers_russian(environment_locale_name()) ? 1 : 0);
    // Takes the environment's locale for all categories; wizard_apply_language right after
    // replaces it with a fixed Russian or English UTF-8 locale.
    setlocale(LC_ALL, "");
    wizard_apply_language(wizard, gtk_combo_box_get_active(list));
    g_signal_connect(list, "changed", G_CALLBACK(on_language_list_1003_changed), wizard);
    put_page(wizard, wizard->welcome.page);

    license_page_build(wizard);
    put_page(wizard, wizard->license.page);
    destination_page_build(wizard);
    put_page(wizard, wizard->destination.page);
    start_menu_page_build(wizard);
    put_page(wizard, wizard->start_menu.page);
    ready_page_build(wizard);
    put_page(wizard, wizard->ready.page);
    installing_page_build(wizard);
    put_page(wizard, wizard->installing.page);
    finish_page_build(wizard);
    put_page(wizard, wizard->finish.page);

    // page_code and current_page are set together, because wizard_navigate steps from page_code
    // and hides current_page.
    wizard->current_page = wizard->welcome.page;
    wizard->page_code = PAGE_WELCOME;
    wizard_set_texts(wizard);
    // A step of 0 from page 10 shows the Welcome page and sets the button captions, the button
    // visibility and the title for it.
    wizard_navigate(wizard, 0);
    gtk_widget_show(wizard->frame);
    return wizard;
}

// Accepts null. The pending move and the progress timer are removed before the frame is destroyed,
// so no callback reaches the freed wizard; destroying the frame also destroys the pages inside it.
void wizard_free(Wizard *wizard)
{
    if (!wizard)
        return;
    if (wizard->move_on_source)
        g_source_remove(wizard->move_on_source);
    installing_page_stop_timer(wizard);
    gtk_widget_destroy(wizard->frame);
    pages_free(wizard);
    delete wizard;
}

// The frame title is "Gardora Setup - " followed by the page title, both in the active language;
// on the Finish page the title follows install_result.
void wizard_set_title(Wizard *wizard)
{
    const char *key = wizard->page_code == PAGE_FINISH ? finish_title_key(wizard->install_result)
                                                       : page_title_key(wizard->page_code);
    char *title = g_strdup_printf("%s - %s", text_lookup("Gardora Setup"), text_lookup(key));
    gtk_window_set_title(GTK_WINDOW(wizard->frame), title);
    g_free(title);
}

// Resets all three button captions, Next to "&Next>" and Cancel to "&Cancel", whatever page is
// shown.
void wizard_set_texts(Wizard *wizard)
{
    pages_set_texts(wizard);
    set_button_text(wizard->back_1005, "<&Back");
    set_button_text(wizard->next_1001, "&Next>");
    // Alt+A belongs to "I &Agree": Cancel takes Alt+C.
    set_button_text(wizard->cancel_2, "&Cancel");
}

void wizard_apply_language(Wizard *wizard, int index)
{
    // The Russian table is activated whatever setlocale returns for ru_RU.UTF-8.
    if (index == 1) {
        setlocale(LC_ALL, "ru_RU.UTF-8");
        texts_activate_russian(true);
    } else {
        // English falls back to C.UTF-8 when en_US.UTF-8 is not available. For index -1 the locale
        // changes, but the active table stays as it was.
        if (!setlocale(LC_ALL, "en_US.UTF-8"))
            setlocale(LC_ALL, "C.UTF-8");
        if (index == 0)
            texts_activate_russian(false);
    }
    wizard_set_texts(wizard);
    wizard_set_title(wizard);
    if (wizard->welcome.page)
        gtk_widget_queue_draw(wizard->welcome.page);
}

// The codes are not evenly spaced, so steps change around the License page. From Welcome, +10
// becomes +5 (10 to 15); on License the step is halved (15+5 = 20, 15-5 = 10); from Destination,
// -10 becomes -5 (back to 15). A result above 60 stays 60, and a code with no page, such as 0 from
// page 10, changes nothing.
void wizard_navigate(Wizard *wizard, int step)
{
    int code = wizard->page_code;
    if (code <= PAGE_WELCOME) {
        code = PAGE_WELCOME;
        if (step == 10)
            step = 5;
    } else if (code == PAGE_DESTINATION) {
        if (step == -10)
            step = -5;
    } else if (code == PAGE_LICENSE) {
        step /= 2;
    }
    int new_code = code + step;
    if (new_code > PAGE_FINISH)
        new_code = PAGE_FINISH;
    GtkWidget *new_page = page_window(wizard, new_code);
    if (!new_page)
        return;

    if (wizard->current_page)
        gtk_widget_hide(wizard->current_page);
    // Back is hidden on Welcome and from Installing on, and Next from Installing on, so only
    // Cancel is left during and after the installation; it is captioned Finish on page 60.
    if (new_code == PAGE_WELCOME || new_code >= PAGE_INSTALLING)
        gtk_widget_hide(wizard->back_1005);
    else
        gtk_widget_show(wizard->back_1005);
    if (new_code < PAGE_INSTALLING)
        gtk_widget_show(wizard->next_1001);
    else
        gtk_widget_hide(wizard->next_1001);
    if (new_code == PAGE_READY)
        set_button_text(wizard->next_1001, "&Install");
    else if (new_code == PAGE_LICENSE)
        set_button_text(wizard->next_1001, "I &Agree");
    else
        set_button_text(wizard->next_1001, "&Next>");
    if (new_code == PAGE_FINISH)
        set_button_text(wizard->cancel_2, "Finish");

    // page_code is stored before the activation hooks run, so the hooks and the title see the new
    // page; the page is shown only after its hook has run.
    wizard->page_code = new_code;
    wizard->current_page = new_page;
    if (new_code == PAGE_READY)
        ready_page_on_activated(wizard);
    else if (new_code == PAGE_INSTALLING)
        installing_page_on_activated(wizard);
    else if (new_code == PAGE_FINISH)
        finish_page_on_activated(wizard);
    gtk_widget_show(new_page);
    wizard_set_title(wizard);
}

// Checks the current page's input before stepping +10. On Destination it checks the folder, its
// ownership and the free room; on Start Menu it checks the folder name when a folder is wanted.
// Any problem shows a refusal and keeps the page.
void wizard_next_command(Wizard *wizard)
{
    if (wizard->page_code == PAGE_DESTINATION) {
        std::string folder;
        const char *problem = destination_folder_problem(wizard_destination(wizard), &folder);
        if (problem) {
            show_refusal(wizard, problem);
            return;
        }
        // destination_folder_problem may give the folder back in another form; the entry then
        // shows that form, which is the one checked from here on.
        if (folder != wizard_destination(wizard))
            gtk_entry_set_text(GTK_ENTRY(wizard->destination.folder_1024), folder.c_str());
        std::string proposal;
        if (const char *refusal = destination_ownership_problem(folder, &proposal)) {
            // The refusal text is a format filled with the folder and the proposed folder. The
            // proposal also replaces the entry's text, so pressing Next again checks it.
            char *text = g_strdup_printf(text_lookup(refusal), folder.c_str(), proposal.c_str());
            gtk_entry_set_text(GTK_ENTRY(wizard->destination.folder_1024), proposal.c_str());
            // Already in the active language: the lookup gives it back unchanged.
            show_refusal(wizard, text);
            g_free(text);
            return;
        }
        std::string no_room = destination_room_problem(wizard, folder);
        if (!no_room.empty()) {
            // Already in the active language: the lookup gives it back unchanged.
            show_refusal(wizard, no_room.c_str());
            return;
        }
    }
    if (wizard->page_code == PAGE_START_MENU && wizard_start_menu_folder_wanted(wizard)) {
        const char *problem = start_menu_name_problem(wizard_start_menu_folder_name(wizard));
        if (problem) {
            show_refusal(wizard, problem);
            return;
        }
    }
    if (wizard->page_code != PAGE_READY) {
        wizard_navigate(wizard, 10);
        return;
    }
    // Each OK checks the lock again, so the box comes back until the calendar is closed; Cancel
    // leaves the wizard on the Ready page.
    while (instance_lock_is_held(CALENDAR_LOCK_NAME)) {
        const char *notice = "Setup has detected that Gardora is currently running.\n\rPlease "
                             "close all instances of it now, then click OK to continue, or "
                             "Cancel to exit.";
        if (!ask_ok_cancel(wizard, GTK_MESSAGE_INFO, "Gardora Setup", notice, GTK_RESPONSE_OK))
            return;
    }
    wizard_navigate(wizard, 10);
}

// Ignored once the run has ended or while a message box is open, so Escape or the close box cannot
// open a second box over the first. The confirmation boxes default to Cancel, so Enter alone never
// ends the run.
void wizard_cancel_command(Wizard *wizard)
{
    if (wizard->ended || wizard->message_box)
        return;
    // The page code is checked again after the answer, and the cancel hook runs only while the
    // wizard is still on page 50, since supplied work may have left that page during the box's
    // nested loop.
    if (wizard->page_code == PAGE_INSTALLING) {
        // The work goes on while the question is up but does not move on to the Finish page
        // before the answer; "No" lets it finish.
        if (ask_ok_cancel(wizard, GTK_MESSAGE_WARNING, "Warning",
                          "Setup is not complete.\n\rYou really want to exit Setup?",
                          GTK_RESPONSE_CANCEL) &&
            wizard->page_code == PAGE_INSTALLING)
            wizard->install_work.cancel(wizard);
    } else if (wizard->page_code >= PAGE_FINISH) {
        // Pressing Finish first lets the Finish page handle the request, and only then ends the
        // run.
        finish_page_on_finish_request(wizard);
        end_wizard(wizard);
    } else if (ask_ok_cancel(wizard, GTK_MESSAGE_WARNING, "Warning",
                             "Setup is not complete.\n\rYou really want to exit Setup?",
                             GTK_RESPONSE_CANCEL)) {
        end_wizard(wizard);
    }
}

// Back steps -10, which wizard_navigate turns into -5 from the License and Destination pages.
static void on_back_1005_clicked(GtkButton *, Wizard *wizard)
{
    wizard_navigate(wizard, -10);
}

static void on_next_1001_clicked(GtkButton *, Wizard *wizard)
{
    wizard_next_command(wizard);
}

static void on_cancel_2_clicked(GtkButton *, Wizard *wizard)
{
    wizard_cancel_command(wizard);
}

// Returning TRUE keeps GTK from destroying the frame; the close box asks like Cancel does, and the
// frame stays unless the run ends.
static gboolean on_frame_delete_event(GtkWidget *, GdkEvent *, Wizard *wizard)
{
    wizard_cancel_command(wizard);
    return TRUE;
}

static gboolean on_frame_key_press_event(GtkWidget *, GdkEventKey *event, Wizard *wizard)
{
    // Keys other than Escape go on to the focused widget.
    if (event->keyval != GDK_Escape)
        return FALSE;
    // Escape on the Finish page leaves without starting anything; Finish itself may start the
    // calendar.
    if (wizard->page_code >= PAGE_FINISH && !wizard->ended && !wizard->message_box) {
        end_wizard(wizard);
        return TRUE;
    }
    wizard_cancel_command(wizard);
    return TRUE;
}

// Applies the new index; -1, nothing selected, keeps the active table.
static void on_language_list_1003_changed(GtkComboBox *list, Wizard *wizard)
{
    wizard_apply_language(wizard, gtk_combo_box_get_active(list));
}
