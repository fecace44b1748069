#include "helpviewer/chm_file.h"

#include <chm_lib.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <malloc.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

std::string resolve_file_name_ignoring_case(const std::string &path)
{
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        return path;
    char *folder = g_path_get_dirname(path.c_str());
    char *base = g_path_get_basename(path.c_str());
    std::string found = path;
    if (GDir *dir = g_dir_open(folder, 0, NULL)) {
        char *wanted = g_utf8_casefold(base, -1);
        while (const char *entry = g_dir_read_name(dir)) {
            char *candidate = g_utf8_casefold(entry, -1);
            bool same = strcmp(candidate, wanted) == 0;
            g_free(candidate);
            if (same) {
                char *full = g_build_filename(folder, entry, NULL);
                found = full;
                g_free(full);
                break;
            }
        }
        g_free(wanted);
        g_dir_close(dir);
    }
    g_free(base);
    g_free(folder);
    return found;
}

std::string to_utf8(const std::string &text)
{
    if (g_utf8_validate(text.data(), (gssize)text.size(), NULL))
        return text;
    GIConv converter = g_iconv_open("UTF-8", "CP1251");
    if (converter == (GIConv)-1) {
        char *valid = g_utf8_make_valid(text.data(), (gssize)text.size());
        std::string result = valid;
        g_free(valid);
        return result;
    }
    // In one pass: Windows-1251 leaves one byte (0x98) undefined, which becomes U+FFFD.
    std::string result;
    result.reserve(text.size() * 2);
    char *in = const_cast<char *>(text.data());
    gsize in_left = text.size();
    char out[4096];
    while (in_left > 0) {
        char *at = out;
        gsize out_left = sizeof out;
        gsize done = g_iconv(converter, &in, &in_left, &at, &out_left);
        result.append(out, (size_t)(at - out));
        if (done == (gsize)-1 && errno != E2BIG) {
            result += "\xef\xbf\xbd";
            in++;
            in_left--;
        }
    }
    g_iconv_close(converter);
    return result;
}

std::string shorten_text(const std::string &utf8, size_t max_chars)
{
    const char *end = utf8.c_str();
    for (size_t n = 0; n < max_chars && *end; n++)
        end = g_utf8_next_char(end);
    if (!*end)
        return utf8;
    return std::string(utf8.c_str(), (size_t)(end - utf8.c_str())) + "\xe2\x80\xa6";
}

