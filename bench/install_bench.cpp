// A whole installation of the real payload into a fresh temporary folder: payload files
// written, archive extracted, log, shortcuts and registry entries, temporary files removed.
// The wizard's fixed pauses (500 ms, 500 ms and 1000 ms) are left out; the script reports them.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <glib.h>

#include <cstdio>
#include <string>

#include "installer/payload_resources.h"

namespace
{

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void remove_tree(const std::string &path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void BM_InstallWholePayload(benchmark::State &state)
{
    char *made = g_dir_make_tmp("install-bench-XXXXXX", nullptr);
    std::string root = made;
    g_free(made);
    // Shortcuts and registry entries go into the scratch home, never the user's.
    g_setenv("HOME", (root + "/home").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), TRUE);
    g_setenv("GARDORA_REGISTRY_DIR", (root + "/registry").c_str(), TRUE);
    InstallPayload payload = payload_from_resources();
    InstallChoices choices;
    choices.folder_text = root + "/Gardora";
    int result = 0;
    for (auto _ : state) {
        InstallWorkPtr work = install_work_new(payload, InstallWindow());
        result = install_work_run_now(work.get(), choices, false);
        state.PauseTiming();
        remove_tree(root + "/Gardora");
        remove_tree(root + "/home");
        state.ResumeTiming();
    }
    if (result != INSTALL_WORK_INSTALLED)
        state.SkipWithError("the installation failed");
    state.counters["archive_bytes"] = double(g_bytes_get_size(payload.archive));
    remove_tree(root);
}

} // namespace

BENCHMARK(BM_InstallWholePayload)->Unit(benchmark::kMillisecond)->UseRealTime();
