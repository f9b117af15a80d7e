#ifndef VX_TEST_STRINGS_ENV_H
#define VX_TEST_STRINGS_ENV_H

#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/ustring.h"

// Collects everything printed with print_line while it lives.
class PrintCapture {
	PrintHandlerList handler;
	static void _print(void *p_ud, const String &p_string) {
		((PrintCapture *)p_ud)->lines.push_back(p_string.utf8().get_data());
	}

public:
	std::vector<std::string> lines;
	PrintCapture() {
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintCapture() { remove_print_handler(&handler); }
};

// UTF-8 text of a String, for readable assertions.
inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

#endif
