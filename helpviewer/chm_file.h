// Reading a compiled HTML help file: its pages, its table of contents and its start page.
#pragma once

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

// The bytes of the object at page_path; false when there is none.
bool help_file_read(const HelpFile *help, const std::string &page_path, std::string *content);

// Parses the sitemap list of a .hhc file.
std::vector<TocEntry> parse_contents(const std::string &sitemap);

// page_path joined with a link target written inside that page: relative targets resolve
// against the page's folder, "." and ".." are folded, a "#fragment" is dropped.
std::string resolve_link(const std::string &page_path, const std::string &target);

// Text as UTF-8: kept when valid, else read as Windows-1251 (older Russian help files); a byte
// that is neither becomes U+FFFD.
std::string to_utf8(const std::string &text);

// Replaces the character references of HTML (&amp;, &#1055;, ...) in text.
std::string decode_entities(const std::string &text);
