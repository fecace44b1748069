// Checks an LZX stream of a help file the way chmlib's decoder would walk it, before chmlib
// decodes it. chmlib's decoder reads its input without looking at the frame's end, takes match
// offsets (and the repeated offsets an uncompressed block sets) without looking at the window's
// start, and copies a frame out of the window from wherever the frame ended: a crafted stream
// makes it read outside its buffers. The check follows the same steps on the same bytes, keeping
// positions and code lengths but no data, and refuses a reset interval where any step would.
#pragma once

#include <stdint.h>
#include <vector>

struct LzxStream {
    uint64_t file_offset = 0;           // where the stream starts in the file
    uint64_t length = 0;                // of the stream, in bytes
    std::vector<uint64_t> frame_starts; // from the reset table; a frame ends where the next starts
    uint64_t frames = 0;                // frames that hold unpacked bytes
    uint64_t frames_per_reset = 0;      // the decoder starts afresh at multiples of this frame
    int window_bits = 0;                // 15 to 21
};

// True when chmlib can decode every frame of the reset interval that begins at frame first (a
// multiple of frames_per_reset) within its buffers and without an error: the frames are read
// from the file open on fd.
bool lzx_interval_is_safe(int fd, const LzxStream &stream, uint64_t first);
