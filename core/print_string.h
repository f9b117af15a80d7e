#ifndef VX_PRINT_STRING_H
#define VX_PRINT_STRING_H

#include "core/ustring.h"

// Normal output: print_line writes one line to standard output (through the
// OS) and hands it to every registered print handler (the remote debugger
// forwards output this way). "-quiet" and "application/disable_stdout"
// switch print_line off altogether.
typedef void (*PrintHandlerFunc)(void *p_userdata, const String &p_string);

struct PrintHandlerList {
	PrintHandlerFunc printfunc = nullptr;
	void *userdata = nullptr;
	PrintHandlerList *next = nullptr;
};

void add_print_handler(PrintHandlerList *p_handler);
void remove_print_handler(PrintHandlerList *p_handler);

extern bool _print_line_enabled;

void print_line(const String &p_string);

#endif
