// Help files written for the purpose: sound ones must read back byte for byte through chmlib;
// ones whose LZX frames, reset table or control data would make chmlib write past its buffers
// or decode without end must be refused before chmlib reads them. Run under the sanitizer
// build, a file that slipped through would abort the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include "helpviewer/chm_check.h"
#include "helpviewer/chm_file.h"
#include "tests/helpviewer/chm_writer.h"

namespace
{

const uint32_t FRAME = 0x8000;
// What one frame takes in the stream the writer makes: block header, offsets and the bytes.
const uint32_t WRITTEN_FRAME = FRAME + 16;

class TempFile
{
  public:
    TempFile()
    {
        folder_ = g_dir_make_tmp("hh-crafted-XXXXXX", NULL);
        path_ = std::string(folder_) + "/crafted.chm";
    }
    ~TempFile()
    {
        g_unlink(path_.c_str());
        g_rmdir(folder_);
        g_free(folder_);
    }
    const std::string &path() const { return path_; }

  private:
    char *folder_;
    std::string path_;
};

// Whether hh opens the file; when it does, every page must read back as written.
bool opens_and_reads_back(const std::string &file, const std::vector<ChmWriterObject> &objects)
{
    TempFile temp;
    EXPECT_TRUE(chm_write_file(temp.path(), file));
    HelpFile help;
    if (!help_file_open(&help, temp.path()))
        return false;
    for (const ChmWriterObject &object : objects) {
        std::string content;
        EXPECT_TRUE(help_file_read(&help, object.name, &content)) << object.name;
        EXPECT_TRUE(content == object.data) << object.name;
    }
    help_file_close(&help);
    return true;
}

// Written in uncompressed blocks and in verbatim ones (resets every two frames, and every 64,
// across which a block keeps the code lengths of the one before).
TEST(CraftedHelpFile, SoundFileReadsBackThroughChmlib)
{
    help_file_zero_new_buffers();
    std::vector<ChmWriterObject> objects = chm_sample_objects();
    ChmWriterOptions uncompressed, verbatim, verbatim_64;
    verbatim.encode_frame = verbatim_64.encode_frame = chm_verbatim_frame;
    verbatim_64.reset_interval = 64;
    for (const ChmWriterOptions *options : {&uncompressed, &verbatim, &verbatim_64}) {
        TempFile temp;
        ASSERT_TRUE(chm_write_file(temp.path(), chm_write(objects, *options)));
        HelpFile help;
        ASSERT_TRUE(help_file_open(&help, temp.path()));
        EXPECT_EQ(help.title, "Crafted");
        EXPECT_EQ(help.default_page, "/index.htm");
        ASSERT_EQ(help.toc.size(), 1u);
        EXPECT_EQ(help.toc[0].local, "/index.htm");
        // Read back to front: each read starts behind the last frame chmlib decoded.
        for (auto object = objects.rbegin(); object != objects.rend(); ++object) {
            std::string content;
            ASSERT_TRUE(help_file_read(&help, object->name, &content))
                << object->name << " " << options->reset_interval;
            EXPECT_TRUE(content == object->data) << object->name << ": " << content.size();
        }
        help_file_close(&help);
    }
}

TEST(CraftedHelpFile, FramesResetTablesAndControlDataChmlibCannotTakeAreRefused)
{
    const std::vector<ChmWriterObject> objects = chm_sample_objects();
    struct Case {
        const char *what;
        std::function<void(ChmWriterOptions *)> craft;
        bool opens;
    } cases[] = {
        {"as written", [](ChmWriterOptions *) {}, true},
        {"without the trailing entry", [](ChmWriterOptions *o) { o->trailing_entry = false; },
         true},
        // chmlib reads a frame into a buffer of 32 KB + 6 KB.
        {"a frame exactly as long as chmlib's buffer",
         [](ChmWriterOptions *o) { o->frame_padding[1] = FRAME + 6144 - WRITTEN_FRAME; }, true},
        {"a frame one byte longer than chmlib's buffer",
         [](ChmWriterOptions *o) { o->frame_padding[1] = FRAME + 6144 - WRITTEN_FRAME + 1; },
         false},
        {"a frame 10 KB longer than chmlib's buffer",
         [](ChmWriterOptions *o) { o->frame_padding[0] = 10000; }, false},
        {"the last frame too long", [](ChmWriterOptions *o) { o->frame_padding[5] = 8000; }, false},
        {"every entry at the last frame",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) {
                 uint64_t last = (*starts)[starts->size() - 2];
                 for (uint64_t &start : *starts)
                     start = last;
             };
         },
         false},
        {"every entry at the start",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) {
                 for (uint64_t &start : *starts)
                     start = 0;
             };
         },
         false},
        {"the first entry repeated",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) { (*starts)[1] = 0; };
         },
         false},
        {"the first entry shifted",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) { (*starts)[0] = 16; };
         },
         false},
        {"entries falling",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) {
                 std::swap((*starts)[2], (*starts)[3]);
             };
         },
         false},
        {"fewer entries than frames",
         [](ChmWriterOptions *o) {
             o->edit_reset_table = [](std::vector<uint64_t> *starts) { starts->resize(3); };
         },
         false},
        // Resets every 64 KB, as help compilers write them, and at most every 2 MB (64 frames
        // of 2 * interval / window * windows-per-reset).
        {"resets every 2 MB", [](ChmWriterOptions *o) { o->reset_interval = 64; }, true},
        {"resets every 4 MB", [](ChmWriterOptions *o) { o->reset_interval = 128; }, false},
        {"never resets", [](ChmWriterOptions *o) { o->reset_interval = 0xffff; }, false},
        {"two windows per reset of 2 MB",
         [](ChmWriterOptions *o) {
             o->reset_interval = 64;
             o->windows_per_reset = 2;
         },
         false},
        {"a window beyond the interval",
         [](ChmWriterOptions *o) { o->reset_interval = 1, o->window_size = 4; }, false},
        {"a window of 4 MB", [](ChmWriterOptions *o) { o->window_size = 128; }, false},
    };
    for (const Case &c : cases) {
        ChmWriterOptions options;
        c.craft(&options);
        EXPECT_EQ(opens_and_reads_back(chm_write(objects, options), objects), c.opens) << c.what;
    }
}

