// Damaged help files: hh must refuse them or show what it can read, never crash, read out of
// bounds or allocate without bound. A deterministic mutation loop over both shipped help files;
// under the sanitizer build any out-of-bounds access aborts the test.
//
// By default it runs FUZZ_DEFAULT_MUTANTS mutants per help file. To run longer by hand:
//   GARDORA_FUZZ_MUTANTS=200000 GARDORA_FUZZ_FIRST_SEED=1000 build-asan/tests/test_helpviewer
//   --gtest_filter='HelpFileFuzz.*'   (GARDORA_FUZZ_VERBOSE=1 names each seed before it runs)
#include <gtest/gtest.h>

#include <chm_lib.h>
#include <glib.h>
#include <functional>
#include <glib/gstdio.h>
#include <random>
#include <string.h>
#include <sys/stat.h>

#include "helpviewer/chm_file.h"
#include "tests/helpviewer/chm_writer.h"

namespace
{

const std::string STAGE_BIN = GARDORA_STAGE_DIR "/bin";
const long FUZZ_DEFAULT_MUTANTS = 5000;

const char *const CONTROL_DATA = "::DataSpace/Storage/MSCompressed/ControlData";
const char *const RESET_TABLE = "::DataSpace/Storage/MSCompressed/Transform/"
                                "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
const char *const CONTENT = "::DataSpace/Storage/MSCompressed/Content";

std::string read_whole(const std::string &path)
{
    char *data = NULL;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, NULL))
        return "";
    std::string result(data, length);
    g_free(data);
    return result;
}

void put32(std::string *file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4 && at + i < file->size(); i++)
        (*file)[at + i] = (char)(value >> (8 * i));
}

void put64(std::string *file, size_t at, uint64_t value)
{
    put32(file, at, (uint32_t)value);
    put32(file, at + 4, (uint32_t)(value >> 32));
}

uint32_t get32(const std::string &file, size_t at)
{
    if (at + 4 > file.size())
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | (unsigned char)file[at + i];
    return v;
}

// Where the fields worth aiming at lie in a pristine help file, found with chmlib itself.
struct Layout {
    size_t directory_chunks = 0, chunk_size = 0, chunk_count = 0;
    size_t control_data = 0, reset_table = 0, reset_table_length = 0, content = 0;
    std::vector<size_t> entry_names; // file offsets of directory entry names
};

Layout find_layout(const std::string &path, const std::string &file)
{
    Layout layout;
    size_t directory = (size_t)get32(file, 0x48);
    size_t data_start = (size_t)get32(file, 0x58);
    layout.directory_chunks = directory + get32(file, directory + 8);
    layout.chunk_size = get32(file, directory + 0x10);
    layout.chunk_count = get32(file, directory + 0x2c);
    chmFile *chm = chm_open(path.c_str());
    EXPECT_NE(chm, nullptr) << path;
    if (!chm)
        return layout;
    chmUnitInfo unit;
    if (chm_resolve_object(chm, CONTROL_DATA, &unit) == CHM_RESOLVE_SUCCESS)
        layout.control_data = data_start + (size_t)unit.start;
    if (chm_resolve_object(chm, RESET_TABLE, &unit) == CHM_RESOLVE_SUCCESS) {
        layout.reset_table = data_start + (size_t)unit.start;
        layout.reset_table_length = (size_t)unit.length;
    }
    if (chm_resolve_object(chm, CONTENT, &unit) == CHM_RESOLVE_SUCCESS)
        layout.content = data_start + (size_t)unit.start;
    chm_close(chm);
    for (const char *name : {"/index.htm", "/#SYSTEM", "/toc.hhc", CONTROL_DATA, RESET_TABLE}) {
        size_t at = file.find(name, layout.directory_chunks);
        if (at != std::string::npos)
            layout.entry_names.push_back(at);
    }
    return layout;
}

