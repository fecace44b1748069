/*
 * Tests the About dialog's text and its widget behaviour. Table tests pin down the
 * translator-credit and toolkit-version strings. `about_text` fills a fresh buffer as the dialog
 * does, and `RussianCatalog` switches the process locale and gettext domain for the Russian cases
 * and back. `with_about_dialog` runs the real dialog: a timeout waits for its text view, runs the
 * test body on it, then closes it with OK, while `FakeDesktopOpener` records what links would
 * open.
 */
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <algorithm>
#include <locale.h>
#include <string.h>

#include "app/moon/intl.h"
#include "app/shell/about_dialog.h"
#include "app/shell/app_state.h"
#include "app/ui/date_formats.h"
#include "tests/shell/gui_support.h"

namespace
{

// The table expects the text after the first "Last-Translator:" key, up to the line end and with
// its leading space kept. So two such lines give " A", and a bare key gives "". A lower-case or
// prefixed key, an empty header or NULL all give NULL.
TEST(AboutText, TranslatorCreditComesFromTheLastTranslatorLine)
{
    struct Case {
        const char *header;
        const char *credit; // NULL: no credit
    } cases[] = {
        {"Project-Id-Version: G\nLast-Translator: Ivan Petrov <ivan@example.org>\nLanguage: ru\n",
         " Ivan Petrov <ivan@example.org>"},
        {"Last-Translator: A\nLast-Translator: B\n", " A"},
        {"Last-Translator:", ""},
        {"last-translator: lower case\n", NULL},
        {"X-Last-Translator: other\n", NULL},
        {"Language-Team: Russian\n", NULL},
        {"", NULL},
        {NULL, NULL},
    };
    for (const Case &c : cases) {
        // The credit is allocated, and is freed with `g_free` below, which also accepts the NULL
        // cases.
        char *credit = translator_credit(c.header);
        if (c.credit)
            EXPECT_STREQ(credit, c.credit) << (c.header ? c.header : "(null)");
        else
            EXPECT_EQ(credit, nullptr) << (c.header ? c.header : "(null)");
        g_free(credit);
    }
}

// Only a micro version of 0 is dropped, so 2.16.0 reads " v.2.16" while 2.14.7 keeps all three
// parts; each text begins with a space.
TEST(AboutText, ToolkitVersionLeavesOutAMicroVersionOfZero)
{
    struct Case {
        guint major, minor, micro;
        const char *text;
    } cases[] = {{2, 14, 7, " v.2.14.7"}, {2, 16, 0, " v.2.16"}, {2, 24, 33, " v.2.24.33"}};
    for (const Case &c : cases) {
        char *text = toolkit_version_text(c.major, c.minor, c.micro);
        EXPECT_STREQ(text, c.text);
        g_free(text);
    }
}

std::string buffer_text(GtkTextBuffer *buffer)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // Passing TRUE keeps invisible characters, so the copy holds the whole buffer; the GTK copy is
    // freed once it is in the std::string.
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string result = text;
    g_free(text);
    return result;
}

// Fills a fresh buffer the way the dialog does.
std::string about_text()
{
    // A NULL tag table gives the buffer a fresh one of its own, and the unref below drops it once
    // the text is copied out.
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
    about_open_page(ABOUT_TEXT, buffer);
    std::string text = buffer_text(buffer);
    g_object_unref(buffer);
    return text;
}

std::string expected_toolkit_credit()
{
    // Built from the linked GTK's own version numbers, so the expectation holds whichever toolkit
    // release the test runs against.
    char *version = toolkit_version_text(gtk_major_version, gtk_minor_version, gtk_micro_version);
    std::string credit = std::string("Developed using GTK+ library") + version;
    g_free(version);
    return credit;
}

TEST(AboutText, EnglishTextWithoutCatalogHasNoTranslatorLine)
{
    REQUIRE_DISPLAY();
    // Forces the English text; no catalog is bound here, so no "Translation by" line may appear,
    // and only the fixed opening and the final newline are checked.
    set_russian_locale(false);
    std::string text = about_text();
    std::string expected = " Home Page: https://www.gardora.example/gardora\n\n"
                           " E-mail: support@gardora.example\n\n " +
                           expected_toolkit_credit() + "\n  https://www.gtk.org";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("Translation by"), std::string::npos);
}

