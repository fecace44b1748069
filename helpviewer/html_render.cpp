#include "helpviewer/html_render.h"

#include <pango/pango.h>
#include <string.h>
#include <vector>

#include "helpviewer/chm_file.h"

static const int MAX_LIST_DEPTH = 4;

static void create_style_tags(GtkTextBuffer *buffer)
{
    GtkTextTagTable *table = gtk_text_buffer_get_tag_table(buffer);
    if (gtk_text_tag_table_lookup(table, "h1"))
        return;
    gtk_text_buffer_create_tag(buffer, "h1", "weight", PANGO_WEIGHT_BOLD, "scale",
                               PANGO_SCALE_XX_LARGE, "pixels-below-lines", 6, NULL);
    gtk_text_buffer_create_tag(buffer, "h2", "weight", PANGO_WEIGHT_BOLD, "scale",
                               PANGO_SCALE_X_LARGE, "pixels-below-lines", 4, NULL);
    gtk_text_buffer_create_tag(buffer, "h3", "weight", PANGO_WEIGHT_BOLD, "scale",
                               PANGO_SCALE_LARGE, "pixels-below-lines", 2, NULL);
    gtk_text_buffer_create_tag(buffer, "bold", "weight", PANGO_WEIGHT_BOLD, NULL);
    gtk_text_buffer_create_tag(buffer, "italic", "style", PANGO_STYLE_ITALIC, NULL);
    for (int depth = 1; depth <= MAX_LIST_DEPTH; depth++) {
        char name[8];
        g_snprintf(name, sizeof name, "list%d", depth);
        gtk_text_buffer_create_tag(buffer, name, "left-margin", 24 * depth, NULL);
    }
}

GtkTextTag *html_style_tag(GtkTextBuffer *buffer, const char *name)
{
    create_style_tags(buffer);
    return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
}

const char *link_at(const GtkTextIter *position)
{
    const char *href = NULL;
    GSList *tags = gtk_text_iter_get_tags(position);
    for (GSList *t = tags; t && !href; t = t->next)
        href = (const char *)g_object_get_data(G_OBJECT(t->data), "href");
    g_slist_free(tags);
    return href;
}

namespace
{

struct ListLevel {
    bool numbered;
    int next_number;
};

// Walks the page once, writing text with the tags that are open at each point.
class Renderer
{
  public:
    explicit Renderer(GtkTextBuffer *buffer) : buffer_(buffer)
    {
        gtk_text_buffer_set_text(buffer_, "", 0);
        gtk_text_buffer_get_end_iter(buffer_, &end_);
    }

