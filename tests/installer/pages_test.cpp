/*
 * Tests the installer wizard's destination, start-menu, ready and finish pages, and the standalone
 * checks behind them: free-space lookup, default destination, destination and menu-name
 * validation. The WizardTest fixture supplies start(), go_to(), next(), back(), cancel(), label(),
 * answering(), fake_free_bytes, required_bytes_ and scratch_. Order matters throughout: registry
 * values and environment variables are set before start() so the new wizard reads them, and
 * fake_free_bytes is set before the destination text changes, because the change itself refreshes
 * the free-space line. Tests that loop over languages or results build a wizard per round and free
 * it with wizard_free, then null wizard_.
 */
#include "tests/installer/wizard_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/registry.h"

namespace
{

// Sets the entry text as typing would; the tests read the page's labels right after, with no event
// pumping, so the refresh runs within this call.
void set_destination(Wizard *wizard, const std::string &text)
{
    gtk_entry_set_text(GTK_ENTRY(wizard->destination.folder_1024), text.c_str());
}

// The cases sit on either side of each unit change. 10485759 bytes is one byte under 10 MiB, so it
// stays in Kb: 10485759 / 1024 = 10239.999, printed as 10240.00. 10485760 is exactly 10 MiB and
// becomes 10.00 Mb. The same happens at 10 GiB (10737418240). 1649267441664 is 1536 GiB and stays
// in Gb, since there is no larger unit. Russian uses a decimal comma and its own unit names.
TEST_F(WizardTest, FreeSpaceLineAtTheUnitBoundariesInBothLanguages)
{
    struct Case {
        guint64 bytes;
        const char *english, *russian;
    } cases[] = {
        {0, "0.00 Kb.", "0,00 Кб."},
        {10485759, "10240.00 Kb.", "10240,00 Кб."},
        {10485760, "10.00 Mb.", "10,00 Мб."},
        {10737418239ull, "10240.00 Mb.", "10240,00 Мб."},
        {10737418240ull, "10.00 Gb.", "10,00 Гб."},
        {1649267441664ull, "1536.00 Gb.", "1536,00 Гб."},
    };
    start();
    GtkComboBox *language = GTK_COMBO_BOX(wizard_->welcome.language_list_1003);
    // The combo index doubles as the language flag: 0 gives the English texts and 1 the Russian
    // ones, as the expected strings show.
    for (int russian : {0, 1}) {
        gtk_combo_box_set_active(language, russian);
        for (const Case &c : cases) {
            // Set before the entry changes, because the refresh triggered by set_destination reads
            // the fake value at that moment.
            fake_free_bytes = c.bytes;
            // Each case gets its own folder text, so every round really changes the entry.
            set_destination(wizard_, "/data/apps/" + std::to_string(c.bytes));
            std::string expected =
                russian ? std::string("Свободное место на диске  /mnt/garden ") + c.russian
                        : std::string("Free space on a disk  /mnt/garden ") + c.english;
            EXPECT_EQ(label(wizard_->destination.free_space_1012), expected);
        }
        // With the fixture's default requirement the line reads 10 Mb in both languages.
        EXPECT_EQ(label(wizard_->destination.requirement_1013),
                  russian ? "Необходимо для установки программы: 10 Мб."
                          : "Requirements to install program: 10 Mb.");
    }
    // A language change refreshes the line for the folder in the field.
    fake_free_bytes = 10485760;
    // 10 MiB is in effect while /elsewhere is entered. The fake then drops to 0 before the
    // language switch, so the expected 0.00 Kb proves the switch queried the disk again instead of
    // reformatting the old figure.
    set_destination(wizard_, "/elsewhere");
    fake_free_bytes = 0;
    gtk_combo_box_set_active(language, 0);
    EXPECT_EQ(label(wizard_->destination.free_space_1012),
              "Free space on a disk  /mnt/elsewhere 0.00 Kb.");
    // A folder that cannot be queried leaves both lines as they were.
    std::string before = label(wizard_->destination.free_space_1012);
    // A relative text cannot be measured (disk_free_space refuses relative paths, as the next test
    // shows), so the label must keep its previous text.
    set_destination(wizard_, "failing folder");
    EXPECT_EQ(label(wizard_->destination.free_space_1012), before);
}

// Runs on the real file system with no fake. The path below the fresh temporary folder does not
// exist, so the result can only come from an existing ancestor.
TEST(DiskFreeSpace, MeasuresTheNearestExistingFolderOnItsFileSystem)
{
    // g_dir_make_tmp returns a newly allocated path. It is copied into a std::string and freed
    // straight away.
    char *made = g_dir_make_tmp("free-space-XXXXXX", NULL);
    ASSERT_NE(made, nullptr);
    std::string folder = made;
    g_free(made);
    guint64 bytes = 0;
    std::string mount_point;
    ASSERT_TRUE(disk_free_space((folder + "/not/yet/made").c_str(), &bytes, &mount_point));
    EXPECT_GT(bytes, 0u);
    // stat(1) names the mount point on its own.
    char *out = NULL;
    // %m makes stat print the mount point of the file system that holds the folder.
    std::string command = "stat --format=%m " + folder;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, NULL, NULL, NULL));
    std::string expected = out;
    g_free(out);
    // Strips the trailing newline of stat's output, since mount_point carries none.
    expected.erase(expected.find_last_not_of("\n") + 1);
    EXPECT_EQ(mount_point, expected);
    // The bytes available to a user, as stat(1) reads them: available blocks of the block size.
    // Other programs write meanwhile, so they agree within a few megabytes.
    command = "stat --file-system --format=%a:%f:%S " + folder;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, NULL, NULL, NULL));
    guint64 available = 0, free_blocks = 0, block = 0;
    ASSERT_EQ(sscanf(out, "%" G_GUINT64_FORMAT ":%" G_GUINT64_FORMAT ":%" G_GUINT64_FORMAT,
                     &available, &free_blocks, &block),
              3);
    g_free(out);
    // 64 MiB = 67108864 bytes of slack for other programs writing to the same disk between the two
    // readings.
    const double tolerance = 64.0 * 1048576;
    EXPECT_NEAR(double(bytes), double(available * block), tolerance);
    // The check runs only when the reserved blocks exceed 256 MiB, so the gap stands clear of the
    // noise. Then the reported bytes must lie more than 128 MiB below the total free, which shows
    // the function counts available blocks, not free ones. For example, 5 GiB reserved on a large
    // disk passes the guard easily.
    if ((free_blocks - available) * block > 4 * tolerance) {
        EXPECT_GT(double(free_blocks * block) - double(bytes), 2 * tolerance)
            << "the blocks kept for root are not the user's";
    }
    // Only absolute paths are measured: a relative path and an empty one both fail.
    EXPECT_FALSE(disk_free_space("relative/folder", &bytes, &mount_point));
    EXPECT_FALSE(disk_free_space("", &bytes, &mount_point));
    // The not/yet/made part was never created, so the temporary folder is still empty and g_rmdir
    // can remove it.
    g_rmdir(folder.c_str());
}

