#include "helpviewer/chm_check.h"

#include <glib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The layout follows the published description of the ITSF container: a file header with two
// header sections (the second is the ITSP directory), a directory of fixed-size PMGL listing
// chunks and PMGI index chunks, an uncompressed data section and, for compressed objects, an LZX
// stream described by its control data and reset table.

namespace
{

const char CONTENT_NAME[] = "::DataSpace/Storage/MSCompressed/Content";
const char CONTROL_DATA_NAME[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char RESET_TABLE_NAME[] = "::DataSpace/Storage/MSCompressed/Transform/"
                                "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

const uint64_t ITSF_V2_HEADER = 0x58, ITSF_V3_HEADER = 0x60;
const uint64_t ITSP_HEADER = 0x54;
const size_t PMGL_HEADER = 0x14, PMGI_HEADER = 0x08;
const uint64_t NAME_MAX_LENGTH = 512; // chmlib's path buffer
const uint64_t LZX_FRAME = 0x8000;    // control data counts in frames; reset table blocks are one
const uint64_t RESET_TABLE_HEADER = 0x28;
const uint64_t CONTROL_DATA_MIN = 0x18;
const uint64_t CONTROL_DATA_MAX = 256; // chmlib reads the control data into a buffer this size
// chmlib reads each compressed frame into a buffer of one frame plus this much; a frame that is
// longer would be written past it.
const uint64_t LZX_FRAME_SLACK = 6144;
// Between two resets chmlib decodes every frame again for each read that starts behind the
// last one it decoded. The writers of help files reset every 64 KB (two frames); more than this
// would only make reads slow.
const uint64_t MAX_FRAMES_PER_RESET = 64;
// Far beyond any help file, and bounds on what checking and reading one may cost: the directory
// is read a chunk at a time, and chmlib keeps chunks and frames in buffers of their size.
const uint64_t MAX_CHUNK_SIZE = 0x10000;
const uint64_t MAX_DIRECTORY_SIZE = 16 << 20;
const uint64_t MAX_UNPACKED_SIZE = 1ull << 30;

uint32_t le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint64_t le64(const unsigned char *p)
{
    return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
}

// [offset, offset + length) lies within [0, size), without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

bool fail(std::string *problem, const char *what)
{
    if (problem)
        *problem = what;
    return false;
}

bool read_at(int fd, uint64_t offset, uint64_t length, std::vector<unsigned char> *out)
{
    out->resize((size_t)length);
    size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, out->data() + done, (size_t)length - done, (off_t)(offset + done));
        if (got <= 0)
            return false;
        done += (size_t)got;
    }
    return true;
}

// A variable-length integer of the directory: seven bits a byte, most significant first, the
// top bit set on every byte but the last.
bool read_encint(const unsigned char **p, const unsigned char *end, uint64_t *value)
{
    uint64_t v = 0;
    while (*p < end) {
        unsigned char byte = *(*p)++;
        if (v >> 56)
            return false;
        v = v << 7 | (byte & 0x7f);
        if (!(byte & 0x80)) {
            *value = v;
            return v >> 63 == 0;
        }
    }
    return false;
}

bool read_name(const unsigned char **p, const unsigned char *end, std::string *name)
{
    uint64_t length = 0;
    if (!read_encint(p, end, &length) || length == 0 || length > NAME_MAX_LENGTH ||
        length > (uint64_t)(end - *p))
        return false;
    name->assign((const char *)*p, (size_t)length);
    *p += length;
    return true;
}

struct Entry {
    std::string name;
    uint64_t section, offset, length;
};

// Hands each entry of the listing chunk to take, which may refuse it; false when an entry
// runs past the chunk's used part or take refused one.
template <typename Take>
bool read_listing(const unsigned char *chunk, uint64_t chunk_size, Take take)
{
    uint32_t free_space = le32(chunk + 4);
    if (free_space > chunk_size - PMGL_HEADER)
        return false;
    const unsigned char *p = chunk + PMGL_HEADER, *end = chunk + chunk_size - free_space;
    while (p < end) {
        Entry entry;
        if (!read_name(&p, end, &entry.name) || !read_encint(&p, end, &entry.section) ||
            !read_encint(&p, end, &entry.offset) || !read_encint(&p, end, &entry.length) ||
            !take(entry))
            return false;
    }
    return true;
}

