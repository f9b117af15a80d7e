/*
 * Writes a line through the OS, or straight to stdout while no OS object exists, then passes it to
 * a linked list of handlers guarded by the global lock. The nodes belong to the caller, who must
 * keep each alive until it is removed.
 */
#include "core/print_string.h"

#include <stdio.h>

#include "core/global_lock.h"
#include "core/os/os.h"

bool _print_line_enabled = true;

static PrintHandlerList *print_handler_list = nullptr;

void add_print_handler(PrintHandlerList *p_handler) {
	_GLOBAL_LOCK_
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
}

void remove_print_handler(PrintHandlerList *p_handler) {
	_GLOBAL_LOCK_
	PrintHandlerList *prev = nullptr;
	PrintHandlerList *l = print_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev)
				prev->next = l->next;
			else
				print_handler_list = l->next;
			break;
		}
		prev = l;
		l = l->next;
	}
}

void print_line(const String &p_string) {
	if (!_print_line_enabled)
		return;

	// Kept in a local so that the pointer from get_data stays valid during the call.
	CharString utf8 = p_string.utf8();
	OS *os = OS::get_singleton();
	if (os)
		os->print("%s\n", utf8.get_data());
	else {
		fprintf(stdout, "%s\n", utf8.get_data());
		fflush(stdout);
	}

	_GLOBAL_LOCK_
	for (PrintHandlerList *l = print_handler_list; l; l = l->next)
		l->printfunc(l->userdata, p_string);
}