// The default is the registry's program-files value joined with the program name. A trailing slash
// is not doubled, and an empty value yields a folder directly under the root.
TEST_F(WizardTest, DestinationStartsAtTheProgramFilesFolder)
{
    struct Case {
        const char *program_files, *expected;
    } cases[] = {{"/srv/programs", "/srv/programs/Gardora"},
                 {"/srv/programs/", "/srv/programs/Gardora"},
                 {"", "/Gardora"}};
    for (const Case &c : cases) {
        // Written before each call; default_destination_folder reads the value anew each time, as
        // the changing results show.
        registry_write_value(RegistryRoot::local_machine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                             c.program_files);
        EXPECT_EQ(default_destination_folder(), c.expected);
    }
    registry_write_value(RegistryRoot::local_machine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                         "/srv/programs");
    // Started after the registry write so the page shows the derived default.
    start();
    EXPECT_EQ(wizard_destination(wizard_), "/srv/programs/Gardora");
    // The free-space line is filled at start, before the user touches the field.
    EXPECT_EQ(label(wizard_->destination.free_space_1012),
              "Free space on a disk  /mnt/garden 117.74 Mb.");
    set_destination(wizard_, "/home/user/My Apps");
    EXPECT_EQ(wizard_destination(wizard_), "/home/user/My Apps");
    // The by-default button puts back the registry-derived folder, replacing what the user typed.
    gtk_button_clicked(GTK_BUTTON(wizard_->destination.by_default_1008));
    EXPECT_EQ(wizard_destination(wizard_), "/srv/programs/Gardora");
}

