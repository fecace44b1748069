// hh with large pages: a page of 50,000 links, a paragraph of 20,000 bold and italic toggles,
// 200,000 styled runs or links with nothing between them, pages beyond what one page may show
// (a 10 MB word, an entity storm, two million list items), and a help file whose contents list
// 50,000 entries. Each figure is the time from asking for the page (or the file) to the window
// having drawn it (the text view lays out the rest of a long page afterwards, in the
// background); all should be well under a second.
//
// Then hostile help files, written with the tests' CHM writer, each opened by the real hh in a
// process of its own: the time until its window shows (window_s, goal under 1 s), the CPU it
// used until it settled (cpu_s, goal under 3 s) and its peak memory (peak_MB, goal under 400).
// Needs a display: xvfb-run -a build/bench/helpviewer_bench
#include <benchmark/benchmark.h>

#include <functional>
#include <gdk/gdkx.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/x11_windows.h"
#include "tests/helpviewer/chm_writer.h"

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

double seconds_since(const timespec &start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// CPU seconds process pid has used so far: utime and stime, fields 14 and 15 of its stat.
double process_cpu_s(pid_t pid)
{
    char *stat = NULL;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    if (!g_file_get_contents(path.c_str(), &stat, NULL, NULL))
        return -1;
    const char *fields = strrchr(stat, ')'); // past the command name, which may hold blanks
    unsigned long utime = 0, stime = 0;
    int got = fields ? sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                              &utime, &stime)
                     : 0;
    g_free(stat);
    return got == 2 ? (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK) : -1;
}

// The peak resident memory of process pid so far, in MB: VmHWM of its status. (The kernel's
// own figure for an ended child starts from the parent's at the fork.)
double process_peak_mb(pid_t pid)
{
    char *status = NULL;
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    if (!g_file_get_contents(path.c_str(), &status, NULL, NULL))
        return -1;
    const char *line = strstr(status, "VmHWM:");
    double kb = line ? g_ascii_strtod(line + 6, NULL) : -1;
    g_free(status);
    return kb / 1024.0;
}

struct HhRun {
    double window_s = -1; // until its window showed; -1: none within the minute
    double cpu_s = 0, peak_mb = 0;
    bool ended_by_itself = false;
};

// Runs hh on file until its window shows and it has used no CPU for half a second, then ends it
// and reads what it used from the kernel.
HhRun run_hh(const std::string &file)
{
    HhRun run;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid == 0) {
        execl(HH_PROGRAM, "hh", file.c_str(), (char *)NULL);
        _exit(127);
    }
    Display *display = gdk_x11_get_default_xdisplay();
    int status = 0;
    struct rusage usage = {};
    pid_t ended = 0;
    while (seconds_since(start) < 60 && !(ended = wait4(pid, &status, WNOHANG, &usage))) {
        if (find_window_of_process(display, "HH Parent", pid) != None) {
            run.window_s = seconds_since(start);
            break;
        }
        g_usleep(5000);
    }
    double last_cpu = -1;
    timespec still_since = start;
    while (!ended && seconds_since(start) < 120) {
        double cpu = process_cpu_s(pid);
        if (cpu != last_cpu) {
            last_cpu = cpu;
            clock_gettime(CLOCK_MONOTONIC, &still_since);
        } else if (seconds_since(still_since) > 0.5) {
            break;
        }
        g_usleep(20000);
        ended = wait4(pid, &status, WNOHANG, &usage);
    }
    run.ended_by_itself = ended == pid;
    if (!ended) {
        run.peak_mb = process_peak_mb(pid);
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    run.cpu_s = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    return run;
}

std::string sitemap_entry(const std::string &name, const std::string &local)
{
    return "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" + name +
           "\"><param name=\"Local\" value=\"" + local + "\"></object>";
}

// A help file whose start page is page (and whose contents are contents, when given).
std::string help_file(const std::string &page, const std::string &contents = "",
                      const ChmWriterOptions &options = ChmWriterOptions())
{
    return chm_write(chm_help_objects("Crafted",
                                      contents.empty()
                                          ? "<ul>" + sitemap_entry("Start", "index.htm") + "</ul>"
                                          : contents,
                                      {{"index.htm", page}}),
                     options);
}

// A help file whose one contents entry is named title.
std::string help_file_titled(const std::string &title)
{
    return help_file("<p>Start", "<ul>" + sitemap_entry(title, "index.htm") + "</ul>");
}

struct CraftedFile {
    const char *name;
    // Writes the file at path; false when it could not.
    std::function<bool(const std::string &path)> write;
};

bool write_sparse(const std::string &path, const std::string &data, uint64_t size)
{
    return chm_write_file(path, data) && truncate(path.c_str(), (off_t)size) == 0;
}

const uint64_t MB = 1 << 20;