// The chunks an index chunk points to; false when an entry is damaged or points outside.
bool read_index(const unsigned char *chunk, uint64_t chunk_size, uint32_t chunk_count,
                std::vector<uint32_t> *children)
{
    uint32_t free_space = le32(chunk + 4);
    if (free_space > chunk_size - PMGI_HEADER)
        return false;
    const unsigned char *p = chunk + PMGI_HEADER, *end = chunk + chunk_size - free_space;
    while (p < end) {
        std::string name;
        uint64_t child = 0;
        if (!read_name(&p, end, &name) || !read_encint(&p, end, &child) || child >= chunk_count)
            return false;
        children->push_back((uint32_t)child);
    }
    return true;
}

// Index chunks must form a tree (or at least no cycle), or a lookup would never end.
bool index_has_cycle(const std::vector<std::vector<uint32_t>> &children,
                     const std::vector<bool> &is_index)
{
    enum { UNSEEN, ON_PATH, DONE };
    std::vector<char> state(children.size(), UNSEEN);
    for (size_t start = 0; start < children.size(); start++) {
        if (!is_index[start] || state[start] != UNSEEN)
            continue;
        // Depth-first, each frame a chunk and the next child to visit.
        std::vector<std::pair<uint32_t, size_t>> stack = {{(uint32_t)start, 0}};
        state[start] = ON_PATH;
        while (!stack.empty()) {
            auto &top = stack.back();
            if (top.second == children[top.first].size()) {
                state[top.first] = DONE;
                stack.pop_back();
                continue;
            }
            uint32_t child = children[top.first][top.second++];
            if (!is_index[child] || state[child] == DONE)
                continue;
            if (state[child] == ON_PATH)
                return true;
            state[child] = ON_PATH;
            stack.push_back({child, 0});
        }
    }
    return false;
}

// chmlib compares names without regard to case.
bool same_name(const std::string &name, const char *wanted)
{
    return name.size() == strlen(wanted) && g_ascii_strcasecmp(name.c_str(), wanted) == 0;
}

bool check_control_data(const std::vector<unsigned char> &data, LzxStream *stream,
                        std::string *problem)
{
    if (data.size() < CONTROL_DATA_MIN || data.size() > CONTROL_DATA_MAX)
        return fail(problem, "LZXC control data of a wrong size");
    if (memcmp(data.data() + 4, "LZXC", 4) != 0)
        return fail(problem, "LZXC control data without its signature");
    if (le32(data.data() + 8) != 2)
        return fail(problem, "LZXC control data of an unknown version");
    uint64_t reset_interval = le32(data.data() + 0xc);
    uint64_t window = le32(data.data() + 0x10);
    uint64_t windows_per_reset = le32(data.data() + 0x14);
    // LZX windows are 2^15 to 2^21 bytes; the control data counts them in 32 KB frames.
    if (window == 0 || window > 64 || (window & (window - 1)) != 0)
        return fail(problem, "LZX window size out of range");
    if (reset_interval == 0 || reset_interval * LZX_FRAME > UINT32_MAX ||
        (reset_interval * 2) % window != 0)
        return fail(problem, "LZX reset interval not a multiple of half the window");
    // chmlib resets the decoder every 2 * interval / window * windows-per-reset frames.
    if (windows_per_reset == 0 || windows_per_reset > MAX_FRAMES_PER_RESET ||
        reset_interval * 2 / window * windows_per_reset > MAX_FRAMES_PER_RESET)
        return fail(problem, "LZX resets further apart than help files have them");
    stream->frames_per_reset = reset_interval * 2 / window * windows_per_reset;
    stream->window_bits = 15;
    while ((1ull << stream->window_bits) < window * LZX_FRAME)
        stream->window_bits++;
    return true;
}