// 17825793 bytes is 17 × 1048576 + 1. The requirement line rounds up to whole mebibytes, giving 18
// Mb. The refusal text prints two decimals, where 17.000001 shows as 17.00.
TEST_F(WizardTest, NextRefusesADiskWithoutRoomForTheInstallation)
{
    // 17 MiB and a byte: the page states the whole mebibytes it needs, rounded up.
    required_bytes_ = 17825793;
    struct Case {
        guint64 free_bytes;
        bool refused;
    } cases[] = {
        {0, true}, {10485760, true}, {17825792, true}, {17825793, false}, {1073741824, false}};
    for (int russian : {0, 1}) {
        // A new wizard per language, freed at the end of the round, so the page starts in that
        // locale.
        start(russian ? "ru_RU.UTF-8" : "en_US.UTF-8");
        EXPECT_EQ(label(wizard_->destination.requirement_1013),
                  russian ? "Необходимо для установки программы: 18 Мб."
                          : "Requirements to install program: 18 Mb.");
        for (const Case &c : cases) {
            // Each case starts on the destination page, because an accepted case has moved on to
            // the start-menu page.
            go_to(PAGE_DESTINATION);
            set_destination(wizard_, "/srv/apps/Gardora");
            fake_free_bytes = c.free_bytes;
            // Runs next() while answering any message box with OK. The result records whether a
            // box appeared, and its type and text.
            MessageBox box = answering(GTK_RESPONSE_OK, [&] { next(); });
            EXPECT_EQ(box.seen, c.refused) << c.free_bytes;
            EXPECT_EQ(wizard_->page_code, c.refused ? PAGE_DESTINATION : PAGE_START_MENU);
            // The full text is checked for one case only, where 10485760 bytes prints as 10.00 Mb.
            if (c.free_bytes == 10485760) {
                EXPECT_EQ(box.type, GTK_MESSAGE_ERROR);
                EXPECT_EQ(box.text,
                          russian ? "На диске /mnt/garden недостаточно свободного места для "
                                    "установки Gardora: нужно 17,00 Мб, а свободно 10,00 Мб. "
                                    "Выберите другой каталог или освободите место на диске."
                                  : "There is not enough free space on the disk /mnt/garden to "
                                    "install Gardora: Setup needs 17.00 Mb, and 10.00 Mb are "
                                    "free. Please choose another folder or free some space.");
            }
            // Returns to the destination page after an accepted case, so go_to starts from the
            // same place in each round.
            if (wizard_->page_code == PAGE_START_MENU)
                back();
        }
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

// A folder holding an uninstall.txt is taken as another program's. Next refuses it, shows an error
// and replaces the field with a subfolder of it named after the program.
TEST_F(WizardTest, NextRefusesAnotherProgramsFolderAndProposesAFolderInsideIt)
{
    char *made = g_dir_make_tmp("foreign-XXXXXX", nullptr);
    const std::string foreign = made;
    g_free(made);
    g_file_set_contents((foreign + "/uninstall.txt").c_str(), "other.bin\n", -1, nullptr);
    for (int russian : {0, 1}) {
        start(russian ? "ru_RU.UTF-8" : "en_US.UTF-8");
        go_to(PAGE_DESTINATION);
        set_destination(wizard_, foreign.c_str());
        MessageBox box = answering(GTK_RESPONSE_OK, [&] { next(); });
        EXPECT_TRUE(box.seen);
        EXPECT_EQ(box.type, GTK_MESSAGE_ERROR);
        EXPECT_NE(box.text.find(foreign + "/Gardora"), std::string::npos) << box.text;
        // Only the English message contains this phrase, so the check also confirms the message's
        // language.
        EXPECT_EQ(box.text.find("Gardora's files") != std::string::npos, !russian) << box.text;
        EXPECT_EQ(wizard_->page_code, PAGE_DESTINATION);
        EXPECT_EQ(wizard_destination(wizard_), foreign + "/Gardora");
        // The proposal is taken on the next Next.
        next();
        EXPECT_EQ(wizard_->page_code, PAGE_START_MENU);
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
    std::remove((foreign + "/uninstall.txt").c_str());
    g_rmdir(foreign.c_str());
}

// Shared between a test and the polling callback. It lives on the test's stack, which holds up
// because the browse click returns only after the chooser has closed.
struct BrowserAnswer {
    Wizard *wizard;
    std::string folder;
    int response;
    bool asked_for_folder;
    std::string title;
    std::string opened_at; // the chooser's folder when it was first shown
};

// Polls every 20 ms until the chooser is on screen. Once, it records the title and the folder the
// chooser opened at, then asks it to move to the wanted folder. It keeps polling until the chooser
// reports that folder, then answers with the stored response and stops.
gboolean answer_folder_browser(gpointer data)
{
    BrowserAnswer *answer = (BrowserAnswer *)data;
    GtkWidget *browser = answer->wizard->destination.folder_browser;
    // The chooser may not exist yet, or may not be mapped yet; the callback tries again on the
    // next tick.
    if (!browser || !GTK_WIDGET_MAPPED(browser))
        return G_SOURCE_CONTINUE;
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(browser);
    if (!answer->asked_for_folder) {
        answer->title = gtk_window_get_title(GTK_WINDOW(browser));
        // The first chooser of a program may still be setting itself up.
        char *opened = gtk_file_chooser_get_current_folder(chooser);
        // No current folder yet means the chooser is not ready. asked_for_folder stays false, so
        // the first-time step repeats on the next tick.
        if (!opened)
            return G_SOURCE_CONTINUE;
        answer->opened_at = opened;
        g_free(opened);
        gtk_file_chooser_set_current_folder(chooser, answer->folder.c_str());
        answer->asked_for_folder = true;
    }
    // The chooser moves to a folder asynchronously.
    char *current = gtk_file_chooser_get_filename(chooser);
    // The chooser moves asynchronously: the wanted folder must be reported before the test
    // answers, or the response would carry the old folder.
    bool there = current && answer->folder == current;
    g_free(current);
    if (!there)
        return G_SOURCE_CONTINUE;
    // The response ends the chooser's run. Returning G_SOURCE_REMOVE stops the timer, so the
    // stack-held answer is never touched after the test moves on.
    gtk_dialog_response(GTK_DIALOG(browser), answer->response);
    return G_SOURCE_REMOVE;
}

TEST_F(WizardTest, BrowseReplacesTheFolderOnlyWhenOneIsChosen)
{
    start("ru_RU.UTF-8");
    std::string chosen = scratch_ + "/chosen";
    g_mkdir_with_parents(chosen.c_str(), 0700);
    // Cancel comes first, so the field still holds the default when Accept is tried.
    for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
        BrowserAnswer answer = {wizard_, chosen, response, false, "", ""};
        g_timeout_add(20, answer_folder_browser, &answer);
        gtk_button_clicked(GTK_BUTTON(wizard_->destination.browse_1021));
        // The Russian title shows the chooser follows the locale passed to start().
        EXPECT_EQ(answer.title, "Выберите каталог для установки");
        // The page drops its chooser pointer once the dialog closes.
        EXPECT_EQ(wizard_->destination.folder_browser, nullptr);
        EXPECT_EQ(wizard_destination(wizard_),
                  response == GTK_RESPONSE_ACCEPT ? chosen + "/Gardora" : "/srv/programs/Gardora");
    }
}

TEST_F(WizardTest, BrowseOpensAtTheFieldsFolderAndPutsGardoraIntoTheChosenOne)
{
    // The default folder points at a path that does not exist under scratch_, so its nearest
    // existing parent is scratch_ itself, as the last case expects.
    registry_write_value(RegistryRoot::local_machine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                         scratch_ + "/missing");
    start();
    // Created after start, but before any browse, which is when the chooser looks at the disk.
    for (const char *folder : {"/a/b", "/a/Gardora", "/a/Gardora/x", "/a/gardora"})
        g_mkdir_with_parents((scratch_ + folder).c_str(), 0700);
    // In the third case the spaces and trailing slash are trimmed before the folder is located.
    // Name matching is case-sensitive: a chosen folder named "gardora" still gets the program
    // folder appended. Only the chosen folder's own name counts, so "/a/Gardora/x" also gets it
    // appended.
    struct Case {
        std::string field;     // the field's text before Browse
        std::string opened_at; // where the chooser opens
        std::string chosen;    // what the user picks
        std::string result;    // the field's text after OK
    } cases[] = {
        // An existing folder opens as it is; one not made yet at its nearest existing parent.
        {scratch_ + "/a/b", scratch_ + "/a/b", scratch_ + "/a/b", scratch_ + "/a/b/Gardora"},
        {scratch_ + "/a/b/c/d", scratch_ + "/a/b", scratch_ + "/a", scratch_ + "/a/Gardora"},
        {" " + scratch_ + "/a/b/ ", scratch_ + "/a/b", scratch_ + "/a/b",
         scratch_ + "/a/b/Gardora"},
        // A folder already named so is taken as it is, whatever lies inside it.
        {scratch_ + "/a/Gardora", scratch_ + "/a/Gardora", scratch_ + "/a/Gardora",
         scratch_ + "/a/Gardora"},
        {scratch_ + "/a", scratch_ + "/a", scratch_ + "/a/Gardora/x",
         scratch_ + "/a/Gardora/x/Gardora"},
        {scratch_ + "/a", scratch_ + "/a", scratch_ + "/a/gardora",
         scratch_ + "/a/gardora/Gardora"},
        // No usable path in the field: the default folder's nearest existing parent.
        {"relative", scratch_, "/", "/Gardora"},
    };
    for (const Case &c : cases) {
        set_destination(wizard_, c.field);
        BrowserAnswer answer = {wizard_, c.chosen, GTK_RESPONSE_ACCEPT, false, "", ""};
        g_timeout_add(20, answer_folder_browser, &answer);
        gtk_button_clicked(GTK_BUTTON(wizard_->destination.browse_1021));
        // The chooser opens at the field's folder, or at that folder's nearest existing parent.
        EXPECT_EQ(answer.opened_at, c.opened_at) << c.field;
        EXPECT_EQ(wizard_destination(wizard_), c.result) << c.field;
    }
}

// The list merges the user's and the common menu folders. GAMES and Games become a single "Games"
// entry. The plain file is left out. The result is sorted without regard to case, so "gardening"
// falls between "Games" and "Office".
TEST_F(WizardTest, StartMenuFolderListJoinsBothFoldersWithoutDuplicates)
{
    for (const char *folder :
         {"/home/data/applications/Games", "/home/data/applications/Office Tools",
          "/home/data/applications/gardening", "/common/GAMES", "/common/Office",
          "/common/Accessories"})
        g_mkdir_with_parents((scratch_ + folder).c_str(), 0700);
    g_file_set_contents((scratch_ + "/common/not-a-folder.desktop").c_str(), "", -1, NULL);
    start();
    StartMenuPage &p = wizard_->start_menu;
    std::vector<std::string> names;
    GtkTreeModel *model = GTK_TREE_MODEL(p.folders);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        char *name = NULL;
        // The model returns a copy of the string, which is freed once it has been pushed into the
        // vector.
        gtk_tree_model_get(model, &iter, 0, &name, -1);
        names.push_back(name);
        g_free(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Accessories", "Games", "gardening", "Office",
                                               "Office Tools"}));
    // The field starts with the program's default name and no row selected.
    EXPECT_EQ(wizard_start_menu_folder_name(wizard_), "Gardora");
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(p.folder_list_1025));
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 0);

    // Picking a folder of the list puts its name into the edit field.
    GtkTreePath *path = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
    EXPECT_EQ(wizard_start_menu_folder_name(wizard_), "Games");
}