// Values that sit on the edges chmlib's arithmetic cares about.
uint32_t edge_value(std::mt19937 &random)
{
    static const uint32_t edges[] = {0,          1,          2,          3,          7,
                                     64,         128,        0x8000,     0x10000,    0x200000,
                                     0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff, 0x1000,
                                     0x28,       0x54,       0x60,       2147483647};
    if (random() % 4 == 0)
        return (uint32_t)random();
    return edges[random() % (sizeof edges / sizeof edges[0])];
}

// Length of the variable-length integer at at.
size_t encint_length(const std::string &file, size_t at)
{
    size_t length = 1;
    while (at + length <= file.size() && ((unsigned char)file[at + length - 1] & 0x80))
        length++;
    return length;
}

// Puts a long variable-length integer in place of one of the three numbers after a directory
// entry's name (section, offset, length); the rest of the chunk moves along.
void rewrite_entry(std::string *file, size_t name_at, std::mt19937 &random)
{
    // Names shorter than 128 bytes have a one-byte length just before them.
    size_t field = name_at + (unsigned char)(*file)[name_at - 1];
    for (int skip = (int)(random() % 3); skip > 0 && field < file->size(); skip--)
        field += encint_length(*file, field);
    if (field >= file->size())
        return;
    static const std::string values[] = {
        std::string("\x8f\xff\xff\xff\x7f"),                     // 4 GB
        std::string("\x84\x80\x80\x00", 4),                      // 1 GB
        std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f"), // past 64 bits
        std::string("\xff"),                                     // never ends
        std::string("\x05"),                                     // a small wrong number
    };
    const std::string &value = values[random() % (sizeof values / sizeof values[0])];
    file->replace(field, MIN(encint_length(*file, field), file->size() - field), value);
}

enum Mutation {
    BIT_FLIPS,
    TRUNCATION,
    HEADER_FIELD,
    DIRECTORY_BYTES,
    DIRECTORY_ENTRY,
    CONTROL_DATA_FIELD,
    RESET_TABLE_FIELD,
    RESET_TABLE_ENTRY,
    FRAME_LENGTH,
    CONTROL_PARAMETERS,
    SECTION_SIZE,
    MUTATION_KINDS
};

uint64_t get64(const std::string &file, size_t at)
{
    if (at + 8 > file.size())
        return 0;
    return (uint64_t)get32(file, at) | (uint64_t)get32(file, at + 4) << 32;
}

// A number near value: off by one, by a frame, by chmlib's slack, doubled or halved.
uint64_t near_value(uint64_t value, std::mt19937 &random)
{
    static const int64_t steps[] = {1, -1, 16, -16, 6144, -6144, 0x8000, -0x8000, 0x9800};
    switch (random() % 4) {
    case 0:
        return value * 2;
    case 1:
        return value / 2;
    default:
        return value + (uint64_t)steps[random() % (sizeof steps / sizeof steps[0])];
    }
}

