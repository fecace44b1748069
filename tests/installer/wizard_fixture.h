// A wizard under test: a private HOME, XDG folders, registry and lock folder, an injected
// free-space figure, and helpers that answer the wizard's message boxes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "installer/pages.h"
#include "installer/texts.h"
#include "installer/wizard.h"
#include "tests/shell/gui_support.h"

// The figure the injected free-space query reports, on "/mnt/elsewhere" for paths under
// "/elsewhere" and "/mnt/garden" for the others; a path "fail..." cannot be queried.
extern guint64 fake_free_bytes;
bool fake_free_space(const char *path, guint64 *free_bytes, std::string *mount_point);

class WizardTest : public ::testing::Test
{
  public:
    // What a message box showed and how it was answered.
    struct MessageBox {
        bool seen = false;
        std::string title, text;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        int default_response = 0;
    };

  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the wizard as a user with locale_name in the environment would start it.
    void start(const char *locale_name = "en_US.UTF-8", InstallWorkHooks hooks = {});
    void next() { gtk_button_clicked(GTK_BUTTON(wizard_->next_1001)); }
    void back() { gtk_button_clicked(GTK_BUTTON(wizard_->back_1005)); }
    void cancel() { gtk_button_clicked(GTK_BUTTON(wizard_->cancel_2)); }
    void close_box();
    void press_escape();
    void go_to(int page_code);

    std::string title() const { return gtk_window_get_title(GTK_WINDOW(wizard_->frame)); }
    static std::string label(GtkWidget *widget);
    static std::string button_label(GtkWidget *button);
    static std::string view_text(GtkWidget *view);
    static bool visible(GtkWidget *widget) { return GTK_WIDGET_VISIBLE(widget); }

    // Runs action, answering the first message box it opens with response (after before_answer).
    MessageBox answering(int response, const std::function<void()> &action,
                         const std::function<void()> &before_answer = {});

    std::string scratch_;
    Wizard *wizard_ = nullptr;
    guint64 required_bytes_ = 0; // the installation's need that start() gives the wizard

  private:
    struct SavedVariable {
        std::string name, value;
        bool set;
    };
    std::vector<SavedVariable> saved_;
};