// By default a menu folder and a desktop icon are wanted, for the current user only. The ready
// summary uses CRLF line ends, while the text view shows plain newlines.
TEST_F(WizardTest, StartMenuChecksAndTheReadySummary)
{
    start();
    StartMenuPage &p = wizard_->start_menu;
    EXPECT_TRUE(wizard_start_menu_folder_wanted(wizard_));
    EXPECT_TRUE(wizard_desktop_icon_wanted(wizard_));
    EXPECT_FALSE(wizard_for_all_users(wizard_));
    go_to(PAGE_READY);
    const std::string defaults = "Destination Directory:\r\n/srv/programs/Gardora\r\n"
                                 "\r\nStart Menu Folder (For current user): Gardora\r\n"
                                 "\r\nAdditional tasks: Create a desktop icon.\r\n";
    EXPECT_EQ(wizard_->ready.summary, defaults);
    EXPECT_EQ(view_text(wizard_->ready.summary_1012),
              "Destination Directory:\n/srv/programs/Gardora\n\nStart Menu Folder (For current "
              "user): Gardora\n\nAdditional tasks: Create a desktop icon.\n");

    // Unchecking the folder greys the list and both scopes, and drops the summary's line.
    back();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.create_folder_1023), FALSE);
    for (GtkWidget *w :
         {p.current_user_1014, p.all_users_1015, p.folder_name_1025, p.folder_list_1025})
        EXPECT_FALSE(GTK_WIDGET_SENSITIVE(w));
    // The scope is set while the scope buttons are greyed, to show it is still read.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.all_users_1015), TRUE);
    EXPECT_TRUE(wizard_for_all_users(wizard_)) << "read even while greyed";
    next();
    // Root has no desktop shared by all users, so for all users it gets no desktop icon.
    const std::string icon_line =
        geteuid() == 0 ? "" : "\r\nAdditional tasks: Create a desktop icon.\r\n";
    EXPECT_EQ(wizard_->ready.summary,
              "Destination Directory:\r\n/srv/programs/Gardora\r\n" + icon_line);

    // Built afresh on each visit: all users, another folder, no desktop icon, in Russian.
    back();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.create_folder_1023), TRUE);
    for (GtkWidget *w : {p.current_user_1014, p.all_users_1015, p.folder_name_1025})
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.desktop_icon_1009), FALSE);
    // The % in the name must appear literally in the summary, so the name is never used as a
    // format string.
    gtk_entry_set_text(GTK_ENTRY(p.folder_name_1025), "Tools/100% Garden");
    // The language switches without a restart, and the summary is rebuilt in Russian on the next
    // visit.
    texts_activate_russian(true);
    next();
    EXPECT_EQ(wizard_->ready.summary,
              "Папка для установки программы:\r\n/srv/programs/Gardora\r\n"
              "\r\nПапка в стартовом меню (Для всех пользоватей): Tools/100% Garden\r\n");
}

