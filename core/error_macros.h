/*
 * Supplies check macros that combine a test, a call to _err_print_error and a jump out of the
 * caller, along with the declarations for receiving the reports. A guard that passes drops the
 * thread's pending rationale, so text given through ERR_EXPLAIN belongs to the very next guard.
 * Warnings and plain prints take the same route but let the caller go on, while the crash macros
 * stop the process after the report.
 */
#ifndef VX_ERROR_MACROS_H
#define VX_ERROR_MACROS_H

#include "core/typedefs.h"

// Guard conditions report one of eight fixed message shapes, carrying the
// function, the file and the line, and then return early. Reports go to every
// registered error handler and are printed by the OS.

enum ErrorHandlerType {
	ERR_HANDLER_ERROR = 0,
	ERR_HANDLER_WARNING = 1,
	ERR_HANDLER_SCRIPT = 2,
};

// p_explain is an empty string, not null, when no rationale is pending. Otherwise it points into a
// buffer of the reporting thread that the next ERR_EXPLAIN overwrites, so a handler that keeps the
// text must copy it.
typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_explain, ErrorHandlerType p_type);

// A list node owned by whoever registers it. Fill in errfunc before add_error_handler, since the
// report loop calls it directly; userdata is handed back to it untouched.
struct ErrorHandlerList {
	ErrorHandlerFunc errfunc = nullptr;
	void *userdata = nullptr;
	// There is one link per node, so a node must not be added again while it is still listed: the
	// chain would lead back to itself and the walk would not end.
	ErrorHandlerList *next = nullptr;
};

void add_error_handler(ErrorHandlerList *p_handler);
// Compares node addresses, so it needs the very pointer that was added; an unknown one leaves the
// list as it is.
void remove_error_handler(ErrorHandlerList *p_handler);

// The printer that turns a report into text. The OS installs its own; until
// then reports are printed to stderr in the OS format.
typedef void (*ErrorPrintFunc)(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorHandlerType p_type);
void set_error_print_func(ErrorPrintFunc p_func);

// ERR_EXPLAIN sets a rationale that the next report on this thread carries.
void _err_set_last_error(const char *p_err);
void _err_clear_last_error();

// _print_error_enabled silences the printer, not the handlers, and the rationale is used up either
// way.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type = ERR_HANDLER_ERROR);

class String;
// Takes messages put together at run time, such as those built with + and itos. The forward
// declaration above is enough for a reference parameter.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type = ERR_HANDLER_ERROR);

// Printing of error reports can be switched off ("application/disable_stderr").
extern bool _print_error_enabled;

#ifndef FUNCTION_STR
#define FUNCTION_STR __FUNCTION__
#endif

// Put it directly before the guard it explains; a guard that passes in between would clear the
// text. The text is copied and cut at 1023 bytes.
#define ERR_EXPLAIN(m_string) _err_set_last_error(m_string)

