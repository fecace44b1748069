#include "tests/moon/reference_data.h"

#include <fstream>
#include <sstream>

ReferenceData load_reference_data()
{
    ReferenceData data;
    std::ifstream in(GARDORA_SOURCE_DIR "/tests/moon/ephem_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "position") {
            ReferencePosition p;
            fields >> p.instant >> p.moon_lon_deg >> p.moon_lat_deg >> p.sun_lon_deg >>
                p.sun_lat_deg;
            data.positions.push_back(p);
        } else if (kind == "month") {
            ReferenceMonth m;
            fields >> m.year >> m.month;
            data.months.push_back(m);
        } else if (kind == "ingress") {
            ReferenceIngress i;
            fields >> i.body >> i.sign_index >> i.instant;
            if (i.body == 's')
                data.sun_ingresses.push_back(i);
            else if (!data.months.empty())
                data.months.back().ingresses.push_back(i);
        } else if (kind == "phase" && !data.months.empty()) {
            std::string which;
            ReferencePhase p;
            fields >> which >> p.instant;
            p.full = which == "full";
            data.months.back().phases.push_back(p);
        }
    }
    return data;
}
