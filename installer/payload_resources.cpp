#include "installer/payload_resources.h"

extern "C" {
#include "payload_resource.h"
}

namespace
{

GBytes *payload_resource(const char *path)
{
    // The bundle comes into being when it is registered; once is enough.
    static bool registered = false;
    if (!registered) {
        gardora_payload_register_resource();
        registered = true;
    }
    return g_resource_lookup_data(gardora_payload_get_resource(), path,
                                  G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

} // namespace

InstallPayload payload_from_resources()
{
    GBytes *extractor = payload_resource("/RT_RCDATA/144");
    GBytes *archive = payload_resource("/RT_RCDATA/145");
    GBytes *list = payload_resource("/RT_RCDATA/146");
    InstallPayload payload(extractor, archive, list);
    for (GBytes *bytes : {extractor, archive, list})
        if (bytes)
            g_bytes_unref(bytes);
    return payload;
}