// The unpacked size of the compressed section, or false. The table is read from the file at
// table_at, table_length bytes long, once its header has bounded what it may hold.
bool check_reset_table(int fd, uint64_t table_at, uint64_t table_length, uint64_t content_length,
                       uint64_t *unpacked, LzxStream *stream, std::string *problem)
{
    std::vector<unsigned char> header;
    if (table_length < RESET_TABLE_HEADER || !read_at(fd, table_at, RESET_TABLE_HEADER, &header))
        return fail(problem, "LZX reset table too short");
    const unsigned char *t = header.data();
    uint64_t block_count = le32(t + 4), entry_size = le32(t + 8), table_offset = le32(t + 0xc);
    uint64_t uncompressed = le64(t + 0x10), compressed = le64(t + 0x18), block = le64(t + 0x20);
    if (le32(t) != 2 || entry_size != 8 || block != LZX_FRAME)
        return fail(problem, "LZX reset table of an unknown layout");
    if (table_offset < RESET_TABLE_HEADER || block_count == 0 ||
        block_count > MAX_UNPACKED_SIZE / LZX_FRAME + 1 ||
        !within(table_offset, block_count * entry_size, table_length))
        return fail(problem, "LZX reset table entries outside the table");
    if (compressed > content_length)
        return fail(problem, "LZX stream longer than its content object");
    if (uncompressed > block_count * block)
        return fail(problem, "LZX unpacked size beyond the reset table's blocks");
    std::vector<unsigned char> entries;
    if (!read_at(fd, table_at + table_offset, block_count * entry_size, &entries))
        return fail(problem, "LZX reset table unreadable");
    // Entry k is where frame k starts in the stream; a frame ends where the next entry starts,
    // the last one at the stream's end. Writers may add one entry at the very end.
    uint64_t frames = (uncompressed + block - 1) / block;
    auto entry = [&](uint64_t k) { return le64(entries.data() + k * entry_size); };
    if (entry(0) != 0)
        return fail(problem, "LZX reset table not starting at the stream's start");
    for (uint64_t k = 0; k < block_count; k++) {
        uint64_t start = entry(k), end = k + 1 < block_count ? entry(k + 1) : compressed;
        if (start > end || end > compressed)
            return fail(problem, "LZX reset table entry outside the stream");
        // Every frame that holds unpacked bytes is read whole into chmlib's frame buffer.
        if (k < frames && (start == end || end - start > block + LZX_FRAME_SLACK))
            return fail(problem, "LZX frame empty or longer than a frame may be");
    }
    *unpacked = uncompressed;
    stream->length = compressed;
    stream->frames = frames;
    stream->frame_starts.resize(block_count);
    for (uint64_t k = 0; k < block_count; k++)
        stream->frame_starts[k] = entry(k);
    return true;
}

} // namespace