// The structure of the LZX section as a whole: reset-table entries copied, shifted or moved
// so that frames overlap, vanish or grow past chmlib's buffer; control data whose interval,
// window and windows per reset disagree with the stream; section and directory sizes off.
void mutate_structure(std::string *file, const Layout &layout, Mutation kind, std::mt19937 &random)
{
    size_t entries = layout.reset_table_length > 0x28 ? (layout.reset_table_length - 0x28) / 8 : 0;
    size_t first_entry = layout.reset_table + 0x28;
    switch (kind) {
    case RESET_TABLE_ENTRY: {
        if (!entries)
            break;
        size_t i = random() % entries, j = random() % entries;
        uint64_t value = random() % 2 ? get64(*file, first_entry + j * 8)
                                      : near_value(get64(*file, first_entry + i * 8), random);
        put64(file, first_entry + i * 8, value);
        break;
    }
    case FRAME_LENGTH: {
        // Frame k grows by moving every later start (and the stream's end) further on.
        if (!entries)
            break;
        uint64_t grow = 1 + random() % 20000;
        for (size_t k = 1 + random() % entries; k < entries; k++)
            put64(file, first_entry + k * 8, get64(*file, first_entry + k * 8) + grow);
        if (random() % 2)
            put64(file, layout.reset_table + 0x18, get64(*file, layout.reset_table + 0x18) + grow);
        break;
    }
    case CONTROL_PARAMETERS: {
        static const uint32_t counts[] = {0, 1, 2, 3, 4, 8, 32, 64, 65, 128, 4096, 0xffff, 0x80000};
        for (size_t field : {0xc, 0x10, 0x14}) {
            if (random() % 2)
                put32(file, layout.control_data + field,
                      counts[random() % (sizeof counts / sizeof counts[0])]);
        }
        break;
    }
    case SECTION_SIZE: {
        // Header section 0 and directory lengths, data offset; the unpacked and compressed
        // lengths of the reset table; the directory's chunk size and count.
        size_t directory = (size_t)get32(*file, MIN(file->size() - 4, (size_t)0x48));
        const size_t fields[] = {0x40,
                                 0x50,
                                 0x58,
                                 layout.reset_table + 0x10,
                                 layout.reset_table + 0x18,
                                 directory + 0x10,
                                 directory + 0x2c};
        size_t at = fields[random() % (sizeof fields / sizeof fields[0])];
        if (at >= directory)
            put32(file, at, (uint32_t)near_value(get32(*file, at), random));
        else
            put64(file, at, near_value(get64(*file, at), random));
        break;
    }
    default:
        break;
    }
}

void mutate(std::string *file, const Layout &layout, std::mt19937 &random)
{
    int rounds = 1 + (int)(random() % 3);
    for (int r = 0; r < rounds && !file->empty(); r++) {
        Mutation kind = (Mutation)(random() % MUTATION_KINDS);
        switch (kind) {
        case BIT_FLIPS:
            for (int i = 1 + (int)(random() % 8); i > 0; i--)
                (*file)[random() % file->size()] ^= (char)(1 << (random() % 8));
            break;
        case TRUNCATION:
            file->resize(random() % file->size());
            break;
        case HEADER_FIELD: {
            // The ITSF header and the ITSP directory header, field by field.
            size_t directory = (size_t)get32(*file, MIN(file->size() - 4, (size_t)0x48));
            size_t at = random() % 2 ? (random() % 24) * 4 : directory + (random() % 21) * 4;
            if (random() % 3 == 0)
                put64(file, at, (uint64_t)edge_value(random) << (random() % 2 ? 32 : 0));
            else
                put32(file, at, edge_value(random));
            break;
        }
        case DIRECTORY_BYTES: {
            size_t span = layout.chunk_size * layout.chunk_count;
            for (int i = 1 + (int)(random() % 4); i > 0 && span; i--) {
                size_t at = layout.directory_chunks + random() % span;
                if (at < file->size())
                    (*file)[at] = (char)random();
            }
            break;
        }
        case DIRECTORY_ENTRY:
            if (!layout.entry_names.empty())
                rewrite_entry(file, layout.entry_names[random() % layout.entry_names.size()],
                              random);
            break;
        case CONTROL_DATA_FIELD:
            // Count, signature, version, reset interval, window size, windows per reset.
            put32(file, layout.control_data + (random() % 7) * 4, edge_value(random));
            break;
        case RESET_TABLE_FIELD: {
            size_t fields = layout.reset_table_length / 4;
            if (fields)
                put32(file, layout.reset_table + (random() % fields) * 4, edge_value(random));
            break;
        }
        case RESET_TABLE_ENTRY:
        case FRAME_LENGTH:
        case CONTROL_PARAMETERS:
        case SECTION_SIZE:
            mutate_structure(file, layout, kind, random);
            break;
        case MUTATION_KINDS:
            break;
        }
    }
}

int on_object(chmFile *, chmUnitInfo *unit, void *context)
{
    ((std::vector<std::string> *)context)->push_back(unit->path);
    return CHM_ENUMERATOR_CONTINUE;
}

