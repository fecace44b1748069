#include "helpviewer/lzx_check.h"

#include <string.h>
#include <unistd.h>
#include <utility>

// The steps are those of LZX decoding as Microsoft's LZX format describes it and as chmlib's
// decoder (derived from cabextract's) takes them, including its quirks: code lengths kept as
// bytes modulo 256, lengths read past the last symbol, a block header read even where the frame
// has ended, a frame copied out of the window ending where decoding stopped.

namespace
{

const int FRAME = 0x8000;
const int BUFFER = FRAME + 6144; // chmlib's frame buffer: what the decoder may read at all
const int MAIN_MAX = 256 + 50 * 8, LENGTH_MAX = 249 + 1, PRETREE_MAX = 20, ALIGNED_MAX = 8;
const int LENGTHS_SAFETY = 64; // chmlib's code-length tables run this far past their symbols
const int MIN_MATCH = 2, PRIMARY_LENGTHS = 7, SECONDARY_LENGTHS = 249;
enum { INVALID = 0, VERBATIM = 1, ALIGNED = 2, UNCOMPRESSED = 3 };

const unsigned char EXTRA_BITS[51] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,
                                      5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                      12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17,
                                      17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};
const uint32_t POSITION_BASE[51] = {
    0,       1,       2,       3,       4,       6,       8,      12,     16,     24,      32,
    48,      64,      96,      128,     192,     256,     384,    512,    768,    1024,    1536,
    2048,    3072,    4096,    6144,    8192,    12288,   16384,  24576,  32768,  49152,   65536,
    98304,   131072,  196608,  262144,  393216,  524288,  655360, 786432, 917504, 1048576, 1179648,
    1310720, 1441792, 1572864, 1703936, 1835008, 1966080, 2097152};

// A canonical Huffman code from its lengths (codes in order of length, then of symbol).
const int FAST_BITS = 10;
struct Code {
    int count[17] = {};
    std::vector<int> symbols; // by code
    bool empty = true;        // no length at all: every symbol read is 0, in no bits
    // By the next FAST_BITS bits: the symbol whose code they begin with, and its length; a
    // length of 0 where the code is longer.
    std::vector<std::pair<int16_t, int8_t>> fast;
};

// The code of lengths[0..n), or false where chmlib's table builder refuses it: codes that
// overflow or leave part of the code space unused, unless no symbol has a length.
bool build_code(const unsigned char *lengths, int n, Code *code)
{
    *code = Code();
    bool any = false;
    uint64_t space = 0; // in units of 2^-16
    for (int s = 0; s < n; s++) {
        any = any || lengths[s] != 0;
        if (lengths[s] >= 1 && lengths[s] <= 16) {
            code->count[lengths[s]]++;
            space += 1u << (16 - lengths[s]);
        }
    }
    if (space == 0)
        return !any;
    if (space != 1u << 16)
        return false;
    code->empty = false;
    code->fast.assign(1 << FAST_BITS, {0, 0});
    uint32_t next = 0; // the next code, left-aligned in 16 bits
    for (int length = 1; length <= 16; length++) {
        for (int s = 0; s < n; s++) {
            if (lengths[s] != length)
                continue;
            code->symbols.push_back(s);
            if (length <= FAST_BITS) {
                uint32_t first = next >> (16 - FAST_BITS), span = 1u << (FAST_BITS - length);
                for (uint32_t i = 0; i < span; i++)
                    code->fast[first + i] = {(int16_t)s, (int8_t)length};
            }
            next += 1u << (16 - length);
        }
    }
    return true;
}

class Decoder
{
  public:
    Decoder(int window_bits) : window_(1u << window_bits)
    {
        int slots = window_bits == 20 ? 42 : window_bits == 21 ? 50 : window_bits << 1;
        main_elements_ = 256 + (slots << 3);
        reset();
    }