// A frame that sets a repeated offset of 1 GB with an uncompressed block, then copies from it:
// chmlib would read a gigabyte before its window.
std::string far_repeated_offset_frame(uint32_t, const std::string &bytes, bool after_reset)
{
    LzxBits bits;
    if (after_reset)
        bits.put(0, 1);
    bits.put(3, 3);
    bits.put(0, 16);
    bits.put(100, 8);
    bits.pad_for_uncompressed();
    bits.raw32(1u << 30);
    bits.raw32(1);
    bits.raw32(1);
    bits.raw(bytes.substr(0, 100));
    // Every main symbol 9 bits long, so that a symbol's code is the symbol itself.
    lzx_verbatim_header(&bits, 0x8000 - 100, [](int) { return 9; });
    bits.put(256, 9); // a match of 2 at the first repeated offset
    for (int i = 102; i < 0x8000; i++)
        bits.put((unsigned char)bytes[(size_t)i], 9);
    return bits.finish();
}

// A frame of 10-bit literals cut where chmlib's buffer ends: its decoder would read on past it.
std::string overlong_literals_frame(uint32_t, const std::string &bytes, bool after_reset)
{
    LzxBits bits;
    if (after_reset)
        bits.put(0, 1);
    // Matches 256..383 in 8 bits and 384..511 in 9; literals take 10 (codes 768 on).
    lzx_verbatim_header(&bits, 0x8000, [](int symbol) {
        return symbol < 256 ? 10 : symbol < 384 ? 8 : 9;
    });
    for (int i = 0; i < 0x8000; i++)
        bits.put(768 + (unsigned char)bytes[(size_t)i], 10);
    return bits.finish().substr(0, 0x8000 + 6144);
}

