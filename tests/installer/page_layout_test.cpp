// The page layout on a small page of its own: template positions while the texts fit, room for
// a text that grows, and the template again once it is short.
#include <gtest/gtest.h>

#include "installer/dialog_units.h"
#include "installer/page_layout.h"
#include "tests/shell/gui_support.h"

namespace
{

struct Box {
    int x, y, width, height;
};

Box box_of(GtkWidget *widget)
{
    return {widget->allocation.x, widget->allocation.y, widget->allocation.width,
            widget->allocation.height};
}

bool overlap(const Box &a, const Box &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// A page of 200×100 units with its own window: a text at the top over a scrolled list and a
// group box with a radio button inside it, a button below the group box and beside the list,
// and a check box at the bottom.
class PageLayoutFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        page_ = gtk_fixed_new();
        gtk_fixed_set_has_window(GTK_FIXED(page_), TRUE);
        gtk_container_add(GTK_CONTAINER(window_), page_);
        text_ = gtk_label_new("Short.");
        gtk_label_set_line_wrap(GTK_LABEL(text_), TRUE);
        gtk_misc_set_alignment(GTK_MISC(text_), 0, 0);
        page_place(page_, text_, 0, 0, 150, 20, PageFit::text);
        list_ = gtk_scrolled_window_new(NULL, NULL);
        page_place(page_, list_, 0, 24, 120, 60, PageFit::shrinks);
        button_ = gtk_button_new_with_label("Button");
        page_place(page_, button_, 140, 60, 50, 14, PageFit::fixed);
        group_ = gtk_frame_new(NULL);
        page_place(page_, group_, 130, 24, 70, 30, PageFit::fixed);
        radio_ = gtk_radio_button_new_with_label(NULL, "Radio");
        page_place(page_, radio_, 135, 32, 60, 12, PageFit::fixed, group_);
        check_ = gtk_check_button_new_with_label("Check");
        page_place(page_, check_, 0, 88, 100, 10, PageFit::fixed);
        gtk_widget_set_size_request(page_, dialog_units_to_px_x(200), dialog_units_to_px_y(100));
        gtk_widget_show_all(window_);
        page_fit(page_);
        pump_events(60);
    }
    void TearDown() override
    {
        if (window_)
            gtk_widget_destroy(window_);
        pump_events(10);
    }

    void expect_template_positions()
    {
        struct {
            GtkWidget *widget;
            int x, y, w, h;
        } const expected[] = {
            {text_, 0, 0, 150, -1},    {list_, 0, 24, 120, 60},   {button_, 140, 60, 50, 14},
            {group_, 130, 24, 70, 30}, {radio_, 135, 32, 60, 12}, {check_, 0, 88, 100, 10},
        };
        for (const auto &e : expected) {
            Box b = box_of(e.widget);
            EXPECT_EQ(b.x, dialog_units_to_px_x(e.x)) << G_OBJECT_TYPE_NAME(e.widget);
            EXPECT_EQ(b.y, dialog_units_to_px_y(e.y)) << G_OBJECT_TYPE_NAME(e.widget);
            EXPECT_EQ(b.width, dialog_units_to_px_x(e.x + e.w) - dialog_units_to_px_x(e.x));
            if (e.h > 0) {
                EXPECT_EQ(b.height, dialog_units_to_px_y(e.y + e.h) - dialog_units_to_px_y(e.y))
                    << G_OBJECT_TYPE_NAME(e.widget);
            }
        }
    }

    GtkWidget *window_ = nullptr, *page_ = nullptr, *text_ = nullptr, *list_ = nullptr;
    GtkWidget *button_ = nullptr, *group_ = nullptr, *radio_ = nullptr, *check_ = nullptr;
};

TEST_F(PageLayoutFixture, ShortTextsKeepTheTemplate)
{
    expect_template_positions();
}

TEST_F(PageLayoutFixture, AGrownTextPushesWhatIsBelowItAndTheTemplateComesBack)
{
    Box list_before = box_of(list_);
    Box button_before = box_of(button_);
    Box check_before = box_of(check_);
    Box group_before = box_of(group_);
    Box radio_before = box_of(radio_);
    gtk_label_set_text(GTK_LABEL(text_), "A text that needs several lines at this width. A text "
                                         "that needs several lines at this width.");
    pump_events(60);

    Box text = box_of(text_), list = box_of(list_), group = box_of(group_), radio = box_of(radio_);
    GtkRequisition needed;
    gtk_widget_size_request(text_, &needed);
    EXPECT_EQ(text.height, needed.height) << "the text has the height it needs";
    EXPECT_GT(text.height, dialog_units_to_px_y(24)) << "the text has grown past the list";
    EXPECT_FALSE(overlap(text, list));
    EXPECT_FALSE(overlap(text, group));
    // The list moved down and gave up height; its bottom and everything below stay.
    EXPECT_GT(list.y, list_before.y);
    EXPECT_EQ(list.y + list.height, list_before.y + list_before.height);
    EXPECT_EQ(list.x, list_before.x);
    EXPECT_EQ(list.width, list_before.width);
    Box check = box_of(check_);
    EXPECT_EQ(check.y, check_before.y);
    // The group box moved below the text, and its radio button with it.
    EXPECT_GE(group.y, text.y + text.height);
    EXPECT_EQ(radio.y - group.y, radio_before.y - group_before.y);
    EXPECT_EQ(radio.x, radio_before.x);
    // The button below the group box moved with it.
    Box button = box_of(button_);
    EXPECT_GE(button.y, group.y + group.height);
    EXPECT_EQ(button.x, button_before.x);

    gtk_label_set_text(GTK_LABEL(text_), "Short again.");
    pump_events(60);
    expect_template_positions();
}

TEST_F(PageLayoutFixture, WhatWouldLeaveThePageMovesUpWithWhatLiesAboveIt)
{
    // A text at the bottom, beside the check box, that needs more room than the page has left.
    GtkWidget *last = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(last), TRUE);
    page_place(page_, last, 125, 80, 75, 10, PageFit::text);
    gtk_widget_show(last);
    gtk_label_set_text(GTK_LABEL(last), "Words that wrap. Words that wrap.");
    pump_events(60);

    int page_height = dialog_units_to_px_y(100);
    Box text = box_of(last);
    EXPECT_GT(text.height, page_height - dialog_units_to_px_y(80)) << "needs more than below";
    GtkWidget *controls[] = {text_, list_, button_, group_, check_, last};
    for (GtkWidget *a : controls) {
        Box box = box_of(a);
        EXPECT_GE(box.y, 0) << G_OBJECT_TYPE_NAME(a);
        EXPECT_LE(box.y + box.height, page_height) << G_OBJECT_TYPE_NAME(a);
        for (GtkWidget *b : controls) {
            if (a != b) {
                EXPECT_FALSE(overlap(box, box_of(b)))
                    << G_OBJECT_TYPE_NAME(a) << " " << G_OBJECT_TYPE_NAME(b);
            }
        }
    }
    EXPECT_LT(box_of(button_).y, dialog_units_to_px_y(60)) << "the button above moved up";
    EXPECT_EQ(box_of(check_).y, dialog_units_to_px_y(88)) << "the check box beside stays";
}

} // namespace