// Switches the process to a Russian locale with the catalogs in locale_folder, and back.
class RussianCatalog
{
  public:
    explicit RussianCatalog(const std::string &locale_folder)
    {
        // The locale name is copied into a string now, because the next `setlocale` call may
        // overwrite the buffer it returns.
        saved_locale_ = setlocale(LC_ALL, NULL);
        // Whether ru_RU.UTF-8 exists is only recorded; the domain is bound regardless, so a test
        // can skip on `available()` afterwards.
        available_ = setlocale(LC_ALL, "ru_RU.UTF-8") != NULL;
        bindtextdomain("gardora", locale_folder.c_str());
        bind_textdomain_codeset("gardora", "UTF-8");
        textdomain("gardora");
        set_russian_locale(true);
    }
    ~RussianCatalog()
    {
        // Undoes the constructor's steps. Rebinding the domain to a folder that does not exist
        // leaves later tests with no catalog, so they fall back to the English message ids.
        setlocale(LC_ALL, saved_locale_.c_str());
        set_russian_locale(false);
        bindtextdomain("gardora", "/nonexistent");
    }
    bool available() const { return available_; }

  private:
    std::string saved_locale_;
    bool available_ = false;
};

TEST(AboutText, RussianCatalogNamesItsTranslator)
{
    REQUIRE_DISPLAY();
    // A catalog of our own, so the credit is known here whatever the shipped one says.
    std::string folder = make_scratch_folder();
    // msgfmt writes gardora.mo under ru/LC_MESSAGES, the layout `bindtextdomain` looks in for the
    // "gardora" domain and a Russian locale. The `system` call fails the test when msgfmt cannot
    // run.
    std::string messages = folder + "/ru/LC_MESSAGES";
    g_mkdir_with_parents(messages.c_str(), 0755);
    std::string po = folder + "/test.po";
    const char *catalog = "msgid \"\"\nmsgstr \"\"\n"
                          "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                          "\"Last-Translator: Anna Sadovaya <anna@example.org>\\n\"\n\n"
                          "msgid \"Translation by\"\nmsgstr \"Перевод:\"\n";
    ASSERT_TRUE(g_file_set_contents(po.c_str(), catalog, -1, NULL));
    std::string command = "msgfmt -o '" + messages + "/gardora.mo' '" + po + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    {
        RussianCatalog russian(folder);
        SKIP_OR_FAIL_UNLESS(russian.available(), "the ru_RU.UTF-8 locale is not generated");
        std::string text = about_text();
        // Three spaces: the two the dialog puts after "Перевод:" plus the credit's own leading
        // space, as " Anna Sadovaya <...>" comes back from `translator_credit`.
        EXPECT_NE(text.find("\n\n Перевод:   Anna Sadovaya <anna@example.org>\n\n "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("https://www.gardora-ru.example/gardora"), std::string::npos) << text;
    }
    remove_folder(folder);
}

TEST(AboutText, ShippedRussianCatalogCreditsItsTranslator)
{
    REQUIRE_DISPLAY();
    std::string locale_folder = GARDORA_STAGE_DIR "/share/locale";
    RussianCatalog russian(locale_folder);
    SKIP_OR_FAIL_UNLESS(russian.available(), "the ru_RU.UTF-8 locale is not generated");
    // gettext of the empty message id returns the catalog's header entry, where the
    // Last-Translator line lives.
    char *credit = translator_credit(gettext(""));
    ASSERT_NE(credit, nullptr) << "the shipped catalog has no Last-Translator line";
    // More than one character means more than the leading space alone.
    EXPECT_GT(strlen(credit), 1u);
    std::string text = about_text();
    // Same layout as in the test above: the translated label, two spaces, then the credit with its
    // own leading space.
    std::string line = std::string(_("Translation by")) + "  " + credit;
    EXPECT_NE(text.find(line), std::string::npos) << text;
    g_free(credit);
}

// Where a run of text sits in the text view's widget window.
struct Spot {
    GtkTextIter start, end;
    int x, y; // middle of the run's second character, text-window pixels
};

// Returns the first match from the buffer start. The second character's middle is used so the
// point falls inside the run, not on its boundary with the character before. Converting to
// text-window coordinates is needed because simulated events are delivered to that window.
Spot find_text(GtkTextView *view, const char *needle)
{
    Spot spot;
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(view);
    GtkTextIter begin;
    gtk_text_buffer_get_start_iter(buffer, &begin);
    EXPECT_TRUE(gtk_text_iter_forward_search(&begin, needle, (GtkTextSearchFlags)0, &spot.start,
                                             &spot.end, NULL))
        << needle;
    GdkRectangle box;
    GtkTextIter second = spot.start;
    gtk_text_iter_forward_char(&second);
    gtk_text_view_get_iter_location(view, &second, &box);
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_TEXT, box.x + box.width / 2,
                                          box.y + box.height / 2, &spot.x, &spot.y);
    return spot;
}