// Accepts 0 up to m_size - 1: with a size of 4, index 3 passes while 4 and -1 report and return.
// m_index may be evaluated twice, so it should have no side effects. The message is joined from
// literals at compile time and therefore cannot show the index's value. The do/while (0) wrapper
// makes the macro one statement, usable before an else.
#define ERR_FAIL_INDEX(m_index, m_size)                                                                                                        \
	do {                                                                                                                                       \
		if ((m_index) < 0 || (m_index) >= (m_size)) {                                                                                          \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index " _STR(m_index) " out of size (" _STR(m_size) ")."); \
			return;                                                                                                                            \
		}                                                                                                                                      \
		_err_clear_last_error();                                                                                                               \
	} while (0)

// The same range test for functions with a result. m_retval is evaluated on failure only, so it
// may be an expression that builds a default value.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                                                            \
	do {                                                                                                                                       \
		if ((m_index) < 0 || (m_index) >= (m_size)) {                                                                                          \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index " _STR(m_index) " out of size (" _STR(m_size) ")."); \
			return m_retval;                                                                                                                   \
		}                                                                                                                                      \
		_err_clear_last_error();                                                                                                               \
	} while (0)

#define ERR_FAIL_NULL(m_param)                                                                                   \
	do {                                                                                                         \
		if (!(m_param)) {                                                                                        \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter ' " _STR(m_param) " ' is null."); \
			return;                                                                                              \
		}                                                                                                        \
		_err_clear_last_error();                                                                                 \
	} while (0)

#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                       \
	do {                                                                                                         \
		if (!(m_param)) {                                                                                        \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter ' " _STR(m_param) " ' is null."); \
			return m_retval;                                                                                     \
		}                                                                                                        \
		_err_clear_last_error();                                                                                 \
	} while (0)

// Fires when the condition is true, so callers write the failure case, as in
// ERR_FAIL_COND(!props.has(p_name)). The condition is evaluated once.
#define ERR_FAIL_COND(m_cond)                                                                                   \
	do {                                                                                                        \
		if (m_cond) {                                                                                           \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true."); \
			return;                                                                                             \
		}                                                                                                       \
		_err_clear_last_error();                                                                                \
	} while (0)

// The text of m_retval becomes part of the message and its value is then returned. In
// ERR_FAIL_COND_V(err, err) both are the same variable: zero passes, another value is handed on to
// the caller.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                                                     \
	do {                                                                                                                                      \
		if (m_cond) {                                                                                                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. returned: " _STR(m_retval)); \
			return m_retval;                                                                                                                  \
		}                                                                                                                                     \
		_err_clear_last_error();                                                                                                              \
	} while (0)

// Plain braces are needed here: inside a do/while (0) the continue would end that inner loop, and
// the enclosing one would carry on with the rejected item.
#define ERR_CONTINUE(m_cond)                                                                                                  \
	{                                                                                                                         \
		if (m_cond) {                                                                                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. Continuing..:"); \
			continue;                                                                                                         \
		}                                                                                                                     \
		_err_clear_last_error();                                                                                              \
	}

// Needs plain braces like ERR_CONTINUE, since break would otherwise leave just the wrapper. Inside
// a switch it leaves the switch, not a loop around it.
#define ERR_BREAK(m_cond)                                                                                                   \
	{                                                                                                                       \
		if (m_cond) {                                                                                                       \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. Breaking..:"); \
			break;                                                                                                          \
		}                                                                                                                   \
		_err_clear_last_error();                                                                                            \
	}

// For a branch already known to have failed. There is no passing case, so no separate clearing of
// the rationale: _err_print_error drops it itself.
#define ERR_FAIL()                                                                     \
	do {                                                                               \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed."); \
		return;                                                                        \
	} while (0)

#define ERR_FAIL_V(m_value)                                                                                      \
	do {                                                                                                         \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: " _STR(m_value)); \
		return m_value;                                                                                          \
	} while (0)

// Overload resolution on m_string picks the const char * or the String form of _err_print_error. A
// pending rationale is used up, as with a guard that fires.
#define ERR_PRINT(m_string)                                           \
	do {                                                              \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_string); \
	} while (0)

#define ERR_PRINTS(m_string) ERR_PRINT(m_string)

#define WARN_PRINT(m_string)                                                             \
	do {                                                                                 \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_string, ERR_HANDLER_WARNING); \
	} while (0)

#define WARN_PRINTS(m_string) WARN_PRINT(m_string)

// Reports a condition without returning (used where the caller carries on).
#define ERR_REPORT_COND(m_cond) \
	_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true.")

// The report goes out first, so handlers see it before the process stops. __builtin_trap does not
// return, so a function with a result needs no return statement after this.
#define CRASH_NOW()                                                                           \
	do {                                                                                      \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method/Function Failed."); \
		__builtin_trap();                                                                     \
	} while (0)

#define CRASH_COND(m_cond)                                                                                  \
	do {                                                                                                    \
		if (m_cond) {                                                                                       \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition ' " _STR(m_cond) " ' is true."); \
			__builtin_trap();                                                                               \
		}                                                                                                   \
	} while (0)

#endif
