// The uninstaller's removal of an installation whose log has two million lines, most of them
// naming paths that do not exist and a few naming real files, as the removal thread runs it.
// Argument 1 adds a file of the user's in a logged folder, which keeps that folder failing
// through every pass.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "uninstaller/uninstall_removal.h"

namespace
{

constexpr int MISSING_LINES = 2000000;
constexpr int REAL_FILES = 4;

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void remove_tree(const std::string &path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string &path, const std::string &text)
{
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The log of an installation: its tree, the missing paths in four runs with a real file after
// each, then the program and the log; the folder's own line follows.
std::string huge_log()
{
    std::string log = "bin\nbin/Gardora\nreal\n";
    char line[64];
    for (int part = 1; part <= REAL_FILES; ++part) {
        for (int i = 0; i < MISSING_LINES / REAL_FILES; ++i) {
            snprintf(line, sizeof line, "gone/%d/f%07d\n", part, i);
            log += line;
        }
        log += "real/file" + std::to_string(part) + ".txt\n";
    }
    return log + "uninstall\nuninstall.txt\n";
}

void lay_out(const std::string &folder, const std::string &log, bool users_file)
{
    g_mkdir_with_parents((folder + "bin").c_str(), 0700);
    g_mkdir_with_parents((folder + "real").c_str(), 0700);
    write_file(folder + "bin/Gardora", "payload");
    write_file(folder + "uninstall", "payload");
    for (int part = 1; part <= REAL_FILES; ++part)
        write_file(folder + "real/file" + std::to_string(part) + ".txt", "payload");
    if (users_file)
        write_file(folder + "bin/notes.txt", "the user's");
    write_file(folder + "uninstall.txt", log + folder + "\n");
}

void BM_RemoveTwoMillionLineLog(benchmark::State &state)
{
    char *made = g_dir_make_tmp("uninstall-bench-XXXXXX", nullptr);
    std::string root = made;
    g_free(made);
    g_setenv("GARDORA_REGISTRY_DIR", (root + "/registry").c_str(), TRUE);
    std::string temp = root + "/tmp";
    g_mkdir_with_parents(temp.c_str(), 0700);
    std::string log = huge_log();
    bool users_file = state.range(0) != 0;
    size_t lines = 0;
    bool complete = true;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh folder each time: the clean-up script of the run before may still be at work.
        std::string folder = root + "/Gardora-" + std::to_string(++run) + "/";
        lay_out(folder, log, users_file);
        RemovalProgress progress;
        state.ResumeTiming();
        RemovalResult result = remove_installation(folder + "uninstall", temp, &progress);
        complete = complete && result.complete;
        lines = progress.total;
    }
    if (!complete)
        state.SkipWithError("the removal was not complete");
    state.counters["log_lines"] = double(lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
    remove_tree(root);
}

} // namespace

BENCHMARK(BM_RemoveTwoMillionLineLog)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
