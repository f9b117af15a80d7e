/*
 * Registers a handler with the engine's error reporting for the lifetime of the object and copies
 * each report into errors. Printing is switched off through a depth counter shared by all
 * captures, so they can be nested.
 */
#include "tests/harness/error_capture.h"

void ErrorCapture::_handle(void *p_ud, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_explain, ErrorHandlerType p_type) {
	ErrorCapture *self = (ErrorCapture *)p_ud;
	CapturedError e;
	e.function = p_function ? p_function : "";
	e.file = p_file ? p_file : "";
	e.line = p_line;
	e.error = p_error ? p_error : "";
	e.explain = p_explain ? p_explain : "";
	e.type = p_type;
	self->errors.push_back(e);
}

bool ErrorCapture::has(const std::string &p_text) const {
	for (const CapturedError &e : errors) {
		if (e.error.find(p_text) != std::string::npos || e.explain.find(p_text) != std::string::npos)
			return true;
	}
	return false;
}

static int silence_depth = 0;
static bool saved_print_enabled = true;

ErrorCapture::ErrorCapture(bool p_silence) :
		silence(p_silence) {
	handler.errfunc = _handle;
	// The handler list holds this object's address until the destructor removes it.
	handler.userdata = this;
	add_error_handler(&handler);
	if (silence) {
		// Only the outermost silent capture saves the flag; a nested one would save the false
		// already set here.
		if (silence_depth++ == 0) {
			saved_print_enabled = _print_error_enabled;
			_print_error_enabled = false;
		}
	}
}

ErrorCapture::~ErrorCapture() {
	remove_error_handler(&handler);
	if (silence) {
		if (--silence_depth == 0)
			_print_error_enabled = saved_print_enabled;
	}
}
