// Saves a picture of every page in both languages under <build>/installer-screenshots/ and
// checks that the painted pages carry their side picture and heading.
#include "tests/installer/wizard_fixture.h"

namespace
{

GdkPixbuf *grab(GtkWidget *window)
{
    // Pending redraws are flushed first, so the drawable holds the page as currently painted when
    // it is read back.
    gdk_window_process_all_updates();
    int width = 0, height = 0;
    // The grab starts at the origin of the widget's GDK window and spans its current size, so the
    // size checks measure that window.
    gdk_drawable_get_size(window->window, &width, &height);
    // Passing NULL for the destination makes GDK allocate a new pixbuf, which the caller owns and
    // must unref; the call returns NULL if the grab fails.
    return gdk_pixbuf_get_from_drawable(NULL, window->window, NULL, 0, 0, 0, 0, width, height);
}

// Counts the pixels of a rectangle that are clearly green, and those that are dark.
void count_pixels(GdkPixbuf *picture, int x0, int y0, int x1, int y1, int *green, int *dark)
{
    // Pixels are addressed with the real row stride and channel count, because rows may be padded
    // and an alpha channel may be present; only the first three channels are read.
    int channels = gdk_pixbuf_get_n_channels(picture);
    int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar *pixels = gdk_pixbuf_get_pixels(picture);
    *green = *dark = 0;
    // The rectangle is half-open, covering x0..x1-1 and y0..y1-1, and nothing here clips it, so
    // the caller must keep it inside the picture.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const guchar *p = pixels + y * stride + x * channels;
            // A pixel is green when its green channel beats both red and blue by more than 40, so
            // (50, 120, 60) counts and (100, 130, 100) does not; it is dark when all three
            // channels are below 60.
            if (p[1] > p[0] + 40 && p[1] > p[2] + 40)
                ++*green;
            if (p[0] < 60 && p[1] < 60 && p[2] < 60)
                ++*dark;
        }
    }
}

// The wizard is walked forward from Welcome through each page code in turn, once per language, and
// is asserted to sit on that code before each grab.
TEST_F(WizardTest, EveryPageInBothLanguagesIsSavedAsAPicture)
{
    std::string folder = std::string(GARDORA_STAGE_DIR) + "/installer-screenshots";
    g_mkdir_with_parents(folder.c_str(), 0755);
    for (const char *language : {"en", "ru"}) {
        // Each language gets a freshly built wizard, started with the matching locale in LC_ALL.
        start(std::string(language) == "ru" ? "ru_RU.UTF-8" : "en_US.UTF-8");
        for (int code : {10, 15, 20, 30, 40, 50, 60}) {
            // Finish is reached through wizard_navigate after the result is marked as installed,
            // not by pressing Next on the installing page.
            if (code == PAGE_FINISH) {
                wizard_->install_result = INSTALL_RESULT_INSTALLED;
                wizard_navigate(wizard_, 10);
            } else if (code != PAGE_WELCOME) {
                next();
            }
            if (code == PAGE_INSTALLING) {
                // Hold the page still: the stand-in install work would move on at once.
                g_source_remove(wizard_->move_on_source);
                // Zeroing the id records that no move-on timeout is pending any more.
                wizard_->move_on_source = 0;
            }
            ASSERT_EQ(wizard_->page_code, code);
            pump_events(60);
            GdkPixbuf *picture = grab(wizard_->frame);
            ASSERT_NE(picture, nullptr);
            // Every page must be 497 by 349 pixels in both languages, so a longer Russian text
            // that resized the frame fails here.
            EXPECT_EQ(gdk_pixbuf_get_width(picture), 497);
            EXPECT_EQ(gdk_pixbuf_get_height(picture), 349);
            if (code == PAGE_WELCOME || code == PAGE_FINISH) {
                // The page starts 6,68: the plant on the left, the heading right of 135.
                int green = 0, dark = 0;
                // The sample bands are offset by the page origin 6,68. The side picture band spans
                // x 6..140 and y 68..287 and needs more than 1000 green pixels; the heading band
                // spans x 141..489 and y 78..127 and needs more than 200 dark pixels.
                count_pixels(picture, 6, 68, 6 + 135, 68 + 220, &green, &dark);
                EXPECT_GT(green, 1000) << "side picture";
                count_pixels(picture, 6 + 135, 68 + 10, 490, 68 + 60, &green, &dark);
                EXPECT_GT(dark, 200) << "heading";
            }
            // Files are named by language and page code, for example ru-30.png, and each run
            // overwrites them.
            char *path = g_strdup_printf("%s/%s-%d.png", folder.c_str(), language, code);
            EXPECT_TRUE(gdk_pixbuf_save(picture, path, "png", NULL, NULL)) << path;
            g_free(path);
            // The grabbed pixbuf belongs to the test, so it is released once it has been saved.
            g_object_unref(picture);
        }
        // Any timer the installing page still holds is stopped before the wizard is freed, and
        // wizard_ is then cleared so that TearDown does not free it a second time.
        installing_page_stop_timer(wizard_);
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

// The Finish page after an interrupted and after a failed installation, in both languages.
TEST_F(WizardTest, TheFinishPageOfAnUnfinishedInstallIsSavedAsAPicture)
{
    std::string folder = std::string(GARDORA_STAGE_DIR) + "/installer-screenshots";
    g_mkdir_with_parents(folder.c_str(), 0755);
    // These hooks do nothing on start or on cancel, so the installing page stays put and the test
    // can set the result by hand.
    InstallWorkHooks stays = {};
    stays.start = [](Wizard *) {};
    stays.cancel = [](Wizard *) {};
    for (const char *language : {"en", "ru"}) {
        for (int result : {INSTALL_RESULT_INTERRUPTED, INSTALL_RESULT_NOT_RUN}) {
            // A fresh wizard is built for each language and result, so every Finish page starts
            // from the same state.
            start(std::string(language) == "ru" ? "ru_RU.UTF-8" : "en_US.UTF-8", stays);
            go_to(PAGE_READY);
            next();
            installing_page_stop_timer(wizard_);
            wizard_->install_result = result;
            // For the failed case, the looked-up message (Russian when that table is active) gets
            // the folder in place of %s and the system reason appended, giving in English Could
            // not unpack the archive into /opt/Gardora: No space left on device.
            if (result != INSTALL_RESULT_INTERRUPTED) {
                // What the install work reports for a full disk.
                std::string failure = text_lookup("Could not unpack the archive into %s");
                failure.replace(failure.find("%s"), 2, "/opt/Gardora");
                wizard_->install_failure = failure + ": No space left on device";
            }
            wizard_navigate(wizard_, 10);
            ASSERT_EQ(wizard_->page_code, PAGE_FINISH);
            pump_events(60);
            GdkPixbuf *picture = grab(wizard_->frame);
            ASSERT_NE(picture, nullptr);
            // The files are named <language>-60-interrupted.png or <language>-60-failed.png.
            char *path =
                g_strdup_printf("%s/%s-60-%s.png", folder.c_str(), language,
                                result == INSTALL_RESULT_INTERRUPTED ? "interrupted" : "failed");
            EXPECT_TRUE(gdk_pixbuf_save(picture, path, "png", NULL, NULL)) << path;
            g_free(path);
            g_object_unref(picture);
            wizard_free(wizard_);
            wizard_ = nullptr;
        }
    }
}

} // namespace