// GARDORA_SYSTEM_PREFIX is set before start, so the all-users check looks below it. The prefix
// lies under a plain file, so creating folders there must fail, and the all-users choice stays
// greyed.
TEST_F(WizardTest, ForAllUsersIsOfferedOnlyWhereItsFoldersCanBeMade)
{
    // The system's folders would lie below a file: nobody, root included, can make them.
    ASSERT_TRUE(g_file_set_contents((scratch_ + "/plain file").c_str(), "x", -1, nullptr));
    g_setenv("GARDORA_SYSTEM_PREFIX", (scratch_ + "/plain file/usr").c_str(), TRUE);
    start();
    StartMenuPage &p = wizard_->start_menu;
    go_to(PAGE_START_MENU);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(p.current_user_1014));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(p.all_users_1015));
    // Unchecking and checking the menu folder again does not offer it either.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.create_folder_1023), FALSE);
    // Checking the menu folder again re-enables only the choices that are possible, so the
    // all-users button stays greyed.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.create_folder_1023), TRUE);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(p.current_user_1014));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(p.all_users_1015));
    EXPECT_FALSE(wizard_for_all_users(wizard_));
}

// For all users the desktop icon box is greyed and reports false where there is no shared desktop.
// Switching back to the current user restores the box's own ticked state.
TEST_F(WizardTest, TheDesktopIconIsOfferedForAllUsersOnlyWhereTheyShareADesktop)
{
    // Root's desktop is nobody else's: for all users there is then no desktop to put it on.
    const bool shared_desktop = geteuid() != 0;
    start();
    StartMenuPage &p = wizard_->start_menu;
    go_to(PAGE_START_MENU);
    ASSERT_TRUE(GTK_WIDGET_SENSITIVE(p.all_users_1015));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.all_users_1015), TRUE);
    EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(p.desktop_icon_1009)), shared_desktop);
    EXPECT_EQ(wizard_desktop_icon_wanted(wizard_), shared_desktop);
    next();
    EXPECT_EQ(
        wizard_->ready.summary,
        "Destination Directory:\r\n/srv/programs/Gardora\r\n"
        "\r\nStart Menu Folder (For all users): Gardora\r\n" +
            std::string(shared_desktop ? "\r\nAdditional tasks: Create a desktop icon.\r\n" : ""));

    // Back with the current user the box is as the user left it, ticked or not.
    for (bool wanted : {true, false}) {
        // Each round returns from the ready page, so the summary is rebuilt from that round's
        // choices.
        back();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.current_user_1014), TRUE);
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(p.desktop_icon_1009));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.desktop_icon_1009), wanted);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.all_users_1015), TRUE);
        EXPECT_EQ(wizard_desktop_icon_wanted(wizard_), wanted && shared_desktop);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(p.current_user_1014), TRUE);
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(p.desktop_icon_1009));
        EXPECT_EQ(wizard_desktop_icon_wanted(wizard_), wanted);
        next();
        EXPECT_EQ(wizard_->ready.summary.find("Create a desktop icon") != std::string::npos,
                  wanted);
    }
}

