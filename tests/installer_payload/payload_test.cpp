/*
 * Checks the install payload built from resources: its extractor, archive and file list must equal
 * the build's files, the list must name the archive's entries in an order removal can follow, and
 * it must hold the expected programs and data. It then runs the install work for real in scratch
 * folders. A whole installation that is rolled back must leave nothing, the room figure must match
 * what 7zz unpacks, and on a small disk each step that fills it must fail with its own message and
 * leave the disk empty. Scratch homes redirect the HOME, XDG and registry folders for these runs.
 */
#include <gtest/gtest.h>

#include <ftw.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installer/install_work.h"
#include "installer/payload_resources.h"
#include "platform/registry.h"
#include "tests/small_disk.h"

namespace
{

// Callback for nftw with FTW_DEPTH, so children are removed before their folder; a nonzero return
// stops the walk.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Built by joining string literals, so GARDORA_STAGE_DIR must itself be a literal.
const std::string PAYLOAD_DIR = GARDORA_STAGE_DIR "/installer/payload/";

std::string bytes_text(GBytes *bytes)
{
    gsize size = 0;
    // The bytes are copied whole by size instead of up to a terminator, so zero bytes inside
    // binaries survive.
    const char *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    return std::string(data, size);
}

std::string file_text(const std::string &path)
{
    gchar *text = nullptr;
    gsize size = 0;
    // A failed read is recorded as a test failure and the result is then empty.
    EXPECT_TRUE(g_file_get_contents(path.c_str(), &text, &size, nullptr)) << path;
    std::string out(text ? text : "", size);
    g_free(text);
    return out;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The entries 7-Zip itself lists in the archive, folders marked with a trailing "/".
std::vector<std::string> archive_entries(const std::string &archive_path)
{
    // -slt prints one property = value line per property and -ba drops the headers, so each entry
    // is a Path line followed later by its Attributes line.
    const char *argv[] = {"7zz", "l", "-slt", "-ba", archive_path.c_str(), nullptr};
    gchar *out = nullptr;
    int status = -1;
    EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, &out, nullptr, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
    std::vector<std::string> entries;
    std::string path;
    for (const std::string &line : lines_of(out ? out : "")) {
        // A path is held until its Attributes line arrives; the entry is a folder when the
        // attributes begin with D or contain " D", and a folder gets a trailing /.
        if (g_str_has_prefix(line.c_str(), "Path = "))
            path = line.substr(7);
        else if (g_str_has_prefix(line.c_str(), "Attributes = ") && !path.empty())
            entries.push_back(line.find(" D") != std::string::npos || line[13] == 'D' ? path + "/"
                                                                                      : path);
    }
    g_free(out);
    return entries;
}

// A fresh scratch folder whose home, data, settings and registry stand in for the user's, so
// shortcuts and registry entries never reach the machine's own.
std::string scratch_home(const char *name_template)
{
    // Makes a new, uniquely named folder from the template and returns its root, so the caller can
    // delete the whole tree afterwards.
    char *made = g_dir_make_tmp(name_template, nullptr);
    std::string root = made;
    g_free(made);
    g_setenv("HOME", (root + "/home").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), TRUE);
    g_setenv("GARDORA_REGISTRY_DIR", (root + "/registry").c_str(), TRUE);
    return root;
}

class Payload : public testing::Test
{
  protected:
    // Each test loads its own payload from the resources.
    void SetUp() override { payload_ = payload_from_resources(); }
    InstallPayload payload_;
};

TEST_F(Payload, CarriesTheSystemExtractorAndTheArchiveAndListTheBuildMade)
{
    ASSERT_NE(payload_.extractor, nullptr);
    ASSERT_NE(payload_.archive, nullptr);
    ASSERT_NE(payload_.list, nullptr);
    gchar *seven_zip = g_find_program_in_path("7zz");
    ASSERT_NE(seven_zip, nullptr);
    // The contents are compared with == inside EXPECT_TRUE, so a mismatch prints no binary
    // contents.
    EXPECT_TRUE(bytes_text(payload_.extractor) == file_text(seven_zip));
    g_free(seven_zip);
    EXPECT_TRUE(bytes_text(payload_.archive) == file_text(PAYLOAD_DIR + "data.7z"));
    EXPECT_EQ(bytes_text(payload_.list), file_text(PAYLOAD_DIR + "uninstall.txt"));
}

TEST_F(Payload, ArchiveAndListNameTheSameEntriesWithFoldersFirstAndParentsBeforeChildren)
{
    // 7zz reads the archive from a file, so it is written to a temporary folder, and both file and
    // folder are removed right after listing.
    char *made = g_dir_make_tmp("payload-XXXXXX", nullptr);
    std::string archive = std::string(made) + "/data.7z";
    std::string text = bytes_text(payload_.archive);
    ASSERT_TRUE(g_file_set_contents(archive.c_str(), text.data(), gssize(text.size()), nullptr));
    std::vector<std::string> in_archive = archive_entries(archive);
    g_unlink(archive.c_str());
    g_rmdir(made);
    g_free(made);

    std::string list_text = bytes_text(payload_.list);
    ASSERT_FALSE(list_text.empty());
    // The list must end with a newline, so that its last line is complete.
    EXPECT_EQ(list_text.back(), '\n');
    std::vector<std::string> list = lines_of(list_text);
    std::set<std::string> archive_set, list_set;
    for (const std::string &entry : in_archive)
        archive_set.insert(entry.back() == '/' ? entry.substr(0, entry.size() - 1) : entry);
    list_set.insert(list.begin(), list.end());
    EXPECT_EQ(archive_set, list_set);
    EXPECT_EQ(list.size(), list_set.size()) << "a line repeats";

    std::set<std::string> folders;
    for (const std::string &entry : in_archive)
        if (entry.back() == '/')
            folders.insert(entry.substr(0, entry.size() - 1));
    // Each line must be non-empty, carry no leading / and no backslash, every folder must come
    // before the first file, and each line's parent (the part before its last /) must be listed
    // earlier, so bin/Gardora needs bin above it.
    bool files_began = false;
    std::set<std::string> seen;
    for (const std::string &line : list) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line[0], '/') << line;
        EXPECT_EQ(line.find('\\'), std::string::npos) << line;
        bool folder = folders.count(line) > 0;
        EXPECT_FALSE(folder && files_began) << line << " comes after a file";
        files_began = files_began || !folder;
        size_t slash = line.rfind('/');
        if (slash != std::string::npos) {
            EXPECT_TRUE(seen.count(line.substr(0, slash))) << line << " before its folder";
        }
        seen.insert(line);
    }
}