void click(GtkTextView *view, int x, int y, GdkEventType kind)
{
    GdkWindow *window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
    // Button 1 with no modifiers; the pump afterwards lets the view's handlers run before the next
    // step reads any state.
    gdk_test_simulate_button(window, x, y, 1, (GdkModifierType)0, kind);
    pump_events(30);
}

// Runs the dialog; body acts on its text view while it is open, then it is closed.
template <typename Body> void with_about_dialog(Body body)
{
    // `Step` lives on this stack frame, which outlasts the dialog, since `show_about_dialog` only
    // returns after the dialog has answered.
    struct Step {
        Body *body;
        bool ran;
    } step = {&body, false};
    // The lambda captures nothing, so it converts to the plain callback the timeout needs, and
    // `Step` reaches it through the data pointer.
    g_timeout_add(
        30,
        [](gpointer data) -> gboolean {
            Step *s = (Step *)data;
            GtkWidget *about_text_view = shown_about_text_view();
            // Returning TRUE keeps the timeout alive, retrying every 30 ms until the dialog's text
            // view exists.
            if (!about_text_view)
                return TRUE;
            // Pending events are handled first, so the body sees the view realized and laid out
            // before it reads positions and allocations.
            pump_events(50);
            (*s->body)(GTK_TEXT_VIEW(about_text_view));
            s->ran = true;
            gtk_dialog_response(GTK_DIALOG(gtk_widget_get_toplevel(about_text_view)),
                                GTK_RESPONSE_OK);
            // FALSE removes the timeout, so the body runs exactly once.
            return FALSE;
        },
        &step);
    GtkWidget *parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    EXPECT_EQ(show_about_dialog(parent), GTK_RESPONSE_OK);
    gtk_widget_destroy(parent);
    EXPECT_TRUE(step.ran);
    // The text view must be gone once the dialog returns.
    EXPECT_EQ(shown_about_text_view(), nullptr);
}

TEST(AboutDialog, ClickOpensTheHomePageOnceButADragSelectionOpensNothing)
{
    REQUIRE_DISPLAY();
    set_russian_locale(false);
    FakeDesktopOpener opener;
    with_about_dialog([&](GtkTextView *view) {
        Spot home = find_text(view, "https://www.gardora.example/gardora");
        // Drag over the link: press, select, release.
        click(view, home.x, home.y, GDK_BUTTON_PRESS);
        gtk_text_buffer_select_range(gtk_text_view_get_buffer(view), &home.start, &home.end);
        click(view, home.x, home.y, GDK_BUTTON_RELEASE);
        // The wait gives any late handler time to open something before the selection is judged.
        pump_events(300);
        EXPECT_TRUE(opener.opened().empty()) << "a selection opened the link";

        // A plain click, elsewhere on the link: simulated events carry no time stamp, so a
        // second press on the same spot would count as a double click selecting a word.
        Spot middle = find_text(view, "example/gardora");
        click(view, middle.x, middle.y, GDK_BUTTON_PRESS);
        click(view, middle.x, middle.y, GDK_BUTTON_RELEASE);
        // Waits for the click's open before the body returns and the dialog closes.
        opener.wait_for(1);
    });
    // Events pumped after closing catch any second open, so exactly one recorded link proves the
    // click opened the page once.
    pump_events(200);
    std::vector<std::string> opened = opener.opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.gardora.example/gardora");
}

