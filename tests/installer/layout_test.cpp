// Every text of every page can be read whole, in both languages: each label (and each check or
// radio button caption) has at least the room its text needs at the width it was given, lies
// inside everything that holds it, and no two controls of a page cover each other.
#include "tests/installer/wizard_fixture.h"

#include <errno.h>

#include <sstream>

#include "installer/install_work.h"

namespace
{

struct Rect {
    int x, y, width, height;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(const Rect &other) const
    {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool overlaps(const Rect &other) const
    {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
};

std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// The widget's allocation in the coordinates of the wizard's window.
Rect frame_rect(GtkWidget *widget, GtkWidget *frame)
{
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, frame, 0, 0, &x, &y);
    return {x, y, widget->allocation.width, widget->allocation.height};
}

std::string name_of(GtkWidget *widget)
{
    if (GTK_IS_LABEL(widget))
        return std::string(G_OBJECT_TYPE_NAME(widget)) + " \"" +
               gtk_label_get_text(GTK_LABEL(widget)) + "\"";
    if (GTK_IS_BIN(widget) && gtk_bin_get_child(GTK_BIN(widget)) &&
        GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(widget))))
        return std::string(G_OBJECT_TYPE_NAME(widget)) + " with " +
               name_of(gtk_bin_get_child(GTK_BIN(widget)));
    return G_OBJECT_TYPE_NAME(widget);
}

void collect_labels(GtkWidget *widget, gpointer data)
{
    if (!GTK_WIDGET_DRAWABLE(widget))
        return;
    if (GTK_IS_LABEL(widget))
        static_cast<std::vector<GtkWidget *> *>(data)->push_back(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect_labels, data);
}

// The room a label's text needs, measured with Pango at the label's own font: its lines broken
// at the allocated width when the label wraps, on one line per line break otherwise.
void needed_size(GtkWidget *label, int width, int *needed_width, int *needed_height)
{
    PangoLayout *layout =
        gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
    if (gtk_label_get_line_wrap(GTK_LABEL(label))) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(GTK_LABEL(label)));
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, NULL, &logical);
    *needed_width = logical.width;
    *needed_height = logical.height;
    g_object_unref(layout);
}

class PageLayoutTest : public WizardTest,
                       public ::testing::WithParamInterface<std::pair<const char *, int>>
{
  protected:
    // Starts the wizard in the parameter's locale and picks the parameter's language on the
    // Welcome page, as a user would; the install work never moves on by itself.
    void start_in_language()
    {
        InstallWorkHooks hooks = {};
        hooks.start = [](Wizard *) {};
        hooks.cancel = [](Wizard *) {};
        start(GetParam().first, hooks);
        gtk_combo_box_set_active(GTK_COMBO_BOX(wizard_->welcome.language_list_1003),
                                 GetParam().second);
        pump_events(20);
    }

    // Problems of the page on show, one line each; empty when every text is whole.
    std::string problems(const std::string &where)
    {
        pump_events(60);
        std::ostringstream out;
        GtkWidget *frame = wizard_->frame;
        GtkWidget *page = wizard_->current_page;
        Rect page_rect = frame_rect(page, frame);

        std::vector<GtkWidget *> labels;
        collect_labels(frame, &labels);
        for (GtkWidget *label : labels) {
            std::string text = gtk_label_get_text(GTK_LABEL(label));
            if (text.empty())
                continue;
            Rect room = frame_rect(label, frame);
            int xpad = 0, ypad = 0;
            gtk_misc_get_padding(GTK_MISC(label), &xpad, &ypad);
            int needed_width = 0, needed_height = 0;
            needed_size(label, room.width - 2 * xpad, &needed_width, &needed_height);
            if (needed_height > room.height - 2 * ypad || needed_width > room.width - 2 * xpad)
                out << where << ": " << name_of(label) << " needs " << needed_width << "x"
                    << needed_height << " and has " << room << "\n";
            // What holds the label cuts whatever lies outside it.
            for (GtkWidget *holder = gtk_widget_get_parent(label); holder && holder != frame;
                 holder = gtk_widget_get_parent(holder)) {
                Rect held = frame_rect(holder, frame);
                if (!held.contains(room))
                    out << where << ": " << name_of(label) << " at " << room << " leaves its "
                        << name_of(holder) << " at " << held << "\n";
            }
        }

        // The page's own controls: inside the page, and none over another (a group box holds
        // the controls it frames).
        std::vector<GtkWidget *> controls;
        GList *children = gtk_container_get_children(GTK_CONTAINER(page));
        for (GList *child = children; child; child = child->next) {
            if (GTK_WIDGET_VISIBLE(child->data))
                controls.push_back(GTK_WIDGET(child->data));
        }
        g_list_free(children);
        for (size_t i = 0; i < controls.size(); ++i) {
            Rect a = frame_rect(controls[i], frame);
            // An entry or a drop-down list squeezed below its own height cuts its text.
            if ((GTK_IS_ENTRY(controls[i]) || GTK_IS_COMBO_BOX(controls[i])) &&
                controls[i]->requisition.height > a.height)
                out << where << ": " << name_of(controls[i]) << " needs a height of "
                    << controls[i]->requisition.height << " and has " << a << "\n";
            if (!page_rect.contains(a))
                out << where << ": " << name_of(controls[i]) << " at " << a
                    << " leaves the page at " << page_rect << "\n";
            for (size_t j = i + 1; j < controls.size(); ++j) {
                Rect b = frame_rect(controls[j], frame);
                bool framed = (GTK_IS_FRAME(controls[i]) && a.contains(b)) ||
                              (GTK_IS_FRAME(controls[j]) && b.contains(a));
                if (a.overlaps(b) && !framed)
                    out << where << ": " << name_of(controls[i]) << " at " << a << " and "
                        << name_of(controls[j]) << " at " << b << " overlap\n";
            }
        }

        // The painted heading stands above every control right of the side picture.
        const HeadingArt *art = page == wizard_->welcome.page  ? &wizard_->welcome.art
                                : page == wizard_->finish.page ? &wizard_->finish.art
                                                               : nullptr;
        if (art) {
            std::string heading = page == wizard_->welcome.page
                                      ? welcome_heading()
                                      : finish_heading(wizard_->install_result);
            PangoLayout *layout = heading_layout(page, *art, heading);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, NULL, &logical);
            g_object_unref(layout);
            int heading_bottom = page_rect.y + HEADING_TOP_PX + logical.height;
            for (GtkWidget *control : controls) {
                Rect r = frame_rect(control, frame);
                if (r.right() > page_rect.x + HEADING_LEFT_PX && r.y < heading_bottom)
                    out << where << ": " << name_of(control) << " at " << r
                        << " lies under the heading \"" << heading << "\", which ends at "
                        << heading_bottom << "\n";
            }
        }
        return out.str();
    }

    void expect_whole(const std::string &where)
    {
        std::string found = problems(where);
        EXPECT_TRUE(found.empty()) << found;
    }
};