    void reset()
    {
        r0_ = r1_ = r2_ = 1;
        header_read_ = false;
        block_remaining_ = 0;
        block_type_ = INVALID;
        window_posn_ = 0;
        memset(main_lengths_, 0, sizeof main_lengths_);
        memset(length_lengths_, 0, sizeof length_lengths_);
    }

    // One frame of frame_length bytes (the rest of the buffer zero, as the viewer's allocations
    // start); false where chmlib would fail or step outside its buffers.
    bool frame(const unsigned char *buffer, int frame_length)
    {
        in_ = buffer;
        pos_ = 0;
        end_ = frame_length;
        bitbuf_ = 0;
        bitsleft_ = 0;
        uint32_t posn = window_posn_;
        uint32_t r0 = r0_, r1 = r1_, r2 = r2_;
        uint32_t v = 0;
        if (!header_read_) {
            if (!read_bits(1, &v))
                return false;
            uint32_t high, low;
            if (v && (!read_bits(16, &high) || !read_bits(16, &low)))
                return false;
            header_read_ = true;
        }
        int togo = FRAME;
        while (togo > 0) {
            if (block_remaining_ == 0) {
                if (block_type_ == UNCOMPRESSED) {
                    if (block_length_ & 1)
                        pos_++;
                    bitbuf_ = 0;
                    bitsleft_ = 0;
                }
                uint32_t type, high, low;
                if (!read_bits(3, &type) || !read_bits(16, &high) || !read_bits(8, &low))
                    return false;
                block_type_ = (int)type;
                block_remaining_ = block_length_ = high << 8 | low;
                switch (block_type_) {
                case ALIGNED:
                    for (int i = 0; i < ALIGNED_MAX; i++) {
                        if (!read_bits(3, &v))
                            return false;
                        aligned_lengths_[i] = (unsigned char)v;
                    }
                    if (!build_code(aligned_lengths_, ALIGNED_MAX, &aligned_))
                        return false;
                    // The rest of the header is a verbatim block's.
                    // fall through
                case VERBATIM:
                    if (!read_lengths(main_lengths_, 0, 256) ||
                        !read_lengths(main_lengths_, 256, main_elements_) ||
                        !build_code(main_lengths_, MAIN_MAX, &main_) ||
                        !read_lengths(length_lengths_, 0, SECONDARY_LENGTHS) ||
                        !build_code(length_lengths_, LENGTH_MAX, &length_))
                        return false;
                    break;
                case UNCOMPRESSED:
                    if (!ensure(16))
                        return false;
                    if (bitsleft_ > 16)
                        pos_ -= 2;
                    if (pos_ + 12 > BUFFER)
                        return false;
                    r0 = le32(pos_), r1 = le32(pos_ + 4), r2 = le32(pos_ + 8);
                    pos_ += 12;
                    break;
                default:
                    return false;
                }
            }
            if (pos_ > end_ && (pos_ > end_ + 2 || bitsleft_ < 16))
                return false;
            int run;
            while ((run = (int)block_remaining_) > 0 && togo > 0) {
                if (run > togo)
                    run = togo;
                togo -= run;
                block_remaining_ -= (uint32_t)run;
                posn &= window_ - 1;
                if (posn + (uint32_t)run > window_)
                    return false;
                if (block_type_ == UNCOMPRESSED) {
                    if (pos_ + run > end_)
                        return false;
                    pos_ += run;
                    posn += (uint32_t)run;
                    continue;
                }
                while (run > 0) {
                    int element;
                    if (!read_symbol(main_, main_lengths_, &element))
                        return false;
                    if (element < 256) {
                        posn++;
                        run--;
                        continue;
                    }
                    element -= 256;
                    int length = element & PRIMARY_LENGTHS;
                    if (length == PRIMARY_LENGTHS) {
                        int footer;
                        if (!read_symbol(length_, length_lengths_, &footer))
                            return false;
                        length += footer;
                    }
                    length += MIN_MATCH;
                    uint32_t offset = (uint32_t)element >> 3;
                    if (offset > 2) {
                        if (!slot_offset(offset, &offset))
                            return false;
                        r2 = r1, r1 = r0, r0 = offset;
                    } else if (offset == 0) {
                        offset = r0;
                    } else if (offset == 1) {
                        offset = r1, r1 = r0, r0 = offset;
                    } else {
                        offset = r2, r2 = r0, r0 = offset;
                    }
                    // The copy starts offset bytes back and wraps once around the window's
                    // end: anything further back lies before the window.
                    if ((uint64_t)offset > (uint64_t)posn + window_)
                        return false;
                    posn += (uint32_t)length;
                    if (posn > window_)
                        return false;
                    run -= length;
                }
            }
        }
        // The frame is copied out of the window from where decoding ended, one frame back.
        if (posn != 0 && posn < FRAME)
            return false;
        window_posn_ = posn;
        r0_ = r0, r1_ = r1, r2_ = r2;
        return true;
    }

