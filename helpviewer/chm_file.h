// Reading a compiled HTML help file: its pages, its table of contents and its start page.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "helpviewer/chm_check.h"

struct chmFile;

struct TocEntry {
    int depth;         // 0 for the outermost list
    std::string name;  // UTF-8
    std::string local; // page path inside the file, "/" first; empty for a heading only
};

struct HelpFile {
    chmFile *chm = nullptr;
    int fd = -1;       // the file chmlib reads, held so that it cannot be swapped after the check
    ChmLimits limits;  // what its objects may span
    // Of each reset interval of the compressed stream: 0 not checked yet, 1 safe for chmlib to
    // decode, -1 not (see lzx_check.h).
    mutable std::vector<signed char> lzx_intervals;
    std::string title; // UTF-8, may be empty
    std::string default_page; // "/" first
    std::vector<TocEntry> toc;
};

// path itself when it exists, else the entry of its folder whose name matches without regard
// to case, else path unchanged.
std::string resolve_file_name_ignoring_case(const std::string &path);

// Opens a help file (name resolved as above) and reads its title, start page and contents.
// False when it cannot be opened: missing, not a regular file, or damaged (see chm_check.h).
bool help_file_open(HelpFile *help, const std::string &path);
void help_file_close(HelpFile *help);

// chmlib decompresses into buffers of its own, and damaged content can leave some of their
// bytes unwritten: from this call on, every buffer the process allocates beyond the smallest
// sizes starts zeroed, so that such bytes are zeros, never memory that held something else.
// Called once at start, before the first help file is opened.
void help_file_zero_new_buffers(void);

// The bytes of the object at page_path; false when there is none.
// At most max_bytes of it: cut (when given) tells whether the object was longer.
bool help_file_read(const HelpFile *help, const std::string &page_path, std::string *content,
                    uint64_t max_bytes = UINT64_MAX, bool *cut = nullptr);

// Parses the sitemap list of a .hhc file.
std::vector<TocEntry> parse_contents(const std::string &sitemap);

// page_path joined with a link target written inside that page: relative targets resolve
// against the page's folder, "." and ".." are folded, a "#fragment" is dropped.
std::string resolve_link(const std::string &page_path, const std::string &target);

// The first max_chars characters of utf8 and an ellipsis, or utf8 itself when not longer.
std::string shorten_text(const std::string &utf8, size_t max_chars);

// Text as UTF-8: kept when valid, else read as Windows-1251 (older Russian help files); a byte
// that is neither becomes U+FFFD.
std::string to_utf8(const std::string &text);

// The value of attribute name (any case) in the text of one tag without its angle brackets,
// entity-decoded; empty when the tag has no attribute of exactly that name.
std::string html_attribute(const std::string &tag, const char *name);

// Replaces the character references of HTML (&amp;, &#1055;, ...) in text.
std::string decode_entities(const std::string &text);
