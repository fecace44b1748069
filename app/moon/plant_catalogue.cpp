#include "app/moon/plant_catalogue.h"

#include "app/moon/intl.h"

namespace
{

struct PlantSource {
    const char *name; // English source text, looked up when the catalogue is built
    int32_t groups;
    int32_t rating[12]; // Aries .. Pisces
};

// The 64 plants in catalogue order; a plant's id is its position here.
const PlantSource PLANT_SOURCES[PLANT_CATALOGUE_SIZE] = {
    {N_("tomatoes"), PLANT_VEGETABLES, {2, 1, -2, 2, -2, -2, 1, 2, 1, 1, -2, 0}},
    {N_("salad"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 1, 1, -2, 2}},
    {N_("spinach"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 1, 1, -2, 2}},
    {N_("beet (for vegetable tops)"), PLANT_VEGETABLES, {2, 2, 1, 2, -2, -2, 2, 1, 0, 1, -2, 2}},
    {N_("beet (for roots)"),
     PLANT_VEGETABLES | PLANT_ROOT_CROP,
     {-2, 2, 1, 2, -2, -2, 2, 1, -2, 2, -2, 0}},
    {N_("cabbage"), PLANT_VEGETABLES, {-2, 2, -2, 2, -2, -2, 1, 1, 1, 2, -2, 1}},
    {N_("string bean"), PLANT_VEGETABLES, {1, 2, 2, -2, -1, -2, 2, 1, -1, 2, -2, 2}},
    {N_("carrot"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-2, 2, 1, 2, -2, -2, 2, 1, -2, 2, -2, 0}},
    {N_("radish"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-2, 2, 1, 2, -2, -2, 2, 2, 1, 2, -2, 0}},
    {N_("radishes"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {2, 2, 1, 2, -2, -2, 2, 1, 1, 2, -2, 1}},
    {N_("hyacinth"), PLANT_FLOWERS, {-1, 2, -2, 0, -2, 1, 2, 1, 1, 1, -2, 1}},
    {N_("gladiolus"), PLANT_FLOWERS, {-1, 2, -2, -1, -2, 2, 2, 1, 1, 1, -2, 2}},
    {N_("tulip"), PLANT_FLOWERS, {-1, 2, -2, 1, -2, 1, 2, 1, 1, 2, -2, 2}},
    {N_("asparagus"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 1, 1, -2, 2}},
    {N_("spring onions"), PLANT_VEGETABLES, {-2, 2, -2, 2, -2, -2, 1, 2, 1, 1, -2, 2}},
    {N_("celery"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 1, 1, -2, 2}},
    {N_("peas"), PLANT_VEGETABLES, {2, 2, 2, -2, -2, -2, 2, 1, 1, 2, -2, 1}},
    {N_("turnip"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-2, 2, 1, 2, -2, -2, 2, 1, -2, 2, -2, 0}},
    {N_("rutabaga"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-2, 2, 2, 2, -2, -2, 2, 1, -1, 2, -2, 0}},
    {N_("garlic"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-2, 2, -2, 2, -2, -2, 2, 2, -1, 2, -2, 1}},
    {N_("lentil"), PLANT_VEGETABLES, {-1, 2, 2, -2, -2, -2, 2, 1, -1, 2, -2, 0}},
    {N_("cucumbers"), PLANT_VEGETABLES, {-1, 2, -2, 2, -2, -2, 1, 2, 1, 2, -2, 1}},
    {N_("dill"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 1, 1, -2, 1}},
    {N_("parsley"), PLANT_VEGETABLES, {2, 2, -2, 2, -2, -2, 1, 1, 2, 2, -2, 1}},
    {N_("onion"), PLANT_VEGETABLES | PLANT_ROOT_CROP, {-1, 2, -2, 2, -2, -2, 2, 2, 1, 1, -2, 1}},
    {N_("potatoes"),
     PLANT_VEGETABLES | PLANT_ROOT_CROP,
     {-1, 2, 2, 2, -2, -2, 2, -2, 1, 2, -2, -1}},
    {N_("vegetable marrow"), PLANT_VEGETABLES, {-2, 2, -2, 2, -2, -2, 1, 1, -1, 1, -2, -1}},
    {N_("patyssony"), PLANT_VEGETABLES, {-2, 2, -2, 1, -2, -2, 1, 1, -1, 1, -2, -1}},
    {N_("eggplants"), PLANT_VEGETABLES, {-2, 2, -2, 1, -2, -2, 1, 1, -1, 1, -2, 0}},
    {N_("chicory (for a flower)"), PLANT_FLOWERS, {-1, 2, -2, 1, -2, 0, 2, 1, 1, 1, -2, 2}},
    {N_("dogrose"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 1, -1, 2, 1, 1, 2, 1, 2, -2, 1}},
    {N_("honeysuckle"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 1, -1, 2, 2, 1, 1, 1, 2, -2, 1}},
    {N_("apple tree"), PLANT_TREES | PLANT_FRUITS, {-2, 2, -2, -1, 2, -2, 2, 1, 1, 2, -2, 0}},
    {N_("pear"), PLANT_TREES | PLANT_FRUITS, {-2, 2, -2, -1, 2, -2, 1, -1, 1, 2, -2, 0}},
    {N_("plum"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 1, -1, 2, -2, 1, 1, 1, 2, -2, 0}},
    {N_("cherry"),
     PLANT_TREES | PLANT_SHRUBBERIES | PLANT_BERRIES,
     {-2, 2, 1, -1, 2, -2, 1, 1, 1, 2, -2, 0}},
    {N_("blackberry"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 2, -1, 2, -2, 1, 2, 1, 2, -2, 1}},
    {N_("raspberry"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 2, -1, 2, -2, 1, 2, 1, 2, -2, 1}},
    {N_("bindweed"), PLANT_FLOWERS, {-2, 2, 2, -1, -1, 2, 2, 1, 1, 2, -2, 1}},
    {N_("rose"), PLANT_FLOWERS, {-2, 2, 2, -1, -2, 1, 2, 2, 1, 2, -2, 1}},
    {N_("pumpkin"), PLANT_MELONS, {-2, 2, -2, 2, -2, -2, 2, 2, 1, 2, -2, 0}},
    {N_("watermelon"), PLANT_BERRIES | PLANT_MELONS, {-2, 2, -2, 2, -2, -2, 2, 2, -2, 2, -2, 0}},
    {N_("melon"), PLANT_MELONS, {-2, 2, -2, 2, -2, -2, 2, 2, -2, 2, -2, 0}},
    {N_("aster"), PLANT_FLOWERS, {-2, 2, -2, 1, -2, 2, 2, 1, 1, 2, -2, 1}},
    {N_("crocus"), PLANT_FLOWERS, {-2, 2, -2, 0, -2, 2, 1, 1, 1, 1, -2, 1}},
    {N_("dahlia"), PLANT_FLOWERS, {-2, 1, -2, 0, -2, 2, 1, 1, 1, 2, -2, 1}},
    {N_("oats"), PLANT_GRASS, {-2, 2, -2, 1, -2, -2, 2, 2, -2, 2, -2, 1}},
    {N_("wheat"), PLANT_GRASS, {-2, 2, -2, 1, -2, -2, 2, 2, -2, 2, -2, 1}},
    {N_("rye"), PLANT_GRASS, {-2, 2, -2, 1, -2, -2, 2, 2, -2, 2, -2, 1}},
    {N_("grass"), PLANT_GRASS, {-2, 2, -2, 1, -2, -2, 2, 1, 1, 2, -2, 2}},
    {N_("barley"), PLANT_GRASS, {-2, 2, -2, 1, -2, -2, 2, 2, -2, 2, -2, 1}},
    {N_("grape"), PLANT_BERRIES, {-2, 2, -2, 1, -1, -2, 1, 2, 0, 2, -2, 0}},
    {N_("rowanberry"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 2, -1, 2, -2, 1, 1, 1, 2, -2, 0}},
    {N_("birch"), PLANT_TREES, {0, 2, -2, -1, 1, 0, 1, 1, 1, 2, -2, 0}},
    {N_("maple"), PLANT_TREES, {-2, 2, -2, -1, 1, 0, 1, -1, 1, 2, -2, 0}},
    {N_("strawberry"), PLANT_BERRIES, {1, 2, 2, 1, -2, -2, 1, 1, 1, 1, -2, 1}},
    {N_("wild strawberries"), PLANT_BERRIES, {1, 2, 2, 1, -2, -2, 1, 1, 1, 1, -2, 1}},
    {N_("mangold"), PLANT_VEGETABLES, {2, 2, -2, 1, -2, -2, 1, 1, 0, 1, -2, 1}},
    {N_("oak"), PLANT_TREES, {-2, 2, -2, -1, 1, 0, 1, -1, 1, 2, -2, 0}},
    {N_("gooseberry"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 1, -1, 2, -2, 1, 2, 1, 2, -2, 0}},
    {N_("currant"), PLANT_SHRUBBERIES | PLANT_BERRIES, {-2, 2, 1, -1, 2, -2, 1, 1, 2, 2, -2, 0}},
    {N_("sea-buckthorn"),
     PLANT_SHRUBBERIES | PLANT_BERRIES,
     {-2, 2, 1, -1, 2, -2, 1, 2, 1, 2, -2, 0}},
    {N_("valerian(for roots)"),
     PLANT_MEDICINAL | PLANT_ROOT_CROP,
     {-1, 2, 1, 2, -2, -1, 2, 2, -1, 2, -2, 1}},
    {N_("chicory(for roots)"),
     PLANT_FLOWERS | PLANT_MEDICINAL | PLANT_ROOT_CROP,
     {-1, 2, 1, 2, -2, -1, 2, 2, -1, 2, -2, 1}},
};

} // namespace

const char *const PLANT_FILTER_NAMES[PLANT_FILTER_COUNT] = {
    N_("All plants"),          N_("Trees"),           N_("Shrubberies"), N_("Fruits"),
    N_("Vegetables, verdure"), N_("Berries"),         N_("Flowers"),     N_("Grass, cereals"),
    N_("Melons and gourds"),   N_("Medicinal herbs"),
};

void build_plant_catalogue(GArray *articles)
{
    g_return_if_fail(articles != NULL);
    for (int i = 0; i < PLANT_CATALOGUE_SIZE; i++) {
        const PlantSource &source = PLANT_SOURCES[i];
        PlantRecord record;
        record.id = i;
        record.name = _(source.name);
        record.groups = source.groups;
        for (int s = 0; s < 12; s++)
            record.rating[s] = source.rating[s];
        g_array_append_val(articles, record);
    }
}

const char *plant_source_name(int plant)
{
    return plant >= 0 && plant < PLANT_CATALOGUE_SIZE ? PLANT_SOURCES[plant].name : NULL;
}

int32_t plant_filter_mask(int filter)
{
    // Entry 0 tests nothing; entry i selects group bit i - 1. A damaged entry selects all.
    if (filter < 0 || filter >= PLANT_FILTER_COUNT)
        return 0;
    return (int32_t)((1u << filter) >> 1);
}
