// Opening documents, web pages and mail addresses with the desktop's own programs.
#pragma once

// Hands target (a web address, a "mailto:" address or a file) to the desktop. Result ignored.
void open_with_shell(const char *target);
