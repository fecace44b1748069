/*
 * Tests the help viewer from its parts up to the whole program. Link resolution, sitemap parsing,
 * text conversion and attribute lookup run without a display. HTML rendering into a GtkTextBuffer,
 * the viewer window and the spawned hh program call REQUIRE_DISPLAY first. Rendering tests read
 * the buffer back through buffer_text and tagged_text, which find styles by the tag names
 * html_style_tag hands out, and through link_at, which gives a link's target at an iterator.
 * Window tests build a ViewerWindow on the staged help files, drive it by GTK calls or simulated
 * clicks, and pump events until it reacts. They destroy the window before calling
 * viewer_window_free.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <libintl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "helpviewer/chm_file.h"
#include "helpviewer/html_render.h"
#include "helpviewer/viewer_window.h"
#include "platform/x11_windows.h"
#include "tests/shell/gui_support.h"

namespace
{

// The folder that holds the hh program and the compiled help files these tests open, built from a
// compile-time definition; every file-based test depends on a staged build.
const std::string STAGE_BIN = GARDORA_STAGE_DIR "/bin";

// Each case pairs a page path and a link as written on it with the object name expected. The
// fragment is dropped, a bare fragment stays on the page, and '.' and '..' fold against the page's
// folder. An absolute target is kept, and '..' above the root stops there: /page.htm +
// ../../up.htm gives /up.htm.
TEST(HelpLinks, ResolveAgainstThePageFolder)
{
    struct Case {
        const char *page, *target, *resolved;
    } cases[] = {
        {"/index.htm", "works.htm", "/works.htm"},   {"/index.htm", "works.htm#soil", "/works.htm"},
        {"/index.htm", "#top", "/index.htm"},        {"/a/b/page.htm", "../c.htm", "/a/c.htm"},
        {"/a/page.htm", "./x/../y.htm", "/a/y.htm"}, {"/a/page.htm", "/root.htm", "/root.htm"},
        {"/page.htm", "../../up.htm", "/up.htm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolve_link(c.page, c.target), c.resolved) << c.page << " + " << c.target;
}

// The sitemap mixes the case of tag and attribute names, quote styles and entities. The expected
// entries show that each nested UL adds one to the depth and that Local gains a leading slash. An
// entry without Local keeps an empty local, and &amp; in a name is decoded.
TEST(HelpContents, ListNestingGivesTheDepth)
{
    const char *sitemap =
        "<HTML><BODY><UL>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Start &amp; more\">"
        "<param name=\"Local\" value=\"index.htm\"></OBJECT>"
        "<UL><LI><OBJECT type=\"text/sitemap\"><PARAM NAME=\"name\" VALUE='Soil'>"
        "<param name=\"Local\" value=\"pages/soil.htm\"></OBJECT>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Heading only\">"
        "</OBJECT></UL>"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Last\">"
        "<param name=\"Local\" value=\"last.htm\"></OBJECT></UL></BODY></HTML>";
    std::vector<TocEntry> toc = parse_contents(sitemap);
    struct Expected {
        int depth;
        const char *name, *local;
    } expected[] = {{0, "Start & more", "/index.htm"},
                    {1, "Soil", "/pages/soil.htm"},
                    {1, "Heading only", ""},
                    {0, "Last", "/last.htm"}};
    // Exactly four entries: the nested ones must be neither lost nor repeated when their UL
    // closes.
    ASSERT_EQ(toc.size(), 4u);
    for (size_t i = 0; i < toc.size(); i++) {
        EXPECT_EQ(toc[i].depth, expected[i].depth) << i;
        EXPECT_EQ(toc[i].name, expected[i].name) << i;
        EXPECT_EQ(toc[i].local, expected[i].local) << i;
    }
}

// Names beyond what a pane or a title bar could show are shortened with an ellipsis.
TEST(HelpContents, LongNamesAreShortened)
{
    // 10,000 characters go in and 500 plus an ellipsis come out, so the limit lies between the
    // two.
    std::string name(10000, 'n');
    std::vector<TocEntry> toc =
        parse_contents("<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" +
                       name + "\"><param name=\"Local\" value=\"a.htm\"></object></ul>");
    ASSERT_EQ(toc.size(), 1u);
    EXPECT_EQ(toc[0].name, std::string(500, 'n') + "\xe2\x80\xa6");
    // shorten_text counts characters, not bytes: the first string keeps its first two characters
    // and gains the ellipsis, while the second, already two characters long, comes back unchanged.
    EXPECT_EQ(shorten_text("\xd0\xb0\xd0\xb1\xd0\xb2", 2), "\xd0\xb0\xd0\xb1\xe2\x80\xa6");
    EXPECT_EQ(shorten_text("\xd0\xb0\xd0\xb1", 2), "\xd0\xb0\xd0\xb1");
}

TEST(HelpText, OlderRussianFilesInWindows1251BecomeUtf8)
{
    // Bytes that are not valid UTF-8 are read as Windows-1251, while text already in UTF-8 passes
    // unchanged.
    EXPECT_EQ(to_utf8("\xc3\xe0\xf0\xe4\xee\xf0\xe0"), "Гардора");
    EXPECT_EQ(to_utf8("Гардора"), "Гардора");
    // 0x98 is undefined in Windows-1251 and cannot be UTF-8 alone.
    EXPECT_EQ(to_utf8("\x98"), "\xef\xbf\xbd");
    // Each byte is judged on its own: the undefined one becomes the replacement character, while
    // the ASCII letter before it and the Windows-1251 letter after it convert as usual.
    EXPECT_EQ(to_utf8("a\x98\xe3"), "a\xef\xbf\xbd\xd0\xb3");
    // Named entities lt, gt and amp and decimal and hex numeric ones are decoded; an unknown name
    // and a bare ampersand stay as written.
    EXPECT_EQ(decode_entities("a &lt;b&gt; &amp;&#1043;&#x434; &unknown; &"),
              "a <b> &Гд &unknown; &");
}

// The whole buffer as a string; with FALSE, characters under an invisible tag are left out.
std::string buffer_text(GtkTextBuffer *buffer)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

// The text that carries tag_name, run by run, joined with "|".
std::string tagged_text(GtkTextBuffer *buffer, const char *tag_name)
{
    // The tag comes from the renderer's own name mapping, so tests name styles as "bold" or "h1"
    // rather than holding GTK tag objects.
    GtkTextTag *tag = html_style_tag(buffer, tag_name);
    std::string runs;
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buffer, &at);
    while (!gtk_text_iter_is_end(&at)) {
        // A run starts where the tag toggles on; a tag already on at the buffer start has no
        // toggle there to find, hence the second test.
        if (gtk_text_iter_begins_tag(&at, tag) ||
            (gtk_text_iter_is_start(&at) && gtk_text_iter_has_tag(&at, tag))) {
            GtkTextIter end = at;
            // Moves to where the tag toggles off; a run that reaches the buffer's end stops at the
            // end, which ends the loop.
            gtk_text_iter_forward_to_tag_toggle(&end, tag);
            char *run = gtk_text_iter_get_text(&at, &end);
            // Runs are separated by "|" so that adjacent runs stay countable, e.g. "red|green" for
            // two bold words.
            runs += (runs.empty() ? "" : "|") + std::string(run);
            g_free(run);
            at = end;
        } else {
            gtk_text_iter_forward_char(&at);
        }
    }
    return runs;
}

// Each case gives HTML, the whole text expected, a style name and the text carrying that style.
// Head and style content vanish, and whitespace runs collapse to one space. Block ends become
// blank lines, and b and strong both map to "bold". List items get a bullet or their number, br
// gives a newline, and comments vanish with the markup inside them.
TEST(HelpPage, HtmlBecomesStyledText)
{
    REQUIRE_DISPLAY();
    struct Case {
        const char *html;
        const char *text;
        const char *tag;
        const char *tagged;
    } cases[] = {
        {"<html><head><title>T</title><style>p{}</style></head><body>\n<h1>Sowing</h1>\n"
         "<p>First   line\nwraps.</p><p>Second.</p></body></html>",
         "Sowing\n\nFirst line wraps.\n\nSecond.", "h1", "Sowing"},
        {"<p>Use <b>red</b> and <strong>green</strong>.</p>", "Use red and green.", "bold",
         "red|green"},
        {"<ul><li>One</li><li>Two</li></ul><ol><li>A<li>B</ol>",
         "\xe2\x80\xa2 One\n\xe2\x80\xa2 Two\n\n1. A\n2. B", "list1",
         "\xe2\x80\xa2 One|\xe2\x80\xa2 Two|1. A|2. B"},
        {"<p>a<br>b <!-- hidden <b>x</b> --> c &amp; d</p>", "a\nb c & d", "bold", ""},
        {"<h2>Key</h2><p>x</p><h3>Sub</h3>", "Key\n\nx\n\nSub", "h3", "Sub"},
        // A byte that is neither UTF-8 nor Windows-1251 shows as a replacement character.
        {"<p>a\x98<b>b</b></p>",
         "a\xef\xbf\xbd"
         "b",
         "bold", "b"},
    };
    for (const Case &c : cases) {
        // A fresh buffer for each case, so that no text or tag of the case before leaks in.
        GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
        render_html(buffer, c.html);
        EXPECT_EQ(buffer_text(buffer), c.text) << c.html;
        EXPECT_EQ(tagged_text(buffer, c.tag), c.tagged) << c.html;
        g_object_unref(buffer);
    }
}

TEST(HelpPage, LinksCarryTheirTarget)
{
    REQUIRE_DISPLAY();
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
    render_html(buffer, "<p>See <a href=\"works.htm#x\">the works</a> now.</p>");
    std::string text = buffer_text(buffer);
    struct Case {
        const char *word;
        const char *href;
    } cases[] = {
        {"See", NULL}, {"the works", "works.htm#x"}, {"works", "works.htm#x"}, {"now", NULL}};
    // Each word is found by byte offset and turned into a character offset, since buffer iterators
    // count characters. A word inside the link ("works") must carry the href just as the link's
    // first word does.
    for (const Case &c : cases) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(
            buffer, &at,
            (gint)g_utf8_pointer_to_offset(text.c_str(), text.c_str() + text.find(c.word)));
        const char *href = link_at(&at);
        if (c.href)
            EXPECT_STREQ(href, c.href) << c.word;
        else
            EXPECT_EQ(href, nullptr) << c.word;
    }
    // A second page drops the first page's links.
    render_html(buffer, "<p>plain</p>");
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    EXPECT_EQ(link_at(&start), nullptr);
    g_object_unref(buffer);
}

// A paragraph with very many styled runs goes on in new lines (so that it renders in linear
// time) but keeps every word, every style and every link.
TEST(HelpPage, VeryLongParagraphKeepsItsTextStylesAndLinks)
{
    REQUIRE_DISPLAY();
    // 500 bold words and 500 links make 1,000 styled runs in one paragraph, which must come out on
    // more than one line.
    const int runs = 500;
    std::string html = "<p>";
    std::string words;
    for (int i = 0; i < runs; i++) {
        html += "<b>b" + std::to_string(i) + "</b> <a href=\"p" + std::to_string(i) + ".htm\">l" +
                std::to_string(i) + "</a> ";
        // Every expected word is followed by a space; the rendered text has no trailing space, so
        // one is added before comparing.
        words += "b" + std::to_string(i) + " l" + std::to_string(i) + " ";
    }
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
    render_html(buffer, html);
    std::string text = buffer_text(buffer);
    std::string flattened = text;
    // Newlines the renderer inserts take the place of spaces, so turning them back into spaces
    // must give the original word sequence.
    std::replace(flattened.begin(), flattened.end(), '\n', ' ');
    EXPECT_EQ(flattened + " ", words);
    EXPECT_GT(gtk_text_buffer_get_line_count(buffer), 1);
    std::string bold = tagged_text(buffer, "bold");
    // 499 separators mean 500 separate bold runs: none merged across an inserted line break.
    EXPECT_EQ(std::count(bold.begin(), bold.end(), '|'), runs - 1);
    // First, middle and last link, each found with its surrounding spaces so that l1 cannot match
    // inside l10; the +1 below skips the leading space and lands on the l.
    for (int i : {0, runs / 2, runs - 1}) {
        std::string word = " l" + std::to_string(i) + " ";
        size_t at = (flattened + " ").find(word);
        ASSERT_NE(at, std::string::npos) << word;
        GtkTextIter position;
        gtk_text_buffer_get_iter_at_offset(
            buffer, &position, (gint)g_utf8_pointer_to_offset(text.c_str(), text.c_str() + at + 1));
        EXPECT_STREQ(link_at(&position), ("p" + std::to_string(i) + ".htm").c_str()) << i;
    }
    g_object_unref(buffer);
}

// piece concatenated count times, reserved up front because the tests build strings of several
// megabytes.
std::string repeated(const std::string &piece, size_t count)
{
    std::string result;
    result.reserve(piece.size() * count);
    for (size_t i = 0; i < count; i++)
        result += piece;
    return result;
}

// True when text ends with the note the renderer appends to a page it cuts.
bool ends_with_cut_note(const std::string &text)
{
    const std::string note = html_page_cut_note();
    return text.size() >= note.size() &&
           text.compare(text.size() - note.size(), note.size(), note) == 0;
}

// Styled runs and links with nothing between them: every character keeps its style or its
// link although the lines are cut. A page shows at most 30,000 runs: beyond them it is cut,
// and what it shows keeps its styles.
TEST(HelpPage, AdjacentStyledRunsAndLinksKeepTheirStyles)
{
    REQUIRE_DISPLAY();
    // 10,000 pairs make 20,000 runs, within the 30,000-run limit, while 200,000 pairs make 400,000
    // and must be cut.
    for (int pairs : {10000, 200000}) {
        bool cut = 2 * pairs > 30000;
        std::string styled = "<p>" + repeated("<b>a</b><i>b</i>", (size_t)pairs);
        GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
        render_html(buffer, styled);
        std::string text = buffer_text(buffer);
        EXPECT_EQ(ends_with_cut_note(text), cut) << pairs;
        // For a cut page, the shown part is everything before the blank line that precedes the
        // note.
        std::string shown =
            cut ? text.substr(0, text.find("\n\n" + std::string(html_page_cut_note()))) : text;
        std::string flattened;
        for (char c : shown)
            if (c != '\n')
                flattened += c;
        // One letter per run, so a cut page must still show close to its 30,000 runs' letters; the
        // exact count is left open.
        if (cut)
            EXPECT_GE(flattened.size(), 29000u);
        else
            EXPECT_EQ(flattened.size(), 2u * pairs);
        EXPECT_EQ(flattened.find_first_not_of("ab"), std::string::npos);
        EXPECT_GT(gtk_text_buffer_get_line_count(buffer), 1);
        GtkTextTag *bold = html_style_tag(buffer, "bold"),
                   *italic = html_style_tag(buffer, "italic");
        int checked = 0;
        // Offsets index shown as bytes and the buffer as characters; the two agree because shown
        // holds only a, b and newlines.
        for (int offset : {0, 1, 777, 12345, (int)shown.size() - 1}) {
            GtkTextIter at;
            gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
            // An offset that falls on an inserted newline carries no style and is skipped; at
            // least four of the five must land on letters.
            if (shown[offset] == '\n')
                continue;
            // Letters alternate a (bold) and b (italic) whatever breaks were inserted, so the
            // letter decides which tag a character must have and which it must lack.
            bool is_a = shown[offset] == 'a';
            EXPECT_EQ(gtk_text_iter_has_tag(&at, bold), is_a) << offset;
            EXPECT_EQ(gtk_text_iter_has_tag(&at, italic), !is_a) << offset;
            checked++;
        }
        EXPECT_GE(checked, 4);
        g_object_unref(buffer);
    }

    // 20,000 one-letter links back to back: each x must still resolve to its own target, with no
    // link merged or shifted at an inserted line break.
    const int links = 20000;
    std::string linked = "<p>";
    for (int i = 0; i < links; i++)
        linked += "<a href=\"p" + std::to_string(i) + ".htm\">x</a>";
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
    render_html(buffer, linked);
    std::string text = buffer_text(buffer);
    // The n-th x links to page n.
    int seen = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != 'x')
            continue;
        if (seen == 0 || seen == 4321 || seen == links - 1) {
            GtkTextIter at;
            // Byte index i equals the character offset because this text is ASCII.
            gtk_text_buffer_get_iter_at_offset(buffer, &at, (gint)i);
            EXPECT_STREQ(link_at(&at), ("p" + std::to_string(seen) + ".htm").c_str()) << seen;
        }
        seen++;
    }
    // Every link's x is present, none lost where a line was cut.
    EXPECT_EQ(seen, links);
    g_object_unref(buffer);
}

// Pages beyond what one page may show end with the note, and no line is endless; pages
// within the limits are whole.
TEST(HelpPage, HugePagesAreCutWithANote)
{
    REQUIRE_DISPLAY();
    const std::string note = html_page_cut_note();
    // Each shape is a different way to make a page huge: one long word, an entity storm, many list
    // items or many words. The last two stay within the limits and must come back whole.
    struct Case {
        const char *shape;
        std::string html;
        bool cut;
        const char *first; // what the page begins with
    } cases[] = {
        {"a word of 10 MB", "<p>" + std::string(10 << 20, 'w') + "</p>", true, "www"},
        {"an entity storm", "<p>" + repeated("&amp;&#1055;", 2000000) + "</p>", true,
         "&\xd0\x9f&"},
        {"two million list items", "<ul>" + repeated("<li>i", 2000000) + "</ul>", true,
         "\xe2\x80\xa2 i\n"},
        {"blanks between two million words", repeated("w ", 2000000), true, "w w"},
        {"a long word within the limits", "<p>" + std::string(5000, 'w') + "</p>", false, "www"},
        {"ten thousand list items", "<ol>" + repeated("<li>i", 10000) + "</ol>", false, "1. i\n"},
    };
    for (const Case &c : cases) {
        GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
        render_html(buffer, c.html);
        std::string text = buffer_text(buffer);
        // However much is cut, the page must begin as it would uncut.
        EXPECT_EQ(text.compare(0, strlen(c.first), c.first), 0) << c.shape;
        bool has_note = text.size() >= note.size() &&
                        text.compare(text.size() - note.size(), note.size(), note) == 0;
        EXPECT_EQ(has_note, c.cut) << c.shape;
        // At most a million characters, plus 200 of slack for the note and the blank line before
        // it.
        EXPECT_LE(g_utf8_strlen(text.c_str(), -1), 1000000 + 200) << c.shape;
        size_t longest = 0, start = 0;
        // The longest line in characters, split at newlines; end == size closes the last line,
        // which has no newline after it.
        for (size_t end = 0; end <= text.size(); end++) {
            if (end == text.size() || text[end] == '\n') {
                longest = std::max(longest, (size_t)g_utf8_strlen(text.c_str() + start,
                                                                   (gssize)(end - start)));
                start = end + 1;
            }
        }
        // No line is longer than 2,000 characters, so even the 10 MB word must be broken.
        EXPECT_LE(longest, 2000u) << c.shape;
        if (c.cut) {
            GtkTextIter last;
            gtk_text_buffer_get_end_iter(buffer, &last);
            gtk_text_iter_backward_char(&last);
            // The note is italic: the buffer's last character carries the italic tag.
            EXPECT_TRUE(gtk_text_iter_has_tag(&last, html_style_tag(buffer, "italic")))
                << c.shape;
        }
        g_object_unref(buffer);
    }
    // The start of a longer page, as the viewer reads it, ends with the note too.
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);
    // The third argument marks the HTML as only the start of a longer page, so this short text
    // still gets the note.
    render_html(buffer, "<p>start of a long page", true);
    EXPECT_EQ(buffer_text(buffer), "start of a long page\n\n" + note);
    g_object_unref(buffer);
}

TEST(HelpFile, ReadsAtMostWhatItIsAskedFor)
{
    HelpFile help;
    ASSERT_TRUE(help_file_open(&help, STAGE_BIN + "/Gardora.chm"));
    std::string whole, start;
    // cut starts true, so the first read has to clear it.
    bool cut = true;
    // UINT64_MAX asks for the whole object, and cut false says nothing was left out.
    ASSERT_TRUE(help_file_read(&help, help.default_page, &whole, UINT64_MAX, &cut));
    EXPECT_FALSE(cut);
    ASSERT_GT(whole.size(), 100u);
    // A limit of 100 gives exactly the first 100 bytes and reports the rest as cut.
    ASSERT_TRUE(help_file_read(&help, help.default_page, &start, 100, &cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(start, whole.substr(0, 100));
    help_file_close(&help);
}

// Buffers as large as chmlib's decoding buffers start zeroed once the viewer asked for it,
// even where the same memory held other bytes before.
TEST(HelpFile, NewBuffersStartZeroed)
{
    // Must come before the allocations the loop checks.
    help_file_zero_new_buffers();
    // Three sizes, three rounds each, so that a fresh block may be the very one just filled with
    // 0xab and freed.
    for (size_t size : {(size_t)32768, (size_t)65536, (size_t)100000}) {
        for (int round = 0; round < 3; round++) {
            unsigned char *dirty = (unsigned char *)malloc(size);
            ASSERT_NE(dirty, nullptr);
            memset(dirty, 0xab, size);
            // Keep the compiler from dropping the fill of memory it sees freed.
            volatile unsigned char sink = dirty[size / 2];
            (void)sink;
            free(dirty);
            unsigned char *fresh = (unsigned char *)malloc(size);
            ASSERT_NE(fresh, nullptr);
            size_t nonzero = 0;
            for (size_t i = 0; i < size; i++)
                nonzero += fresh[i] != 0;
            // Any 0xab byte left over from the freed block would count here.
            EXPECT_EQ(nonzero, 0u) << size;
            free(fresh);
        }
    }
}

// What makes Pango slow beyond the number of characters is bounded: marks piling on one
// letter (at most 30 in a row are kept), changes of script (a new line after 50, like styled
// runs) and runs on a page (cut with the note after 30,000).
TEST(HelpPage, LayoutCostIsBounded)
{
    REQUIRE_DISPLAY();
    const std::string acute = "\xcc\x81", alef = "\xd7\x90";
    GtkTextBuffer *buffer = gtk_text_buffer_new(NULL);

    // The 100 marks after a are kept to 30; the 3 after b, a new letter, start a new row and stay.
    render_html(buffer, "<p>a" + repeated(acute, 100) + "b" + repeated(acute, 3) + " c");
    EXPECT_EQ(buffer_text(buffer), "a" + repeated(acute, 30) + "b" + repeated(acute, 3) + " c");
    // Marks split by markup still count as one row.
    render_html(buffer, "<p>a" + repeated(acute, 20) + "<b>" + repeated(acute, 20) + "</b>");
    // 20 marks outside the bold and 20 inside make one row of 40, kept to 30.
    EXPECT_EQ(buffer_text(buffer), "a" + repeated(acute, 30));

    // Each pair is a Hebrew letter then a Latin one, so the script changes at every character:
    // 2,000 changes in all.
    render_html(buffer, "<p>" + repeated(alef + "a", 1000));
    std::string text = buffer_text(buffer);
    std::string flattened;
    size_t longest = 0, line = 0;
    for (char c : text) {
        if (c == '\n') {
            longest = std::max(longest, line);
            line = 0;
            continue;
        }
        flattened += c;
        // Counts characters, not bytes: a byte of the form 10xxxxxx continues the character before
        // it.
        line += ((unsigned char)c & 0xc0) != 0x80;
    }
    EXPECT_EQ(flattened, repeated(alef + "a", 1000));
    // The last line has no newline after it, so its count joins the comparison here.
    EXPECT_LE(std::max(longest, line), 51u);

    // 100,000 pairs, 200,000 characters of alternating script, and the page must end with the cut
    // note.
    render_html(buffer, "<p>" + repeated(alef + "a", 100000));
    EXPECT_TRUE(ends_with_cut_note(buffer_text(buffer)));
    g_object_unref(buffer);
}

// A name matches only as a whole attribute name, in any case, with optional spaces around '='.
// data-href, hreflang or a name inside another value do not match. Unquoted values end at
// whitespace and values are entity-decoded. A name without a value gives "", and an unclosed quote
// runs to the end.
TEST(HelpPage, AttributesAreFoundByTheirWholeName)
{
    struct Case {
        const char *tag;
        const char *name;
        const char *value;
    } cases[] = {
        {"a href=\"works.htm\"", "href", "works.htm"},
        {"a HREF='works.htm'", "href", "works.htm"},
        {"a href = \"works.htm\"", "href", "works.htm"},
        {"a\thref=\n works.htm title=x", "href", "works.htm"},
        {"a data-href=\"evil.htm\"", "href", ""},
        {"a data-href=\"evil.htm\" href=\"good.htm\"", "href", "good.htm"},
        {"a title=\"href=evil.htm\" href=good.htm", "href", "good.htm"},
        {"a hreflang=en href=x.htm", "href", "x.htm"},
        {"a href=\"a&amp;b.htm\"", "href", "a&b.htm"},
        {"param name=\"Local\" value=\"p.htm\"", "value", "p.htm"},
        {"param name = Name value = \"Sowing\"", "name", "Name"},
        {"a href", "href", ""},
        {"a href=\"unclosed", "href", "unclosed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(html_attribute(c.tag, c.name), c.value) << c.tag;
}

// Children of parent, or the top-level rows when parent is NULL.
int row_count(GtkTreeModel *model, GtkTreeIter *parent)
{
    return gtk_tree_model_iter_n_children(model, parent);
}

// The name column (column 0) of the selected contents row, or "" when no row is selected.
std::string selected_row_name(ViewerWindow *viewer)
{
    GtkTreeModel *model = NULL;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(viewer->contents_view)), &model, &row))
        return "";
    char *name = NULL;
    gtk_tree_model_get(model, &row, 0, &name, -1);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

TEST(HelpViewer, OpensTheCompiledHelpFileAskedForInLowerCase)
{
    REQUIRE_DISPLAY();
    struct Case {
        const char *asked;
        const char *title;
        const char *first_words;
        const char *contents_child;
    } cases[] = {
        {"gardora.chm", "Gardora Help", "Gardora, the gardener's moon calendar\n\n",
         "The month view and its colours"},
        {"gardora_ru.chm", "Справка Гардоры", "Гардора, лунный календарь садовода\n\n",
         "Календарь месяца и его цвета"},
    };
    for (const Case &c : cases) {
        // The name asked for is lower case; other tests open these same files by names with
        // capitals.
        ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/" + c.asked);
        ASSERT_TRUE(viewer->opened) << c.asked;
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(viewer->window)), c.title);
        EXPECT_EQ(viewer->current_page, "/index.htm");
        std::string text = viewer_page_text(viewer);
        EXPECT_EQ(text.substr(0, strlen(c.first_words)), c.first_words) << c.asked;
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view));
        std::string heading = c.first_words;
        // The h1 run must be the page text's first line, up to its first newline.
        EXPECT_EQ(tagged_text(buffer, "h1"), heading.substr(0, heading.find('\n')));

        GtkTreeModel *model = GTK_TREE_MODEL(viewer->contents_store);
        // One top-level entry with five children, the first of them titled as the case says.
        ASSERT_EQ(row_count(model, NULL), 1);
        GtkTreeIter top, child;
        ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &top));
        EXPECT_EQ(row_count(model, &top), 5);
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &child, &top, 0));
        char *name = NULL;
        gtk_tree_model_get(model, &child, 0, &name, -1);
        EXPECT_STREQ(name, c.contents_child);
        g_free(name);
        gtk_widget_destroy(viewer->window);
        viewer_window_free(viewer);
    }
}

// What the help says must hold for the program it describes, in both languages.
TEST(HelpFiles, SayWhatTheProgramDoes)
{
    struct Case {
        const char *file, *page, *says, *not_says;
    } cases[] = {
        {"Gardora.chm", "/plants.htm", "box below the list", "box above the list"},
        {"Gardora_ru.chm", "/plants.htm", "Поле под списком", "Поле над списком"},
        // Mid-month, so that the month is May in every time zone: 2024-05-15 12:00 UTC.
        {"Gardora.chm", "/settings.htm", "cur_plant_date=1715774400", "1714521600"},
        {"Gardora_ru.chm", "/settings.htm", "cur_plant_date=1715774400", "1714521600"},
        {"Gardora.chm", "/settings.htm", "gardora.ini.bad.1", "old text as"},
        {"Gardora_ru.chm", "/settings.htm", "gardora.ini.bad.1", "старый текст как"},
        {"Gardora_ru.chm", "/works.htm", "рыхление почвы", "рыхление сорняков"},
        // The location dialog under its menu item's own name, and how the lunar day is counted.
        {"Gardora.chm", "/location.htm", "<b>Garden location…</b>", "Location…"},
        {"Gardora_ru.chm", "/location.htm", "<b>Место сада…</b>", "Местоположение"},
        {"Gardora.chm", "/location.htm", "lunar day 1 begins at the moment of the new moon",
         "from sunrise"},
        {"Gardora_ru.chm", "/location.htm", "1-й лунный день начинается в момент новолуния",
         "от восхода Солнца"},
        // South of the equator the half discs are mirrored.
        {"Gardora.chm", "/moon.htm", "mirrors the half discs",
         "drawn as it is seen from the northern hemisphere."},
        {"Gardora_ru.chm", "/moon.htm", "зеркально: у растущей Луны светлая левая половина",
         "как её видно из северного полушария."},
    };
    // Entities are decoded first so that phrases written with entities in the HTML still match;
    // each page must contain says and must not contain not_says.
    for (const Case &c : cases) {
        HelpFile help;
        ASSERT_TRUE(help_file_open(&help, STAGE_BIN + "/" + c.file)) << c.file;
        std::string page;
        EXPECT_TRUE(help_file_read(&help, c.page, &page)) << c.file << c.page;
        std::string text = decode_entities(page);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.file << c.page << ": " << c.says;
        EXPECT_EQ(text.find(c.not_says), std::string::npos)
            << c.file << c.page << ": " << c.not_says;
        help_file_close(&help);
    }
}

TEST(HelpViewer, WindowClassIsHHParent)
{
    REQUIRE_DISPLAY();
    ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/Gardora.chm");
    gtk_widget_show(viewer->window);
    // Lets the window map, so that it has an X window to inspect.
    pump_events(50);
    Window xid = GDK_WINDOW_XID(viewer->window->window);
    EXPECT_TRUE(window_has_class(gdk_x11_get_default_xdisplay(), xid, "HH Parent"));
    // Found by its class written in lower case as well, so the lookup is expected to ignore case.
    EXPECT_EQ(find_window_of_process(gdk_x11_get_default_xdisplay(), "hh parent", getpid()), xid);
    gtk_widget_destroy(viewer->window);
    viewer_window_free(viewer);
}

// The contents pane shows its titles whole: it is as wide as the longest of them, within a
// limit, in both help files.
TEST(HelpViewer, ContentsPaneFitsItsLongestTitle)
{
    REQUIRE_DISPLAY();
    for (const char *file : {"/Gardora.chm", "/Gardora_ru.chm"}) {
        ViewerWindow *viewer = viewer_window_new(STAGE_BIN + file);
        gtk_widget_show(viewer->window);
        pump_events(50);
        GtkRequisition titles;
        gtk_widget_size_request(viewer->contents_view, &titles);
        GtkAllocation pane;
        gtk_widget_get_allocation(gtk_widget_get_parent(viewer->contents_view), &pane);
        // Titles wider than 300 pixels need not fit; narrower ones must fit inside the pane.
        if (titles.width <= 300) {
            EXPECT_GE(pane.width, titles.width) << file << ": a title is cut";
        }
        // The pane stays within 340 plus 8 pixels whatever its titles.
        EXPECT_LE(pane.width, 340 + 8) << file;
        gtk_widget_destroy(viewer->window);
        viewer_window_free(viewer);
    }
}

TEST(HelpViewer, ClickOnALinkAndOnTheContentsOpensThePage)
{
    REQUIRE_DISPLAY();
    ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/Gardora.chm");
    gtk_widget_show(viewer->window);
    pump_events(100);
    GtkTextView *view = GTK_TEXT_VIEW(viewer->page_view);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(view);
    GtkTextIter begin, start, end;
    gtk_text_buffer_get_start_iter(buffer, &begin);
    // Finds the link text on the start page; three characters in puts the click inside the link
    // rather than on its edge.
    ASSERT_TRUE(gtk_text_iter_forward_search(&begin, "Garden works", (GtkTextSearchFlags)0, &start,
                                             &end, NULL));
    gtk_text_iter_forward_chars(&start, 3);
    GdkRectangle box;
    gtk_text_view_get_iter_location(view, &start, &box);
    gtk_text_view_scroll_to_iter(view, &start, 0, FALSE, 0, 0);
    pump_events(50);
    int x = 0, y = 0;
    // Buffer coordinates do not change on scrolling, so the box taken before scrolling converts
    // correctly after it, 2 pixels in and at mid height.
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_TEXT, box.x + 2,
                                          box.y + box.height / 2, &x, &y);
    GdkWindow *text_window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
    // A press and a release at the same place make the click the viewer follows.
    gdk_test_simulate_button(text_window, x, y, 1, (GdkModifierType)0, GDK_BUTTON_PRESS);
    gdk_test_simulate_button(text_window, x, y, 1, (GdkModifierType)0, GDK_BUTTON_RELEASE);
    // The page changes only after the events are handled, so the loop pumps until it does or the
    // wait runs out.
    ASSERT_TRUE(pump_until([&] { return viewer->current_page == "/works.htm"; }, 2000))
        << "still on " << viewer->current_page;
    EXPECT_EQ(viewer_page_text(viewer).substr(0, 13), "Garden works\n");
    // Opening a page by a link also selects its row in the contents.
    EXPECT_EQ(selected_row_name(viewer), "Garden works");

    // Choosing a row of the contents opens its page.
    GtkTreePath *path = gtk_tree_path_new_from_string("0:4");
    // Path 0:4 is the top entry's fifth child; setting the cursor opens its page at once, with no
    // events pumped.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(viewer->contents_view), path, NULL, FALSE);
    gtk_tree_path_free(path);
    EXPECT_EQ(viewer->current_page, "/settings.htm");
    EXPECT_NE(viewer_page_text(viewer).find("cur_plant_date=1715774400"), std::string::npos);
    gtk_widget_destroy(viewer->window);
    viewer_window_free(viewer);
}

// Web and mail addresses open at once; any other scheme only after a question that shows the
// whole address; an address that begins with '-' never reaches the opener.
TEST(HelpViewer, OutsideAddressesOtherThanWebAndMailAreAskedFirst)
{
    REQUIRE_DISPLAY();
    // opener.wait_for(n) is read below for the addresses that reached the opener, oldest first.
    FakeDesktopOpener opener;
    ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/Gardora.chm");
    gtk_widget_show(viewer->window);
    pump_events(50);
    // Long addresses are shown by their start and end, and their length; one that a program's
    // argument cannot hold (128 KB) is refused with a message, which the user closes.
    const std::string long_file = "file:///" + std::string(3 << 20, 'f') + "/end.desktop";
    const std::string long_web = "http://a.example/" + std::string(512 << 10, 'w') + "?end";
    const std::string web_100k = "http://a.example/" + std::string(100 << 10, 'w');
    const std::string share_1k = "smb://host/" + std::string(1000, 's') + "/last";
    // How the question shows a long address: its first 80 and last 40 bytes around an ellipsis,
    // then the total length.
    auto shortened = [](const std::string &href) {
        return href.substr(0, 80) + "\xe2\x80\xa6" + href.substr(href.size() - 40) + "\n(" +
               std::to_string(href.size()) + " characters in all)";
    };
    struct Case {
        std::string href;
        int answer;         // the answer to the question; 0 when none may be asked
        const char *opened; // what reaches the opener, NULL for nothing (else the address)
        std::string shown;  // the address as the question shows it
    } cases[] = {
        {"https://www.gardora.example/a", 0, "", ""},
        {"HTTP://www.gardora.example/b", 0, "", ""},
        {"mailto:support@gardora.example", 0, "", ""},
        {"file:///tmp/evil.desktop", GTK_RESPONSE_NO, NULL, "file:///tmp/evil.desktop"},
        {"smb://host/share", GTK_RESPONSE_NO, NULL, "smb://host/share"},
        {"smb://host/share/ok", GTK_RESPONSE_YES, "", "smb://host/share/ok"},
        {"--help://x", 0, NULL, ""},
        {"-x mailto:a@b", 0, NULL, ""},
        {share_1k, GTK_RESPONSE_YES, "", shortened(share_1k)},
        {web_100k, 0, "", ""},
        {long_file, GTK_RESPONSE_CLOSE, NULL, shortened(long_file)},
        {long_web, GTK_RESPONSE_CLOSE, NULL, shortened(long_web)},
    };
    // expected counts the addresses that should have reached the opener so far; each wait checks
    // against that running total.
    size_t expected = 0;
    for (const Case &c : cases) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view));
        // The href is escaped so that quotes or ampersands in it survive into the attribute and
        // decode back to the same address.
        char *escaped = g_markup_escape_text(c.href.c_str(), -1);
        render_html(buffer, std::string("<p><a href=\"") + escaped + "\">go</a></p>");
        g_free(escaped);
        struct Answer {
            ViewerWindow *viewer;
            int answer;
            std::string shown;
            bool asked;
        } answer = {viewer, c.answer, "", false};
        // Fires every 20 ms. It must do so while viewer_follow_link is still running, since the
        // source is removed right after it returns. Once the question is mapped, it records the
        // shown text and gives the case's answer.
        guint watch = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                Answer *a = (Answer *)data;
                if (!a->viewer->question || !gtk_widget_get_mapped(a->viewer->question))
                    return TRUE;
                char *secondary = NULL;
                g_object_get(a->viewer->question, "secondary-text", &secondary, NULL);
                a->shown = secondary ? secondary : "";
                g_free(secondary);
                a->asked = true;
                gtk_dialog_response(GTK_DIALOG(a->viewer->question), a->answer);
                // Stays installed until the caller removes it after viewer_follow_link returns.
                return TRUE;
            },
            &answer);
        GtkTextIter at;
        gtk_text_buffer_get_start_iter(buffer, &at);
        viewer_follow_link(viewer, &at);
        g_source_remove(watch);
        std::string what = c.href.substr(0, 60);
        // A question comes exactly when the case gives an answer: never for web and mail, for
        // addresses starting with '-', or for the 100 KB web address.
        EXPECT_EQ(answer.asked, c.answer != 0) << what;
        if (c.answer != 0) {
            EXPECT_TRUE(answer.shown == c.shown) << what << ": " << answer.shown.substr(0, 200);
        }
        // Only addresses that should reach the opener are waited for; the final link checks that
        // none of the others did.
        if (c.opened) {
            expected++;
            std::vector<std::string> opened = opener.wait_for(expected);
            ASSERT_EQ(opened.size(), expected) << what;
            EXPECT_TRUE(opened.back() == c.href) << what;
        }
    }
    // Nothing else arrives late: a last web link is the next line of the log.
    render_html(gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view)),
                "<p><a href=\"https://last.example/\">go</a></p>");
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(viewer->page_view)), &at);
    viewer_follow_link(viewer, &at);
    // Had a refused address reached the opener late, the last web link would not be entry expected
    // + 1.
    std::vector<std::string> opened = opener.wait_for(expected + 1);
    ASSERT_EQ(opened.size(), expected + 1);
    EXPECT_EQ(opened.back(), "https://last.example/");
    gtk_widget_destroy(viewer->window);
    viewer_window_free(viewer);
}

TEST(HelpViewer, MissingFileIsReportedInTheWindow)
{
    REQUIRE_DISPLAY();
    ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/absent.chm");
    EXPECT_FALSE(viewer->opened);
    // Without a file, the page pane carries the error instead.
    EXPECT_NE(viewer_page_text(viewer).find("cannot be opened"), std::string::npos);
    gtk_widget_destroy(viewer->window);
    viewer_window_free(viewer);
}

// Under a Russian locale hh speaks Russian: its own texts come from the calendar's catalog.
TEST(HelpViewerRussian, MessagesAndTitleComeFromTheCatalog)
{
    REQUIRE_DISPLAY();
    // Locale, LANGUAGE and text domain are saved here and set back at the end, so later tests run
    // in the language they started with.
    std::string saved_locale = setlocale(LC_ALL, nullptr);
    const char *language = g_getenv("LANGUAGE");
    std::string saved_language = language ? language : "";
    g_unsetenv("LANGUAGE"); // it would take precedence over the locale
    ASSERT_NE(setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
        << "the ru_RU.UTF-8 locale is missing; tools/deps.sh generates it";
    // Binds the catalog folder under the stage directory and asks for UTF-8 whatever the locale's
    // codeset.
    bindtextdomain("gardora", GARDORA_STAGE_DIR "/share/locale");
    bind_textdomain_codeset("gardora", "UTF-8");
    std::string saved_domain = textdomain(nullptr);
    textdomain("gardora");

    ViewerWindow *viewer = viewer_window_new(STAGE_BIN + "/absent.chm");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(viewer->window)), "Справка");
    EXPECT_EQ(viewer_page_text(viewer),
              "Не удаётся открыть файл справки " + STAGE_BIN + "/absent.chm.");
    gtk_widget_destroy(viewer->window);
    viewer_window_free(viewer);

    textdomain(saved_domain.c_str());
    // LANGUAGE is set back only if it was set before; otherwise it stays unset.
    if (language)
        g_setenv("LANGUAGE", saved_language.c_str(), TRUE);
    setlocale(LC_ALL, saved_locale.c_str());
}

// The title of an X window as the window manager reads it.
std::string window_title(Display *display, Window window)
{
    // _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units; a window without the property gives an
    // empty title.
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char *data = NULL;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, utf8, &type, &format, &count, &rest, &data) == Success &&
        data) {
        title.assign((const char *)data, count);
        XFree(data);
    }
    return title;
}

// The program finds the catalog beside its own folder: started under a Russian locale on a file
// it cannot open, its window is titled in Russian.
TEST(HelpViewerProgram, FindsItsCatalogAndSpeaksTheLocalesLanguage)
{
    REQUIRE_DISPLAY();
    std::string program = STAGE_BIN + "/hh";
    char *argv[] = {(char *)program.c_str(), (char *)"absent.chm", NULL};
    // The child gets this process's environment without LANGUAGE and with LC_ALL set to the
    // Russian locale.
    char **env = g_get_environ();
    env = g_environ_unsetenv(env, "LANGUAGE");
    env = g_environ_setenv(env, "LC_ALL", "ru_RU.UTF-8", TRUE);
    GPid pid = 0;
    // Started from the temporary folder, where absent.chm is not found and no catalog lies beside
    // it, so the catalog must be found from the program's own location.
    ASSERT_TRUE(g_spawn_async(g_get_tmp_dir(), argv, env, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL,
                              &pid, NULL));
    g_strfreev(env);
    Display *display = gdk_x11_get_default_xdisplay();
    Window window = None;
    pump_until([&] {
        window = find_window_of_process(display, "HH Parent", pid);
        return window != None;
    });
    ASSERT_NE(window, None);
    EXPECT_EQ(window_title(display, window), "Справка");
    // Asks the window to close; a process still running after the wait is killed, so that no
    // viewer outlives the test.
    ask_windows_to_close(display, pid);
    if (!wait_for_process_end(pid, 3000)) {
        kill(pid, SIGKILL);
        wait_for_process_end(pid, 1000);
    }
}

// The program itself, started as the calendar starts it: from its folder with the lower-case
// name; it shows its window and closes when asked to.
TEST(HelpViewerProgram, StartsWithTheHelpFileAndClosesWhenAsked)
{
    REQUIRE_DISPLAY();
    std::string program = STAGE_BIN + "/hh";
    char *argv[] = {(char *)program.c_str(), (char *)"gardora.chm", NULL};
    GPid pid = 0;
    // The working directory is the stage bin folder, so the bare lower-case name is looked up
    // there.
    ASSERT_TRUE(g_spawn_async(STAGE_BIN.c_str(), argv, NULL, G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL,
                              &pid, NULL));
    Display *display = gdk_x11_get_default_xdisplay();
    bool shown =
        pump_until([&] { return find_window_of_process(display, "HH Parent", pid) != None; });
    EXPECT_TRUE(shown);
    // Exactly one window is asked to close when one was shown, none otherwise.
    EXPECT_EQ(ask_windows_to_close(display, pid), shown ? 1 : 0);
    bool ended = wait_for_process_end(pid, 3000);
    EXPECT_TRUE(ended);
    // A process that did not end when asked is killed, so that no viewer outlives the test.
    if (!ended) {
        kill(pid, SIGKILL);
        wait_for_process_end(pid, 1000);
    }
}

} // namespace
