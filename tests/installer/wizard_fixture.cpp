/*
 * Builds each wizard under test inside a scratch folder. SetUp records the environment variables
 * involved, points home, XDG, registry and system folders into the scratch, and writes two
 * registry values; TearDown frees any wizard still held, restores every saved variable and deletes
 * the scratch. start must run before the page helpers, because they all act on wizard_, and it
 * hands the wizard a free-space query that reports fake_free_bytes. answering runs an action while
 * a timeout watches for the wizard's message box, then answers the box and reports what it showed.
 */
#include "tests/installer/wizard_fixture.h"

#include <locale.h>

#include <gdk/gdkkeysyms.h>

#include "platform/registry.h"

// SetUp resets this figure every time, so a test that changes it cannot affect the next one.
guint64 fake_free_bytes = 123456789;

bool fake_free_space(const char *path, guint64 *free_bytes, std::string *mount_point)
{
    // When the query fails, both outputs are left untouched.
    if (g_str_has_prefix(path, "fail"))
        return false;
    *free_bytes = fake_free_bytes;
    *mount_point = g_str_has_prefix(path, "/elsewhere") ? "/mnt/elsewhere" : "/mnt/garden";
    return true;
}

void WizardTest::SetUp()
{
    REQUIRE_DISPLAY();
    scratch_ = make_scratch_folder();
    // Each variable is saved together with whether it was set at all, so TearDown can unset the
    // ones that were absent instead of setting them to an empty string.
    for (const char *name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "GARDORA_REGISTRY_DIR",
          "GARDORA_SYSTEM_PREFIX", "LC_ALL", "LANG", "LC_MESSAGES"}) {
        const char *value = g_getenv(name);
        saved_.push_back({name, value ? value : "", value != NULL});
    }
    g_setenv("HOME", (scratch_ + "/home").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (scratch_ + "/home/data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (scratch_ + "/home/config").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", (scratch_ + "/run").c_str(), TRUE);
    g_setenv("GARDORA_REGISTRY_DIR", (scratch_ + "/registry").c_str(), TRUE);
    // The folders an installation for all users writes to, whoever runs the test.
    g_setenv("GARDORA_SYSTEM_PREFIX", (scratch_ + "/system").c_str(), TRUE);
    // LC_ALL is left for start to set, while LANG and LC_MESSAGES are cleared so that none of the
    // host's values remain for the wizard to read.
    g_unsetenv("LANG");
    g_unsetenv("LC_MESSAGES");
    // The applications folder under the data home, the common programs folder and the run folder
    // are created owner-only.
    for (const char *folder : {"/home/data/applications", "/common", "/run"})
        g_mkdir_with_parents((scratch_ + folder).c_str(), 0700);
    // These values set the programs folder to /srv/programs and the common programs folder to the
    // scratch common folder, and they are written after the environment has been redirected.
    registry_write_value(RegistryRoot::local_machine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                         "/srv/programs");
    registry_write_value(RegistryRoot::local_machine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Common Programs", scratch_ + "/common");
    fake_free_bytes = 123456789;
}

void WizardTest::TearDown()
{
    // A test may already have freed and cleared wizard_, so only a wizard that is still live is
    // freed.
    if (wizard_)
        wizard_free(wizard_);
    wizard_ = nullptr;
    pump_events(10);
    texts_activate_russian(false);
    for (const SavedVariable &saved : saved_) {
        if (saved.set)
            g_setenv(saved.name.c_str(), saved.value.c_str(), TRUE);
        else
            g_unsetenv(saved.name.c_str());
    }
    // The process locale goes back to C, so a Russian locale set up by start does not carry over
    // to later tests.
    setlocale(LC_ALL, "C");
    remove_folder(scratch_);
}

void WizardTest::start(const char *locale_name, InstallWorkHooks hooks)
{
    // The locale must be in LC_ALL before wizard_new runs.
    g_setenv("LC_ALL", locale_name, TRUE);
    WizardOptions options = {};
    options.free_space_query = fake_free_space;
    // required_bytes_ is read here, so a test must set it before calling start.
    options.required_bytes = required_bytes_;
    options.install_work = hooks;
    wizard_ = wizard_new(options);
    // Waits until the frame is mapped, so tests always act on a window that is shown.
    pump_until([&] { return GTK_WIDGET_MAPPED(wizard_->frame); });
    pump_events(20);
}

void WizardTest::go_to(int page_code)
{
    // Next is never pressed from PAGE_READY onward, so a target beyond PAGE_READY, or one already
    // passed, fails the assertion.
    while (wizard_->page_code < page_code && wizard_->page_code < PAGE_READY)
        next();
    ASSERT_EQ(wizard_->page_code, page_code);
}

void WizardTest::close_box()
{
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    // The event gets its own reference to the window, because gdk_event_free releases the window
    // together with the event.
    event->any.window = GDK_WINDOW(g_object_ref(wizard_->frame->window));
    event->any.send_event = TRUE;
    // gtk_main_do_event routes the delete request the same way a close from the window frame would
    // be routed.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void WizardTest::press_escape()
{
    GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(wizard_->frame->window));
    event->key.send_event = TRUE;
    event->key.keyval = GDK_Escape;
    // The key press goes straight to the frame widget through gtk_widget_event instead of through
    // the main event routing.
    gtk_widget_event(wizard_->frame, event);
    gdk_event_free(event);
}

std::string WizardTest::label(GtkWidget *widget)
{
    return gtk_label_get_text(GTK_LABEL(widget));
}

std::string WizardTest::button_label(GtkWidget *button)
{
    // A mnemonic caption reads as set, with its "_"; other captions as shown.
    if (gtk_button_get_use_underline(GTK_BUTTON(button)))
        return gtk_button_get_label(GTK_BUTTON(button));
    // Without an underline, the text is read from the child label when there is one, otherwise
    // from the label property, and is empty when there is none.
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(button));
    if (GTK_IS_LABEL(child))
        return gtk_label_get_text(GTK_LABEL(child));
    const char *text = gtk_button_get_label(GTK_BUTTON(button));
    return text ? text : "";
}