    void run(const std::string &html)
    {
        size_t i = 0;
        while (i < html.size()) {
            if (html[i] == '<') {
                if (html.compare(i, 4, "<!--") == 0) {
                    size_t close = html.find("-->", i);
                    i = close == std::string::npos ? html.size() : close + 3;
                    continue;
                }
                size_t close = html.find('>', i);
                if (close == std::string::npos)
                    break;
                tag(html.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                size_t next = html.find('<', i);
                if (next == std::string::npos)
                    next = html.size();
                if (skip_depth_ == 0)
                    text(decode_entities(html.substr(i, next - i)));
                i = next;
            }
        }
    }

  private:
    void tag(const std::string &raw)
    {
        std::string name = raw.substr(0, raw.find_first_of(" \t\r\n/", raw[0] == '/' ? 1 : 0));
        for (char &c : name)
            c = g_ascii_tolower(c);
        bool closing = !name.empty() && name[0] == '/';
        if (closing)
            name.erase(0, 1);

        if (name == "head" || name == "script" || name == "style" || name == "title") {
            skip_depth_ += closing ? (skip_depth_ > 0 ? -1 : 0) : 1;
        } else if (name == "h1" || name == "h2" || name == "h3") {
            block_break(2);
            set_flag(name == "h1" ? heading1_ : name == "h2" ? heading2_ : heading3_, !closing);
            if (closing)
                block_break(2);
        } else if (name == "p" || name == "div") {
            block_break(2);
        } else if (name == "br") {
            gtk_text_buffer_insert(buffer_, &end_, "\n", -1);
            at_line_start_ = true;
        } else if (name == "b" || name == "strong") {
            set_flag(bold_, !closing);
        } else if (name == "i" || name == "em") {
            set_flag(italic_, !closing);
        } else if (name == "ul" || name == "ol") {
            block_break(closing && lists_.size() > 1 ? 1 : 2);
            if (closing) {
                if (!lists_.empty())
                    lists_.pop_back();
            } else {
                lists_.push_back({name == "ol", 1});
            }
        } else if (name == "li" && !closing) {
            block_break(1);
            std::string marker = "\xe2\x80\xa2 ";
            if (!lists_.empty() && lists_.back().numbered)
                marker = std::to_string(lists_.back().next_number++) + ". ";
            write(marker);
        } else if (name == "a") {
            href_ = closing ? "" : attribute_value(raw, "href");
        }
    }

    static std::string attribute_value(const std::string &raw, const char *key)
    {
        std::string lower = raw;
        for (char &c : lower)
            c = g_ascii_tolower(c);
        size_t at = lower.find(std::string(key) + "=");
        if (at == std::string::npos)
            return "";
        size_t start = at + strlen(key) + 1;
        char quote = start < raw.size() ? raw[start] : 0;
        size_t end;
        if (quote == '"' || quote == '\'')
            end = raw.find(quote, ++start);
        else
            end = raw.find_first_of(" \t\r\n", start);
        return decode_entities(
            raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }

    static void set_flag(int &counter, bool open) { counter += open ? 1 : (counter > 0 ? -1 : 0); }

    // Ends the current line and leaves `lines` line ends before what follows (none at the top).
    void block_break(int lines)
    {
        if (gtk_text_iter_get_offset(&end_) == 0)
            return;
        int have = 0;
        GtkTextIter back = end_;
        while (have < lines && gtk_text_iter_backward_char(&back) &&
               gtk_text_iter_get_char(&back) == '\n')
            have++;
        for (; have < lines; have++)
            gtk_text_buffer_insert(buffer_, &end_, "\n", -1);
        at_line_start_ = true;
    }

    // HTML white space: runs fold into one blank, none at the start of a line.
    void text(const std::string &raw)
    {
        std::string folded;
        for (char c : raw) {
            bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (blank) {
                if (!at_line_start_ && !pending_blank_)
                    pending_blank_ = true;
                continue;
            }
            if (pending_blank_ && !at_line_start_) {
                // The blank belongs to the text before it: "use <b>red</b>" bolds "red" only.
                if (folded.empty())
                    gtk_text_buffer_insert(buffer_, &end_, " ", 1);
                else
                    folded += ' ';
            }
            pending_blank_ = false;
            folded += c;
            at_line_start_ = false;
        }
        if (!folded.empty())
            insert(to_utf8(folded));
    }

    void write(const std::string &literal)
    {
        pending_blank_ = false;
        insert(literal);
        at_line_start_ = false;
    }

    void insert(const std::string &utf8)
    {
        GtkTextIter start = end_;
        int start_offset = gtk_text_iter_get_offset(&start);
        gtk_text_buffer_insert(buffer_, &end_, utf8.c_str(), -1);
        gtk_text_buffer_get_iter_at_offset(buffer_, &start, start_offset);
        const char *style = heading1_ ? "h1" : heading2_ ? "h2" : heading3_ ? "h3" : NULL;
        if (style)
            gtk_text_buffer_apply_tag(buffer_, html_style_tag(buffer_, style), &start, &end_);
        if (bold_)
            gtk_text_buffer_apply_tag(buffer_, html_style_tag(buffer_, "bold"), &start, &end_);
        if (italic_)
            gtk_text_buffer_apply_tag(buffer_, html_style_tag(buffer_, "italic"), &start, &end_);
        if (!lists_.empty()) {
            char name[8];
            g_snprintf(name, sizeof name, "list%d",
                       (int)MIN(lists_.size(), (size_t)MAX_LIST_DEPTH));
            gtk_text_buffer_apply_tag(buffer_, html_style_tag(buffer_, name), &start, &end_);
        }
        if (!href_.empty()) {
            GtkTextTag *link = gtk_text_buffer_create_tag(
                buffer_, NULL, "foreground", "blue", "underline", PANGO_UNDERLINE_SINGLE, NULL);
            g_object_set_data_full(G_OBJECT(link), "href", g_strdup(href_.c_str()), g_free);
            gtk_text_buffer_apply_tag(buffer_, link, &start, &end_);
        }
    }

    GtkTextBuffer *buffer_;
    GtkTextIter end_;
    int skip_depth_ = 0, heading1_ = 0, heading2_ = 0, heading3_ = 0, bold_ = 0, italic_ = 0;
    std::vector<ListLevel> lists_;
    std::string href_;
    bool at_line_start_ = true;
    bool pending_blank_ = false;
};

} // namespace

static void collect_link_tag(GtkTextTag *tag, gpointer data)
{
    if (g_object_get_data(G_OBJECT(tag), "href"))
        *(GSList **)data = g_slist_prepend(*(GSList **)data, tag);
}

void render_html(GtkTextBuffer *buffer, const std::string &html)
{
    create_style_tags(buffer);
    // The previous page's link tags go with its text.
    GtkTextTagTable *table = gtk_text_buffer_get_tag_table(buffer);
    GSList *old_links = NULL;
    gtk_text_tag_table_foreach(table, collect_link_tag, &old_links);
    gtk_text_buffer_set_text(buffer, "", 0);
    for (GSList *t = old_links; t; t = t->next)
        gtk_text_tag_table_remove(table, GTK_TEXT_TAG(t->data));
    g_slist_free(old_links);
    Renderer renderer(buffer);
    renderer.run(html);
    // Closing blocks leave line ends behind the last text.
    GtkTextIter end, last;
    gtk_text_buffer_get_end_iter(buffer, &end);
    last = end;
    while (gtk_text_iter_backward_char(&last) && gtk_text_iter_get_char(&last) == '\n') {
    }
    if (!gtk_text_iter_is_start(&last) || gtk_text_iter_get_char(&last) != '\n')
        gtk_text_iter_forward_char(&last);
    gtk_text_buffer_delete(buffer, &last, &end);
}
