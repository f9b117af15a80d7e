#ifndef VX_TEST_ERROR_CAPTURE_H
#define VX_TEST_ERROR_CAPTURE_H

#include <string>
#include <vector>

#include "core/error_macros.h"

// Captures every error report made while it lives, so tests can assert the
// exact messages (function, file, line, text, rationale, kind).
struct CapturedError {
	std::string function;
	std::string file;
	int line = 0;
	std::string error;
	std::string explain;
	ErrorHandlerType type = ERR_HANDLER_ERROR;
};

class ErrorCapture {
	ErrorHandlerList handler;
	static void _handle(void *p_ud, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_explain, ErrorHandlerType p_type);

public:
	std::vector<CapturedError> errors;
	bool silence; // keep the reports off stderr while capturing

	size_t count() const { return errors.size(); }
	bool has(const std::string &p_text) const; // some report's text or rationale contains p_text
	std::string last() const { return errors.empty() ? std::string() : errors.back().error; }
	void clear() { errors.clear(); }

	explicit ErrorCapture(bool p_silence = true);
	~ErrorCapture();
};

#endif
