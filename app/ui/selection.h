// The user's current choices, mirrored in the settings file.
#pragma once

extern int current_work;   // GardenWork 0..7
extern int current_plant;  // position in articles_plant; outside 0..63 means no plant
extern int current_filter; // plant filter entry 0..9