std::vector<CraftedFile> crafted_files()
{
    auto plain = [](std::function<std::string()> make) {
        return [make](const std::string &path) { return chm_write_file(path, make()); };
    };
    return {
        {"shipped_help",
         [](const std::string &path) {
             std::string program = HH_PROGRAM;
             char *data = NULL;
             gsize length = 0;
             std::string shipped = program.substr(0, program.rfind('/')) + "/Gardora.chm";
             if (!g_file_get_contents(shipped.c_str(), &data, &length, NULL))
                 return false;
             bool written = chm_write_file(path, std::string(data, length));
             g_free(data);
             return written;
         }},
        {"link_of_2MB_in_250000_pieces", plain([] {
             return help_file("<p><a href=\"" + std::string(2000000, 'h') + "\">" +
                              repeated("<b>x</b>", 250000) + "</a>");
         })},
        {"never_reset_stream_2.7MB", plain([] {
             ChmWriterOptions options;
             options.reset_interval = 0xffff;
             return help_file("<p>" + repeated("never reset ", 230000), "", options);
         })},
        {"resets_every_2MB_start_page_behind_11MB",
         [](const std::string &path) {
             ChmWriterOptions options;
             options.reset_interval = 64;
             std::vector<ChmWriterObject> objects =
                 chm_help_objects("Crafted", "<ul>" + sitemap_entry("Start", "index.htm") + "</ul>",
                                  {{"index.htm", "<p>The start page, 11 MB in."}});
             objects.insert(objects.begin() + 1,
                            {"/filler.htm", repeated("filler ", 11 * MB / 7), true});
             return chm_write_file(path, chm_write(objects, options));
         }},
        {"verbatim_page_of_4MB_resets_every_2MB", plain([] {
             // Every frame walked by hh's check of the stream, then decoded by chmlib.
             ChmWriterOptions options;
             options.reset_interval = 64;
             options.encode_frame = chm_verbatim_frame;
             return help_file("<p>" + repeated("verbatim ", 4 * MB / 9), "", options);
         })},
        {"windows1251_title_of_4MB",
         plain([] { return help_file_titled(repeated("\xe0\x98", 2000000)); })},
        {"windows1251_page_of_4MB",
         plain([] { return help_file("<p>" + repeated("\xe0\x98 ", 1390000)); })},
        {"utf8_title_of_4MB",
         plain([] { return help_file_titled(repeated("\xd0\xb0", 2000000)); })},
        {"adjacent_styled_runs_200000",
         plain([] { return help_file("<p>" + repeated("<b>a</b><i>b</i>", 200000)); })},
        {"combining_marks_1999_per_letter", plain([] {
             return help_file("<p>" + repeated("a" + repeated("\xcc\x81", 1999) + "<br>", 1000));
         })},
        {"thirty_marks_on_every_letter", plain([] {
             return help_file("<p>" + repeated("a" + repeated("\xcc\x81", 30) + " ", 60000));
         })},
        {"runs_and_characters_at_their_limits",
         plain([] { return help_file("<p>" + repeated("<b>nine char</b>s nine cha", 60000)); })},
        {"contents_of_40000_long_titles", plain([] {
             std::string contents = "<ul>";
             for (int i = 0; contents.size() < 4000000; i++)
                 contents += sitemap_entry(std::to_string(i) + std::string(80, 't'), "index.htm");
             return help_file("<p>Start", contents + "</ul>");
         })},
        {"hebrew_and_latin_alternating", plain([] {
             return help_file("<p>" + repeated("\xd7\x90"
                                               "a",
                                               1300000));
         })},
        {"directory_of_64GB_sparse",
         [](const std::string &path) {
             ChmWriterLayout layout;
             std::string file =
                 chm_write(chm_help_objects("Crafted", "", {{"index.htm", "<p>Start"}}),
                           ChmWriterOptions(), &layout);
             uint64_t length = (64ull << 30) + 0x54;
             for (int i = 0; i < 8; i++)
                 file[0x50 + i] = (char)(length >> (8 * i));
             uint32_t chunks = (uint32_t)((64ull << 30) / layout.chunk_size);
             for (int i = 0; i < 4; i++)
                 file[layout.directory + 0x2c + i] = (char)(chunks >> (8 * i));
             return write_sparse(path, file, 65ull << 30);
         }},
        {"system_of_600MB_sparse",
         [](const std::string &path) {
             ChmWriterLayout layout;
             std::vector<ChmWriterObject> objects =
                 chm_help_objects("Crafted", "", {{"index.htm", "<p>Start"}});
             std::string file = chm_write(objects, ChmWriterOptions(), &layout);
             return chm_set_entry_length(&file, layout, "/#SYSTEM", 600 * MB) &&
                    write_sparse(path, file, 1ull << 30);
         }},
    };
}

void BM_HostileHelpFile(benchmark::State &state, const CraftedFile &crafted)
{
    char *folder = g_dir_make_tmp("hh-bench-XXXXXX", NULL);
    std::string path = std::string(folder) + "/crafted.chm";
    if (!crafted.write(path)) {
        state.SkipWithError("cannot write the file");
    } else {
        HhRun run;
        for (auto _ : state) {
            run = run_hh(path);
            state.SetIterationTime(run.cpu_s);
        }
        state.counters["window_s"] = run.window_s;
        state.counters["cpu_s"] = run.cpu_s;
        state.counters["peak_MB"] = run.peak_mb;
        if (run.ended_by_itself)
            state.SkipWithError("hh ended by itself");
    }
    g_unlink(path.c_str());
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
    for (const CraftedFile &crafted : crafted_files())
        benchmark::RegisterBenchmark((std::string("BM_HostileHelpFile/") + crafted.name).c_str(),
                                     BM_HostileHelpFile, crafted)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