TEST_F(WizardTest, FinishStartsTheInstalledCalendarWhenAsked)
{
    // The quotes, apostrophe and $HOME in the path check that it reaches the program intact. The
    // script prints $0 and the argument count, so "program 0" means exactly that path with no
    // arguments.
    std::string folder = scratch_ + "/it's \"installed\" $HOME";
    g_mkdir_with_parents((folder + "/bin").c_str(), 0700);
    std::string started = scratch_ + "/started";
    std::string script = "#!/bin/sh\necho \"$0 $#\" > '" + started + ".tmp' && mv '" + started +
                         ".tmp' '" + started + "'\n";
    std::string program = folder + "/bin/Gardora";
    ASSERT_TRUE(g_file_set_contents(program.c_str(), script.c_str(), -1, NULL));
    g_chmod(program.c_str(), 0755);

    // Only a complete installation is started: after a failed or interrupted one the folder
    // holds no calendar of this run (or an earlier one the rollback restored).
    const struct {
        int result;
        bool wanted;
        bool launched;
    } cases[] = {{INSTALL_RESULT_INSTALLED, false, false},
                 {INSTALL_RESULT_INTERRUPTED, true, false},
                 {-5, true, false},
                 {INSTALL_RESULT_INSTALLED, true, true}};
    for (const auto &c : cases) {
        start();
        set_destination(wizard_, folder);
        // Fakes the end of an installation: the result is set and the wizard moves on from the
        // installing page to the finish page.
        wizard_->install_result = c.result;
        wizard_->page_code = PAGE_INSTALLING;
        wizard_navigate(wizard_, 10);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wizard_->finish.launch_1020), c.wanted);
        // Leaving the finish page is what starts the program, if at all.
        cancel();
        EXPECT_TRUE(wizard_->ended);
        if (c.launched) {
            // Waits up to 20000 ms for the script's output file.
            ASSERT_TRUE(pump_until([&] { return g_file_test(started.c_str(), G_FILE_TEST_EXISTS); },
                                   20000));
            char *text = NULL;
            g_file_get_contents(started.c_str(), &text, NULL, NULL);
            EXPECT_EQ(std::string(text), program + " 0\n");
            g_free(text);
        } else {
            // Gives a wrongly started program 300 ms to leave its file before the test checks it
            // is absent.
            pump_events(300);
            EXPECT_FALSE(g_file_test(started.c_str(), G_FILE_TEST_EXISTS));
        }
        wizard_free(wizard_);
        wizard_ = nullptr;
    }
}

} // namespace

