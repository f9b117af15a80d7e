/*
 * Delivers a report to one printer and then to a linked list of handlers, newest first. A
 * rationale set earlier on the same thread goes along with the report and is dropped once the
 * handlers have run. One mutex guards the handler list, both for changes and for the walk that
 * calls the handlers.
 */
#include "core/error_macros.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

bool _print_error_enabled = true;

static ErrorHandlerList *error_handler_list = nullptr;
// Recursive because handlers run with it held: one that reports an error itself locks it again on
// the same thread.
static std::recursive_mutex error_handler_mutex;
static ErrorPrintFunc error_print_func = nullptr;

// The rationale set by ERR_EXPLAIN for the next report on this thread.
static thread_local char last_explain[1024];
static thread_local bool has_explain = false;

// Links the caller's own node instead of copying it, so the node must stay alive until
// remove_error_handler has taken it out.
void add_error_handler(ErrorHandlerList *p_handler) {
	std::lock_guard<std::recursive_mutex> lock(error_handler_mutex);
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
}

void remove_error_handler(ErrorHandlerList *p_handler) {
	std::lock_guard<std::recursive_mutex> lock(error_handler_mutex);
	ErrorHandlerList *prev = nullptr;
	ErrorHandlerList *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev)
				prev->next = l->next;
			else
				error_handler_list = l->next;
			break;
		}
		prev = l;
		l = l->next;
	}
}

void set_error_print_func(ErrorPrintFunc p_func) {
	error_print_func = p_func;
}

void _err_set_last_error(const char *p_err) {
	if (!p_err) {
		has_explain = false;
		return;
	}
	// strncpy adds no terminator when the text has 1023 bytes or more, so the last byte is set by
	// hand.
	strncpy(last_explain, p_err, sizeof(last_explain) - 1);
	last_explain[sizeof(last_explain) - 1] = 0;
	has_explain = true;
}

void _err_clear_last_error() {
	has_explain = false;
}

static void default_error_print(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorHandlerType p_type) {
	const char *details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	switch (p_type) {
		case ERR_HANDLER_WARNING:
			fprintf(stderr, "WARNING: %s: %s\n     At: %s:%i\n", p_function, details, p_file, p_line);
			break;
		case ERR_HANDLER_SCRIPT:
			fprintf(stderr, "SCRIPT ERROR: %s: %s\n          At: %s:%i\n", p_function, details, p_file, p_line);
			break;
		default:
			fprintf(stderr, "ERROR: %s: %s\n   At: %s:%i\n", p_function, details, p_file, p_line);
			break;
	}
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
	const char *explain = has_explain ? last_explain : "";
	if (_print_error_enabled) {
		ErrorPrintFunc f = error_print_func ? error_print_func : default_error_print;
		f(p_function, p_file, p_line, p_error, explain, p_type);
	}
	{
		std::lock_guard<std::recursive_mutex> lock(error_handler_mutex);
		for (ErrorHandlerList *l = error_handler_list; l; l = l->next) {
			l->errfunc(l->userdata, p_function, p_file, p_line, p_error, explain, p_type);
		}
	}
	has_explain = false;
}