std::string decode_entities(const std::string &text)
{
    static const struct {
        const char *name;
        const char *text;
    } named[] = {{"amp", "&"},
                 {"lt", "<"},
                 {"gt", ">"},
                 {"quot", "\""},
                 {"apos", "'"},
                 {"nbsp", "\xc2\xa0"},
                 {"copy", "\xc2\xa9"},
                 {"mdash", "\xe2\x80\x94"},
                 {"ndash", "\xe2\x80\x93"},
                 {"laquo", "\xc2\xab"},
                 {"raquo", "\xc2\xbb"}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = std::string::npos;
        if (text[i] == '&') {
            // A reference is short: look no further for its ';', or many '&' would be quadratic.
            const void *semicolon = memchr(text.data() + i, ';', MIN((size_t)11, text.size() - i));
            if (semicolon)
                end = (size_t)((const char *)semicolon - text.data());
        }
        if (end == std::string::npos) {
            out += text[i++];
            continue;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        bool decoded = false;
        if (!name.empty() && name[0] == '#') {
            bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            gunichar code = (gunichar)strtoul(name.c_str() + (hex ? 2 : 1), NULL, hex ? 16 : 10);
            if (code && g_unichar_validate(code)) {
                char buffer[8];
                out.append(buffer, g_unichar_to_utf8(code, buffer));
                decoded = true;
            }
        } else {
            for (const auto &n : named) {
                if (name == n.name) {
                    out += n.text;
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded)
            i = end + 1;
        else
            out += text[i++];
    }
    return out;
}

std::string html_attribute(const std::string &tag, const char *name)
{
    // Past the element's name, then attribute by attribute: name, optional blanks, '=',
    // optional blanks, a quoted or bare value. A name only counts when it is the whole name.
    size_t at = tag.find_first_of(" \t\r\n");
    const size_t size = tag.size();
    while (at < size) {
        while (at < size && (g_ascii_isspace(tag[at]) || tag[at] == '/'))
            at++;
        size_t name_start = at;
        while (at < size && !g_ascii_isspace(tag[at]) && tag[at] != '=' && tag[at] != '/')
            at++;
        std::string found = tag.substr(name_start, at - name_start);
        while (at < size && g_ascii_isspace(tag[at]))
            at++;
        std::string value;
        if (at < size && tag[at] == '=') {
            at++;
            while (at < size && g_ascii_isspace(tag[at]))
                at++;
            size_t end;
            if (at < size && (tag[at] == '"' || tag[at] == '\'')) {
                char quote = tag[at++];
                end = tag.find(quote, at);
                if (end == std::string::npos)
                    end = size;
                value = tag.substr(at, end - at);
                at = end + 1;
            } else {
                end = tag.find_first_of(" \t\r\n", at);
                if (end == std::string::npos)
                    end = size;
                value = tag.substr(at, end - at);
                at = end;
            }
        }
        if (!found.empty() && g_ascii_strcasecmp(found.c_str(), name) == 0)
            return decode_entities(value);
    }
    return "";
}

std::vector<TocEntry> parse_contents(const std::string &sitemap)
{
    // Far beyond any help file's contents, and still quick to show.
    const size_t MAX_CONTENTS_ENTRIES = 100000;
    const size_t MAX_NAME_CHARS = 500;
    std::vector<TocEntry> entries;
    int depth = -1;
    bool in_object = false;
    TocEntry entry = {0, "", ""};
    size_t i = 0;
    while ((i = sitemap.find('<', i)) != std::string::npos) {
        size_t end = sitemap.find('>', i);
        if (end == std::string::npos)
            break;
        std::string tag = sitemap.substr(i + 1, end - i - 1);
        i = end + 1;
        std::string word = tag.substr(0, tag.find_first_of(" \t\r\n"));
        for (char &c : word)
            c = g_ascii_tolower(c);
        if (word == "ul") {
            depth++;
        } else if (word == "/ul") {
            depth = depth > -1 ? depth - 1 : -1;
        } else if (word == "object") {
            in_object = true;
            entry = {depth < 0 ? 0 : depth, "", ""};
        } else if (word == "param" && in_object) {
            std::string name = html_attribute(tag, "name");
            for (char &c : name)
                c = g_ascii_tolower(c);
            if (name == "name")
                entry.name = shorten_text(to_utf8(html_attribute(tag, "value")), MAX_NAME_CHARS);
            else if (name == "local")
                entry.local = resolve_link("/", html_attribute(tag, "value"));
        } else if (word == "/object" && in_object) {
            in_object = false;
            if (!entry.name.empty())
                entries.push_back(entry);
            if (entries.size() >= MAX_CONTENTS_ENTRIES)
                break;
        }
    }
    return entries;
}

std::string resolve_link(const std::string &page_path, const std::string &target)
{
    std::string path = target.substr(0, target.find('#'));
    if (path.empty())
        return page_path;
    if (path[0] != '/')
        path = page_path.substr(0, page_path.rfind('/') + 1) + path;
    std::vector<std::string> parts;
    char **pieces = g_strsplit(path.c_str(), "/", -1);
    for (char **p = pieces; *p; p++) {
        std::string piece = *p;
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(piece);
    }
    g_strfreev(pieces);
    std::string result;
    for (const std::string &part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

void help_file_zero_new_buffers(void)
{
    // glibc fills each allocation it hands out from its free lists with the complement of this
    // byte; fresh pages from the system are zero already.
    mallopt(M_PERTURB, 0xff);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer its own allocator serves malloc and ignores mallopt: by default it
// fills only the first 4 KiB of each block, with a byte of its own. Ask it to zero whole blocks.
extern "C" const char *__asan_default_options(void)
{
    return "malloc_fill_byte=0:max_malloc_fill_size=2147483647";
}
#endif

// Whether chmlib may decode the compressed bytes [start, start + length): it decodes each frame
// it needs from the start of the frame's reset interval, and each interval is checked once,
// before chmlib first decodes it.
static bool compressed_range_is_safe(const HelpFile *help, uint64_t start, uint64_t length)
{
    const uint64_t FRAME = 0x8000;
    const LzxStream &lzx = help->limits.lzx;
    if (length == 0 || lzx.frames_per_reset == 0)
        return length == 0;
    uint64_t interval_bytes = FRAME * lzx.frames_per_reset;
    for (uint64_t i = start / interval_bytes; i <= (start + length - 1) / interval_bytes; i++) {
        if (help->lzx_intervals.size() <= i)
            help->lzx_intervals.resize(i + 1, 0);
        if (help->lzx_intervals[i] == 0)
            help->lzx_intervals[i] =
                lzx_interval_is_safe(help->fd, lzx, i * lzx.frames_per_reset) ? 1 : -1;
        if (help->lzx_intervals[i] < 0)
            return false;
    }
    return true;
}

bool help_file_read(const HelpFile *help, const std::string &page_path, std::string *content,
                    uint64_t max_bytes, bool *cut)
{
    if (cut)
        *cut = false;
    chmUnitInfo unit;
    content->clear();
    if (!help->chm ||
        chm_resolve_object(help->chm, page_path.c_str(), &unit) != CHM_RESOLVE_SUCCESS)
        return false;
    // The structure check bounds every entry; this keeps a read within them all the same.
    uint64_t limit = unit.space == CHM_UNCOMPRESSED ? help->limits.uncompressed_size
                                                    : help->limits.compressed_size;
    if (unit.length > limit)
        return false;
    // Piece by piece, so that memory grows with what is really read; only what chmlib reports
    // as read is kept (a short read ends the object), into a buffer that starts zeroed.
    const uint64_t piece = 1 << 20;
    uint64_t wanted = unit.length;
    if (wanted > max_bytes) {
        wanted = max_bytes;
        if (cut)
            *cut = true;
    }
    if (unit.space == CHM_COMPRESSED && !compressed_range_is_safe(help, unit.start, wanted))
        return false;
    while (content->size() < wanted) {
        size_t have = content->size();
        size_t want = (size_t)MIN(piece, wanted - have);
        content->resize(have + want);
        LONGINT64 read = chm_retrieve_object(help->chm, &unit, (unsigned char *)&(*content)[have],
                                             have, (LONGINT64)want);
        if (read != (LONGINT64)want) {
            content->clear();
            return false;
        }
    }
    return true;
}

// The first object whose name ends in suffix, for files without a #SYSTEM record of it.
struct SuffixSearch {
    const char *suffix;
    std::string found;
};

static int on_chm_object(chmFile *, chmUnitInfo *unit, void *context)
{
    SuffixSearch *search = (SuffixSearch *)context;
    char *lower = g_ascii_strdown((const char *)unit->path, -1);
    bool match = g_str_has_suffix(lower, search->suffix);
    g_free(lower);
    if (match) {
        search->found = (const char *)unit->path;
        return CHM_ENUMERATOR_SUCCESS;
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// The #SYSTEM object: a version word, then records of a 16-bit code, a 16-bit length and data.
// Code 0 names the contents file, 2 the start page, 3 the title. Help compilers write a few
// kilobytes; records beyond this are not read.
static const uint64_t MAX_SYSTEM_BYTES = 1 << 20;
// A window title longer than this would not fit any screen.
static const size_t MAX_TITLE_CHARS = 500;

static void read_system_records(HelpFile *help, std::string *contents_file)
{
    std::string system;
    if (!help_file_read(help, "/#SYSTEM", &system, MAX_SYSTEM_BYTES))
        return;
    size_t at = 4;
    while (at + 4 <= system.size()) {
        unsigned code = (unsigned char)system[at] | (unsigned char)system[at + 1] << 8;
        size_t length = (unsigned char)system[at + 2] | (unsigned char)system[at + 3] << 8;
        at += 4;
        if (at + length > system.size())
            break;
        std::string value(system.c_str() + at, strnlen(system.c_str() + at, length));
        if (code == 0)
            *contents_file = resolve_link("/", value);
        else if (code == 2)
            help->default_page = resolve_link("/", value);
        else if (code == 3)
            help->title = shorten_text(to_utf8(value), MAX_TITLE_CHARS);
        at += length;
    }
}

bool help_file_open(HelpFile *help, const std::string &path)
{
    std::string resolved = resolve_file_name_ignoring_case(path);
    // Without blocking: a FIFO would otherwise wait for a writer. It is refused just after.
    help->fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (help->fd < 0)
        return false;
    if (!chm_check_structure(help->fd, &help->limits, NULL)) {
        help_file_close(help);
        return false;
    }
    // chmlib opens by name: give it the very file that was checked.
    char *checked = g_strdup_printf("/proc/self/fd/%d", help->fd);
    help->chm = chm_open(g_file_test(checked, G_FILE_TEST_EXISTS) ? checked : resolved.c_str());
    g_free(checked);
    if (!help->chm) {
        help_file_close(help);
        return false;
    }
    std::string contents_file;
    read_system_records(help, &contents_file);
    if (contents_file.empty()) {
        SuffixSearch search = {".hhc", ""};
        chm_enumerate(help->chm, CHM_ENUMERATE_NORMAL, on_chm_object, &search);
        contents_file = search.found;
    }
    std::string sitemap;
    if (!contents_file.empty() && help_file_read(help, contents_file, &sitemap, 4 << 20))
        help->toc = parse_contents(sitemap);
    if (help->default_page.empty()) {
        for (const TocEntry &entry : help->toc) {
            if (!entry.local.empty()) {
                help->default_page = entry.local;
                break;
            }
        }
    }
    return true;
}

void help_file_close(HelpFile *help)
{
    help->lzx_intervals.clear();
    if (help->chm)
        chm_close(help->chm);
    help->chm = nullptr;
    if (help->fd >= 0)
        close(help->fd);
    help->fd = -1;
}
