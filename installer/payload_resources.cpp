/*
 * Loads the installer's payload from its compiled-in GLib resource bundle. The bundle is
 * registered on first use and each part is looked up by path. Three resources become the
 * InstallPayload, and the fourth, a decimal text, fills in its unpacked size.
 */
#include "installer/payload_resources.h"

#include <string>

extern "C" {
#include "payload_resource.h"
}

namespace
{

// A path absent from the bundle yields null, because no error is asked for.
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
    GBytes *room = payload_resource("/RT_RCDATA/147");
    InstallPayload payload(extractor, archive, list);
    if (room) {
        std::string text(static_cast<const char *>(g_bytes_get_data(room, nullptr)),
                         g_bytes_get_size(room));
        // Copying into a string bounds the parse by the resource's size; text that is not a number
        // gives 0.
        payload.unpacked_bytes = g_ascii_strtoull(text.c_str(), nullptr, 10);
    }
    for (GBytes *bytes : {extractor, archive, list, room})
        if (bytes)
            g_bytes_unref(bytes);
    return payload;
}
