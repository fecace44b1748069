// The built-in catalogue of 64 plants with their groups and per-sign planting ratings.
#pragma once

#include <glib.h>
#include <stdint.h>

enum PlantGroup {
    PLANT_TREES = 1,
    PLANT_SHRUBBERIES = 2,
    PLANT_FRUITS = 4,
    PLANT_VEGETABLES = 8,
    PLANT_BERRIES = 16,
    PLANT_FLOWERS = 32,
    PLANT_GRASS = 64,
    PLANT_MELONS = 128,
    PLANT_MEDICINAL = 256,
};

// Grown for what lies under the ground; changes the phase modifiers of works 0..2.
enum { PLANT_ROOT_CROP = 1024 };

enum { PLANT_CATALOGUE_SIZE = 64, PLANT_FILTER_COUNT = 10 };

struct PlantRecord {
    int32_t id;         // equals the record's position in the catalogue
    const char *name;   // translated; owned by the message catalog
    int32_t groups;     // PlantGroup bits plus PLANT_ROOT_CROP
    int32_t rating[12]; // planting rating per sign index, Aries first
};

// GArray of PlantRecord; NULL until the plant panel creates it.
extern GArray *articles_plant;

// Appends the 64 records in catalogue order to the empty articles, translating each name now.
void build_plant_catalogue(GArray *articles);

// The untranslated English name of the plant at position plant (0..63), NULL outside.
const char *plant_source_name(int plant);

// The group mask that filter entry (0..9) selects; 0 selects every plant.
int32_t plant_filter_mask(int filter);

// Untranslated source names of the filter entries, "All plants" first.
extern const char *const PLANT_FILTER_NAMES[PLANT_FILTER_COUNT];