namespace
{

// The folder text is trimmed and ~ expands only alone or as ~/. The rest must be an absolute path.
// Relative paths, ~user, blank text and embedded CR or LF are refused.
TEST(DestinationCheck, AcceptsOnlyAbsoluteSingleLineFolders)
{
    const std::string home = g_get_home_dir();
    const struct {
        const char *text;
        bool accepted;
        std::string folder;
    } cases[] = {
        {"/opt/Gardora", true, "/opt/Gardora"},
        {"  /opt/My Apps/Gardora \t", true, "/opt/My Apps/Gardora"},
        {"~/Apps/Gardora", true, home + "/Apps/Gardora"},
        {"~", true, home},
        {"", false, ""},
        {"   ", false, ""},
        {"Gardora", false, ""},
        {"./Gardora", false, ""},
        {"~other/Gardora", false, ""},
        {"/opt/Gar\ndora", false, ""},
        {"/opt/Gar\rdora", false, ""},
    };
    for (const auto &c : cases) {
        std::string folder;
        const char *problem = destination_folder_problem(c.text, &folder);
        EXPECT_EQ(problem == nullptr, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(folder, c.folder) << c.text;
        } else {
            // Every refusal is said in Russian too.
            texts_activate_russian(true);
            // text_lookup returns a different string when Russian is active, which shows a
            // translation exists.
            EXPECT_STRNE(text_lookup(problem), problem) << problem;
            texts_activate_russian(false);
        }
    }
}

TEST(DestinationOwnership, RefusesSystemFoldersTheHomeAndAnotherProgramsFolder)
{
    char *made = g_dir_make_tmp("destination-XXXXXX", nullptr);
    const std::string root = made;
    g_free(made);
    const std::string saved_home = g_get_home_dir();
    // Points the registry into the temporary tree, so the ownership check reads no real registry
    // entries.
    g_setenv("GARDORA_REGISTRY_DIR", (root + "/registry").c_str(), TRUE);
    // Folders laid out as the report found them: another program's folder with its own
    // uninstall.txt, an empty one, an earlier Gardora installation, a run's journal, a link.
    for (const char *folder : {"/P/Other", "/empty", "/earlier", "/killed"})
        g_mkdir_with_parents((root + folder).c_str(), 0755);
    g_file_set_contents((root + "/P/uninstall.txt").c_str(), "Other\nOther/other.bin\n", -1,
                        nullptr);
    // The earlier installation's log lists its files, with the folder's own path as its last line.
    std::string earlier_log = "bin\nbin/Gardora\nuninstall\nuninstall.txt\n" + root + "/earlier/\n";
    g_file_set_contents((root + "/earlier/uninstall.txt").c_str(), earlier_log.c_str(), -1,
                        nullptr);
    g_file_set_contents((root + "/killed/.gardora-journal").c_str(), "gardora-install-journal 1\n",
                        -1, nullptr);
    // The link to /usr checks that links are resolved before the system-folder test.
    ASSERT_EQ(symlink("/usr", (root + "/usr-link").c_str()), 0);

    const struct {
        std::string folder;
        const char *refusal; // the start of the English refusal, or null
        std::string proposal;
    } cases[] = {
        {"/", "The folder %s is the root folder or a system folder", "/Gardora"},
        {"/usr", "The folder %s is the root folder or a system folder", "/usr/Gardora"},
        {"/usr/./", "The folder %s is the root folder or a system folder", "/usr/Gardora"},
        {"//etc//", "The folder %s is the root folder or a system folder", "/etc/Gardora"},
        {"/usr/local/bin/../share", "The folder %s is the root folder or a system folder",
         "/usr/local/share/Gardora"},
        {root + "/usr-link", "The folder %s is the root folder or a system folder", "/usr/Gardora"},
        {saved_home, "The folder %s is your home folder", saved_home + "/Gardora"},
        {saved_home + "/", "The folder %s is your home folder", saved_home + "/Gardora"},
        {root + "/P", "The folder %s already holds files", root + "/P/Gardora"},
        {root + "/empty", nullptr, ""},
        {root + "/missing/Gardora", nullptr, ""},
        {root + "/earlier", nullptr, ""},
        {root + "/killed", nullptr, ""},
        {"/opt/Gardora", nullptr, ""},
    };
    for (const auto &c : cases) {
        std::string proposal;
        const char *refusal = destination_ownership_problem(c.folder, &proposal);
        if (!c.refusal) {
            EXPECT_EQ(refusal, nullptr) << c.folder;
            continue;
        }
        ASSERT_NE(refusal, nullptr) << c.folder;
        EXPECT_TRUE(g_str_has_prefix(refusal, c.refusal)) << c.folder << ": " << refusal;
        EXPECT_EQ(proposal, c.proposal) << c.folder;
        // Every refusal is said in Russian too, with the same two places for the folders.
        texts_activate_russian(true);
        std::string russian = text_lookup(refusal);
        texts_activate_russian(false);
        EXPECT_NE(russian, refusal);
        EXPECT_EQ(std::count(russian.begin(), russian.end(), '%'), 2) << russian;
    }
    g_unsetenv("GARDORA_REGISTRY_DIR");
    // rm runs from an argument vector with no shell, so the temporary path cannot be
    // reinterpreted.
    const char *argv[] = {"rm", "-rf", root.c_str(), nullptr};
    g_spawn_sync(nullptr, (char **)argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

// Menu names are relative paths that stay inside the menu. Empty names, "." and ".." anywhere,
// absolute paths, empty components and newlines are refused, while a trailing slash is accepted.
TEST(StartMenuNameCheck, KeepsTheFolderInsideTheMenu)
{
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {
        {"Gardora", true},    {"Tools/100% Gardora", true},
        {"Gardora/", true},   {"", false},
        {"../../x", false},   {"Tools/../../x", false},
        {"..", false},        {".", false},
        {"/etc/x", false},    {"a//b", false},
        {"Gar\ndora", false},
    };
    for (const auto &c : cases) {
        const char *problem = start_menu_name_problem(c.name);
        EXPECT_EQ(problem == nullptr, c.accepted) << c.name;
        if (problem) {
            texts_activate_russian(true);
            EXPECT_STRNE(text_lookup(problem), problem);
            texts_activate_russian(false);
        }
    }
}

} // namespace

namespace
{

// Escape must be consumed and must end the wizard without launching the program, even with the
// launch box checked.
TEST_F(WizardTest, EscapeOnTheFinishPageLeavesWithoutStartingTheCalendar)
{
    std::string folder = scratch_ + "/escape";
    g_mkdir_with_parents((folder + "/bin").c_str(), 0700);
    std::string started = scratch_ + "/escape-started";
    std::string script = "#!/bin/sh\n: > '" + started + "'\n";
    std::string program = folder + "/bin/Gardora";
    ASSERT_TRUE(g_file_set_contents(program.c_str(), script.c_str(), -1, NULL));
    g_chmod(program.c_str(), 0755);
    start();
    set_destination(wizard_, folder);
    wizard_->install_result = INSTALL_RESULT_INSTALLED;
    wizard_->page_code = PAGE_INSTALLING;
    wizard_navigate(wizard_, 10);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wizard_->finish.launch_1020), TRUE);
    GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
    // The window gets a reference because gdk_event_free releases the event's window.
    event->key.window = GDK_WINDOW(g_object_ref(wizard_->frame->window));
    event->key.keyval = GDK_Escape;
    gboolean handled = FALSE;
    // The event is emitted directly on the frame's key-press-event signal, so no real keyboard
    // input is needed.
    g_signal_emit_by_name(wizard_->frame, "key-press-event", &event->key, &handled);
    gdk_event_free(event);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(wizard_->ended);
    pump_events(300);
    EXPECT_FALSE(g_file_test(started.c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