// Does with the file what hh does: opens it, reads its start page and every page of its
// contents, and every object it lists.
bool open_and_read(const std::string &path)
{
    HelpFile help;
    if (!help_file_open(&help, path))
        return false;
    std::string content;
    help_file_read(&help, help.default_page, &content);
    for (const TocEntry &entry : help.toc)
        help_file_read(&help, entry.local, &content);
    std::vector<std::string> objects;
    chm_enumerate(help.chm, CHM_ENUMERATE_ALL, on_object, &objects);
    for (const std::string &object : objects)
        help_file_read(&help, object, &content);
    help_file_close(&help);
    return true;
}

// A copy of a shipped help file with some of its bytes changed, in a folder of its own.
class Fixture
{
  public:
    Fixture()
    {
        folder_ = g_dir_make_tmp("hh-damaged-XXXXXX", NULL);
        path_ = std::string(folder_) + "/damaged.chm";
    }
    ~Fixture()
    {
        g_unlink(path_.c_str());
        g_rmdir(folder_);
        g_free(folder_);
    }
    const std::string &path() const { return path_; }
    std::string folder() const { return folder_; }

  private:
    char *folder_;
    std::string path_;
};

TEST(HelpFileCheck, DamagedStructureIsRefusedAndHarmlessDamageIsNot)
{
    std::string original = STAGE_BIN + "/Gardora.chm";
    std::string pristine = read_whole(original);
    Layout layout = find_layout(original, pristine);
    ASSERT_NE(layout.control_data, 0u);
    ASSERT_NE(layout.reset_table, 0u);
    size_t index_name = pristine.find("/index.htm", layout.directory_chunks);
    ASSERT_NE(index_name, std::string::npos);
    struct Case {
        const char *what;
        std::function<void(std::string *)> damage;
        bool opens;
    } cases[] = {
        {"pristine", [](std::string *) {}, true},
        {"timestamp changed", [](std::string *f) { put32(f, 0x10, 0x12345678); }, true},
        {"control data version 0", [&](std::string *f) { put32(f, layout.control_data + 8, 0); },
         false},
        {"control data version 1", [&](std::string *f) { put32(f, layout.control_data + 8, 1); },
         false},
        {"control data version 32768",
         [&](std::string *f) { put32(f, layout.control_data + 8, 32768); }, false},
        {"control data version 2^31",
         [&](std::string *f) { put32(f, layout.control_data + 8, 0x80000000u); }, false},
        {"window size 0", [&](std::string *f) { put32(f, layout.control_data + 0x10, 0); }, false},
        {"window size 2097152",
         [&](std::string *f) { put32(f, layout.control_data + 0x10, 2097152); }, false},
        {"window size not a power of two",
         [&](std::string *f) { put32(f, layout.control_data + 0x10, 3); }, false},
        {"windows per reset 0", [&](std::string *f) { put32(f, layout.control_data + 0x14, 0); },
         false},
        {"reset table entry 2147483647",
         [&](std::string *f) { put32(f, layout.reset_table + 0x30, 2147483647); }, false},
        {"reset table block length 0",
         [&](std::string *f) { put64(f, layout.reset_table + 0x20, 0); }, false},
        {"reset table offset past a truncated end",
         [&](std::string *f) {
             put32(f, layout.reset_table + 0xc, 0x7ff);
             f->resize(layout.reset_table + layout.reset_table_length + 16);
         },
         false},
        {"directory entry of 1 GB",
         [&](std::string *f) {
             // /index.htm: section 1, then its offset and length; the length becomes 2^30.
             size_t at = index_name + strlen("/index.htm");
             at += encint_length(*f, at);
             at += encint_length(*f, at);
             f->replace(at, encint_length(*f, at), std::string("\x84\x80\x80\x00", 4));
         },
         false},
        {"directory entry of 4 GB",
         [&](std::string *f) {
             size_t at = index_name + strlen("/index.htm");
             at += encint_length(*f, at);
             at += encint_length(*f, at);
             f->replace(at, encint_length(*f, at), "\x8f\xff\xff\xff\x7f");
         },
         false},
        {"directory chunk count 2^31",
         [&](std::string *f) { put32(f, get32(*f, 0x48) + 0x2c, 1u << 31); }, false},
        {"truncated in the directory", [](std::string *f) { f->resize(0x200); }, false},
    };
    for (const Case &c : cases) {
        Fixture fixture;
        std::string file = pristine;
        c.damage(&file);
        ASSERT_TRUE(chm_write_file(fixture.path(), file));
        EXPECT_EQ(open_and_read(fixture.path()), c.opens) << c.what;
    }
}

