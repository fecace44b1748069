/*
 * Lays out each page's controls from their template rectangles and refits them whenever a text
 * changes or a control is shown or hidden. page_place converts each rectangle from dialog units to
 * pixels, records it in a PageLayout attached to the page as object data, and connects notify
 * handlers that call page_fit. page_fit resets every control to its template top, then pushes free
 * controls down past grown texts above, then pulls them back up inside the page and clear of what
 * lies below. Finally it places anchored controls relative to their anchors and applies only the
 * positions and heights that changed.
 */
#include "installer/page_layout.h"

#include <algorithm>
#include <vector>

#include "installer/dialog_units.h"

static void on_text_notify_label(GObject *text, GParamSpec *property, GtkWidget *page);
static void on_control_notify_visible(GObject *control, GParamSpec *property, GtkWidget *page);

namespace
{

// Never more room between a moved control and the text that moved it than 3 dialog units.
const int MOST_GAP_UNITS = 3;
// A scrolled control keeps at least the height of two lines of a list.
const int LEAST_SCROLLED_UNITS = 24;

// One control as placed: its template rectangle, how it fits and the position the last page_fit
// gave it.
struct Placed {
    GtkWidget *control;
    // When set, the passes skip this control and it follows that anchor at its template offset.
    GtkWidget *moves_with;
    PageFit fit;
    int x, y, width, height; // template rectangle in pixels; height -1: the control's own
    // Recomputed from y and the control's height at the start of every page_fit.
    int top, tall;           // as laid out now
};

struct PageLayout {
    std::vector<Placed> controls;
};

// The layout is owned by the page: g_object_set_data_full frees it through free_layout when the
// page is finalized.
const char LAYOUT_KEY[] = "page-layout";

PageLayout *layout_of(GtkWidget *page)
{
    return static_cast<PageLayout *>(g_object_get_data(G_OBJECT(page), LAYOUT_KEY));
}

void free_layout(gpointer data)
{
    delete static_cast<PageLayout *>(data);
}

int natural_height(GtkWidget *control)
{
    GtkRequisition requisition;
    gtk_widget_size_request(control, &requisition);
    return requisition.height;
}

int template_height(const Placed &p)
{
    return p.height < 0 ? natural_height(p.control) : p.height;
}

int laid_out_height(const Placed &p)
{
    // Texts take the height their words need now; every other fit keeps its template height.
    return p.fit == PageFit::text ? natural_height(p.control) : template_height(p);
}

bool side_by_side(const Placed &a, const Placed &b)
{
    // True when the two do not overlap horizontally; touching edges count, so a at x 0 width 10
    // and b at x 10 are side by side.
    return a.x + a.width <= b.x || b.x + b.width <= a.x;
}

// The room kept between upper and lower: their template gap, at most MOST_GAP_UNITS.
int gap_between(const Placed &upper, const Placed &lower)
{
    int gap = lower.y - (upper.y + template_height(upper));
    // A negative template gap, from overlapping rectangles, becomes 0. A gap of 10 px is cut to
    // the pixel size of MOST_GAP_UNITS when that is smaller.
    return CLAMP(gap, 0, dialog_units_to_px_y(MOST_GAP_UNITS));
}

} // namespace

void page_place(GtkWidget *page, GtkWidget *control, int x, int y, int w, int h, PageFit fit,
                GtkWidget *moves_with)
{
    // A text gets height -1 at placement, since its height comes from its words.
    place_at_units(page, control, x, y, w, fit == PageFit::text ? -1 : h);
    PageLayout *layout = layout_of(page);
    if (!layout) {
        layout = new PageLayout();
        g_object_set_data_full(G_OBJECT(page), LAYOUT_KEY, layout, free_layout);
    }
    int left = dialog_units_to_px_x(x);
    int top = dialog_units_to_px_y(y);
    // Height is taken as the difference of the two converted edges, so it rounds the same way as
    // the tops.
    int height = h < 0 ? -1 : dialog_units_to_px_y(y + h) - top;
    layout->controls.push_back(
        {control, moves_with, fit, left, top, dialog_units_to_px_x(x + w) - left, height, top, 0});
    // Only texts listen for label changes, while every control listens for visibility changes.
    if (fit == PageFit::text)
        g_signal_connect(control, "notify::label", G_CALLBACK(on_text_notify_label), page);
    g_signal_connect(control, "notify::visible", G_CALLBACK(on_control_notify_visible), page);
}

