#include <gtest/gtest.h>

#include "core/string_name.h"
#include "strings_env.h"
#include "tests/harness/error_capture.h"

// The table is set up by the test environment; a second set-up is refused.
TEST(StringNameSetup, SecondSetupIsRefused) {
	ErrorCapture ec;
	StringName::setup();
	EXPECT_EQ(ec.last(), "Condition ' configured ' is true.");
	StringName a("still_works");
	EXPECT_EQ(u8(String(a)), "still_works");
}