TEST(HelpFileCheck, OnlyRegularFilesAreOpened)
{
    Fixture fixture;
    std::string fifo = fixture.folder() + "/pipe.chm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    HelpFile help;
    // Refused at once: opening a FIFO for reading would otherwise wait for a writer forever.
    EXPECT_FALSE(help_file_open(&help, fifo));
    EXPECT_FALSE(help_file_open(&help, fixture.folder()));
    EXPECT_FALSE(help_file_open(&help, "/dev/zero"));
    g_unlink(fifo.c_str());
}

long setting(const char *name, long fallback)
{
    const char *value = g_getenv(name);
    return value && *value ? strtol(value, NULL, 10) : fallback;
}

TEST(HelpFileFuzz, MutatedHelpFilesNeverCrashTheViewer)
{
    long mutants = setting("GARDORA_FUZZ_MUTANTS", FUZZ_DEFAULT_MUTANTS);
    long first_seed = setting("GARDORA_FUZZ_FIRST_SEED", 1);
    char *folder = g_dir_make_tmp("hh-fuzz-XXXXXX", NULL);
    ASSERT_NE(folder, nullptr);
    std::string mutant_path = std::string(folder) + "/mutant.chm";
    // Besides the shipped files, written ones of several frames, where the reset table has more
    // to damage: in uncompressed blocks, and in verbatim blocks whose code lengths and symbols
    // the damage reaches too.
    std::string crafted_path = std::string(folder) + "/crafted.chm";
    std::string verbatim_path = std::string(folder) + "/verbatim.chm";
    ASSERT_TRUE(chm_write_file(crafted_path, chm_write(chm_sample_objects())));
    ChmWriterOptions verbatim;
    verbatim.encode_frame = chm_verbatim_frame;
    ASSERT_TRUE(chm_write_file(verbatim_path, chm_write(chm_sample_objects(), verbatim)));
    for (const std::string &path :
         {STAGE_BIN + "/Gardora.chm", STAGE_BIN + "/Gardora_ru.chm", crafted_path, verbatim_path}) {
        std::string name = path.substr(path.rfind('/') + 1);
        std::string pristine = read_whole(path);
        ASSERT_GT(pristine.size(), 1000u) << path;
        ASSERT_TRUE(open_and_read(path)) << path;
        Layout layout = find_layout(path, pristine);
        ASSERT_NE(layout.control_data, 0u) << path;
        ASSERT_NE(layout.reset_table, 0u) << path;
        long opened = 0;
        for (long seed = first_seed; seed < first_seed + mutants; seed++) {
            std::mt19937 random((std::mt19937::result_type)seed);
            std::string file = pristine;
            mutate(&file, layout, random);
            ASSERT_TRUE(chm_write_file(mutant_path, file)) << mutant_path;
            // The seed is on record should a mutant bring the process down.
            if (g_getenv("GARDORA_FUZZ_VERBOSE"))
                fprintf(stderr, "%s seed %ld\n", name.c_str(), seed);
            opened += open_and_read(mutant_path) ? 1 : 0;
        }
        // Harmless damage (a flipped bit in a page's text) must still open.
        EXPECT_GT(opened, 0) << name;
        printf("%s: %ld mutants, %ld opened, %ld refused\n", name.c_str(), mutants, opened,
               mutants - opened);
    }
    g_unlink(mutant_path.c_str());
    g_unlink(crafted_path.c_str());
    g_unlink(verbatim_path.c_str());
    g_rmdir(folder);
    g_free(folder);
}

} // namespace
