#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <string>
#include <unistd.h>

#include "app/shell/settings.h"

namespace {

// Every test runs in a fresh folder, as the program runs in its own.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_dir_ = g_get_current_dir();
        dir_ = g_dir_make_tmp("gardora-settings-XXXXXX", NULL);
        ASSERT_EQ(chdir(dir_), 0);
    }
    void TearDown() override
    {
        g_unlink("gardora.ini");
        g_unlink("gardora.ini.bad");
        ASSERT_EQ(chdir(saved_dir_), 0);
        g_rmdir(dir_);
        g_free(dir_);
        g_free(saved_dir_);
    }
    static void write(const char *text) { ASSERT_TRUE(g_file_set_contents("gardora.ini", text, -1, NULL)); }
    static std::string read(const char *name = "gardora.ini")
    {
        char *text = NULL;
        if (!g_file_get_contents(name, &text, NULL, NULL))
            return "<absent>";
        std::string result(text);
        g_free(text);
        return result;
    }

  private:
    char *saved_dir_ = nullptr;
    char *dir_ = nullptr;
};

TEST_F(SettingsFile, NoFileGivesDefaultsAndFirstWriteCreatesOnlyThatKey)
{
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_date", -1), -1);
    char *s = settings_get_string("Common", "name", "fallback");
    EXPECT_STREQ(s, "fallback");
    g_free(s);
    EXPECT_EQ(settings_get_string("Common", "name", NULL), nullptr);
    EXPECT_EQ(read(), "<absent>");

    EXPECT_TRUE(settings_set_integer("Common", "cur_plant_work", 3));
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=3\n");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 3);
}

TEST_F(SettingsFile, ValueThatIsNotAnIntegerReadsAsDefault)
{
    write("[Common]\ncur_plant_work=abc\ncur_plant_plant=12\n");
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 7), 7);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", 0), 12);
    EXPECT_EQ(settings_get_integer("Other", "cur_plant_plant", 5), 5);
}

TEST_F(SettingsFile, WriteKeepsOtherGroupsAndLocalisedKeysButDropsComments)
{
    write("# my note\n[Common]\ncur_plant_plant=4\n\n[Mine]\ncolour=green\ntitle[ru]=Сад\n");
    settings_set_integer("Common", "cur_plant_filtr", 6);
    std::string text = read();
    EXPECT_EQ(text.find("my note"), std::string::npos);
    EXPECT_NE(text.find("cur_plant_plant=4"), std::string::npos);
    EXPECT_NE(text.find("cur_plant_filtr=6"), std::string::npos);
    EXPECT_NE(text.find("[Mine]\ncolour=green\ntitle[ru]=Сад"), std::string::npos) << text;
}

TEST_F(SettingsFile, HandEditBetweenTwoWritesSurvives)
{
    settings_set_integer("Common", "cur_plant_work", 1);
    write("[Common]\ncur_plant_work=1\ncur_plant_date=1234567890\n");
    settings_set_integer("Common", "cur_plant_plant", 9);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_date", -1), 1234567890);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 1);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_plant", 0), 9);
}

TEST_F(SettingsFile, UnparsableFileIsKeptAsideBeforeARewrite)
{
    const char *broken = "this is not a key file\n[Common\n";
    write(broken);
    EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 2), 2);
    EXPECT_EQ(read(), broken) << "reading must not touch the file";

    settings_set_integer("Common", "cur_plant_work", 5);
    EXPECT_EQ(read(), "[Common]\ncur_plant_work=5\n");
    EXPECT_EQ(read("gardora.ini.bad"), broken);
}

// The parser stops at the faulty line but keeps what it read before it; none of that may leak
// into the rewritten file, which holds only the key just written.
TEST_F(SettingsFile, WriteAfterAFaultPartWayThroughKeepsOnlyTheNewKey)
{
    struct Case {
        const char *broken;
        bool string_write;
    } cases[] = {
        {"[Common]\ncur_plant_work=3\n[Mine]\ncolour=green\nnot a key line\ncur_plant_plant=7\n",
         false},
        {"[Common]\ncur_plant_work=3\n[Common\n", true},
    };
    for (const Case &c : cases) {
        write(c.broken);
        EXPECT_EQ(settings_get_integer("Common", "cur_plant_work", 0), 0) << c.broken;
        if (c.string_write) {
            EXPECT_TRUE(settings_set_string("Common", "label", "bed"));
            EXPECT_EQ(read(), "[Common]\nlabel=bed\n") << c.broken;
        } else {
            settings_set_integer("Common", "cur_plant_filtr", 2);
            EXPECT_EQ(read(), "[Common]\ncur_plant_filtr=2\n") << c.broken;
        }
        EXPECT_EQ(read("gardora.ini.bad"), c.broken);
        g_unlink("gardora.ini.bad");
    }
}

TEST_F(SettingsFile, StringsRoundTrip)
{
    EXPECT_TRUE(settings_set_string("Common", "label", "Грядка 3"));
    char *s = settings_get_string("Common", "label", NULL);
    EXPECT_STREQ(s, "Грядка 3");
    g_free(s);
}

} // namespace