// Streams whose frames fit chmlib's buffer but whose decoding would step outside its buffers
// are not handed to chmlib; the objects they hold cannot be read, the others can.
TEST(CraftedHelpFile, StreamsChmlibWouldDecodeOutsideItsBuffersAreNotDecoded)
{
    help_file_zero_new_buffers();
    struct Case {
        const char *what;
        std::string (*frame)(uint32_t, const std::string &, bool);
        bool readable;
    } cases[] = {
        {"verbatim literals", chm_verbatim_frame, true},
        {"a repeated offset far before the window", far_repeated_offset_frame, false},
        {"input past chmlib's buffer", overlong_literals_frame, false},
    };
    const std::vector<ChmWriterObject> objects = chm_sample_objects();
    for (const Case &c : cases) {
        ChmWriterOptions options;
        // Frame 2 only (the long page's middle), in the reset interval of frames 2 and 3.
        options.encode_frame = [&c](uint32_t k, const std::string &bytes, bool after_reset) {
            return k == 2 ? c.frame(k, bytes, after_reset)
                          : chm_uncompressed_frame(bytes, after_reset);
        };
        TempFile temp;
        ASSERT_TRUE(chm_write_file(temp.path(), chm_write(objects, options)));
        HelpFile help;
        ASSERT_TRUE(help_file_open(&help, temp.path())) << c.what;
        std::string content;
        // The start page lies in frame 0.
        EXPECT_TRUE(help_file_read(&help, "/index.htm", &content)) << c.what;
        EXPECT_EQ(help_file_read(&help, "/long.htm", &content), c.readable) << c.what;
        if (c.readable) {
            EXPECT_TRUE(content == objects.back().data) << c.what;
        }
        help_file_close(&help);
    }
}

long peak_memory_kb()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sizes a file claims are checked against what it holds before anything is allocated for them;
// a sparse file holds what it claims and is read only as far as the viewer needs.
TEST(CraftedHelpFile, ClaimedSizesDoNotDecideWhatIsAllocated)
{
    const uint64_t GB = 1ull << 30;
    ChmWriterLayout layout;
    std::string sound = chm_write(chm_sample_objects(), ChmWriterOptions(), &layout);
    auto put64 = [](std::string *file, size_t at, uint64_t value) {
        for (int i = 0; i < 8; i++)
            (*file)[at + i] = (char)(value >> (8 * i));
    };
    auto put32 = [](std::string *file, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++)
            (*file)[at + i] = (char)(value >> (8 * i));
    };
    TempFile temp;
    HelpFile help;

    // A directory of 64 GB, in a file that long.
    std::string huge_directory = sound;
    put64(&huge_directory, 0x50, 64 * GB + 0x54);
    put32(&huge_directory, layout.directory + 0x2c, (uint32_t)(64 * GB / layout.chunk_size));
    ASSERT_TRUE(chm_write_file(temp.path(), huge_directory));
    ASSERT_EQ(truncate(temp.path().c_str(), (off_t)(65 * GB)), 0);
    long before = peak_memory_kb();
    EXPECT_FALSE(help_file_open(&help, temp.path()));

    // A #SYSTEM object of 600 MB whose first records are the real ones.
    std::string huge_system = sound;
    ASSERT_TRUE(chm_set_entry_length(&huge_system, layout, "/#SYSTEM", 600ull << 20));
    ASSERT_TRUE(chm_write_file(temp.path(), huge_system));
    ASSERT_EQ(truncate(temp.path().c_str(), (off_t)(1 * GB)), 0);
    ASSERT_TRUE(help_file_open(&help, temp.path()));
    EXPECT_EQ(help.title, "Crafted");
    EXPECT_EQ(help.default_page, "/index.htm");
    help_file_close(&help);
    EXPECT_LT(peak_memory_kb() - before, 100 << 10) << "kB more at the peak";
}

// What the check reports, for files it refuses: the reason must be the one crafted.
TEST(CraftedHelpFile, RefusalNamesWhatIsWrong)
{
    ChmWriterOptions options;
    options.frame_padding[0] = 10000;
    TempFile temp;
    ASSERT_TRUE(chm_write_file(temp.path(), chm_write(chm_sample_objects(), options)));
    int fd = open(temp.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string problem;
    EXPECT_FALSE(chm_check_structure(fd, NULL, &problem));
    EXPECT_NE(problem.find("frame"), std::string::npos) << problem;
    close(fd);
}

} // namespace
