#include "helpviewer/html_render.h"

#include <algorithm>
#include <limits.h>
#include <libintl.h>
#include <pango/pango.h>
#include <string.h>
#include <vector>

#include "helpviewer/chm_file.h"

#define _(text) gettext(text)

static const int MAX_LIST_DEPTH = 4;
// A text buffer line costs time in proportion to its length for every tag change in it and
// every time it is laid out: a paragraph with more styled runs than this goes on in a new line
// at its next blank, so that no page takes quadratic time. Help pages stay far below it.
static const int MAX_RUNS_PER_LINE = 50;
// What one page may show, so that any page settles in a moment whatever its markup: text
// beyond these limits is left out with a note at the end, and a longer line goes on in the
// next one (a text buffer lays a whole line out at once). Help pages stay far below them.
static const int MAX_PAGE_CHARS = 300000;
static const int MAX_LIST_ITEMS = 20000;
static const int MAX_LINE_CHARS = 2000;
// Pango lays out each styled run, link and change of script as a piece of its own, which costs
// far more than a character: a page shows at most this many of them, a line at most
// MAX_RUNS_PER_LINE.
static const int MAX_PAGE_RUNS = 30000;
// Marks that combine with the character before them make one cluster that Pango shapes and
// measures as a whole, at a cost that grows faster than its length. Unicode's stream-safe text
// format allows 30 in a row; later ones are left out.
static const int MAX_MARKS_IN_A_ROW = 30;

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
    gtk_text_buffer_create_tag(buffer, "link", "foreground", "blue", "underline",
                               PANGO_UNDERLINE_SINGLE, NULL);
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

// The links of the page shown, in text order: character offsets and their target. Pieces of
// one link share its target: a long address is kept once, however many lines its text takes.
struct LinkSpan {
    int start, end;
    size_t target; // in LinkSpans::targets
};
struct LinkSpans {
    std::vector<std::string> targets;
    std::vector<LinkSpan> spans;
};

static const char LINKS_KEY[] = "hh-links";

static void free_links(gpointer links)
{
    delete (LinkSpans *)links;
}

const char *link_at(const GtkTextIter *position)
{
    const LinkSpans *links = (const LinkSpans *)g_object_get_data(
        G_OBJECT(gtk_text_iter_get_buffer(position)), LINKS_KEY);
    if (!links)
        return NULL;
    int offset = gtk_text_iter_get_offset(position);
    const std::vector<LinkSpan> &spans = links->spans;
    auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                  [](int at, const LinkSpan &link) { return at < link.start; });
    if (after == spans.begin() || offset >= (after - 1)->end)
        return NULL;
    return links->targets[(after - 1)->target].c_str();
}

const char *html_page_cut_note()
{
    return _("This page is too long to be shown in full: the rest of it is left out.");
}

