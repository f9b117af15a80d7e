/*
 * Checks that print_line sends each line to the OS, with a newline added, and to every registered
 * handler without one. Each handler writes to its own vector through userdata, so the sizes tell
 * who was called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/print_string.h"
#include "tests/main/test_os.h"

static void record_line(void *p_userdata, const String &p_string) {
	static_cast<std::vector<std::string> *>(p_userdata)->push_back(p_string.utf8().get_data());
}

TEST(PrintLineTest, PrintsThroughTheOSAndToEveryHandler) {
	TestOS *os = test_os();
	std::vector<std::string> a, b;
	// Registration takes the addresses of these locals, so both must be removed before the test
	// returns.
	PrintHandlerList ha, hb;
	ha.printfunc = record_line;
	ha.userdata = &a;
	hb.printfunc = record_line;
	hb.userdata = &b;
	add_print_handler(&ha);
	add_print_handler(&hb);

	os->capture = true;
	os->printed.clear();
	print_line(String::utf8("h\xc3\xa9llo"));
	EXPECT_EQ(os->printed, "h\xc3\xa9llo\n");
	EXPECT_EQ(a, std::vector<std::string>({ "h\xc3\xa9llo" }));
	EXPECT_EQ(b, a);

	remove_print_handler(&ha);
	print_line("second");
	EXPECT_EQ(a.size(), 1u);
	EXPECT_EQ(b.size(), 2u);
	remove_print_handler(&hb);

	// Quiet output silences print_line altogether.
	_print_line_enabled = false;
	os->printed.clear();
	add_print_handler(&ha);
	print_line("hidden");
	EXPECT_EQ(os->printed, "");
	// Still one line from before, although ha is registered again: the switch stops handlers too,
	// not just the console.
	EXPECT_EQ(a.size(), 1u);
	remove_print_handler(&ha);
	_print_line_enabled = true;
	os->capture = false;
}
