#include "tests/helpviewer/chm_writer.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>

// The layout follows the published description of the ITSF container (see chm_check.cpp): file
// header, header section 0, the ITSP directory with one PMGL listing chunk, then the
// uncompressed data section, which holds the LZX control data, reset table and stream too.

namespace
{

const uint32_t FRAME = 0x8000;
const size_t ITSF_HEADER = 0x60, HEADER_SECTION0 = 0x18, ITSP_HEADER = 0x54, PMGL_HEADER = 0x14;
const uint32_t LZX_UNCOMPRESSED_BLOCK = 3;

const char CONTENT_NAME[] = "::DataSpace/Storage/MSCompressed/Content";
const char CONTROL_DATA_NAME[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char RESET_TABLE_NAME[] = "::DataSpace/Storage/MSCompressed/Transform/"
                                "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

void put16(std::string *out, uint32_t value)
{
    out->push_back((char)(value & 0xff));
    out->push_back((char)(value >> 8 & 0xff));
}

void put32(std::string *out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void put64(std::string *out, uint64_t value)
{
    put32(out, (uint32_t)value);
    put32(out, (uint32_t)(value >> 32));
}

// The directory's variable-length integer: seven bits a byte, most significant first.
void put_encint(std::string *out, uint64_t value)
{
    std::string bytes(1, (char)(value & 0x7f));
    while (value >>= 7)
        bytes.insert(bytes.begin(), (char)(0x80 | (value & 0x7f)));
    *out += bytes;
}

struct DirectoryEntry {
    std::string name;
    uint64_t section, offset, length;
};

} // namespace

// One frame of the LZX stream: an uncompressed block of one frame's bytes. After a reset the
// decoder first reads one bit (no x86 call translation); then the block type (3 bits) and its
// length (24 bits), padding to a 16-bit boundary, the three repeated offsets and the bytes.
// Bits fill 16-bit little-endian words from their top bit.
std::string chm_uncompressed_frame(const std::string &bytes, bool after_reset)
{
    uint32_t bits = after_reset ? (LZX_UNCOMPRESSED_BLOCK << 28 | FRAME << 4)
                                : (LZX_UNCOMPRESSED_BLOCK << 29 | FRAME << 5);
    std::string frame;
    put16(&frame, bits >> 16);
    put16(&frame, bits & 0xffff);
    for (int r = 0; r < 3; r++)
        put32(&frame, 1);
    return frame + bytes;
}

void LzxBits::put(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; i--) {
        word_ = (uint16_t)(word_ << 1 | (value >> i & 1));
        if (++used_ == 16) {
            out_.push_back((char)(word_ & 0xff));
            out_.push_back((char)(word_ >> 8));
            word_ = 0;
            used_ = 0;
        }
    }
}

void LzxBits::pad_for_uncompressed()
{
    put(0, used_ ? 16 - used_ : 16);
}

void LzxBits::raw32(uint32_t value)
{
    put32(&out_, value);
}

std::string LzxBits::finish()
{
    if (used_)
        put(0, 16 - used_);
    return out_;
}

void lzx_verbatim_header(LzxBits *bits, uint32_t block_length, int (*main_length)(int),
                         bool same_as_before)
{
    bits->put(1, 3);
    bits->put(block_length >> 8, 16);
    bits->put(block_length & 0xff, 8);
    // Each length is coded as its change from the one the symbol had (17 - change, modulo 17).
    auto lengths = [&](int first, int last, int (*length)(int)) {
        for (int i = 0; i < 20; i++)
            bits->put(i < 16 ? 4 : 0, 4);
        for (int symbol = first; symbol < last; symbol++)
            bits->put(same_as_before ? 0 : (uint32_t)((17 - length(symbol)) % 17), 4);
    };
    lengths(0, 256, main_length);
    lengths(256, 512, main_length);
    lengths(0, 249, [](int) { return 0; });
}

std::string chm_verbatim_frame(uint32_t, const std::string &bytes, bool after_reset)
{
    LzxBits bits;
    if (after_reset)
        bits.put(0, 1);
    lzx_verbatim_header(
        &bits, FRAME, [](int) { return 9; }, !after_reset);
    for (unsigned char byte : bytes)
        bits.put(byte, 9);
    return bits.finish();
}

std::string chm_write(const std::vector<ChmWriterObject> &objects, const ChmWriterOptions &options,
                      ChmWriterLayout *layout)
{
    std::vector<DirectoryEntry> entries;
    std::string data, unpacked;
    for (const ChmWriterObject &object : objects) {
        std::string &section = object.compressed ? unpacked : data;
        entries.push_back(
            {object.name, object.compressed ? 1u : 0u, section.size(), object.data.size()});
        section += object.data;
    }

    // The LZX stream and its reset table.
    uint64_t frames_per_reset = options.encoded_frames_per_reset;
    if (!frames_per_reset && options.window_size)
        frames_per_reset =
            2ull * options.reset_interval / options.window_size * options.windows_per_reset;
    // Control data that makes no sense: written as if resetting at every frame.
    frames_per_reset = MAX(frames_per_reset, 1);
    std::string stream;
    std::vector<uint64_t> starts;
    for (uint32_t k = 0; (uint64_t)k * FRAME < unpacked.size(); k++) {
        starts.push_back(stream.size());
        std::string bytes = unpacked.substr((size_t)k * FRAME, FRAME);
        bytes.resize(FRAME, '\0');
        bool after_reset = k % frames_per_reset == 0;
        stream += options.encode_frame ? options.encode_frame(k, bytes, after_reset)
                                       : chm_uncompressed_frame(bytes, after_reset);
        auto padding = options.frame_padding.find(k);
        if (padding != options.frame_padding.end())
            stream.append(padding->second, '\xaa');
    }
    if (options.trailing_entry || starts.empty())
        starts.push_back(stream.size());
    if (options.edit_reset_table)
        options.edit_reset_table(&starts);

    std::string control;
    put32(&control, 6);
    control += "LZXC";
    for (uint32_t value :
         {2u, options.reset_interval, options.window_size, options.windows_per_reset, 0u})
        put32(&control, value);
    std::string table;
    for (uint32_t value : {2u, (uint32_t)starts.size(), 8u, 0x28u})
        put32(&table, value);
    put64(&table, unpacked.size());
    put64(&table, stream.size());
    put64(&table, FRAME);
    for (uint64_t start : starts)
        put64(&table, start);

    size_t control_at = data.size(), table_at = control_at + control.size();
    size_t content_at = table_at + table.size();
    entries.push_back({CONTROL_DATA_NAME, 0, control_at, control.size()});
    entries.push_back({RESET_TABLE_NAME, 0, table_at, table.size()});
    entries.push_back({CONTENT_NAME, 0, content_at, stream.size()});
    data += control + table + stream;

    // One listing chunk holds the whole directory, as large as it must be.
    std::string listing;
    for (const DirectoryEntry &entry : entries) {
        put_encint(&listing, entry.name.size());
        listing += entry.name;
        put_encint(&listing, entry.section);
        put_encint(&listing, entry.offset);
        put_encint(&listing, entry.length);
    }
    uint32_t chunk_size = 0x1000;
    while (chunk_size < PMGL_HEADER + listing.size())
        chunk_size *= 2;
    std::string chunk = "PMGL";
    put32(&chunk, chunk_size - (uint32_t)(PMGL_HEADER + listing.size()));
    put32(&chunk, 0);
    put32(&chunk, 0xffffffff);
    put32(&chunk, 0xffffffff);
    chunk += listing;
    chunk.resize(chunk_size, '\0');

    std::string itsp = "ITSP";
    for (uint32_t value : {1u, (uint32_t)ITSP_HEADER, 0x0au, chunk_size, 2u, 1u, 0xffffffffu, 0u,
                           0u, 0xffffffffu, 1u, 0x409u})
        put32(&itsp, value);
    itsp.append(16, '\x11');
    put32(&itsp, (uint32_t)ITSP_HEADER);
    for (int i = 0; i < 3; i++)
        put32(&itsp, 0xffffffff);
    std::string directory = itsp + chunk;

    size_t directory_at = ITSF_HEADER + HEADER_SECTION0;
    size_t data_start = directory_at + directory.size();
    uint64_t file_size = data_start + data.size();
    std::string file = "ITSF";
    for (uint32_t value : {3u, (uint32_t)ITSF_HEADER, 1u, 0x12345678u, 0x409u})
        put32(&file, value);
    file.append(32, '\x22');
    put64(&file, ITSF_HEADER);
    put64(&file, HEADER_SECTION0);
    put64(&file, directory_at);
    put64(&file, directory.size());
    put64(&file, data_start);
    put32(&file, 0x1fe);
    put32(&file, 0);
    put64(&file, file_size);
    put32(&file, 0);
    put32(&file, 0);
    file += directory + data;

    if (layout) {
        layout->directory = directory_at;
        layout->chunk = directory_at + ITSP_HEADER;
        layout->chunk_size = chunk_size;
        layout->data_start = data_start;
        layout->control_data = data_start + control_at;
        layout->reset_table = data_start + table_at;
        layout->content = data_start + content_at;
    }
    if (options.edit_file)
        options.edit_file(&file);
    return file;
}

std::vector<ChmWriterObject>
chm_help_objects(const std::string &title, const std::string &contents,
                 const std::vector<std::pair<std::string, std::string>> &pages)
{
    // #SYSTEM: a version word, then records of a 16-bit code, a 16-bit length and the text.
    std::string system;
    put32(&system, 3);
    auto record = [&](uint32_t code, const std::string &text) {
        put16(&system, code);
        put16(&system, (uint32_t)text.size() + 1);
        system += text;
        system.push_back('\0');
    };
    record(0, "toc.hhc");
    if (!pages.empty())
        record(2, pages.front().first);
    record(3, title);
    std::vector<ChmWriterObject> objects = {{"/#SYSTEM", system, false},
                                            {"/toc.hhc", contents, true}};
    for (const auto &page : pages)
        objects.push_back({"/" + page.first, page.second, true});
    return objects;
}

std::vector<ChmWriterObject> chm_sample_objects()
{
    std::string page = "<html><body><p>";
    for (int line = 0; page.size() < 5 * FRAME + 1234; line++)
        page += "line " + std::to_string(line) + " of the long page<br>\n";
    return chm_help_objects(
        "Crafted",
        "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
        "<param name=\"Local\" value=\"index.htm\"></object></ul>",
        {{"index.htm", "<html><body><h1>Start</h1><p>The start page.</p></body></html>"},
         {"long.htm", page}});
}

bool chm_set_entry_length(std::string *file, const ChmWriterLayout &layout, const std::string &name,
                          uint64_t length)
{
    // The entry: name length (one byte for short names), name, section, offset, length.
    std::string key = std::string(1, (char)name.size()) + name;
    size_t at = file->find(key, layout.chunk + PMGL_HEADER);
    if (name.size() >= 0x80 || at == std::string::npos || at >= layout.chunk + layout.chunk_size)
        return false;
    size_t field = at + key.size();
    for (int skip = 0; skip < 3; skip++) {
        size_t end = field;
        while ((unsigned char)(*file)[end] & 0x80)
            end++;
        if (skip < 2) {
            field = end + 1;
            continue;
        }
        std::string encoded;
        put_encint(&encoded, length);
        size_t old_length = end + 1 - field;
        uint32_t free_space = 0;
        for (int i = 3; i >= 0; i--)
            free_space = free_space << 8 | (unsigned char)(*file)[layout.chunk + 4 + i];
        if (encoded.size() > old_length + free_space)
            return false;
        file->replace(field, old_length, encoded);
        // The chunk keeps its size: the free space at its end shrinks or grows.
        size_t chunk_end = layout.chunk + layout.chunk_size;
        if (encoded.size() > old_length)
            file->erase(chunk_end, encoded.size() - old_length);
        else
            file->insert(chunk_end, old_length - encoded.size(), '\0');
        std::string free_field;
        put32(&free_field, free_space + (uint32_t)old_length - (uint32_t)encoded.size());
        file->replace(layout.chunk + 4, 4, free_field);
    }
    return true;
}

bool chm_write_file(const std::string &path, const std::string &data)
{
    // Plainly, without g_file_set_contents's sync to disk: fuzz tests write thousands. A new
    // file each time: some file systems flush a file that is truncated and written again.
    g_unlink(path.c_str());
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool written = fwrite(data.data(), 1, data.size(), out) == data.size();
    return fclose(out) == 0 && written;
}