  private:
    uint32_t le32(int at) const
    {
        return (uint32_t)in_[at] | (uint32_t)in_[at + 1] << 8 | (uint32_t)in_[at + 2] << 16 |
               (uint32_t)in_[at + 3] << 24;
    }

    // At least n bits in the bit buffer, read 16 at a time; false where that reads past the
    // buffer chmlib holds the frame in.
    bool ensure(int n)
    {
        while (bitsleft_ < n) {
            if (pos_ + 2 > BUFFER)
                return false;
            bitbuf_ |= ((uint32_t)in_[pos_ + 1] << 8 | in_[pos_]) << (16 - bitsleft_);
            bitsleft_ += 16;
            pos_ += 2;
        }
        return true;
    }

    bool read_bits(int n, uint32_t *value)
    {
        if (!ensure(n))
            return false;
        *value = n ? bitbuf_ >> (32 - n) : 0;
        bitbuf_ = n < 32 ? bitbuf_ << n : 0;
        bitsleft_ -= n;
        return true;
    }

    bool read_symbol(const Code &code, const unsigned char *lengths, int *symbol)
    {
        if (!ensure(16))
            return false;
        if (code.empty) {
            *symbol = 0;
            int taken = lengths[0];
            bitbuf_ = taken < 32 ? bitbuf_ << taken : 0;
            bitsleft_ -= taken;
            return true;
        }
        const auto &fast = code.fast[bitbuf_ >> (32 - FAST_BITS)];
        if (fast.second) {
            *symbol = fast.first;
            bitbuf_ <<= fast.second;
            bitsleft_ -= fast.second;
            return true;
        }
        uint32_t value = 0, first = 0;
        int index = 0;
        for (int length = 1; length <= 16; length++) {
            value |= bitbuf_ >> (31 - (length - 1)) & 1;
            if (value - first < (uint32_t)code.count[length]) {
                *symbol = code.symbols[(size_t)index + (value - first)];
                bitbuf_ <<= length;
                bitsleft_ -= length;
                return true;
            }
            index += code.count[length];
            first = (first + (uint32_t)code.count[length]) << 1;
            value <<= 1;
        }
        return false;
    }