TEST(AboutDialog, EnterOnTheMailLinkWritesAMailAboutGardora)
{
    REQUIRE_DISPLAY();
    FakeDesktopOpener opener;
    with_about_dialog([&](GtkTextView *view) {
        Spot plain = find_text(view, "E-mail:");
        gtk_text_buffer_place_cursor(gtk_text_view_get_buffer(view), &plain.start);
        gtk_widget_grab_focus(GTK_WIDGET(view));
        // The key goes to the toplevel's window, and the focus grab above routes it to the text
        // view.
        GdkWindow *window = gtk_widget_get_toplevel(GTK_WIDGET(view))->window;
        gdk_test_simulate_key(window, -1, -1, GDK_Return, (GdkModifierType)0, GDK_KEY_PRESS);
        pump_events(300);
        // Enter with the cursor on plain text must open nothing; only the second Enter, on the
        // address, may.
        EXPECT_TRUE(opener.opened().empty()) << "Enter off a link opened something";

        Spot mail = find_text(view, "support@gardora.example");
        gtk_text_buffer_place_cursor(gtk_text_view_get_buffer(view), &mail.start);
        gdk_test_simulate_key(window, -1, -1, GDK_Return, (GdkModifierType)0, GDK_KEY_PRESS);
        opener.wait_for(1);
    });
    std::vector<std::string> opened = opener.opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "mailto:support@gardora.example?Subject=Gardora");
}

TEST(AboutDialog, PointerOverALinkShowsTheHand)
{
    REQUIRE_DISPLAY();
    with_about_dialog([&](GtkTextView *view) {
        GdkWindow *text_window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
        Spot link = find_text(view, "https://www.gtk.org");
        Spot plain = find_text(view, "E-mail:");
        struct Move {
            Spot *spot;
            gboolean hovering;
            GdkCursorType cursor;
        } moves[] = {
            {&plain, FALSE, GDK_XTERM}, {&link, TRUE, GDK_HAND2}, {&plain, FALSE, GDK_XTERM}};
        for (const Move &m : moves) {
            int x = 0, y = 0;
            // `about_update_cursor` takes buffer coordinates, so the spot's window point is
            // converted back rather than moving a real pointer.
            gtk_text_view_window_to_buffer_coords(view, GTK_TEXT_WINDOW_TEXT, m.spot->x,
                                                  m.spot->y, &x, &y);
            about_update_cursor(view, x, y);
            EXPECT_EQ(about_hovering_over_link(view), m.hovering);
            GdkCursor *cursor = gdk_window_get_cursor(text_window);
            ASSERT_NE(cursor, nullptr);
            EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), m.cursor);
        }
    });
}

void collect_labels(GtkWidget *widget, gpointer data)
{
    std::vector<std::string> *labels = (std::vector<std::string> *)data;
    // `gtk_container_forall` also visits internal children, so labels inside the dialog's own
    // built-in parts are collected too.
    if (GTK_IS_LABEL(widget))
        labels->push_back(gtk_label_get_text(GTK_LABEL(widget)));
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect_labels, data);
}

TEST(AboutDialog, HeaderShowsNameVersionAndReleaseDate)
{
    REQUIRE_DISPLAY();
    with_about_dialog([&](GtkTextView *view) {
        GtkWidget *dialog = gtk_widget_get_toplevel(GTK_WIDGET(view));
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "About");
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        std::vector<std::string> labels;
        collect_labels(dialog, &labels);
        // The expected release label is whatever `format_date_short` gives for this value, so the
        // test follows the current locale's date form.
        char *date = format_date_short(3338.0);
        std::string release = std::string("(") + date + ")";
        g_free(date);
        for (const std::string &expected : {std::string("Gardora v.1.0"), release}) {
            EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
        }
    });
}

