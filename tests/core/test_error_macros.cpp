/*
 * Pins down the exact text the error macros report, by failing on purpose in small helpers and
 * reading the captured errors in order. It also checks that array allocations are counted and
 * given back.
 */
#include <gtest/gtest.h>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "tests/harness/error_capture.h"

// The macros quote their arguments as written, so renaming a parameter in these helpers changes
// the messages expected below.
static int fail_index(int i) {
	ERR_FAIL_INDEX_V(i, 4, -1);
	return i;
}
static void fail_null(int *p_control) {
	ERR_FAIL_NULL(p_control);
}
static int fail_cond(bool e) {
	ERR_FAIL_COND_V(!e, -1);
	return 0;
}
static int loop_continue() {
	int done = 0;
	for (int E = 0; E < 3; E++) {
		ERR_CONTINUE(E == 1);
		done++;
	}
	return done;
}
static int fail_v() {
	ERR_FAIL_V(-1);
}

TEST(ErrorMacros, MessageShapes) {
	ErrorCapture c;
	EXPECT_EQ(fail_index(7), -1);
	EXPECT_EQ(fail_index(2), 2);
	fail_null(nullptr);
	EXPECT_EQ(fail_cond(false), -1);
	// E == 1 is skipped, which leaves the rounds for 0 and 2.
	EXPECT_EQ(loop_continue(), 2);
	EXPECT_EQ(fail_v(), -1);
	// Six calls but five errors: index 2 is within the size of 4 and reports nothing.
	ASSERT_EQ(c.count(), 5u);
	EXPECT_EQ(c.errors[0].error, "Index i out of size (4).");
	EXPECT_EQ(c.errors[0].function, "fail_index");
	EXPECT_EQ(c.errors[1].error, "Parameter ' p_control ' is null.");
	EXPECT_EQ(c.errors[2].error, "Condition ' !e ' is true. returned: -1");
	EXPECT_EQ(c.errors[3].error, "Condition ' E == 1 ' is true. Continuing..:");
	EXPECT_EQ(c.errors[4].error, "Method/Function Failed, returning: -1");
	EXPECT_NE(c.errors[4].file.find("test_error_macros.cpp"), std::string::npos);
}

TEST(ErrorMacros, ExplainIsCarriedOnceOnly) {
	ErrorCapture c;
	ERR_EXPLAIN("the reason");
	fail_v();
	fail_v();
	ASSERT_EQ(c.count(), 2u);
	EXPECT_EQ(c.errors[0].explain, "the reason");
	EXPECT_EQ(c.errors[1].explain, "");
}

TEST(Memory, UsageIsTracked) {
	uint64_t before = Memory::get_mem_usage();
	int *arr = memnew_arr(int, 100);
	EXPECT_GE(Memory::get_mem_usage(), before + 400);
	EXPECT_EQ(memarr_len(arr), 100u);
	memdelete_arr(arr);
	EXPECT_EQ(Memory::get_mem_usage(), before);
}
