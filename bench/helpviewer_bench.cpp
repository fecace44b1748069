// hh with large pages: a page of 50,000 links, a paragraph of 20,000 bold and italic toggles,
// 200,000 styled runs or links with nothing between them, pages beyond what one page may show
// (a 10 MB word, an entity storm, two million list items), and a help file whose contents list 50,000 entries. Each figure is the time from asking for
// the page (or the file) to the window having drawn it (the text view lays out the rest of a
// long page afterwards, in the background); all should be well under a second.
// Needs a display: xvfb-run -a build/bench/helpviewer_bench
#include <benchmark/benchmark.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>

#include "helpviewer/html_render.h"
#include "helpviewer/viewer_window.h"

namespace
{

void pump_pending_events()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

std::string page_of_links(int count)
{
    std::string html = "<html><body><h1>Links</h1><p>";
    for (int i = 0; i < count; i++)
        html += "<a href=\"page" + std::to_string(i) + ".htm\">link " + std::to_string(i) + "</a> ";
    return html + "</p></body></html>";
}

std::string paragraph_of_toggles(int count)
{
    std::string html = "<html><body><p>";
    for (int i = 0; i < count; i++)
        html += i % 2 ? "<i>slanted</i> and " : "<b>bold</b> then ";
    return html + "</p></body></html>";
}

// Times render_html into a text view that is on screen.
void time_page(benchmark::State &state, const std::string &html)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 760, 520);
    GtkWidget *scroll = gtk_scrolled_window_new(NULL, NULL);
    GtkWidget *view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_container_add(GTK_CONTAINER(window), scroll);
    gtk_widget_show_all(window);
    pump_pending_events();
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    for (auto _ : state) {
        render_html(buffer, html);
        gdk_window_process_all_updates();
        state.PauseTiming();
        render_html(buffer, "<p>blank</p>");
        pump_pending_events();
        state.ResumeTiming();
    }
    gtk_widget_destroy(window);
}

void BM_PageWith50000Links(benchmark::State &state)
{
    time_page(state, page_of_links(50000));
}

void BM_ParagraphWith20000Toggles(benchmark::State &state)
{
    time_page(state, paragraph_of_toggles(20000));
}

std::string repeated(const std::string &piece, size_t count)
{
    std::string result;
    result.reserve(piece.size() * count);
    for (size_t i = 0; i < count; i++)
        result += piece;
    return result;
}

// Markup with nothing between its runs, and pages far beyond what one page may show: each
// should settle well under a second (a page beyond the limits shows its start and a note).
void BM_Adjacent200000StyledRuns(benchmark::State &state)
{
    time_page(state, "<p>" + repeated("<b>a</b><i>b</i>", 200000) + "</p>");
}

void BM_Adjacent200000Links(benchmark::State &state)
{
    std::string html = "<p>";
    for (int i = 0; i < 200000; i++)
        html += "<a href=\"p" + std::to_string(i) + ".htm\">x</a>";
    time_page(state, html + "</p>");
}

void BM_WordOf10MB(benchmark::State &state)
{
    time_page(state, "<p>" + std::string(10 << 20, 'w') + "</p>");
}

void BM_EntityStorm(benchmark::State &state)
{
    time_page(state, "<p>" + repeated("&amp;&#1055;&nbsp;", 2000000) + "</p>");
}

void BM_TwoMillionListItems(benchmark::State &state)
{
    time_page(state, "<ul>" + repeated("<li>item", 2000000) + "</ul>");
}

// A help file compiled with chmcmd whose contents file lists count entries.
std::string compile_large_contents(const char *folder, int count)
{
    std::string toc = "<html><body><ul>";
    for (int i = 0; i < count; i++) {
        toc += "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Entry " +
               std::to_string(i) + "\"><param name=\"Local\" value=\"index.htm\"></object>";
        if (i % 100 == 0)
            toc += "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Nested\">"
                   "<param name=\"Local\" value=\"index.htm\"></object></ul>";
    }
    toc += "</ul></body></html>";
    std::string folder_path = folder;
    g_file_set_contents((folder_path + "/toc.hhc").c_str(), toc.c_str(), -1, NULL);
    g_file_set_contents((folder_path + "/index.htm").c_str(),
                        "<html><body><h1>Start</h1><p>The start page.</p></body></html>", -1, NULL);
    g_file_set_contents((folder_path + "/large.hhp").c_str(),
                        "[OPTIONS]\nCompiled file=large.chm\nContents file=toc.hhc\n"
                        "Default topic=index.htm\nTitle=Large\n\n[FILES]\nindex.htm\n",
                        -1, NULL);
    const char *argv[] = {"chmcmd", "--no-html-scan", "--verbosity", "0", "large.hhp", NULL};
    gint status = -1;
    g_spawn_sync(folder, (char **)argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, &status,
                 NULL);
    return folder_path + "/large.chm";
}

void BM_ContentsWith50000Entries(benchmark::State &state)
{
    char *folder = g_dir_make_tmp("hh-bench-XXXXXX", NULL);
    std::string chm = compile_large_contents(folder, 50000);
    size_t rows = 0;
    for (auto _ : state) {
        ViewerWindow *viewer = viewer_window_new(chm);
        gtk_widget_show(viewer->window);
        gdk_window_process_all_updates();
        state.PauseTiming();
        rows = viewer->help.toc.size();
        gtk_widget_destroy(viewer->window);
        viewer_window_free(viewer);
        pump_pending_events();
        state.ResumeTiming();
    }
    state.counters["entries"] = (double)rows;
    const char *names[] = {"toc.hhc", "index.htm", "large.hhp", "large.chm"};
    for (const char *name : names)
        g_unlink((std::string(folder) + "/" + name).c_str());
    g_rmdir(folder);
    g_free(folder);
}

BENCHMARK(BM_PageWith50000Links)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParagraphWith20000Toggles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Adjacent200000StyledRuns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Adjacent200000Links)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordOf10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EntityStorm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwoMillionListItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ContentsWith50000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
