#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "app/moon/plant_catalogue.h"

namespace
{

class PlantCatalogueTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        articles = g_array_new(FALSE, TRUE, sizeof(PlantRecord));
        build_plant_catalogue(articles);
    }
    void TearDown() override { g_array_free(articles, TRUE); }

    const PlantRecord &at(int i) const { return g_array_index(articles, PlantRecord, i); }

    int find(const char *name) const
    {
        for (guint i = 0; i < articles->len; i++) {
            if (strcmp(at(i).name, name) == 0)
                return (int)i;
        }
        return -1;
    }

    std::set<std::string> names_with(int32_t mask) const
    {
        std::set<std::string> names;
        for (guint i = 0; i < articles->len; i++) {
            if (mask == 0 || (at(i).groups & mask))
                names.insert(at(i).name);
        }
        return names;
    }

    GArray *articles = NULL;
};

TEST_F(PlantCatalogueTest, HoldsSixtyFourPlantsWhoseIdIsTheirPosition)
{
    ASSERT_EQ(articles->len, 64u);
    std::set<std::string> distinct;
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(at(i).id, i);
        ASSERT_NE(at(i).name, nullptr);
        EXPECT_GT(strlen(at(i).name), 0u);
        distinct.insert(at(i).name);
        // Only group bits and the root-crop flag; never bit 512 or anything above 1024.
        EXPECT_EQ(at(i).groups & ~(0x1ff | PLANT_ROOT_CROP), 0) << at(i).name;
        EXPECT_NE(at(i).groups & 0x1ff, 0) << at(i).name;
        for (int s = 0; s < 12; s++) {
            EXPECT_GE(at(i).rating[s], -2);
            EXPECT_LE(at(i).rating[s], 2);
        }
    }
    EXPECT_EQ(distinct.size(), 64u);
    EXPECT_STREQ(at(0).name, "tomatoes");
    EXPECT_STREQ(at(63).name, "chicory(for roots)");
}

TEST_F(PlantCatalogueTest, SpotChecksAgainstThePublishedTable)
{
    struct Case {
        const char *name;
        int id;
        int32_t groups;
        int32_t rating[12];
    } cases[] = {
        {"tomatoes", 0, 8, {2, 1, -2, 2, -2, -2, 1, 2, 1, 1, -2, 0}},
        {"beet (for roots)", 4, 1032, {-2, 2, 1, 2, -2, -2, 2, 1, -2, 2, -2, 0}},
        {"carrot", 7, 1032, {-2, 2, 1, 2, -2, -2, 2, 1, -2, 2, -2, 0}},
        {"potatoes", 25, 1032, {-1, 2, 2, 2, -2, -2, 2, -2, 1, 2, -2, -1}},
        {"cherry", 35, 19, {-2, 2, 1, -1, 2, -2, 1, 1, 1, 2, -2, 0}},
        {"watermelon", 41, 144, {-2, 2, -2, 2, -2, -2, 2, 2, -2, 2, -2, 0}},
        {"birch", 53, 1, {0, 2, -2, -1, 1, 0, 1, 1, 1, 2, -2, 0}},
        {"valerian(for roots)", 62, 1280, {-1, 2, 1, 2, -2, -1, 2, 2, -1, 2, -2, 1}},
        {"chicory(for roots)", 63, 1312, {-1, 2, 1, 2, -2, -1, 2, 2, -1, 2, -2, 1}},
    };
    for (const Case &c : cases) {
        int i = find(c.name);
        ASSERT_EQ(i, c.id) << c.name;
        EXPECT_EQ(at(i).groups, c.groups) << c.name;
        for (int s = 0; s < 12; s++)
            EXPECT_EQ(at(i).rating[s], c.rating[s]) << c.name << " sign " << s;
    }
}

TEST_F(PlantCatalogueTest, RootCropsAreExactlyTheElevenMarkedPlants)
{
    std::set<std::string> roots;
    for (int i = 0; i < 64; i++) {
        if (at(i).groups & PLANT_ROOT_CROP)
            roots.insert(at(i).name);
    }
    std::set<std::string> expected = {
        "beet (for roots)",  "carrot", "radish", "radishes", "turnip",
        "rutabaga",          "garlic", "onion",  "potatoes", "valerian(for roots)",
        "chicory(for roots)"};
    EXPECT_EQ(roots, expected);
}

TEST_F(PlantCatalogueTest, FilterMasksFollowTheEntryOrder)
{
    const int32_t expected[PLANT_FILTER_COUNT] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (int i = 0; i < PLANT_FILTER_COUNT; i++)
        EXPECT_EQ(plant_filter_mask(i), expected[i]) << "entry " << i;
    EXPECT_STREQ(PLANT_FILTER_NAMES[0], "All plants");
    EXPECT_STREQ(PLANT_FILTER_NAMES[5], "Berries");
    EXPECT_STREQ(PLANT_FILTER_NAMES[6], "Flowers");
    EXPECT_STREQ(PLANT_FILTER_NAMES[9], "Medicinal herbs");
    // A damaged saved entry shows every plant rather than none.
    EXPECT_EQ(plant_filter_mask(-1), 0);
    EXPECT_EQ(plant_filter_mask(10), 0);
}

TEST_F(PlantCatalogueTest, FlowersAndBerriesFilters)
{
    std::set<std::string> flowers = {
        "hyacinth", "gladiolus", "tulip",  "chicory (for a flower)", "bindweed", "rose",
        "aster",    "crocus",    "dahlia", "chicory(for roots)"};
    EXPECT_EQ(names_with(plant_filter_mask(6)), flowers);

    std::set<std::string> berries = names_with(plant_filter_mask(5));
    EXPECT_EQ(berries.size(), 14u);
    for (const char *name : {"watermelon", "cherry", "dogrose", "honeysuckle", "plum", "grape",
                             "strawberry", "wild strawberries", "sea-buckthorn"})
        EXPECT_EQ(berries.count(name), 1u) << name;
    EXPECT_EQ(berries.count("apple tree"), 0u);
    EXPECT_EQ(names_with(plant_filter_mask(0)).size(), 64u);
}

} // namespace