void page_fit(GtkWidget *page)
{
    PageLayout *layout = layout_of(page);
    int page_height = -1;
    gtk_widget_get_size_request(page, NULL, &page_height);
    // Without a recorded layout or a set page height there is nothing to fit against.
    if (!layout || page_height <= 0)
        return;
    int least_scrolled = dialog_units_to_px_y(LEAST_SCROLLED_UNITS);

    std::vector<Placed *> free;
    for (Placed &p : layout->controls) {
        p.top = p.y;
        p.tall = laid_out_height(p);
        // Hidden controls and anchored controls take no part in the two passes.
        if (!p.moves_with && GTK_WIDGET_VISIBLE(p.control))
            free.push_back(&p);
    }

    // Downwards, top to bottom: clear of every grown text above.
    std::stable_sort(free.begin(), free.end(),
                     [](const Placed *a, const Placed *b) { return a->y < b->y; });
    for (size_t i = 0; i < free.size(); ++i) {
        Placed &lower = *free[i];
        for (size_t j = 0; j < i; ++j) {
            const Placed &upper = *free[j];
            // Only controls strictly above and overlapping horizontally can push this one down;
            // same-row controls are skipped.
            if (upper.y >= lower.y || side_by_side(upper, lower))
                continue;
            // For example, upper at top 50 and tall 30 with a gap of 5 makes clear 85, so a lower
            // control at top 80 moves to 85.
            int clear = upper.top + upper.tall + gap_between(upper, lower);
            if (lower.top >= clear)
                continue;
            int bottom = lower.top + lower.tall;
            lower.top = clear;
            // A scrolled control keeps its bottom and gives up height: bottom 200 with clear 85
            // leaves 115, never less than least_scrolled.
            lower.tall = lower.fit == PageFit::shrinks ? std::max(bottom - clear, least_scrolled)
                                                       : lower.tall;
        }
    }

    // Upwards, bottom to top: inside the page and clear of what lies below.
    std::stable_sort(free.begin(), free.end(),
                     [](const Placed *a, const Placed *b) { return a->top > b->top; });
    for (size_t i = 0; i < free.size(); ++i) {
        Placed &upper = *free[i];
        int limit = page_height;
        for (size_t j = 0; j < i; ++j) {
            const Placed &lower = *free[j];
            // Which controls lie below is decided by template y, so the pushed-down order of the
            // first pass is kept.
            if (lower.y > upper.y && !side_by_side(upper, lower))
                limit = std::min(limit, lower.top - gap_between(upper, lower));
        }
        if (upper.top + upper.tall <= limit)
            continue;
        // A scrolled control shrinks if at least least_scrolled pixels remain; otherwise the
        // control moves up, but never above 0.
        if (upper.fit == PageFit::shrinks && limit - upper.top >= least_scrolled)
            upper.tall = limit - upper.top;
        else
            upper.top = std::max(0, limit - upper.tall);
    }

    for (Placed &p : layout->controls) {
        if (p.moves_with) {
            for (const Placed &anchor : layout->controls) {
                if (anchor.control == p.moves_with)
                    p.top = anchor.top + (p.y - anchor.y);
            }
        }
        int x = 0, y = 0;
        gtk_container_child_get(GTK_CONTAINER(page), p.control, "x", &x, "y", &y, NULL);
        // Moves and size requests are made only on change, so refitting an unchanged page changes
        // nothing.
        if (x != p.x || y != p.top)
            gtk_fixed_move(GTK_FIXED(page), p.control, p.x, p.top);
        if (p.fit == PageFit::shrinks) {
            int height = -1;
            gtk_widget_get_size_request(p.control, NULL, &height);
            // Only scrolled controls get a new size request; texts size themselves at their width.
            if (height != p.tall)
                gtk_widget_set_size_request(p.control, p.width, p.tall);
        }
    }
}

static void on_text_notify_label(GObject *, GParamSpec *, GtkWidget *page)
{
    // Relayout on any label change of a text on this page.
    page_fit(page);
}

static void on_control_notify_visible(GObject *, GParamSpec *, GtkWidget *page)
{
    // Shown or hidden controls drop out of or rejoin the passes on the next fit.
    page_fit(page);
}