GtkWidget *first_image(GtkWidget *widget)
{
    // Depth-first in child order; `gtk_container_get_children` leaves out internal children, and
    // the list it returns is freed after the search.
    if (GTK_IS_IMAGE(widget))
        return widget;
    GtkWidget *found = NULL;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next)
            found = first_image(GTK_WIDGET(c->data));
        g_list_free(children);
    }
    return found;
}

// The logo: the first picture of the content, leaving out the buttons below it.
GtkWidget *about_logo(GtkWidget *dialog)
{
    GtkWidget *found = NULL;
    GList *children = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox));
    for (GList *c = children; c && !found; c = c->next) {
        // Skipping the action area keeps a button's icon from being taken for the logo.
        if (c->data != GTK_DIALOG(dialog)->action_area)
            found = first_image(GTK_WIDGET(c->data));
    }
    g_list_free(children);
    return found;
}

// The logo comes from "../share/pixmaps/logo.png" beside the program; without it the logo cell
// stays empty rather than showing the toolkit's "broken image" icon.
TEST(AboutDialog, LogoIsShownWhenPresentAndEmptyWhenMissing)
{
    REQUIRE_DISPLAY();
    char *saved_dir = g_get_current_dir();
    std::string scratch = make_scratch_folder();
    g_mkdir_with_parents((scratch + "/bin").c_str(), 0755);
    struct Case {
        std::string folder;
        GtkImageType type;
    } cases[] = {{GARDORA_STAGE_DIR "/bin", GTK_IMAGE_PIXBUF}, {scratch + "/bin", GTK_IMAGE_EMPTY}};
    for (const Case &c : cases) {
        // The current folder is changed for each case, and restored after the loop.
        ASSERT_EQ(chdir(c.folder.c_str()), 0);
        with_about_dialog([&](GtkTextView *view) {
            GtkWidget *logo = about_logo(gtk_widget_get_toplevel(GTK_WIDGET(view)));
            ASSERT_NE(logo, nullptr);
            EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(logo)), c.type) << c.folder;
        });
    }
    EXPECT_EQ(chdir(saved_dir), 0);
    g_free(saved_dir);
    remove_folder(scratch);
}

// The dialog's content sits 8 pixels inside the dialog's main box on every side.
TEST(AboutDialog, ContentKeepsABorderOfEightPixels)
{
    REQUIRE_DISPLAY();
    with_about_dialog([&](GtkTextView *view) {
        GtkWidget *dialog = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkWidget *main_box = GTK_DIALOG(dialog)->vbox;
        GtkWidget *header = gtk_widget_get_parent(about_logo(dialog));
        int box_border = (int)gtk_container_get_border_width(GTK_CONTAINER(main_box));
        // The main box's own border width is added in, so the 8 pixels are measured from inside
        // it. For example, with the box at x 0 and border 2, a header at x 10 gives 10 - 2 = 8.
        // The left, top and right sides are checked.
        int inside_x = main_box->allocation.x + box_border;
        int inside_y = main_box->allocation.y + box_border;
        EXPECT_EQ(header->allocation.x - inside_x, 8);
        EXPECT_EQ(header->allocation.y - inside_y, 8);
        EXPECT_EQ(inside_x + main_box->allocation.width - 2 * box_border -
                      (header->allocation.x + header->allocation.width),
                  8);
    });
}

TEST(AboutDialog, RussianHeaderShowsTheReleaseDateInTheRussianShortForm)
{
    REQUIRE_DISPLAY();
    RussianCatalog russian(GARDORA_STAGE_DIR "/share/locale");
    SKIP_OR_FAIL_UNLESS(russian.available(), "the ru_RU.UTF-8 locale is not generated");
    with_about_dialog([&](GtkTextView *view) {
        std::vector<std::string> labels;
        collect_labels(gtk_widget_get_toplevel(GTK_WIDGET(view)), &labels);
        // The title is built from the catalog's translation of the name, so the expectation
        // follows the shipped Russian catalog.
        std::string title = std::string(_("Gardora")) + " v.1.0";
        for (const std::string &expected : {title, std::string("(20.02.2009)")}) {
            EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
        }
    });
}

} // namespace