    // Code lengths of symbols first..last, each a change of the one before coded with a pre-tree.
    bool read_lengths(unsigned char *lengths, int first, int last)
    {
        unsigned char pretree_lengths[PRETREE_MAX + LENGTHS_SAFETY] = {};
        uint32_t v;
        for (int i = 0; i < PRETREE_MAX; i++) {
            if (!read_bits(4, &v))
                return false;
            pretree_lengths[i] = (unsigned char)v;
        }
        Code pretree;
        if (!build_code(pretree_lengths, PRETREE_MAX, &pretree))
            return false;
        for (int x = first; x < last;) {
            int z;
            if (!read_symbol(pretree, pretree_lengths, &z))
                return false;
            if (z == 17 || z == 18) {
                if (!read_bits(z == 17 ? 4 : 5, &v))
                    return false;
                for (uint32_t y = v + (z == 17 ? 4 : 20); y > 0; y--)
                    lengths[x++] = 0;
            } else if (z == 19) {
                if (!read_bits(1, &v) || !read_symbol(pretree, pretree_lengths, &z))
                    return false;
                z = lengths[x] - z;
                if (z < 0)
                    z += 17;
                for (uint32_t y = v + 4; y > 0; y--)
                    lengths[x++] = (unsigned char)z;
            } else {
                z = lengths[x] - z;
                if (z < 0)
                    z += 17;
                lengths[x++] = (unsigned char)z;
            }
        }
        return true;
    }

    // The offset a position slot above 2 stands for, with its extra bits.
    bool slot_offset(uint32_t slot, uint32_t *offset)
    {
        uint32_t extra = EXTRA_BITS[slot], bits = 0;
        int aligned_bits;
        if (block_type_ == VERBATIM) {
            if (slot == 3) {
                *offset = 1;
                return true;
            }
            if (!read_bits((int)extra, &bits))
                return false;
            *offset = POSITION_BASE[slot] - 2 + bits;
            return true;
        }
        *offset = POSITION_BASE[slot] - 2;
        if (extra > 3) {
            if (!read_bits((int)extra - 3, &bits) ||
                !read_symbol(aligned_, aligned_lengths_, &aligned_bits))
                return false;
            *offset += (bits << 3) + (uint32_t)aligned_bits;
        } else if (extra == 3) {
            if (!read_symbol(aligned_, aligned_lengths_, &aligned_bits))
                return false;
            *offset += (uint32_t)aligned_bits;
        } else if (extra > 0) {
            if (!read_bits((int)extra, &bits))
                return false;
            *offset += bits;
        } else {
            *offset = 1;
        }
        return true;
    }

    const uint32_t window_;
    int main_elements_;
    uint32_t r0_, r1_, r2_, window_posn_;
    bool header_read_;
    int block_type_;
    uint32_t block_length_ = 0, block_remaining_;
    unsigned char main_lengths_[MAIN_MAX + LENGTHS_SAFETY];
    unsigned char length_lengths_[LENGTH_MAX + LENGTHS_SAFETY];
    unsigned char aligned_lengths_[ALIGNED_MAX + LENGTHS_SAFETY] = {};
    Code main_, length_, aligned_;

    const unsigned char *in_ = nullptr;
    int pos_ = 0, end_ = 0;
    uint32_t bitbuf_ = 0;
    int bitsleft_ = 0;
};

bool read_frame(int fd, uint64_t at, uint64_t length, unsigned char *buffer)
{
    memset(buffer, 0, BUFFER);
    uint64_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, buffer + done, (size_t)(length - done), (off_t)(at + done));
        if (got <= 0)
            return false;
        done += (uint64_t)got;
    }
    return true;
}

} // namespace

bool lzx_interval_is_safe(int fd, const LzxStream &stream, uint64_t first)
{
    if (stream.window_bits < 15 || stream.window_bits > 21 || stream.frames_per_reset == 0)
        return false;
    Decoder decoder(stream.window_bits);
    std::vector<unsigned char> buffer(BUFFER);
    uint64_t last = first + stream.frames_per_reset;
    for (uint64_t k = first; k < last && k < stream.frames; k++) {
        uint64_t start = stream.frame_starts[k];
        uint64_t end =
            k + 1 < stream.frame_starts.size() ? stream.frame_starts[k + 1] : stream.length;
        if (end < start || end - start > (uint64_t)BUFFER ||
            !read_frame(fd, stream.file_offset + start, end - start, buffer.data()) ||
            !decoder.frame(buffer.data(), (int)(end - start)))
            return false;
    }
    return true;
}
