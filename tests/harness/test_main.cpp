#include <gtest/gtest.h>

// Entry of every test program. Engine-wide set-up that tests need (the core
// types, the class database) is done by the fixtures that need it.
int main(int argc, char **argv) {
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