TEST_F(Payload, HoldsTheProgramsTheirLibrariesAndTheDataFiles)
{
    std::set<std::string> list;
    for (const std::string &line : lines_of(bytes_text(payload_.list)))
        list.insert(line);
    for (const char *path :
         {"bin/Gardora", "bin/hh", "bin/gardora.ini", "bin/Gardora.chm", "bin/Gardora_ru.chm",
          "lib/libchm.so.1", "share/locale/ru/LC_MESSAGES/gardora.mo", "share/locale/Gardora.po",
          "share/locale/Gardora_ru.po", "share/pixmaps/logo.png",
          "share/icons/hicolor/48x48/apps/gardora.png", "How_to_make_translate.txt",
          "Gardora.desktop"})
        EXPECT_TRUE(list.count(path)) << path;
    // Matched by prefix, so any name that starts with lib/libnova passes.
    bool nova = false;
    for (const std::string &line : list)
        nova = nova || g_str_has_prefix(line.c_str(), "lib/libnova");
    EXPECT_TRUE(nova);
#ifdef GARDORA_HAS_UNINSTALL
    EXPECT_TRUE(list.count("uninstall"));
#endif
}

TEST_F(Payload, AWholeInstallationRolledBackLeavesNothingBehind)
{
    // The removal passes take one folder level each: the tree must not be deeper than they reach.
    std::string root = scratch_home("payload-install-XXXXXX");
    // The installation goes under the scratch root, so the checks below and the final nftw touch
    // only the scratch.
    InstallChoices choices;
    choices.folder_text = root + "/Gardora";
    InstallWorkPtr work = install_work_new(payload_, InstallWindow());
    ASSERT_EQ(install_work_run_now(work.get(), choices, false, true), INSTALL_WORK_INSTALLED);
    struct stat info;
    EXPECT_EQ(stat((root + "/Gardora/bin/Gardora").c_str(), &info), 0);
    // The installed program must be executable by its owner.
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    // lstat is used, so even a dangling link left behind counts as something remaining after the
    // roll back.
    install_work_roll_back(work.get());
    EXPECT_NE(lstat((root + "/Gardora").c_str(), &info), 0);
    EXPECT_NE(lstat((root + "/home/Desktop/Gardora.desktop").c_str(), &info), 0);
    EXPECT_NE(lstat((root + "/home/.local/share/applications/Gardora").c_str(), &info), 0);
    // Deletes the whole scratch tree depth first without following links, keeping at most 16
    // descriptors open.
    nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Every path below folder, relative to it, one a line, sorted; find(1) walks it.
std::string listing(const std::string &folder)
{
    // The folder is passed as $0, so its name is never parsed as shell text, and LC_ALL=C sort
    // gives byte order, producing lines such as ./Gardora/bin/Gardora.
    const char *argv[] = {"sh", "-c", "cd \"$0\" && find . -mindepth 1 | LC_ALL=C sort",
                          folder.c_str(), nullptr};
    gchar *out = nullptr;
    int status = -1;
    if (!g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr))
        return "<find failed>";
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

TEST_F(Payload, TheRoomFigureIsWhatTheArchiveUnpacksTo)
{
    // A room figure of zero would make the comparison below meaningless, so it must be positive.
    ASSERT_GT(payload_.unpacked_bytes, 0u);
    char *made = g_dir_make_tmp("payload-room-XXXXXX", nullptr);
    std::string root = made;
    g_free(made);
    std::string archive = root + "/data.7z";
    std::string text = bytes_text(payload_.archive);
    ASSERT_TRUE(g_file_set_contents(archive.c_str(), text.data(), gssize(text.size()), nullptr));
    // Unpacks the archive into root/tree with progress and normal output switched off.
    std::string out_option = "-o" + root + "/tree";
    const char *argv[] = {"7zz", "x", "-bd", "-bso0", "-bsp0", out_option.c_str(),
                          archive.c_str(), nullptr};
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    // GNU find sums the sizes: whole 4096-byte blocks per file, one block per folder.
    std::string tree = root + "/tree";
    // A 5000-byte file counts as 8192, an empty file as 0 and each folder as 4096.
    const char *sum[] = {"sh", "-c",
                         "find \"$0\" -mindepth 1 -printf '%y %s\\n' | awk '{ if ($1 == \"d\") t += "
                         "4096; else t += int(($2 + 4095) / 4096) * 4096 } END { printf \"%d\", t }'",
                         tree.c_str(), nullptr};
    gchar *figure = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char **>(sum), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, &figure, nullptr, &status, nullptr));
    // The two are compared as text, so a missing figure shows up as an empty string in the
    // failure.
    EXPECT_EQ(std::to_string(payload_.unpacked_bytes), std::string(figure ? figure : ""));
    g_free(figure);
    // The whole need is the unpacked tree with the extractor and the archive beside it: some
    // megabytes, not the 10 the page once stated.
    guint64 peak = install_payload_peak_bytes(payload_);
    // The peak must exceed the unpacked tree plus the extractor and archive kept beside it, and
    // must also exceed 10 MiB, that is 10 times 1048576 bytes.
    EXPECT_GT(peak, payload_.unpacked_bytes + g_bytes_get_size(payload_.extractor) +
                        g_bytes_get_size(payload_.archive));
    EXPECT_GT(peak, 10u * 1048576);
    nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// A disk that fills up while installing: the work fails at the step that ran out of room, says