TEST_P(PageLayoutTest, EveryTextOfEveryPageIsWhole)
{
    start_in_language();
    expect_whole("Welcome");
    next();
    expect_whole("License");
    next();
    expect_whole("Destination");
    // A folder on another disk.
    gtk_entry_set_text(GTK_ENTRY(wizard_->destination.folder_1024), "/elsewhere/Gardora");
    expect_whole("Destination, another disk");
    // A disk mounted at a long path: the free-space line takes two lines.
    wizard_->destination.free_space_query = [](const char *, guint64 *free_bytes,
                                               std::string *mount_point) {
        *free_bytes = 123456789;
        *mount_point = "/media/gardener/A removable disk with a long volume label for the photos "
                       "of the garden";
        return true;
    };
    gtk_entry_set_text(GTK_ENTRY(wizard_->destination.folder_1024), "/media/gardener/Gardora");
    expect_whole("Destination, a disk mounted at a long path");
    EXPECT_GT(wizard_->destination.free_space_1012->allocation.height,
              wizard_->destination.requirement_1013->allocation.height);
    wizard_->destination.free_space_query = fake_free_space;
    gtk_entry_set_text(GTK_ENTRY(wizard_->destination.folder_1024), "/srv/programs/Gardora");
    next();
    expect_whole("Start Menu");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wizard_->start_menu.all_users_1015), TRUE);
    next();
    expect_whole("Ready");
    next();
    ASSERT_EQ(wizard_->page_code, PAGE_INSTALLING);
    for (const char *status : {"Copying new files...", "Unpacking files...",
                               "Removing temporality files...", "Creating shortcuts..."}) {
        installing_page_set_status(wizard_, status);
        expect_whole(std::string("Installing, ") + status);
    }
    installing_page_stop_timer(wizard_);
}

// The Finish page's distinct states: what it shows depends only on these (every failure with a
// failed step shows the same lines, the step and the system's reason).
struct FinishState {
    const char *name;
    int install_result;
    bool with_reason;
};

const FinishState FINISH_STATES[] = {
    {"installed", INSTALL_RESULT_INSTALLED, false},
    {"interrupted", INSTALL_RESULT_INTERRUPTED, false},
    {"failed without a reason (the work found no pages)", INSTALL_RESULT_NOT_RUN, false},
    {"another Setup installs into the folder", INSTALL_RESULT_DESTINATION_BUSY, false},
    {"failed putting a file in place", INSTALL_WORK_FILE_NOT_CREATED, true},
};

TEST_P(PageLayoutTest, EveryFinishPageIsWhole)
{
    for (const FinishState &state : FINISH_STATES) {
        start_in_language();
        go_to(PAGE_READY);
        next();
        ASSERT_EQ(wizard_->page_code, PAGE_INSTALLING);
        installing_page_stop_timer(wizard_);
        wizard_->install_result = state.install_result;
        if (state.with_reason) {
            // What the install work reports when a file cannot be put in place, for a folder
            // with a long name.
            std::string failure = text_lookup("Could not put the file %s in place");
            failure.replace(failure.find("%s"), 2,
                            "/home/gardener/Programs for the garden and the greenhouse/Gardora/"
                            "share/help/ru/gardora.chm");
            wizard_->install_failure = failure + ": " + g_strerror(ENOSPC);
        }
        wizard_navigate(wizard_, 10);
        ASSERT_EQ(wizard_->page_code, PAGE_FINISH);
        expect_whole(std::string("Finish, ") + state.name);
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

// Started in one language, then a language picked on the Welcome page (0 English, 1 Russian).
INSTANTIATE_TEST_SUITE_P(Languages, PageLayoutTest,
                         ::testing::Values(std::make_pair("en_US.UTF-8", 0),
                                           std::make_pair("ru_RU.UTF-8", 1),
                                           std::make_pair("en_US.UTF-8", 1),
                                           std::make_pair("ru_RU.UTF-8", 0)),
                         [](const ::testing::TestParamInfo<std::pair<const char *, int>> &info) {
                             std::string from = info.param.first[0] == 'r' ? "Russian" : "English";
                             std::string to = info.param.second ? "Russian" : "English";
                             return from == to ? to : from + "Then" + to;
                         });

} // namespace