bool chm_check_structure(int fd, ChmLimits *limits, std::string *problem)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(problem, "not a regular file");
    uint64_t size = (uint64_t)st.st_size;
    std::vector<unsigned char> header;
    if (size < ITSF_V2_HEADER || !read_at(fd, 0, MIN(size, ITSF_V3_HEADER), &header))
        return fail(problem, "shorter than an ITSF header");
    const unsigned char *h = header.data();
    uint32_t version = le32(h + 4);
    uint64_t header_length = le32(h + 8);
    if (memcmp(h, "ITSF", 4) != 0 || (version != 2 && version != 3))
        return fail(problem, "no ITSF header of a known version");
    uint64_t least = version == 3 ? ITSF_V3_HEADER : ITSF_V2_HEADER;
    if (header_length < least || header_length > size || header.size() < least)
        return fail(problem, "ITSF header length out of range");
    uint64_t section0 = le64(h + 0x38), section0_length = le64(h + 0x40);
    uint64_t directory = le64(h + 0x48), directory_length = le64(h + 0x50);
    if (!within(section0, section0_length, size) || !within(directory, directory_length, size))
        return fail(problem, "ITSF header section outside the file");
    uint64_t data_start = version == 3 ? le64(h + 0x58) : directory + directory_length;
    if (data_start > size)
        return fail(problem, "data section outside the file");

    std::vector<unsigned char> itsp;
    if (directory_length < ITSP_HEADER || !read_at(fd, directory, ITSP_HEADER, &itsp))
        return fail(problem, "directory shorter than an ITSP header");
    const unsigned char *d = itsp.data();
    uint64_t itsp_length = le32(d + 8), chunk_size = le32(d + 0x10);
    int32_t index_root = (int32_t)le32(d + 0x1c), first_listing = (int32_t)le32(d + 0x20);
    int32_t last_listing = (int32_t)le32(d + 0x24);
    uint64_t chunk_count = le32(d + 0x2c);
    if (memcmp(d, "ITSP", 4) != 0 || le32(d + 4) != 1)
        return fail(problem, "no ITSP header of a known version");
    if (itsp_length < ITSP_HEADER || itsp_length > directory_length)
        return fail(problem, "ITSP header length out of range");
    if (chunk_size < PMGL_HEADER + 2 || chunk_size > MAX_CHUNK_SIZE || chunk_count == 0 ||
        chunk_count * chunk_size > directory_length - itsp_length)
        return fail(problem, "directory chunks outside the directory");
    if (chunk_count * chunk_size > MAX_DIRECTORY_SIZE)
        return fail(problem, "directory larger than help files have them");
    auto chunk_number_ok = [&](int32_t n) { return n >= 0 && (uint64_t)n < chunk_count; };
    if (!chunk_number_ok(first_listing) || !chunk_number_ok(last_listing) ||
        (index_root != -1 && !chunk_number_ok(index_root)))
        return fail(problem, "directory chunk number out of range");

    // Chunk by chunk, keeping of each entry only what the checks below need.
    uint64_t data_size = size - data_start;
    bool compressed_used = false, duplicate = false;
    uint64_t compressed_end = 0; // of the entries in the compressed section
    Entry content = {}, control = {}, reset = {};
    std::string entry_problem;
    auto take = [&](const Entry &entry) {
        if (entry.section > 1)
            return fail(&entry_problem, "directory entry in an unknown section");
        if (entry.section == 0 && !within(entry.offset, entry.length, data_size))
            return fail(&entry_problem, "directory entry outside the file");
        if (entry.section == 1) {
            if (entry.length > UINT64_MAX - entry.offset)
                return fail(&entry_problem, "directory entry beyond the compressed section");
            compressed_used = true;
            compressed_end = MAX(compressed_end, entry.offset + entry.length);
        }
        for (Entry *lzx : {&content, &control, &reset}) {
            const char *name = lzx == &content   ? CONTENT_NAME
                               : lzx == &control ? CONTROL_DATA_NAME
                                                 : RESET_TABLE_NAME;
            if (same_name(entry.name, name)) {
                duplicate = duplicate || !lzx->name.empty();
                *lzx = entry;
            }
        }
        return true;
    };
    std::vector<unsigned char> chunk;
    std::vector<std::vector<uint32_t>> children(chunk_count);
    std::vector<bool> is_index(chunk_count, false);
    std::vector<int32_t> next_listing(chunk_count, -1);
    for (uint64_t k = 0; k < chunk_count; k++) {
        if (!read_at(fd, directory + itsp_length + k * chunk_size, chunk_size, &chunk))
            return fail(problem, "directory unreadable");
        if (memcmp(chunk.data(), "PMGL", 4) == 0) {
            next_listing[k] = (int32_t)le32(chunk.data() + 0x10);
            if (!read_listing(chunk.data(), chunk_size, take))
                return fail(problem, entry_problem.empty() ? "damaged directory listing chunk"
                                                           : entry_problem.c_str());
        } else if (memcmp(chunk.data(), "PMGI", 4) == 0) {
            is_index[k] = true;
            if (!read_index(chunk.data(), chunk_size, (uint32_t)chunk_count, &children[k]))
                return fail(problem, "damaged directory index chunk");
        } else {
            return fail(problem, "directory chunk of an unknown kind");
        }
    }
    if (index_has_cycle(children, is_index))
        return fail(problem, "directory index with a cycle");
    // The listing chunks are walked by their "next" links; they must end.
    std::vector<bool> walked(chunk_count, false);
    for (int32_t k = first_listing; k != -1;) {
        if (!chunk_number_ok(k) || walked[k] || is_index[k])
            return fail(problem, "directory listing chain broken or circular");
        walked[k] = true;
        k = next_listing[k];
    }

    if (duplicate)
        return fail(problem, "LZX description given twice");
    bool described = !content.name.empty() || !control.name.empty() || !reset.name.empty();
    uint64_t unpacked = 0;
    LzxStream stream;
    if (compressed_used || described) {
        if (content.name.empty() || control.name.empty() || reset.name.empty() ||
            content.section != 0 || control.section != 0 || reset.section != 0)
            return fail(problem, "compressed section without its LZX description");
        std::vector<unsigned char> control_data;
        if (control.length > CONTROL_DATA_MAX ||
            !read_at(fd, data_start + control.offset, control.length, &control_data))
            return fail(problem, "LZXC control data of a wrong size");
        if (!check_control_data(control_data, &stream, problem) ||
            !check_reset_table(fd, data_start + reset.offset, reset.length, content.length,
                               &unpacked, &stream, problem))
            return false;
        stream.file_offset = data_start + content.offset;
        if (compressed_end > unpacked)
            return fail(problem, "directory entry beyond the compressed section");
    }
    if (limits) {
        limits->file_size = size;
        limits->uncompressed_size = data_size;
        limits->compressed_size = unpacked;
        limits->lzx = std::move(stream);
    }
    return true;
}