// which step and the system's reason, and leaves nothing on it; a disk of exactly the peak need
// takes the whole installation.
TEST_F(Payload, AFullDiskFailsTheStepThatFilledItAndLeavesNothing)
{
    // Each disk size is picked to run out at one step: half the extractor cannot hold it; the
    // extractor plus half the archive plus 64 KiB holds the extractor but not the archive; the
    // peak less half the unpacked tree fails while unpacking; and the exact peak must succeed.
    guint64 extractor = g_bytes_get_size(payload_.extractor);
    guint64 archive = g_bytes_get_size(payload_.archive);
    guint64 peak = install_payload_peak_bytes(payload_);
    ASSERT_GT(peak, 0u);
    struct Case {
        const char *name;
        guint64 disk_bytes;
        int result;
        const char *failure; // "%s" for the installation folder
    } cases[] = {
        {"no room for the extractor", extractor / 2, INSTALL_WORK_WRITE_FAILED,
         "Could not write the file %s/7za: "},
        {"no room for the archive", extractor + archive / 2 + 65536, INSTALL_WORK_WRITE_FAILED,
         "Could not write the file %s/data.7z: "},
        {"no room to unpack", peak - payload_.unpacked_bytes / 2, INSTALL_WORK_EXTRACTION_FAILED,
         "Could not unpack the archive into %s: "},
        {"room for the peak", peak, INSTALL_WORK_INSTALLED, ""},
    };
    std::string root = scratch_home("payload-full-disk-XXXXXX");
    std::string disk = root + "/disk";
    g_mkdir(disk.c_str(), 0755);
    for (const Case &c : cases) {
        std::string report;
        // The work runs inside run_on_small_disk, whose report text comes back through report;
        // when it returns false the test is skipped, with report given as the reason.
        bool ran = small_disk::run_on_small_disk(
            disk, c.disk_bytes,
            [&] {
                InstallChoices choices;
                choices.folder_text = disk + "/Gardora";
                InstallWorkPtr work = install_work_new(payload_, InstallWindow());
                int result = install_work_run_now(work.get(), choices, false);
                std::string registered;
                registry_read_value(RegistryRoot::local_machine,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gardora",
                                    "UninstallString", &registered);
                // The report has four parts joined by newlines: the result code, the registered
                // uninstall string, the failure text, and last the listing, which can span many
                // lines.
                return std::to_string(result) + "\n" + registered + "\n" +
                       install_work_failure(work.get()) + "\n" + listing(disk);
            },
            &report);
        if (!ran)
            GTEST_SKIP() << "no small disk can be mounted here: " << report;
        // Split at the first three newlines; everything after the third newline is the listing.
        size_t first = report.find('\n'), second = report.find('\n', first + 1);
        size_t third = report.find('\n', second + 1);
        ASSERT_NE(third, std::string::npos) << c.name << ": " << report;
        EXPECT_EQ(report.substr(0, first), std::to_string(c.result)) << c.name;
        std::string registered = report.substr(first + 1, second - first - 1);
        std::string failure = report.substr(second + 1, third - second - 1);
        std::string left = report.substr(third + 1);
        std::string expected = c.failure;
        if (!expected.empty())
            expected.replace(expected.find("%s"), 2, disk + "/Gardora") += strerror(ENOSPC);
        EXPECT_EQ(failure, expected) << c.name;
        struct stat info;
        // The desktop entry is looked for under the scratch home that HOME points to.
        bool desktop_entry = lstat((root + "/home/Desktop/Gardora.desktop").c_str(), &info) == 0;
        // A full install must be registered, keep the program, and leave no 7za, data.7z or
        // .gardora behind; every failure must leave the disk empty, with no registration and no
        // desktop entry.
        if (c.result == INSTALL_WORK_INSTALLED) {
            EXPECT_EQ(registered, disk + "/Gardora/uninstall") << c.name;
            EXPECT_NE(left.find("./Gardora/bin/Gardora\n"), std::string::npos) << c.name;
            EXPECT_EQ(left.find("7za"), std::string::npos) << c.name;
            EXPECT_EQ(left.find("data.7z"), std::string::npos) << c.name;
            EXPECT_EQ(left.find(".gardora"), std::string::npos) << c.name;
            EXPECT_TRUE(desktop_entry) << c.name;
        } else {
            EXPECT_EQ(registered, "") << c.name;
            EXPECT_EQ(left, "") << c.name;
            EXPECT_FALSE(desktop_entry) << c.name;
        }
    }
    // Deletes the whole scratch tree, the small disk's folder included.
    nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace
