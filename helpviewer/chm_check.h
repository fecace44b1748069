// Checks the structure of a compiled HTML help file before chmlib reads it. chmlib trusts the
// file's headers, directory and LZX parameters; a damaged or hostile file can make it divide by
// zero, read outside its buffers, loop or allocate without bound. Everything chmlib will read to
// find and unpack an object is checked here against the file's actual size.
#pragma once

#include <stdint.h>
#include <string>

#include "helpviewer/lzx_check.h"

struct ChmLimits {
    uint64_t file_size = 0;
    uint64_t uncompressed_size = 0; // of the file's uncompressed section, from its data start
    uint64_t compressed_size = 0;   // unpacked size of the compressed section; 0 when it has none
    LzxStream lzx;                  // the compressed section's stream, for lzx_check.h
};

// True when the help file open on fd is sound enough for chmlib: the ITSF and ITSP headers, every
// directory chunk and entry, the LZXC control data and the LZX reset table are within the file
// and within their objects, and hold values chmlib can work with. Otherwise false, with what is
// wrong in *problem (English, for diagnostics).
bool chm_check_structure(int fd, ChmLimits *limits, std::string *problem);