std::string WizardTest::view_text(GtkWidget *view)
{
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

namespace
{
// answering and the timeout share this by pointer, and it lives on answering's stack, so the
// timeout must be gone before answering returns.
struct Answer {
    Wizard *wizard;
    int response;
    const std::function<void()> *before;
    WizardTest::MessageBox *box;
};

gboolean answer_message_box(gpointer data)
{
    Answer *answer = (Answer *)data;
    GtkWidget *box = answer->wizard->message_box;
    // Returning CONTINUE keeps the check running every 20 ms until a box exists and is mapped.
    if (!box || !GTK_WIDGET_MAPPED(box))
        return G_SOURCE_CONTINUE;
    WizardTest::MessageBox &seen = *answer->box;
    seen.seen = true;
    char *text = NULL;
    g_object_get(box, "text", &text, "message-type", &seen.type, NULL);
    seen.text = text ? text : "";
    g_free(text);
    seen.title = gtk_window_get_title(GTK_WINDOW(box));
    // The default response belongs to the dialog's default widget, and is 0 when the dialog has
    // none.
    GtkWidget *default_widget = GTK_WINDOW(box)->default_widget;
    seen.default_response =
        default_widget ? gtk_dialog_get_response_for_widget(GTK_DIALOG(box), default_widget) : 0;
    // before_answer runs while the box is still open, so a test can inspect or act on the wizard
    // before it answers.
    if (*answer->before)
        (*answer->before)();
    // Emits the dialog's response; the timeout then removes itself, so only the first box gets an
    // answer.
    gtk_dialog_response(GTK_DIALOG(box), answer->response);
    return G_SOURCE_REMOVE;
}
} // namespace

WizardTest::MessageBox WizardTest::answering(int response, const std::function<void()> &action,
                                             const std::function<void()> &before_answer)
{
    MessageBox box;
    Answer answer = {wizard_, response, &before_answer, &box};
    // The timeout is armed before action runs, and action must let the main loop run, as a modal
    // box does, for the answer to come while it is still running.
    guint source = g_timeout_add(20, answer_message_box, &answer);
    action();
    // If no box was seen, the source is still installed and still points at this stack frame, so
    // it is removed here; once a box has been seen, the source has already removed itself.
    if (!box.seen)
        g_source_remove(source);
    return box;
}
