/*
 * Turns a ShortcutEntry into the text of a freedesktop desktop entry and writes it to disk. Each
 * Exec argument is quoted and escaped on its own, and the joined line is then escaped again as a
 * string value. Saving replaces the file and then sets its mode.
 */
#include "installer/shortcut.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstring>

// For example, "/opt/My App/run" is put in double quotes because of its space, and "50%" becomes
// "50%%" with no quotes.
std::string desktop_entry_exec_argument(const std::string &argument)
{
    // The characters that make an argument need quotes in an Exec line.
    static const char RESERVED[] = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted so that it survives as an argument of its own instead of
    // vanishing from the line.
    bool quote = argument.empty() ||
                 argument.find_first_of(RESERVED, 0, sizeof RESERVED - 1) != std::string::npos;
    std::string out;
    if (quote)
        out += '"';
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        // These four characters get a backslash only inside double quotes; an unquoted argument
        // never holds them, since each is in RESERVED.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

std::string desktop_entry_escape(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::string desktop_entry_text(const ShortcutEntry &entry)
{
    bool link = entry.command.empty();
    std::string text = "[Desktop Entry]\nVersion=1.0\n";
    text += link ? "Type=Link\n" : "Type=Application\n";
    text += "Name=" + desktop_entry_escape(entry.name) + "\n";
    for (const auto &[locale, name] : entry.localized_names)
        if (!name.empty())
            text += "Name[" + locale + "]=" + desktop_entry_escape(name) + "\n";
    if (!entry.comment.empty())
        text += "Comment=" + desktop_entry_escape(entry.comment) + "\n";
    for (const auto &[locale, comment] : entry.localized_comments)
        if (!comment.empty())
            text += "Comment[" + locale + "]=" + desktop_entry_escape(comment) + "\n";
    if (link) {
        text += "URL=" + desktop_entry_escape(entry.url) + "\n";
    } else {
        std::string exec;
        std::vector<std::string> command = entry.command;
        // GLib looks for the program of an Exec line before it expands its "%%", so it finds
        // no program whose path holds a "%" and refuses the entry; a shell started by name runs
        // that program, which it gets as data ($0), never as code.
        if (command[0].find('%') != std::string::npos)
            command.insert(command.begin(), {"sh", "-c", "exec \"$0\" \"$@\""});
        for (const std::string &argument : command) {
            if (!exec.empty())
                exec += ' ';
            exec += desktop_entry_exec_argument(argument);
        }
        // The second escape doubles the backslashes the quoting added, so a \$ in the Exec text is
        // written as \\$.
        text += "Exec=" + desktop_entry_escape(exec) + "\n";
        text += "Path=" + desktop_entry_escape(entry.working_folder) + "\n";
        if (!entry.categories.empty())
            text += "Categories=" + desktop_entry_escape(entry.categories) + "\n";
    }
    text += "Icon=" + desktop_entry_escape(entry.icon) + "\n";
    return text;
}

bool desktop_entry_save(const std::string &path, const ShortcutEntry &entry, bool executable)
{
    std::string text = desktop_entry_text(entry);
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), NULL))
        return false;
    // The mode is set after the write. A file that was written but could not be given its mode
    // still makes this return false.
    return g_chmod(path.c_str(), executable ? 0755 : 0644) == 0;
}
