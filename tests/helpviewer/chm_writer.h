// Writes compiled HTML help files for tests: sound ones, and ones damaged in exactly the way a
// test asks for (frames, reset table, control data, directory), which mutating a shipped file
// reaches only by chance. The compressed section is an LZX stream of uncompressed blocks, one
// block a frame, which chmlib decodes like any other.
#pragma once

#include <functional>
#include <map>
#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

struct ChmWriterObject {
    std::string name; // "/index.htm", "/#SYSTEM", ...
    std::string data;
    bool compressed; // in the LZX section (1), else in the uncompressed one (0)
};

struct ChmWriterOptions {
    // The LZXC control data, in 32 KB frames as the format counts them.
    uint32_t reset_interval = 2, window_size = 2, windows_per_reset = 1;
    // Frames between resets the stream is really written with; 0: as the control data says.
    uint32_t encoded_frames_per_reset = 0;
    // Bytes the decoder never reads after the data of a frame, by frame number: they make the
    // frame longer in the reset table.
    std::map<uint32_t, uint32_t> frame_padding;
    // The bytes of frame k of the stream in place of an uncompressed block of its bytes (all
    // FRAME of them, the last frame padded with zeros); none: every frame is such a block.
    std::function<std::string(uint32_t k, const std::string &bytes, bool after_reset)> encode_frame;
    // One more reset-table entry at the stream's end, as chmcmd writes.
    bool trailing_entry = true;
    // Called with the reset table's entries (frame starts) before they are written.
    std::function<void(std::vector<uint64_t> *)> edit_reset_table;
    // Called with the finished file, to damage what the options do not reach.
    std::function<void(std::string *)> edit_file;
};

// Where the writer put what, for tests that damage the file themselves.
struct ChmWriterLayout {
    size_t directory = 0, chunk = 0, chunk_size = 0, data_start = 0;
    size_t control_data = 0, reset_table = 0, content = 0; // file offsets
};

// One frame as the writer makes it: an uncompressed block of its FRAME bytes.
std::string chm_uncompressed_frame(const std::string &bytes, bool after_reset);

// The same bytes as one verbatim block whose every main symbol has a 9-bit code (the symbol
// itself): literals only. The frame before it in its reset interval must be one of these too.
std::string chm_verbatim_frame(uint32_t k, const std::string &bytes, bool after_reset);

// An LZX bit stream: 16-bit little-endian words filled from their top bit.
class LzxBits
{
  public:
    void put(uint32_t value, int n);
    // To the next word boundary, as an uncompressed block's header ends: a header that ends on
    // one is followed by a whole word of padding.
    void pad_for_uncompressed();
    void raw(const std::string &bytes) { out_ += bytes; }
    void raw32(uint32_t value);
    std::string finish();

  private:
    std::string out_;
    uint16_t word_ = 0;
    int used_ = 0;
};

// The header of a verbatim block for a 64 KB window (512 main symbols): main code lengths from
// main_length(symbol), an empty length tree. Lengths go through a pre-tree whose symbols 0..15
// all have 4-bit codes (the code of a symbol is the symbol), each a change from zero after a
// reset, or none when the block before set the same lengths (same_as_before).
void lzx_verbatim_header(LzxBits *bits, uint32_t block_length, int (*main_length)(int),
                         bool same_as_before = false);

std::string chm_write(const std::vector<ChmWriterObject> &objects,
                      const ChmWriterOptions &options = ChmWriterOptions(),
                      ChmWriterLayout *layout = nullptr);

// The objects of a help file: #SYSTEM naming title, contents file and start page, the contents
// file and the pages (name, HTML) in the compressed section; the first page is the start page.
std::vector<ChmWriterObject>
chm_help_objects(const std::string &title, const std::string &contents,
                 const std::vector<std::pair<std::string, std::string>> &pages);

// A help file of a start page and a page of five frames and more, whose every frame differs.
std::vector<ChmWriterObject> chm_sample_objects();

// Gives the directory entry name a new length (the listing chunk's free space takes up the
// difference); false when there is no such entry or no room.
bool chm_set_entry_length(std::string *file, const ChmWriterLayout &layout, const std::string &name,
                          uint64_t length);

// Writes data to path (replacing what was there); false on failure.
bool chm_write_file(const std::string &path, const std::string &data);