namespace
{

struct ListLevel {
    bool numbered;
    int next_number;
};

enum StyleBit { H1 = 1, H2 = 2, H3 = 4, BOLD = 8, ITALIC = 16, LIST_SHIFT = 5 };

// A stretch of text with one set of styles (StyleBit, the list depth above LIST_SHIFT).
struct StyleSpan {
    int start, end;
    unsigned style;
};

// Walks the page once, collecting the text and the stretches each style covers; the buffer is
// filled in one go at the end. Inserting and tagging piece by piece costs time in proportion to
// what the line already holds, which made long pages quadratic.
class Renderer
{
  public:
    void run(const std::string &page)
    {
        std::string html = to_utf8(page);
        size_t i = 0;
        while (i < html.size() && !cut_) {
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

    void mark_cut() { cut_ = true; }

    void fill(GtkTextBuffer *buffer)
    {
        // Closing blocks leave line ends behind the last text.
        size_t kept = text_.find_last_not_of('\n');
        text_.resize(kept == std::string::npos ? 0 : kept + 1);
        int length = (int)g_utf8_strlen(text_.c_str(), (gssize)text_.size());
        if (cut_) {
            text_ += std::string(length > 0 ? "\n\n" : "") + html_page_cut_note();
            spans_.push_back({length + (length > 0 ? 2 : 0), INT_MAX, ITALIC});
            length = (int)g_utf8_strlen(text_.c_str(), (gssize)text_.size());
        }
        gtk_text_buffer_set_text(buffer, text_.c_str(), (gint)text_.size());
        static const struct {
            const char *tag;
            unsigned mask, value;
        } styles[] = {{"h1", H1, H1},
                      {"h2", H2, H2},
                      {"h3", H3, H3},
                      {"bold", BOLD, BOLD},
                      {"italic", ITALIC, ITALIC},
                      {"list1", 7u << LIST_SHIFT, 1u << LIST_SHIFT},
                      {"list2", 7u << LIST_SHIFT, 2u << LIST_SHIFT},
                      {"list3", 7u << LIST_SHIFT, 3u << LIST_SHIFT},
                      {"list4", 7u << LIST_SHIFT, 4u << LIST_SHIFT}};
        for (const auto &style : styles) {
            std::vector<std::pair<int, int>> runs;
            for (const StyleSpan &span : spans_) {
                if ((span.style & style.mask) != style.value)
                    continue;
                if (!runs.empty() && runs.back().second == span.start)
                    runs.back().second = span.end;
                else
                    runs.push_back({span.start, span.end});
            }
            apply(buffer, html_style_tag(buffer, style.tag), runs, length);
        }
        std::vector<std::pair<int, int>> link_runs;
        for (const LinkSpan &link : links_.spans)
            link_runs.push_back({link.start, link.end});
        apply(buffer, html_style_tag(buffer, "link"), link_runs, length);
        g_object_set_data_full(G_OBJECT(buffer), LINKS_KEY, new LinkSpans(std::move(links_)),
                               free_links);
    }

  private:
    // From the last run to the first: a tag applied ahead of the ones already there would
    // make every later lookup walk past them.
    static void apply(GtkTextBuffer *buffer, GtkTextTag *tag,
                      const std::vector<std::pair<int, int>> &runs, int length)
    {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (run->first >= length)
                continue;
            int end = MIN(run->second, length);
            GtkTextIter start, stop;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, run->first);
            gtk_text_buffer_get_iter_at_offset(buffer, &stop, end);
            gtk_text_buffer_apply_tag(buffer, tag, &start, &stop);
        }
    }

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
            append("\n");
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
            if (++list_items_ > MAX_LIST_ITEMS) {
                cut_ = true;
                return;
            }
            block_break(1);
            std::string marker = "\xe2\x80\xa2 ";
            if (!lists_.empty() && lists_.back().numbered)
                marker = std::to_string(lists_.back().next_number++) + ". ";
            write(marker);
        } else if (name == "a") {
            std::string href = closing ? "" : html_attribute(raw, "href");
            if (href.empty()) {
                link_ = NO_LINK;
            } else {
                // The same address again (links side by side) is the same link.
                if (links_.targets.empty() || links_.targets.back() != href)
                    links_.targets.push_back(std::move(href));
                link_ = links_.targets.size() - 1;
            }
        }
    }

    static void set_flag(int &counter, bool open) { counter += open ? 1 : (counter > 0 ? -1 : 0); }

    // Ends the current line and leaves `lines` line ends before what follows (none at the top).
    void block_break(int lines)
    {
        if (text_.empty())
            return;
        int have = 0;
        while (have < lines && have < (int)text_.size() && text_[text_.size() - 1 - have] == '\n')
            have++;
        for (; have < lines; have++)
            append("\n");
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
                    append(line_runs_ >= MAX_RUNS_PER_LINE ? "\n" : " ");
                else
                    folded += ' ';
            }
            pending_blank_ = false;
            folded += c;
            at_line_start_ = false;
        }
        if (!folded.empty())
            insert(folded);
    }

    void write(const std::string &literal)
    {
        pending_blank_ = false;
        insert(literal);
        at_line_start_ = false;
    }

    // Text without styles.
    void append(const std::string &utf8)
    {
        size_t line_end = utf8.rfind('\n');
        int chars = (int)g_utf8_strlen(utf8.c_str(), (gssize)utf8.size());
        if (line_end != std::string::npos) {
            line_runs_ = 0;
            line_chars_ = (int)g_utf8_strlen(utf8.c_str() + line_end + 1, -1);
        } else {
            line_chars_ += chars;
        }
        text_ += utf8;
        length_ += chars;
    }

    // utf8 without the marks beyond MAX_MARKS_IN_A_ROW (counting on from earlier text).
    std::string limit_marks(const std::string &utf8)
    {
        std::string kept;
        kept.reserve(utf8.size());
        for (const char *c = utf8.c_str(); *c; c = g_utf8_next_char(c)) {
            gunichar u = g_utf8_get_char(c);
            GUnicodeType type = g_unichar_type(u);
            bool mark = type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK ||
                        type == G_UNICODE_ENCLOSING_MARK || u == 0x200c || u == 0x200d;
            marks_in_row_ = mark ? marks_in_row_ + 1 : 0;
            if (marks_in_row_ <= MAX_MARKS_IN_A_ROW)
                kept.append(c, (size_t)(g_utf8_next_char(c) - c));
        }
        return kept;
    }

    // Whether u begins a run of another script than the letters before it (and if so, takes
    // it as the script of the run).
    bool begins_script_run(gunichar u, bool take)
    {
        GUnicodeScript script = g_unichar_get_script(u);
        if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED ||
            script == G_UNICODE_SCRIPT_UNKNOWN || script == script_)
            return false;
        bool begins = script_ != G_UNICODE_SCRIPT_INVALID_CODE;
        if (take || !begins)
            script_ = script;
        return begins;
    }

    // Text with the styles open at this point, cut into lines of at most MAX_LINE_CHARS and
    // MAX_RUNS_PER_LINE runs (styled runs, links, changes of script), and stopped at
    // MAX_PAGE_CHARS or MAX_PAGE_RUNS.
    void insert(const std::string &text)
    {
        std::string utf8 = limit_marks(text);
        const char *piece = utf8.c_str(), *end = piece + utf8.size();
        while (piece < end && !cut_) {
            if (length_ >= MAX_PAGE_CHARS || page_runs_ >= MAX_PAGE_RUNS) {
                cut_ = true;
                return;
            }
            if (line_chars_ >= MAX_LINE_CHARS || line_runs_ >= MAX_RUNS_PER_LINE)
                append("\n");
            long room = MIN(MAX_LINE_CHARS - line_chars_, MAX_PAGE_CHARS - length_);
            const char *stop = piece;
            for (long n = 0; n < room && stop < end; n++) {
                gunichar u = g_utf8_get_char(stop);
                bool full = line_runs_ >= MAX_RUNS_PER_LINE || page_runs_ >= MAX_PAGE_RUNS;
                if (begins_script_run(u, !full || stop == piece)) {
                    // The new run goes on in the next line (or the page ends before it).
                    if (full && stop > piece)
                        break;
                    line_runs_++;
                    page_runs_++;
                }
                stop = g_utf8_next_char(stop);
            }
            insert_piece(std::string(piece, (size_t)(stop - piece)));
            piece = stop;
        }
    }

    void insert_piece(const std::string &utf8)
    {
        int start = length_;
        append(utf8);
        unsigned style = heading1_ ? H1 : heading2_ ? H2 : heading3_ ? H3 : 0;
        if (bold_)
            style |= BOLD;
        if (italic_)
            style |= ITALIC;
        style |= (unsigned)MIN(lists_.size(), (size_t)MAX_LIST_DEPTH) << LIST_SHIFT;
        if (style) {
            if (!spans_.empty() && spans_.back().end == start && spans_.back().style == style) {
                spans_.back().end = length_;
            } else {
                spans_.push_back({start, length_, style});
                line_runs_++;
                page_runs_++;
            }
        }
        if (link_ != NO_LINK) {
            std::vector<LinkSpan> &spans = links_.spans;
            if (!spans.empty() && spans.back().end == start && spans.back().target == link_) {
                spans.back().end = length_;
            } else {
                spans.push_back({start, length_, link_});
                line_runs_++;
                page_runs_++;
            }
        }
    }

    std::string text_;
    int length_ = 0;    // of text_, in characters
    int line_runs_ = 0;  // styled runs since the last line end
    int line_chars_ = 0; // characters since the last line end
    int list_items_ = 0;
    int page_runs_ = 0;    // styled runs, links and changes of script on the page
    int marks_in_row_ = 0; // combining marks just before this point
    GUnicodeScript script_ = G_UNICODE_SCRIPT_INVALID_CODE; // of the last letter
    bool cut_ = false; // a limit was reached: the rest of the page is left out
    std::vector<StyleSpan> spans_;
    LinkSpans links_;
    int skip_depth_ = 0, heading1_ = 0, heading2_ = 0, heading3_ = 0, bold_ = 0, italic_ = 0;
    std::vector<ListLevel> lists_;
    static const size_t NO_LINK = SIZE_MAX;
    size_t link_ = NO_LINK; // the target of the link open at this point
    bool at_line_start_ = true;
    bool pending_blank_ = false;
};

} // namespace

void render_html(GtkTextBuffer *buffer, const std::string &html, bool cut)
{
    create_style_tags(buffer);
    Renderer renderer;
    renderer.run(html);
    if (cut)
        renderer.mark_cut();
    renderer.fill(buffer);
}
